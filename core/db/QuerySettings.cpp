// The per-camera settings: the loader that fills the camera record when the
// camera connects, and the writers of the record's parts.
#include <climits>
#include <utility>

#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/config/SettingCheck.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "core/db/QueryText.h"
#include "core/log/LoggerEx.h"
#include "core/util/FileUtil.h"
#include "core/util/Util.h"

using dbtext::Int;
using dbtext::Real1;
using dbtext::Real2;
using dbtext::ToFloat;
using dbtext::ToInt;
using dbtext::ToUint;
using dbtext::Uint;

namespace {

// Temperatures the cameras can measure, with room for either unit.
constexpr float kLowestTemp = -50.0f;
constexpr float kHighestTemp = 1300.0f;
// An offset is a difference, so going from Celsius to Fahrenheit takes the factor 1.8 without
// adding 32: 20 * 1.8 = 36. It bounds ZERO_OFFSET as well as OFFSET1 to OFFSET7.
constexpr float kMaxOffset = 36.0f;
// 307200 pixels. A stored count of 400000 is not cut down to this; the default takes its place.
constexpr int kMaxPixelCount = 640 * 480;

// Integer columns of ENVIRONMENT_INFO and their fields, in column order, with
// the values the program can use (flags, and fields it masks, take any).
struct IntColumn {
    const char* name;
    SharedInt STRUCT_ENVIRONMENT_INFO::*field;
    // A value outside these bounds is replaced by the field's default, not moved to the nearer
    // bound. INT_MIN to INT_MAX lets every int pass, so only unusable text falls back.
    int low, high;
};
// Only the loader walks this table; UpdateEnvironment spells out its own list. A new integer
// setting needs an entry in both and a column in CreateTableEnvironmentInfo. Files that already
// exist do not gain the column, and SQLite rejects a whole UPDATE that names an unknown one, so
// the other settings in that statement would not be saved either.
const IntColumn kEnvIntColumns[] = {
    {"TEMPERATURE_FORMAT", &STRUCT_ENVIRONMENT_INFO::TEMPERATURE_FORMAT, INT_MIN, INT_MAX},
    {"DATETIME_FORMAT", &STRUCT_ENVIRONMENT_INFO::DATETIME_FORMAT, 0, 2},
    {"THRESHOLD_TIME", &STRUCT_ENVIRONMENT_INFO::THRESHOLD_TIME, 0, 86400000},
    {"DELAY_TIME", &STRUCT_ENVIRONMENT_INFO::DELAY_TIME, 0, 86400000},
    {"INTERVAL_TIME", &STRUCT_ENVIRONMENT_INFO::INTERVAL_TIME, 0, 86400000},
    {"ALARM_TYPE", &STRUCT_ENVIRONMENT_INFO::ALARM_TYPE, INT_MIN, INT_MAX},
    {"SOUND_ENABLE", &STRUCT_ENVIRONMENT_INFO::SOUND_ENABLE, INT_MIN, INT_MAX},
    {"DIGITAL1_ENABLE", &STRUCT_ENVIRONMENT_INFO::DIGITAL1_ENABLE, INT_MIN, INT_MAX},
    {"DIGITAL1_TYPE", &STRUCT_ENVIRONMENT_INFO::DIGITAL1_TYPE, INT_MIN, INT_MAX},
    {"DIGITAL1_MODE", &STRUCT_ENVIRONMENT_INFO::DIGITAL1_MODE, INT_MIN, INT_MAX},
    {"DIGITAL1_DURATION", &STRUCT_ENVIRONMENT_INFO::DIGITAL1_DURATION, INT_MIN, INT_MAX},
    {"DIGITAL2_ENABLE", &STRUCT_ENVIRONMENT_INFO::DIGITAL2_ENABLE, INT_MIN, INT_MAX},
    {"DIGITAL2_TYPE", &STRUCT_ENVIRONMENT_INFO::DIGITAL2_TYPE, INT_MIN, INT_MAX},
    {"DIGITAL2_MODE", &STRUCT_ENVIRONMENT_INFO::DIGITAL2_MODE, INT_MIN, INT_MAX},
    {"DIGITAL2_DURATION", &STRUCT_ENVIRONMENT_INFO::DIGITAL2_DURATION, INT_MIN, INT_MAX},
    {"NORMAL_FACE_SAVE", &STRUCT_ENVIRONMENT_INFO::NORMAL_FACE_SAVE, INT_MIN, INT_MAX},
    {"AUTO_DELETE", &STRUCT_ENVIRONMENT_INFO::AUTO_DELETE, INT_MIN, INT_MAX},
    {"PRIVATE_ENABLE", &STRUCT_ENVIRONMENT_INFO::PRIVATE_ENABLE, INT_MIN, INT_MAX},
    {"PRIVATE_TYPE", &STRUCT_ENVIRONMENT_INFO::PRIVATE_TYPE, INT_MIN, INT_MAX},
    {"PRIVATE_LEVEL", &STRUCT_ENVIRONMENT_INFO::PRIVATE_LEVEL, 0, 100},
    {"MIRROR_ENABLE", &STRUCT_ENVIRONMENT_INFO::MIRROR_ENABLE, INT_MIN, INT_MAX},
    {"FLIP_ENABLE", &STRUCT_ENVIRONMENT_INFO::FLIP_ENABLE, INT_MIN, INT_MAX},
};

// Column assignments of one UPDATE, in order, with their values.
using Assignments = std::vector<std::pair<std::string, std::string>>;

// "UPDATE table SET a = ?, b = ? WHERE key = ?" with the values and then the
// key values bound in that order.
std::pair<std::string, SqlParams> BuildUpdate(const char* table, const Assignments& set,
                                              const char* where, const SqlParams& keys) {
    // With table T, A set to 1, B set to 2, the condition "ID = ?" and the key 9, the text becomes
    // "UPDATE T SET A = ?, B = ? WHERE ID = ?" and the values 1, 2, 9. Table, columns and
    // condition go into the text itself, so they must be fixed strings from the code. The set must
    // not be empty, or the SQL is invalid.
    std::string sql = pv::StrFormat("UPDATE %s SET ", table);
    SqlParams values;
    for (size_t i = 0; i < set.size(); ++i) {
        sql += (i ? ", " : "") + set[i].first + " = ?";
        values.push_back(set[i].second);
    }
    sql += pv::StrFormat(" WHERE %s", where);
    // Markers are filled by position and those of the condition come last in the text, so the keys
    // must follow the set values.
    values.insert(values.end(), keys.begin(), keys.end());
    return {sql, values};
}

// A column read as a number: empty (NULL) reads as 0, but other text that
// holds no number marks the row as malformed.
int ReadNumber(const std::string& text, bool& malformed) {
    // A real 0 is told from a failed parse by parsing again with 1 as the fallback. "0" gives 0
    // both times and passes; "abc" gives 0 and then 1, which marks the row; "7" never reaches the
    // second parse. The flag is set but not cleared here, so one flag can collect the outcome of a
    // whole row.
    const int value = ToInt(text);
    if (!text.empty() && value == 0 && pv::ParseInt(text, 1) == 1)
        malformed = true;
    return value;
}

// A stored number checked against what the program can use; the default
// (and one log line) in its place when it is junk, not finite or out of range.
int IntOf(const std::string& table, const char* column, const std::string& text, int low, int high,
          int fallback) {
    return CheckedIntSetting(table.c_str(), column, text, low, high, fallback);
}
// The counterpart of IntOf for columns with a fraction; the cast narrows the checked value to the
// float the fields hold.
float FloatOf(const std::string& table, const char* column, const std::string& text, float low,
              float high, float fallback) {
    return static_cast<float>(CheckedSetting(table.c_str(), column, text, low, high, fallback));
}

// "x,y" pieces joined by ":"; an empty text gives no point, a piece that is
// not two numbers marks the row as malformed. Only the points a region holds
// are read: a longer text is cut, with a log line.
std::vector<pv::Point> ParsePolygon(const std::string& text, int index, bool& malformed) {
    // "10,20:30,40" has 11 characters: the first colon is at 5, giving 10,20 and a new start of 6;
    // no further colon is found, so the end is 11, giving 30,40, and the start of 12 ends the
    // loop. A colon at the very end adds no empty piece, because the start then equals the size.
    std::vector<pv::Point> points;
    size_t start = 0;
    while (start < text.size()) {
        // Tested before a piece is read, so exactly 20 points pass without a log line and only a
        // 21st piece causes the cut. The cut alone does not mark the row as malformed.
        if (points.size() == STRUCT_ROI_ROW::kMaxPoints) {
            CLoggerEx::GetInstance().Log(
                ">>> [E] [ DB ] ROI_INFO ROI_INDEX[%d] POLYGON_POINT has more than %zu points. "
                "Cut.",
                index, STRUCT_ROI_ROW::kMaxPoints);
            break;
        }
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> xy;
        SplitString(text.substr(start, end - start), ',', xy);
        // An empty coordinate has to be caught here, since ReadNumber takes empty text as a plain
        // 0.
        if (xy.size() != 2 || xy[0].empty() || xy[1].empty())
            malformed = true;
        // A bad piece still adds a point, with 0 for what is missing, so the later points keep
        // their positions; the flag tells the receiver not to rely on them.
        points.push_back({xy.empty() ? 0 : ReadNumber(xy[0], malformed),
                          xy.size() > 1 ? ReadNumber(xy[1], malformed) : 0});
        start = end + 1;
    }
    return points;
}

}  // namespace

// Runs the selects one after another: both preset tables, then the camera's configuration,
// environment and regions. The preset tables have no camera id, so every camera loads the same
// presets, while the other three are keyed by the record's id. Each part stands alone: a select
// without rows leaves its part of the record untouched and the next one still runs. A null record
// is ignored.
void CQueryManager::LoadCameraSettings(STRUCT_CAMERA_RECORD* record) {
    if (!record)
        return;
    const std::string id = record->GetCameraID();

    if (auto q = m_db.SelectQuery("SELECT * FROM QDX_TC_DATA"); q && q->GetRowCount() > 0) {
        do {
            const int tc = ToInt(q->GetText("TC_ID"));
            // The id becomes an array index, so a row outside the array must be skipped. In a
            // do-while loop, continue goes to the condition, so Next still moves on to the
            // following row.
            if (tc < 0 || tc >= STRUCT_QDX_DATA::kTcCount)
                continue;
            STRUCT_QDX_TC_DATA& preset = record->qdx.tc[tc];
            const STRUCT_QDX_TC_DATA defaults;
            // A face holds at most every pixel of the largest image.
            for (int k = 0; k < 6; ++k) {
                const std::string column = pv::StrFormat("PIXEL_COUNT%d", k + 1);
                // The member pointers pair columns and fields by position: k = 0 reads
                // PIXEL_COUNT1 into the field of kTcPixelCounts[0]. Reordering that array would
                // load counts into the wrong fields, and UpdateQdxTc relies on the same order.
                preset.*kTcPixelCounts[k] = IntOf("QDX_TC_DATA", column.c_str(), q->GetText(column),
                                                  0, kMaxPixelCount, defaults.*kTcPixelCounts[k]);
            }
            for (int k = 0; k < 7; ++k) {
                const std::string column = pv::StrFormat("OFFSET%d", k + 1);
                preset.*kTcOffsets[k] = FloatOf("QDX_TC_DATA", column.c_str(), q->GetText(column),
                                                -kMaxOffset, kMaxOffset, defaults.*kTcOffsets[k]);
            }
        } while (q->Next());
    }

    if (auto q = m_db.SelectQuery("SELECT * FROM QDX_TS_DATA"); q && q->GetRowCount() > 0) {
        do {
            const int ts = ToInt(q->GetText("TS_ID"));
            // The same index guard as for the TC presets; the first row is already current when
            // the loop starts, which is why Next comes last.
            if (ts < 0 || ts >= STRUCT_QDX_DATA::kTsCount)
                continue;
            const STRUCT_QDX_TS_DATA defaults;
            record->qdx.ts[ts].MAX_TEMP = FloatOf("QDX_TS_DATA", "MAX_TEMP", q->GetText("MAX_TEMP"),
                                                  kLowestTemp, kHighestTemp, defaults.MAX_TEMP);
            record->qdx.ts[ts].MIN_TEMP = FloatOf("QDX_TS_DATA", "MIN_TEMP", q->GetText("MIN_TEMP"),
                                                  kLowestTemp, kHighestTemp, defaults.MIN_TEMP);
        } while (q->Next());
    }

    if (auto q = m_db.SelectQuery("SELECT * FROM CONFIG_INFO WHERE CAMERA_ID = ?", {id});
        q && q->GetRowCount() > 0) {
        STRUCT_IMAGE_CONFIG& cfg = record->imageConfig;
        // A freshly built configuration supplies the fallbacks, so a bad column gets the program's
        // initial value, not the one the record held before the load.
        const STRUCT_IMAGE_CONFIG d;
        const std::string t = "CONFIG_INFO";
        cfg.PALETTE = IntOf(t, "PALETTE", q->GetText("PALETTE"), 0, 12, d.PALETTE);
        cfg.INVERT = IntOf(t, "INVERT", q->GetText("INVERT"), 0, 1, d.INVERT);
        // Emissivity and transmission divide: 0 is no value.
        cfg.EMISSIVITY =
            FloatOf(t, "EMISSIVITY", q->GetText("EMISSIVITY"), 0.01f, 1.0f, d.EMISSIVITY);
        cfg.ATM_TEMP =
            FloatOf(t, "ATM_TEMP", q->GetText("ATM_TEMP"), kLowestTemp, kHighestTemp, d.ATM_TEMP);
        cfg.ATM_TRANS = FloatOf(t, "ATM_TRANS", q->GetText("ATM_TRANS"), 0.01f, 1.0f, d.ATM_TRANS);
        // -20..20 degrees in the unit shown, so up to 36 in Fahrenheit.
        cfg.ZERO_OFFSET = FloatOf(t, "ZERO_OFFSET", q->GetText("ZERO_OFFSET"), -kMaxOffset,
                                  kMaxOffset, d.ZERO_OFFSET);
        cfg.ALARM = IntOf(t, "ALARM", q->GetText("ALARM"), 0, 1, d.ALARM);
        cfg.USE_QDX = IntOf(t, "USE_QDX", q->GetText("USE_QDX"), 0, 1, d.USE_QDX);
        cfg.SHOW_QDX = IntOf(t, "SHOW_QDX", q->GetText("SHOW_QDX"), 0, 1, d.SHOW_QDX);
        // The stored selections are not read back: the model decides the TC
        // preset, and the TS selection stays as it is.
        cfg.QDX_TC_SELECT = CAppContext::GetInstance().m_bUseBlackbody ? 1 : 0;
    }

    if (auto q = m_db.SelectQuery("SELECT * FROM ENVIRONMENT_INFO WHERE CAMERA_ID = ?", {id});
        q && q->GetRowCount() > 0) {
        STRUCT_ENVIRONMENT_INFO& env = record->env;
        env.OUTPUT_PATH = q->GetText("OUTPUT_PATH");
        // The fallback must be in place before the two folders below are built from the path. It
        // also stays in the record, so the next UpdateEnvironment stores it and later loads no
        // longer find the column empty.
        if (env.OUTPUT_PATH.empty())
            env.OUTPUT_PATH = CAppContext::GetInstance().GetOutputPath();
        // No separator is added, so the path has to end with one: "/data/" gives
        // "/data/FaceDetection/", while "/data" would give "/dataFaceDetection/".
        env.strFacePath = pv::StrFormat("%sFaceDetection/", env.OUTPUT_PATH.c_str());
        env.strAlarmPath = pv::StrFormat("%sAlarm/", env.OUTPUT_PATH.c_str());
        const STRUCT_ENVIRONMENT_INFO d;
        const std::string t = "ENVIRONMENT_INFO";
        // The member pointer in each entry picks the same field in the record and in the defaults,
        // so value and fallback cannot come from different settings.
        for (const IntColumn& c : kEnvIntColumns)
            env.*c.field = IntOf(t, c.name, q->GetText(c.name), c.low, c.high, d.*c.field);
        env.BLACKBODY_TEMP = FloatOf(t, "BLACKBODY_TEMP", q->GetText("BLACKBODY_TEMP"), kLowestTemp,
                                     kHighestTemp, d.BLACKBODY_TEMP);
        env.ALARM_TEMP1 = FloatOf(t, "ALARM_TEMP1", q->GetText("ALARM_TEMP1"), kLowestTemp,
                                  kHighestTemp, d.ALARM_TEMP1);
        env.ALARM_TEMP2 = FloatOf(t, "ALARM_TEMP2", q->GetText("ALARM_TEMP2"), kLowestTemp,
                                  kHighestTemp, d.ALARM_TEMP2);
        // The three colours and the two space limits are unsigned and go through ToUint directly,
        // without a range or a fallback from d.
        env.ABOVE_FACE_COLOR = ToUint(q->GetText("ABOVE_FACE_COLOR"));
        env.INTERVAL_FACE_COLOR = ToUint(q->GetText("INTERVAL_FACE_COLOR"));
        env.BELOW_FACE_COLOR = ToUint(q->GetText("BELOW_FACE_COLOR"));
        env.SAVE_SPACE_ALARM_LIMIT = ToUint(q->GetText("SAVE_SPACE_ALARM_LIMIT"));
        env.SAVE_SPACE_FACE_LIMIT = ToUint(q->GetText("SAVE_SPACE_FACE_LIMIT"));
        env.SOUND_FILEPATH = q->GetText("SOUND_FILEPATH");
        // As with the output path, the fallback is kept in the record and is written out by the
        // next UpdateEnvironment.
        if (env.SOUND_FILEPATH.empty())
            env.SOUND_FILEPATH = pv::StrFormat("%swarning_sound.wav",
                                               CFileUtil::GetInstance().GetModuleDir().c_str());
    }

    // Regions come last, so the rest of the record is already loaded when the restorer is called,
    // and a missing restorer costs nothing but the regions.
    if (!m_pRoiRestorer)
        return;
    if (auto q = m_db.SelectQuery("SELECT * FROM ROI_INFO WHERE CAMERA_ID = ?", {id});
        q && q->GetRowCount() > 0) {
        do {
            // A new row for each pass, so neither points nor the malformed flag carry over from
            // the region before. The reference below lets every ReadNumber call report into this
            // row's flag.
            STRUCT_ROI_ROW row;
            bool& bad = row.bMalformed;
            row.nIndex = ReadNumber(q->GetText("ROI_INDEX"), bad);
            row.clrColor = ToUint(q->GetText("ROI_COLOR"));
            row.nType = ReadNumber(q->GetText("ROI_TYPE"), bad);
            // Only the geometry that belongs to the type is read. A row of another type is still
            // handed on, with zero corners and no points, and the restorer decides what to do with
            // it.
            if (row.nType == 2) {
                row.rcCorners.top = ReadNumber(q->GetText("TOP"), bad);
                row.rcCorners.left = ReadNumber(q->GetText("LEFT"), bad);
                row.rcCorners.bottom = ReadNumber(q->GetText("BOTTOM"), bad);
                row.rcCorners.right = ReadNumber(q->GetText("RIGHT"), bad);
            } else if (row.nType == 4) {
                row.vecPoints = ParsePolygon(q->GetText("POLYGON_POINT"), row.nIndex, bad);
            }
            row.strName = q->GetText("ROI_NAME");
            // The stored count, not the number of points parsed: a text with 25 points whose
            // POINT_CNT is 25 arrives with nPointCount 25 but 20 entries in vecPoints.
            row.nPointCount = ToInt(q->GetText("POINT_CNT"));
            // The row is a local passed by reference and is gone after this pass, so the restorer
            // must copy what it wants to keep.
            m_pRoiRestorer->RestoreRoi(row);
        } while (q->Next());
    }
}

void CQueryManager::UpdateEnvironment(STRUCT_CAMERA_RECORD* record) {
    if (!record)
        return;
    const STRUCT_ENVIRONMENT_INFO& env = record->env;
    const std::string id = record->GetCameraID();
    // Values are turned into text here, so the queued statement does not read the record later and
    // a change made meanwhile is not picked up. The face and alarm folders are left out because
    // the loader derives them from OUTPUT_PATH.
    const Assignments set = {
        {"OUTPUT_PATH", env.OUTPUT_PATH},
        {"TEMPERATURE_FORMAT", Int(env.TEMPERATURE_FORMAT)},
        {"DATETIME_FORMAT", Int(env.DATETIME_FORMAT)},
        {"BLACKBODY_TEMP", Real1(env.BLACKBODY_TEMP)},
        {"THRESHOLD_TIME", Int(env.THRESHOLD_TIME)},
        {"DELAY_TIME", Int(env.DELAY_TIME)},
        {"INTERVAL_TIME", Int(env.INTERVAL_TIME)},
        {"ALARM_TYPE", Int(env.ALARM_TYPE)},
        {"ALARM_TEMP1", Real1(env.ALARM_TEMP1)},
        {"ALARM_TEMP2", Real1(env.ALARM_TEMP2)},
        {"ABOVE_FACE_COLOR", Uint(env.ABOVE_FACE_COLOR)},
        {"INTERVAL_FACE_COLOR", Uint(env.INTERVAL_FACE_COLOR)},
        {"BELOW_FACE_COLOR", Uint(env.BELOW_FACE_COLOR)},
        {"SOUND_ENABLE", Int(env.SOUND_ENABLE)},
        {"SOUND_FILEPATH", env.SOUND_FILEPATH},
        {"NORMAL_FACE_SAVE", Int(env.NORMAL_FACE_SAVE)},
        {"DIGITAL1_ENABLE", Int(env.DIGITAL1_ENABLE)},
        {"DIGITAL1_TYPE", Int(env.DIGITAL1_TYPE)},
        {"DIGITAL1_MODE", Int(env.DIGITAL1_MODE)},
        {"DIGITAL1_DURATION", Int(env.DIGITAL1_DURATION)},
        {"DIGITAL2_ENABLE", Int(env.DIGITAL2_ENABLE)},
        {"DIGITAL2_TYPE", Int(env.DIGITAL2_TYPE)},
        {"DIGITAL2_MODE", Int(env.DIGITAL2_MODE)},
        {"DIGITAL2_DURATION", Int(env.DIGITAL2_DURATION)},
        {"AUTO_DELETE", Int(env.AUTO_DELETE)},
        {"SAVE_SPACE_ALARM_LIMIT", Uint(env.SAVE_SPACE_ALARM_LIMIT)},
        {"SAVE_SPACE_FACE_LIMIT", Uint(env.SAVE_SPACE_FACE_LIMIT)},
        {"PRIVATE_ENABLE", Int(env.PRIVATE_ENABLE)},
        {"PRIVATE_TYPE", Int(env.PRIVATE_TYPE)},
        {"PRIVATE_LEVEL", Int(env.PRIVATE_LEVEL)},
        {"MIRROR_ENABLE", Int(env.MIRROR_ENABLE)},
        {"FLIP_ENABLE", Int(env.FLIP_ENABLE)},
    };
    // This only updates: for an id without a row the statement succeeds and changes nothing. The
    // rows themselves come from RegisterCamera.
    const auto environment = BuildUpdate("ENVIRONMENT_INFO", set, "CAMERA_ID = ?", {id});
    m_db.ExecuteQuery(environment.first, environment.second, false);
    // ZERO_OFFSET belongs to the image configuration and is stored in CONFIG_INFO, so it needs a
    // statement of its own.
    m_db.ExecuteQuery("UPDATE CONFIG_INFO SET ZERO_OFFSET = ? WHERE CAMERA_ID = ?",
                      {Real1(record->imageConfig.ZERO_OFFSET), id}, false);
}

void CQueryManager::UpdateConfigQdx(STRUCT_CAMERA_RECORD* record) {
    if (!record)
        return;
    const STRUCT_IMAGE_CONFIG& cfg = record->imageConfig;
    // The order of the values must follow the markers, with the camera id last. The flag false
    // queues the statement, so its outcome is not known when this returns.
    m_db.ExecuteQuery(
        "UPDATE CONFIG_INFO SET USE_QDX = ?, SHOW_QDX = ?, QDX_TS_SELECT = ?, QDX_TC_SELECT = ? "
        "WHERE CAMERA_ID = ?",
        {Int(cfg.USE_QDX), Int(cfg.SHOW_QDX), Int(cfg.QDX_TS_SELECT), Int(cfg.QDX_TC_SELECT),
         record->GetCameraID()},
        false);
}

// The 6 in the parameter is not enforced by the language, which passes a plain pointer; the caller
// must supply kTsCount elements. The array index is the TS_ID, and as the table has no camera id,
// a change applies to all cameras.
void CQueryManager::UpdateQdxTs(const STRUCT_QDX_TS_DATA ts[6]) {
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        m_db.ExecuteQuery("UPDATE QDX_TS_DATA SET MAX_TEMP = ?, MIN_TEMP = ? WHERE TS_ID = ?",
                          {Real1(ts[i].MAX_TEMP), Real1(ts[i].MIN_TEMP), Int(i)}, false);
    }
}

// As in UpdateQdxTs, the array must hold kTcCount elements and its index is the row's id. One
// statement is queued for each preset, binding 6 counts, 7 offsets and the id, 14 values in all.
void CQueryManager::UpdateQdxTc(const STRUCT_QDX_TC_DATA tc[4]) {
    for (int i = 0; i < STRUCT_QDX_DATA::kTcCount; ++i) {
        // Built anew for each preset; carried over, the list would name every column again and
        // still hold the previous preset's values.
        Assignments set;
        for (int k = 0; k < 6; ++k)
            set.push_back({pv::StrFormat("PIXEL_COUNT%d", k + 1), Int(tc[i].*kTcPixelCounts[k])});
        // Two decimals, as the default rows and the editors have them.
        for (int k = 0; k < 7; ++k)
            set.push_back({pv::StrFormat("OFFSET%d", k + 1), Real2(tc[i].*kTcOffsets[k])});
        const auto update = BuildUpdate("QDX_TC_DATA", set, "TC_ID = ?", {Int(i)});
        m_db.ExecuteQuery(update.first, update.second, false);
    }
}
