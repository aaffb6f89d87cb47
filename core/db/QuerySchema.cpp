// Opening "Group.db" and the schema with the default rows of a new file.
#include <filesystem>

#include "core/config/AppContext.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"

namespace {

using Statements = std::vector<std::pair<std::string, SqlParams>>;

}  // namespace

// Does nothing when the database is already open. Otherwise a file that existed and holds tables
// is taken as it is, without comparing its columns with the schema below, and anything else goes
// through CreateTables. A column added to a CREATE statement here therefore reaches new files
// only.
bool CQueryManager::OpenDatabase(const std::string& path) {
    if (m_db.IsOpen())
        return true;
    std::error_code ec;
    // Asked before SetDBInfo, since opening an SQLite database can itself create the file. With
    // the error code overload a failed check does not throw but reads as false; CreateTables then
    // runs, and a CREATE that meets an existing table fails and is rolled back.
    const bool existed = std::filesystem::exists(path, ec);
    if (!m_db.SetDBInfo(path)) {
        DebugPrint(">> [ E ] DataBase Open Fail.");
        CLoggerEx::GetInstance().Log(">> [ E ] DataBase Open Fail. [ %s ]", path.c_str());
        return false;
    }
    DebugPrint("[ S ] DataBase Open OK.");
    // A file without any table is what a first start that was cut short
    // leaves behind (its creation was rolled back): build it now.
    if (existed && !HasNoTables())
        return true;
    if (!CreateTables()) {
        CLoggerEx::GetInstance().Log(">> [ E ] DataBase Create Tables Fail. [ %s ]", path.c_str());
        return false;
    }
    return true;
}

// sqlite_master holds one row for each table, index, view or trigger, so a count of 0 means an
// empty schema. When the select gives no result the answer is false, and OpenDatabase then leaves
// the file as it is.
bool CQueryManager::HasNoTables() {
    auto q = m_db.SelectQuery("SELECT count(*) AS N FROM sqlite_master");
    return q && q->GetRowCount() > 0 && q->GetText("N") == "0";
}

// Each statement is sent with the flag true, so it runs at once and its result is known before the
// next step. SQLite rolls back CREATE TABLE like any other change, which is what makes undoing a
// partial schema possible.
bool CQueryManager::CreateTables() {
    static const char* const kName = "CQueryManager::CreateTables";
    std::string error;
    if (m_db.ExecuteQuery("BEGIN", SqlParams(), true, &error) < 0) {
        DebugPrint(">> [ E ] [ %s ] Begin Fail. [ %s ]", kName, error.c_str());
        return false;
    }
    // All or nothing: a half-built file would never be completed later.
    const bool ok = CreateTableCameraInfo() && CreateTableConfigInfo() &&
                    CreateTableEnvironmentInfo() && CreateTableISOThermInfo() &&
                    CreateTableROIInfo() && CreateTableSequenceInfo() && CreateTableQDX_TCData() &&
                    CreateTableQDX_TSData() && CreateTableRealCamInfo();
    // The && chain stops at the first creator that fails. The rollback also takes back the default
    // rows inserted so far, and the empty schema it leaves is what HasNoTables recognises at the
    // next start.
    if (!ok) {
        m_db.ExecuteQuery("ROLLBACK", true);
        DebugPrint(">> [ E ] [ %s ] Create Tables Fail, nothing kept.", kName);
        return false;
    }
    if (m_db.ExecuteQuery("COMMIT", SqlParams(), true, &error) < 0) {
        // A COMMIT that fails, for example on a lock held by another connection, can leave the
        // transaction open in SQLite; the rollback ends it so that later statements do not land
        // inside it.
        m_db.ExecuteQuery("ROLLBACK", true);
        DebugPrint(">> [ E ] [ %s ] Commit Fail. [ %s ]", kName, error.c_str());
        return false;
    }
    return true;
}

// The order of the list matters: the CREATE must stand first, as the inserts after it need the
// table. A negative result is a failure, any other a success. Nothing is undone here; that is left
// to the rollback in CreateTables.
bool CQueryManager::RunCreate(const char* function, const char* table, const std::string& okLine,
                              const Statements& statements) {
    for (const auto& [sql, params] : statements) {
        std::string error;
        if (m_db.ExecuteQuery(sql, params, true, &error) < 0) {
            DebugPrint(">> [ E ] [ %s ] Create Table %s Fail. [ %s ]", function, table,
                       error.empty() ? "no database" : error.c_str());
            return false;
        }
    }
    DebugPrint("%s", okLine.c_str());
    return true;
}

// Adds no row, as cameras come in through RegisterCamera. No column is a key or unique, so the
// database itself accepts two rows with the same id or address.
bool CQueryManager::CreateTableCameraInfo() {
    static const char* const kName = "CQueryManager::CreateTableCameraInfo";
    const char* table = "CAMERA_INFO";
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('CAMERA_ID' TEXT NOT NULL, 'CAMERA_IP' TEXT NOT NULL, "
        "'CAMERA_MAC' TEXT, 'CAMERA_NAME' TEXT NOT NULL, 'CAMERA_MODEL' TEXT NOT NULL, "
        "'CAMERA_TYPE' INTEGER, 'CAMERA_SWVER' TEXT, 'CAMERA_FPGAVER' TEXT, 'CAMERA_OEM' INTEGER, "
        "'CAMERA_ROM_MASK' INTEGER, 'CAMERA_ENG_MASK' INTEGER, 'CAMERA_TEMPMODE' INTEGER, "
        "'CAMERA_SERIAL' TEXT, 'CAMERA_PORT' INTEGER)",
        table);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table CAMERA_INFO OK.", kName),
                     {{create, {}}});
}

// Values with a fraction are TEXT, so a default such as '1.00' keeps its digits; a REAL column
// would give back 1.0. A default applies to a column the insert leaves out, not to one it sets to
// NULL.
bool CQueryManager::CreateTableConfigInfo() {
    static const char* const kName = "CQueryManager::CreateTableConfigInfo";
    const char* table = "CONFIG_INFO";
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('CAMERA_ID' TEXT NOT NULL, 'PALETTE' INTEGER DEFAULT 1, "
        "'INVERT' INTEGER DEFAULT 0, 'EMISSIVITY' TEXT DEFAULT '0.95', "
        "'ATM_TEMP' TEXT DEFAULT '20.00', 'ATM_TRANS' TEXT DEFAULT '1.00', "
        "'ZERO_OFFSET' TEXT DEFAULT '0', 'ALARM' INTEGER DEFAULT 0, 'USE_QDX' INTEGER DEFAULT 1, "
        "'SHOW_QDX' INTEGER DEFAULT 0, 'QDX_TS_SELECT' INTEGER DEFAULT 0, "
        "'QDX_TC_SELECT' INTEGER DEFAULT 0)",
        table);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table CONFIG_INFO OK.", kName),
                     {{create, {}}});
}

bool CQueryManager::CreateTableEnvironmentInfo() {
    static const char* const kName = "CQueryManager::CreateTableEnvironmentInfo";
    const char* table = "ENVIRONMENT_INFO";
    // Written before the model type is chosen, while the blackbody flag still
    // holds its start value, so a new file gets 37.0.
    const char* alarmTemp2 = CAppContext::GetInstance().m_bUseBlackbody ? "37.0" : "35.5";
    // The chosen ALARM_TEMP2 becomes part of the stored table definition, so a later change of the
    // blackbody flag does not alter it. CAMERA_ID is INTEGER here, but SQLite keeps text that is
    // no number as text in such a column, so an id like CA0000000001 is stored and found
    // unchanged.
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('CAMERA_ID' INTEGER NOT NULL, 'OUTPUT_PATH' TEXT, "
        "'TEMPERATURE_FORMAT' INTEGER DEFAULT 1, 'DATETIME_FORMAT' INTEGER DEFAULT 0, "
        "'BLACKBODY_TEMP' TEXT DEFAULT '40.0', 'THRESHOLD_TIME' INTEGER DEFAULT 1000, "
        "'DELAY_TIME' INTEGER DEFAULT 1000, 'INTERVAL_TIME' INTEGER DEFAULT 1000, "
        "'ALARM_TYPE' INTEGER DEFAULT 1, 'ALARM_TEMP1' TEXT DEFAULT '40.0', "
        "'ALARM_TEMP2' TEXT DEFAULT '%s', 'ABOVE_FACE_COLOR' INTEGER DEFAULT 255, "
        "'INTERVAL_FACE_COLOR' INTEGER DEFAULT 255, 'BELOW_FACE_COLOR' INTEGER DEFAULT 16711680, "
        "'SOUND_ENABLE' INTEGER DEFAULT 0, 'SOUND_FILEPATH' TEXT, "
        "'DIGITAL1_ENABLE' INTEGER DEFAULT 0, 'DIGITAL1_TYPE' INTEGER DEFAULT 0, "
        "'DIGITAL1_MODE' INTEGER DEFAULT 4, 'DIGITAL1_DURATION' INTEGER DEFAULT 1, "
        "'DIGITAL2_ENABLE' INTEGER DEFAULT 0, 'DIGITAL2_TYPE' INTEGER DEFAULT 0, "
        "'DIGITAL2_MODE' INTEGER DEFAULT 4, 'DIGITAL2_DURATION' INTEGER DEFAULT 1, "
        "'NORMAL_FACE_SAVE' INTEGER DEFAULT 1, 'AUTO_DELETE' INTEGER DEFAULT 1, "
        "'SAVE_SPACE_ALARM_LIMIT' INTEGER DEFAULT 50, 'SAVE_SPACE_FACE_LIMIT' INTEGER DEFAULT 50, "
        "'PRIVATE_ENABLE' INTEGER DEFAULT 0, 'PRIVATE_TYPE' INTEGER DEFAULT 0, "
        "'PRIVATE_LEVEL' INTEGER DEFAULT 5, 'MIRROR_ENABLE' INTEGER DEFAULT 0, "
        "'FLIP_ENABLE' INTEGER DEFAULT 0)",
        table, alarmTemp2);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table ENVIRONMENT_INFO OK.", kName),
                     {{create, {}}});
}

// Nothing makes CAMERA_ID and ISO_INDEX unique together, so the table itself does not hold a
// camera to one row per index.
bool CQueryManager::CreateTableISOThermInfo() {
    static const char* const kName = "CQueryManager::CreateTableISOThermInfo";
    const char* table = "ISOTHERM_INFO";
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('CAMERA_ID' TEXT NOT NULL, 'ISO_INDEX' INTEGER NOT NULL DEFAULT 0, "
        "'ISO_COLOR' INTEGER NOT NULL DEFAULT 0, 'ISO_TRACKBY' INTEGER DEFAULT 0, "
        "'ISO_TYPE' INTEGER DEFAULT 1, 'ISO_MIN_TEMP' TEXT DEFAULT '0', "
        "'ISO_MAX_TEMP' TEXT DEFAULT '0', 'ISO_MIN_VAL' INTEGER DEFAULT 0, "
        "'ISO_MAX_VAL' INTEGER DEFAULT 0)",
        table);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table ISOTHERM_INFO OK.", kName),
                     {{create, {}}});
}

bool CQueryManager::CreateTableROIInfo() {
    static const char* const kName = "CQueryManager::CreateTableROIInfo";
    const char* table = "ROI_INFO";
    // AUTOINCREMENT keeps SQLite from giving the SEQ of a deleted row to a new one. There is no
    // ROI_NAME column here; the loader asks for it all the same and gets an empty name.
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('SEQ' INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
        "'CAMERA_ID' TEXT NOT NULL, 'ROI_INDEX' INTEGER DEFAULT 0, 'ROI_TYPE' INTEGER DEFAULT 0, "
        "'ROI_COLOR' INTEGER DEFAULT 0, 'LEFT' INTEGER DEFAULT 0, 'TOP' INTEGER DEFAULT 0, "
        "'RIGHT' INTEGER DEFAULT 0, 'BOTTOM' INTEGER DEFAULT 0, 'POINT_CNT' INTEGER DEFAULT 0, "
        "'POLYGON_POINT' TEXT)",
        table);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table ROI_INFO OK.", kName),
                     {{create, {}}});
}

bool CQueryManager::CreateTableSequenceInfo() {
    static const char* const kName = "CQueryManager::CreateTableSequenceInfo";
    const char* table = "ENUM_INFO";
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('CAMERA_SEQ' INTEGER DEFAULT 0, 'ALARM_SEQ' INTEGER DEFAULT 0, "
        "'CONDITION_SEQ' INTEGER DEFAULT 0, 'MONITOR_SEQ' INTEGER DEFAULT -1, "
        "'MODEL_TYPE_SEQ' INTEGER DEFAULT -1)",
        table);
    const std::string insert = pv::StrFormat(
        "INSERT INTO %s (CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ, MONITOR_SEQ, "
        "MODEL_TYPE_SEQ) VALUES (?, ?, ?, ?, ?)",
        table);
    // All sequence values are columns of this single row. They are bound as text, and the INTEGER
    // columns turn "-1" into the number -1.
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table ENUM_INFO OK.", kName),
                     {{create, {}}, {insert, {"0", "0", "0", "-1", "-1"}}});
}

// The loops and TC_ID give 1 + 6 + 7 = 14 columns, which must match the 14 markers of insertFull.
// UpdateQdxTc only updates, so the rows 0 to 3 have to exist from the start; saving a preset
// without a row would change nothing.
bool CQueryManager::CreateTableQDX_TCData() {
    static const char* const kName = "CQueryManager::CreateTableQDX_TCData";
    const char* table = "QDX_TC_DATA";
    std::string columns = "'TC_ID' INTEGER";
    for (int i = 1; i <= 6; ++i)
        columns += pv::StrFormat(", 'PIXEL_COUNT%d' INTEGER DEFAULT 0", i);
    for (int i = 1; i <= 7; ++i)
        columns += pv::StrFormat(", 'OFFSET%d' TEXT DEFAULT '0.0'", i);
    Statements statements{{pv::StrFormat("CREATE TABLE '%s' (%s)", table, columns.c_str()), {}}};

    const std::string insertFull = pv::StrFormat(
        "INSERT INTO %s (TC_ID, PIXEL_COUNT1, PIXEL_COUNT2, PIXEL_COUNT3, "
        "PIXEL_COUNT4, PIXEL_COUNT5, PIXEL_COUNT6, OFFSET1, OFFSET2, OFFSET3, "
        "OFFSET4, OFFSET5, OFFSET6, OFFSET7) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        table);
    // Values follow the column order: 200 is PIXEL_COUNT1, 3000 is PIXEL_COUNT6, 0.16 is OFFSET1
    // and the last -0.71 is OFFSET7. LoadCameraSettings selects this row without the blackbody and
    // row 1 with it.
    statements.push_back({insertFull,
                          {"0", "200", "300", "500", "1000", "2000", "3000", "0.16", "0.11", "0.0",
                           "-0.23", "-0.56", "-0.71", "-0.71"}});
    statements.push_back({insertFull,
                          {"1", "200", "300", "500", "1000", "2000", "3000", "0.11", "0.07", "0.0",
                           "-0.16", "-0.41", "-0.56", "-0.56"}});
    // Rows 2 and 3 name only their id, so the column defaults fill them: counts of 0 and offsets
    // of '0.0'.
    const std::string insertId = pv::StrFormat("INSERT INTO %s (TC_ID) VALUES (?)", table);
    statements.push_back({insertId, {"2"}});
    statements.push_back({insertId, {"3"}});
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table QDX_TC_DATA OK.", kName),
                     statements);
}

bool CQueryManager::CreateTableQDX_TSData() {
    static const char* const kName = "CQueryManager::CreateTableQDX_TSData";
    const char* table = "QDX_TS_DATA";
    Statements statements{{pv::StrFormat("CREATE TABLE '%s' ('TS_ID' INTEGER, "
                                         "'MAX_TEMP' TEXT DEFAULT '0.0', "
                                         "'MIN_TEMP' TEXT DEFAULT '0.0')",
                                         table),
                           {}}};
    const std::string insert = pv::StrFormat("INSERT INTO %s (TS_ID) VALUES (?)", table);
    // These ids are the array indexes that UpdateQdxTs uses as TS_ID. It inserts nothing, so each
    // index needs its row here.
    for (int id = 0; id < 6; ++id)
        statements.push_back({insert, {pv::StrFormat("%d", id)}});
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table QDX_TS_DATA OK.", kName),
                     statements);
}

// The one default row gives GetRealCamDeviceId a first row to read in a new file.
bool CQueryManager::CreateTableRealCamInfo() {
    static const char* const kName = "CQueryManager::CreateTableRealCamInfo";
    const char* table = "REAL_CAM_INFO";
    const std::string create = pv::StrFormat(
        "CREATE TABLE '%s' ('DEVICE_ID' INTEGER DEFAULT 0, 'DEVICE_NAME' TEXT)", table);
    const std::string insert =
        pv::StrFormat("INSERT INTO %s (DEVICE_ID, DEVICE_NAME) VALUES (?, ?)", table);
    return RunCreate(kName, table, pv::StrFormat("[ %s ] Create Table %s OK.", kName, table),
                     {{create, {}}, {insert, {"0", "Default Camera"}}});
}
