// The settings queries against real database files: registration and
// re-registration, hostile TXT values, the counter and the choices, the
// loader's mapping of every row into the camera record, the writers' stored
// text, stored regions handed to the restorer, the empty results without a
// database, and numbers that ignore the process locale.
#include "core/db/QueryManager.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>

#include "core/config/AppContext.h"
#include "core/config/CameraInfo.h"
#include "core/config/CameraRecord.h"
#include "core/config/Isotherm.h"
#include "core/config/RoiItem.h"
#include "core/db/DBManager.h"
#include "core/log/LoggerEx.h"
#include "core/util/FileUtil.h"
#include "tests/core/db/db_support.h"

using dbtest::Rows;
using Table = std::vector<std::vector<std::string>>;

namespace {

// Checks CQueryManager on top of a CDBManager, comparing the stored rows, read over a separate
// connection, with the records given to the writers or filled by the loader. A typical test
// registers a camera, which yields the id that keys its rows, changes settings through the writers
// or directly in the file, waits for the queue and loads a record. Writes still in the queue are
// invisible to the direct reads, hence the flush between writing and checking. The table names in
// this array let the hostile-text test confirm that each of these tables still exists.
const char* const kTables[] = {"CAMERA_INFO",   "CONFIG_INFO", "ENVIRONMENT_INFO",
                               "ISOTHERM_INFO", "ROI_INFO",    "ENUM_INFO",
                               "QDX_TC_DATA",   "QDX_TS_DATA", "REAL_CAM_INFO"};

// The numeric fields all differ from one another, so two swapped columns show up when a whole row
// is compared.
STRUCT_CAMERA_INFO Camera(const std::string& ip, const std::string& name) {
    STRUCT_CAMERA_INFO info;
    info.ip = ip;
    info.name = name;
    info.model = "VX-640";
    info.mac = "00:11:22:33:44:55";
    info.fwver = "1.2.3";
    info.fpgaver = "0x21";
    info.sn = "SN0001";
    info.oem = 3;
    info.type = 2;
    info.rtemp = 11;
    info.stemp = 12;
    info.ctemp = 1;
    info.port = 15001;
    return info;
}

// Records what the loader hands on.
class RecordingRestorer : public IRoiRestorer {
public:
    // Copies the row, so the test can inspect it after the load has returned.
    void RestoreRoi(const STRUCT_ROI_ROW& row) override { rows.push_back(row); }
    std::vector<STRUCT_ROI_ROW> rows;
};

// Holds one query manager built on one database manager. The query manager refers to the other
// object, which is therefore created first and released last.
class QueryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to run before anything builds the application context, whose output folder and
        // configuration file depend on the program folder.
        dbtest::UseTestProgramFolder();
        m_path = m_dir.File("Group.db");
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        ASSERT_TRUE(m_query->OpenDatabase(m_path));
    }
    // Also runs after a test that has already called Close; resetting an empty pointer does
    // nothing.
    void TearDown() override { Close(); }
    // Needs a live manager, so it must not be called after Close.
    bool Flush() { return dbtest::WaitIdle(*m_db); }
    // Releasing the database manager writes out what is still queued, which lets the shutdown test
    // read the file right after this call.
    void Close() {
        m_query.reset();
        m_db.reset();
    }
    // A registered camera and a record keyed by its id.
    std::string Register(STRUCT_CAMERA_RECORD& record) {
        const std::string id = m_query->RegisterCamera(Camera("10.0.0.5", "Gate"));
        // The loader and the record-based writers find their rows through this id, so a record
        // without it matches no registered camera.
        record.viewFever.strCameraID = id;
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this method has to
        // return the id.
        EXPECT_TRUE(Flush());
        return id;
    }

    // The first member is destroyed last, so the folder outlives the managers that have a file
    // open in it.
    dbtest::TempFolder m_dir{"query_manager_test"};
    std::string m_path;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
};

TEST_F(QueryManagerTest, RegistrationNumbersCamerasAndWritesTheirDefaultRows) {
    EXPECT_FALSE(m_query->ExistCameraByIp("10.0.0.5"));
    // The id is "CA" followed by the camera number padded to ten digits: number 1 gives
    // CA0000000001.
    EXPECT_EQ(m_query->RegisterCamera(Camera("10.0.0.5", "Gate")), "CA0000000001");
    EXPECT_EQ(Rows(m_path, "SELECT CAMERA_SEQ FROM ENUM_INFO"), (Table{{"1"}}));  // at once
    EXPECT_EQ(m_query->RegisterCamera(Camera("10.0.0.6", "Hall")), "CA0000000002");
    EXPECT_EQ(m_query->GetCameraSeq(), 2);
    // The counter above could be read without waiting; the camera's own rows are waited for before
    // they are looked up.
    ASSERT_TRUE(Flush());
    EXPECT_TRUE(m_query->ExistCameraByIp("10.0.0.5"));
    EXPECT_FALSE(m_query->ExistCameraByIp("10.0.0.7"));

    // SELECT * also pins the column order of the table, so a moved or added column fails here.
    EXPECT_EQ(Rows(m_path, "SELECT * FROM CAMERA_INFO WHERE CAMERA_IP = '10.0.0.5'"),
              (Table{{"CA0000000001", "10.0.0.5", "00:11:22:33:44:55", "Gate", "VX-640", "2",
                      "1.2.3", "0x21", "3", "11", "12", "1", "SN0001", "15001"}}));
    EXPECT_EQ(Rows(m_path,
                   "SELECT typeof(CAMERA_PORT), typeof(CAMERA_SWVER) FROM CAMERA_INFO "
                   "WHERE CAMERA_ID = 'CA0000000001'"),
              (Table{{"integer", "text"}}));
    // The second camera is used to show that default rows are written per camera and not just
    // once. The decimals are stored as text, which is why 20.00 and 1.00 keep their zeros.
    EXPECT_EQ(
        Rows(m_path, "SELECT * FROM CONFIG_INFO WHERE CAMERA_ID = 'CA0000000002'"),
        (Table{{"CA0000000002", "1", "0", "0.95", "20.00", "1.00", "0", "0", "1", "0", "0", "0"}}));
    // The expected folder is asked from the context because it depends on the process. The sound
    // path stays NULL in the file; the loader puts in its default file name.
    const std::string output = CAppContext::GetInstance().GetOutputPath();
    EXPECT_EQ(Rows(m_path,
                   "SELECT CAMERA_ID, OUTPUT_PATH, TEMPERATURE_FORMAT, ALARM_TEMP2, "
                   "BELOW_FACE_COLOR, SOUND_FILEPATH FROM ENVIRONMENT_INFO ORDER BY rowid"),
              (Table{{"CA0000000001", output, "1", "37.0", "16711680", "<null>"},
                     {"CA0000000002", output, "1", "37.0", "16711680", "<null>"}}));
}

TEST_F(QueryManagerTest, ReRegistrationUpdatesTheRowOfTheAddress) {
    // The camera re-registered is not the first row.
    const std::string other = m_query->RegisterCamera(Camera("10.0.0.6", "Hall"));
    const std::string id = m_query->RegisterCamera(Camera("10.0.0.5", "Gate"));
    ASSERT_TRUE(Flush());
    // The address stays the same, since it is what the row is found by; name, version and port
    // change.
    STRUCT_CAMERA_INFO again = Camera("10.0.0.5", "Gate East");
    again.fwver = "2.0.0";
    again.port = 16000;
    EXPECT_EQ(m_query->UpdateCameraInfo(again), id);
    // An address without a row gives an empty id and adds nothing, as the two rows in the next
    // check confirm.
    EXPECT_EQ(m_query->UpdateCameraInfo(Camera("10.0.0.9", "Unknown")), "");
    ASSERT_TRUE(Flush());
    // Camera Hall keeping its old values proves that the update was limited to the matching row.
    EXPECT_EQ(Rows(m_path,
                   "SELECT CAMERA_ID, CAMERA_NAME, CAMERA_SWVER, CAMERA_PORT FROM "
                   "CAMERA_INFO ORDER BY CAMERA_ID"),
              (Table{{other, "Hall", "1.2.3", "15001"}, {id, "Gate East", "2.0.0", "16000"}}));
    EXPECT_EQ(m_query->GetCameraSeq(), 2);  // no new number
}

TEST_F(QueryManagerTest, HostileTxtValuesAreStoredVerbatimWithAllTablesIntact) {
    const std::string drop = "'); DROP TABLE CAMERA_INFO;--";
    // The text is part of the address too, so it passes through the lookups by address as well as
    // through the stored columns.
    STRUCT_CAMERA_INFO info = Camera("10.0.0.5" + drop, "O'Brien's \"cam\" " + drop);
    info.model = drop;
    info.mac = "'";
    info.sn = "\"; DELETE FROM ENUM_INFO; --";
    info.fwver = "1' OR '1'='1";
    const std::string id = m_query->RegisterCamera(info);
    ASSERT_TRUE(Flush());
    EXPECT_TRUE(m_query->ExistCameraByIp(info.ip));
    // Spliced into the SQL, this text would make the condition true for any row; compared as a
    // value, it matches none.
    EXPECT_FALSE(m_query->ExistCameraByIp("1' OR '1'='1"));
    EXPECT_EQ(Rows(m_path,
                   "SELECT CAMERA_IP, CAMERA_NAME, CAMERA_MODEL, CAMERA_MAC, CAMERA_SERIAL, "
                   "CAMERA_SWVER FROM CAMERA_INFO"),
              (Table{{info.ip, info.name, info.model, info.mac, info.sn, info.fwver}}));

    info.name = drop + " again";
    // Getting the same id back shows that the hostile address was matched exactly and no other row
    // was taken.
    EXPECT_EQ(m_query->UpdateCameraInfo(info), id);
    m_query->UpdateRealCam(1, drop);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(Rows(m_path, "SELECT CAMERA_NAME FROM CAMERA_INFO"), (Table{{info.name}}));
    EXPECT_EQ(Rows(m_path, "SELECT DEVICE_NAME FROM REAL_CAM_INFO"), (Table{{drop}}));
    // Rows reports a failed statement as one cell starting with "<error:", and those are the 7
    // characters compared, so a dropped table is named in the failure.
    for (const char* table : kTables)
        EXPECT_NE(Rows(m_path, std::string("SELECT count(*) FROM ") + table)[0][0].substr(0, 7),
                  "<error:")
            << table;
    // The serial number carried a DELETE for this table; the counter row is still there.
    EXPECT_EQ(Rows(m_path, "SELECT count(*) FROM ENUM_INFO"), (Table{{"1"}}));
}

TEST_F(QueryManagerTest, ProgramWideChoices) {
    // Here -1 means that no choice has been stored, which leaves 0 free as a real choice.
    EXPECT_EQ(m_query->GetModelTypeSeq(), -1);
    // Written before the call returns, so the direct read that follows needs no flush, unlike the
    // monitor choice below.
    m_query->SetModelTypeSeq(3);
    EXPECT_EQ(Rows(m_path, "SELECT MODEL_TYPE_SEQ FROM ENUM_INFO"), (Table{{"3"}}));  // at once
    EXPECT_EQ(m_query->GetModelTypeSeq(), 3);

    EXPECT_EQ(m_query->GetMonitorSeq(), -1);
    m_query->SetMonitorSeq(1);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(m_query->GetMonitorSeq(), 1);

    // The default of the device id is 0 and not -1, so an unset device cannot be told from a
    // stored 0.
    EXPECT_EQ(m_query->GetRealCamDeviceId(), 0);
    m_query->UpdateRealCam(2, "USB Camera 'HD'");
    ASSERT_TRUE(Flush());
    EXPECT_EQ(m_query->GetRealCamDeviceId(), 2);
    EXPECT_EQ(Rows(m_path, "SELECT * FROM REAL_CAM_INFO"), (Table{{"2", "USB Camera 'HD'"}}));
}

TEST_F(QueryManagerTest, LoaderFillsTheRecordFromTheDefaultRows) {
    STRUCT_CAMERA_RECORD record;
    Register(record);
    // Set to 4 in memory while the file gets 2: a 4 after the load shows that the loader leaves
    // this field alone.
    record.imageConfig.QDX_TS_SELECT = 4;
    // Exec opens its own connection without a busy timeout. It works here because Register has
    // already waited for the queue; a write still running could make it fail.
    ASSERT_TRUE(
        dbtest::Exec(m_path, "UPDATE CONFIG_INFO SET QDX_TC_SELECT = 3, QDX_TS_SELECT = 2"));
    m_query->LoadCameraSettings(&record);

    // The TC_ID of a preset row is its index in the array. The presets have no camera column and
    // are shared by the cameras.
    const STRUCT_QDX_TC_DATA& tc0 = record.qdx.tc[0];
    EXPECT_EQ(tc0.PIXEL_COUNT1, 200);
    EXPECT_EQ(tc0.PIXEL_COUNT6, 3000);
    EXPECT_FLOAT_EQ(tc0.OFFSET1, 0.16f);
    EXPECT_FLOAT_EQ(tc0.OFFSET4, -0.23f);
    EXPECT_FLOAT_EQ(record.qdx.tc[1].OFFSET7, -0.56f);
    EXPECT_EQ(record.qdx.tc[3].PIXEL_COUNT1, 0);
    EXPECT_FLOAT_EQ(record.qdx.ts[5].MAX_TEMP, 0.0f);

    const STRUCT_IMAGE_CONFIG& cfg = record.imageConfig;
    EXPECT_EQ(cfg.PALETTE, 1);
    EXPECT_FLOAT_EQ(cfg.EMISSIVITY, 0.95f);
    EXPECT_FLOAT_EQ(cfg.ATM_TEMP, 20.0f);
    EXPECT_FLOAT_EQ(cfg.ATM_TRANS, 1.0f);
    EXPECT_EQ(cfg.USE_QDX, 1);
    EXPECT_EQ(cfg.QDX_TC_SELECT, 1);  // the blackbody model, whatever is stored
    EXPECT_EQ(cfg.QDX_TS_SELECT, 4);  // not read back

    const STRUCT_ENVIRONMENT_INFO& env = record.env;
    const std::string output = CAppContext::GetInstance().GetOutputPath();
    EXPECT_EQ(env.OUTPUT_PATH, output);
    // Both folders are the output path with a name appended and no separator added: "/data/out/"
    // gives "/data/out/Alarm/", so the stored path has to end with a slash.
    EXPECT_EQ(env.strFacePath, output + "FaceDetection/");
    EXPECT_EQ(env.strAlarmPath, output + "Alarm/");
    // The default row holds NULL for the sound, and the loader replaces it with a file in the
    // module folder.
    EXPECT_EQ(env.SOUND_FILEPATH, CFileUtil::GetInstance().GetModuleDir() + "warning_sound.wav");
    EXPECT_EQ(env.TEMPERATURE_FORMAT, 1);
    EXPECT_FLOAT_EQ(env.BLACKBODY_TEMP, 40.0f);
    EXPECT_FLOAT_EQ(env.ALARM_TEMP1, 40.0f);
    EXPECT_FLOAT_EQ(env.ALARM_TEMP2, 37.0f);
    EXPECT_EQ(env.ALARM_TYPE, 1);
    EXPECT_EQ(env.ABOVE_FACE_COLOR, 255u);
    EXPECT_EQ(env.INTERVAL_FACE_COLOR, 255u);
    EXPECT_EQ(env.BELOW_FACE_COLOR, 16711680u);
    EXPECT_EQ(env.PRIVATE_ENABLE, 0);
    EXPECT_EQ(env.PRIVATE_LEVEL, 5);
    EXPECT_EQ(env.DIGITAL1_ENABLE, 0);
    EXPECT_EQ(env.DIGITAL2_MODE, 4);
    EXPECT_EQ(env.DIGITAL2_DURATION, 1);
    EXPECT_EQ(env.SAVE_SPACE_ALARM_LIMIT, 50u);
    EXPECT_EQ(env.SAVE_SPACE_FACE_LIMIT, 50u);
    EXPECT_EQ(env.nJobRepeatMs, 1000);

    CAppContext& ctx = CAppContext::GetInstance();
    // The context outlives this test, so its flag is put back as soon as the load is done. The
    // file still holds 3, yet the flag alone decides: 1 with the blackbody, 0 without.
    const bool saved = ctx.m_bUseBlackbody;
    ctx.m_bUseBlackbody = false;
    m_query->LoadCameraSettings(&record);
    ctx.m_bUseBlackbody = saved;
    EXPECT_EQ(record.imageConfig.QDX_TC_SELECT, 0);
}

TEST_F(QueryManagerTest, LoaderPutsTheContextFolderInAnEmptyOutputPath) {
    STRUCT_CAMERA_RECORD record;
    Register(record);
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "UPDATE ENVIRONMENT_INFO SET OUTPUT_PATH = '', "
                             "SOUND_FILEPATH = '/sounds/bell.mp3'"));
    m_query->LoadCameraSettings(&record);
    const std::string output = CAppContext::GetInstance().GetOutputPath();
    EXPECT_EQ(record.env.OUTPUT_PATH, output);
    // The subfolders are built from the replacement path; derived from the stored empty text they
    // would be just "FaceDetection/" and "Alarm/".
    EXPECT_EQ(record.env.strFacePath, output + "FaceDetection/");
    EXPECT_EQ(record.env.strAlarmPath, output + "Alarm/");
    // A stored sound path is kept as it is; the default file is for a missing one.
    EXPECT_EQ(record.env.SOUND_FILEPATH, "/sounds/bell.mp3");
}

TEST_F(QueryManagerTest, LoaderLeavesPartsWithoutRowsAndReadsUnparsableTextAsTheDefault) {
    STRUCT_CAMERA_RECORD record;
    record.viewFever.strCameraID = "CA0000000042";  // never registered
    m_query->LoadCameraSettings(&record);
    EXPECT_EQ(record.env.TEMPERATURE_FORMAT, 0);  // constructor values stay
    // The context folder is filled in for an empty path in an existing row, not when the camera
    // has no row at all.
    EXPECT_EQ(record.env.OUTPUT_PATH, "");
    EXPECT_FLOAT_EQ(record.imageConfig.EMISSIVITY, 0.95f);
    EXPECT_FLOAT_EQ(record.qdx.tc[0].OFFSET1, 0.16f);  // the global presets still load

    // Replaces the unknown id in the same record, so the second load finds rows.
    Register(record);
    // The preset arrays have the indexes 0 to 3 (TC) and 0 to 5 (TS). The ids 7 and -1 lie outside
    // them, so the loader has to skip these rows instead of writing beyond the array.
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "UPDATE ENVIRONMENT_INFO SET ALARM_TEMP1 = 'warm', "
                             "DELAY_TIME = 'x1';"
                             "INSERT INTO QDX_TC_DATA (TC_ID, PIXEL_COUNT1) VALUES (7, 99);"
                             "INSERT INTO QDX_TS_DATA (TS_ID, MAX_TEMP) VALUES (-1, '9');"));
    m_query->LoadCameraSettings(&record);
    // The fallback belongs to the field and is not simply zero: 'warm' reads as 0.0 here, while
    // 'x1' in DELAY_TIME reads as 1000.
    EXPECT_FLOAT_EQ(record.env.ALARM_TEMP1, 0.0f);
    EXPECT_EQ(record.env.DELAY_TIME, 1000);
    // The marker values 99 and 9 must not turn up in any slot, which also rules out an id clamped
    // to the nearest valid index.
    for (const auto& tc : record.qdx.tc)
        EXPECT_NE(tc.PIXEL_COUNT1, 99);
    for (const auto& ts : record.qdx.ts)
        EXPECT_NE(ts.MAX_TEMP, 9.0f);
}

// Numbers at the integer limits and texts that are no finite number: each
// reads as its default with one line naming the column and the text.
TEST_F(QueryManagerTest, HostileNumbersReadTheirDefaultsWithALogLine) {
    STRUCT_CAMERA_RECORD record;
    Register(record);
    // Covers several ways to be refused: the two integer limits, texts for NaN and infinity, 1e39,
    // which is above the largest float of about 3.4e38, and plain numbers outside a field's range,
    // such as 9 for DATETIME_FORMAT or 0 for ATM_TRANS.
    ASSERT_TRUE(dbtest::Exec(
        m_path,
        "UPDATE ENVIRONMENT_INFO SET PRIVATE_LEVEL = 2147483647, THRESHOLD_TIME = -2147483648, "
        "BLACKBODY_TEMP = 'nan', ALARM_TEMP2 = '1e39', DATETIME_FORMAT = 9;"
        "UPDATE CONFIG_INFO SET ZERO_OFFSET = 'NaN', EMISSIVITY = 'inf', ATM_TEMP = '1e39', "
        "ATM_TRANS = '0', PALETTE = 2147483647;"
        "UPDATE QDX_TC_DATA SET PIXEL_COUNT1 = 2147483647, PIXEL_COUNT2 = -2147483648, "
        "OFFSET1 = '-inf' WHERE TC_ID = 1;"
        "UPDATE QDX_TS_DATA SET MAX_TEMP = '-1e39' WHERE TS_ID = 2;"));
    pv::test::TraceCapture trace;
    // The echo sends log lines to the debugger output, where the capture can see them; without it
    // the counts below would be 0.
    CLoggerEx::GetInstance().SetEcho(true);
    m_query->LoadCameraSettings(&record);
    CLoggerEx::GetInstance().SetEcho(false);
    // Freshly built structures supply the expected defaults, so the test follows the constructors
    // if a default changes.
    const STRUCT_ENVIRONMENT_INFO env;
    const STRUCT_IMAGE_CONFIG cfg;
    const STRUCT_QDX_TC_DATA tc;
    EXPECT_EQ(record.env.PRIVATE_LEVEL, env.PRIVATE_LEVEL);
    EXPECT_EQ(record.env.THRESHOLD_TIME, env.THRESHOLD_TIME);
    EXPECT_EQ(record.env.DATETIME_FORMAT, env.DATETIME_FORMAT);
    EXPECT_FLOAT_EQ(record.env.BLACKBODY_TEMP, env.BLACKBODY_TEMP);
    EXPECT_FLOAT_EQ(record.env.ALARM_TEMP2, env.ALARM_TEMP2);
    EXPECT_FLOAT_EQ(record.imageConfig.ZERO_OFFSET, cfg.ZERO_OFFSET);
    EXPECT_FLOAT_EQ(record.imageConfig.EMISSIVITY, cfg.EMISSIVITY);
    EXPECT_FLOAT_EQ(record.imageConfig.ATM_TEMP, cfg.ATM_TEMP);
    EXPECT_FLOAT_EQ(record.imageConfig.ATM_TRANS, cfg.ATM_TRANS);
    EXPECT_EQ(record.imageConfig.PALETTE, cfg.PALETTE);
    EXPECT_EQ(record.qdx.tc[1].PIXEL_COUNT1, tc.PIXEL_COUNT1);
    EXPECT_EQ(record.qdx.tc[1].PIXEL_COUNT2, tc.PIXEL_COUNT2);
    EXPECT_FLOAT_EQ(record.qdx.tc[1].OFFSET1, tc.OFFSET1);
    EXPECT_TRUE(std::isfinite(record.qdx.ts[2].MAX_TEMP));
    // The record started out with defaults, so equal values alone could not tell a refused text
    // from a column that was never read. One line per column settles it, quoting the text as
    // stored: 'nan' and 'NaN' keep their spelling.
    for (const char* line :
         {"ENVIRONMENT_INFO PRIVATE_LEVEL = [2147483647]",
          "ENVIRONMENT_INFO THRESHOLD_TIME = [-2147483648]",
          "ENVIRONMENT_INFO BLACKBODY_TEMP = [nan]", "ENVIRONMENT_INFO ALARM_TEMP2 = [1e39]",
          "ENVIRONMENT_INFO DATETIME_FORMAT = [9]", "CONFIG_INFO ZERO_OFFSET = [NaN]",
          "CONFIG_INFO EMISSIVITY = [inf]", "CONFIG_INFO ATM_TEMP = [1e39]",
          "CONFIG_INFO ATM_TRANS = [0]", "CONFIG_INFO PALETTE = [2147483647]",
          "QDX_TC_DATA PIXEL_COUNT1 = [2147483647]", "QDX_TC_DATA PIXEL_COUNT2 = [-2147483648]",
          "QDX_TC_DATA OFFSET1 = [-inf]", "QDX_TS_DATA MAX_TEMP = [-1e39]"}) {
        EXPECT_EQ(trace.CountContaining(line), 1) << line;
    }
}

TEST_F(QueryManagerTest, EnvironmentWriterStoresEveryFieldAndReadsBack) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    // Loading first fills the fields not set below from the stored row, so the writer puts back
    // sensible values for them.
    m_query->LoadCameraSettings(&record);
    STRUCT_ENVIRONMENT_INFO& env = record.env;
    env.OUTPUT_PATH = "/data/O'Neil's pictures/";
    env.SOUND_FILEPATH = "/data/it's loud.wav";
    env.TEMPERATURE_FORMAT = 0;
    env.DATETIME_FORMAT = 2;
    env.BLACKBODY_TEMP = 35.5f;
    env.THRESHOLD_TIME = 500;
    env.ALARM_TEMP1 = 38.5f;
    // 37.25 is exact in binary and halfway between two one-decimal texts; formatting picks the
    // even digit, so "37.2" is stored. The offset of -1.25 becomes "-1.2" in the same way.
    env.ALARM_TEMP2 = 37.25f;  // one decimal is stored
    // Colors are stored as decimal integers: 0xABCDEF is 11259375.
    env.ABOVE_FACE_COLOR = 0x00ABCDEF;
    env.SOUND_ENABLE = 1;
    env.DIGITAL2_ENABLE = 1;
    env.DIGITAL2_DURATION = 9;
    // Above 2147483647, the largest signed 32-bit value, so a signed conversion on the way in or
    // out would show.
    env.SAVE_SPACE_ALARM_LIMIT = 4000000000u;
    env.PRIVATE_LEVEL = 7;
    env.FLIP_ENABLE = 1;
    // This field belongs to the image configuration and to CONFIG_INFO, but the environment writer
    // stores it too.
    record.imageConfig.ZERO_OFFSET = -1.25f;
    m_query->UpdateEnvironment(&record);
    ASSERT_TRUE(Flush());

    EXPECT_EQ(Rows(m_path,
                   "SELECT OUTPUT_PATH, TEMPERATURE_FORMAT, DATETIME_FORMAT, "
                   "BLACKBODY_TEMP, THRESHOLD_TIME, ALARM_TEMP1, ALARM_TEMP2, "
                   "ABOVE_FACE_COLOR, SOUND_ENABLE, SOUND_FILEPATH, DIGITAL2_ENABLE, "
                   "DIGITAL2_DURATION, SAVE_SPACE_ALARM_LIMIT, PRIVATE_LEVEL, FLIP_ENABLE, "
                   "typeof(ALARM_TEMP1), typeof(THRESHOLD_TIME) FROM ENVIRONMENT_INFO"),
              (Table{{env.OUTPUT_PATH, "0", "2", "35.5", "500", "38.5", "37.2", "11259375", "1",
                      env.SOUND_FILEPATH, "1", "9", "4000000000", "7", "1", "text", "integer"}}));
    EXPECT_EQ(Rows(m_path, "SELECT ZERO_OFFSET FROM CONFIG_INFO WHERE CAMERA_ID = '" + id + "'"),
              (Table{{"-1.2"}}));

    // A new record is used for reading back, so a field the loader missed cannot pass with the
    // value set above.
    STRUCT_CAMERA_RECORD reloaded;
    reloaded.viewFever.strCameraID = id;
    m_query->LoadCameraSettings(&reloaded);
    EXPECT_EQ(reloaded.env.OUTPUT_PATH, env.OUTPUT_PATH);
    EXPECT_EQ(reloaded.env.strFacePath, env.OUTPUT_PATH + "FaceDetection/");
    EXPECT_EQ(reloaded.env.SOUND_FILEPATH, env.SOUND_FILEPATH);
    EXPECT_EQ(reloaded.env.DATETIME_FORMAT, 2);
    EXPECT_FLOAT_EQ(reloaded.env.ALARM_TEMP1, 38.5f);
    EXPECT_EQ(reloaded.env.ABOVE_FACE_COLOR, 0x00ABCDEFu);
    EXPECT_EQ(reloaded.env.SAVE_SPACE_ALARM_LIMIT, 4000000000u);  // the whole unsigned range
    EXPECT_EQ(reloaded.env.DIGITAL2_DURATION, 9);
    EXPECT_EQ(reloaded.env.FLIP_ENABLE, 1);
    EXPECT_FLOAT_EQ(reloaded.imageConfig.ZERO_OFFSET, -1.2f);
}

// Each field with a value of its own, so a writer or the loader that swaps two
// columns or drops one shows.
TEST_F(QueryManagerTest, EveryEnvironmentAndImageFieldSurvivesTheWritersAndTheLoader) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    STRUCT_ENVIRONMENT_INFO& env = record.env;
    // Pointers to members let one loop set and check the 22 integer fields. Position i receives i
    // + 1, so TEMPERATURE_FORMAT gets 1 and FLIP_ENABLE 22. The order matters: DATETIME_FORMAT
    // gets 2 here, but in ninth place it would get 9, which the loader refuses.
    SharedInt STRUCT_ENVIRONMENT_INFO::*const ints[] = {
        &STRUCT_ENVIRONMENT_INFO::TEMPERATURE_FORMAT, &STRUCT_ENVIRONMENT_INFO::DATETIME_FORMAT,
        &STRUCT_ENVIRONMENT_INFO::THRESHOLD_TIME,     &STRUCT_ENVIRONMENT_INFO::DELAY_TIME,
        &STRUCT_ENVIRONMENT_INFO::INTERVAL_TIME,      &STRUCT_ENVIRONMENT_INFO::ALARM_TYPE,
        &STRUCT_ENVIRONMENT_INFO::SOUND_ENABLE,       &STRUCT_ENVIRONMENT_INFO::DIGITAL1_ENABLE,
        &STRUCT_ENVIRONMENT_INFO::DIGITAL1_TYPE,      &STRUCT_ENVIRONMENT_INFO::DIGITAL1_MODE,
        &STRUCT_ENVIRONMENT_INFO::DIGITAL1_DURATION,  &STRUCT_ENVIRONMENT_INFO::DIGITAL2_ENABLE,
        &STRUCT_ENVIRONMENT_INFO::DIGITAL2_TYPE,      &STRUCT_ENVIRONMENT_INFO::DIGITAL2_MODE,
        &STRUCT_ENVIRONMENT_INFO::DIGITAL2_DURATION,  &STRUCT_ENVIRONMENT_INFO::NORMAL_FACE_SAVE,
        &STRUCT_ENVIRONMENT_INFO::AUTO_DELETE,        &STRUCT_ENVIRONMENT_INFO::PRIVATE_ENABLE,
        &STRUCT_ENVIRONMENT_INFO::PRIVATE_TYPE,       &STRUCT_ENVIRONMENT_INFO::PRIVATE_LEVEL,
        &STRUCT_ENVIRONMENT_INFO::MIRROR_ENABLE,      &STRUCT_ENVIRONMENT_INFO::FLIP_ENABLE,
    };
    for (size_t i = 0; i < std::size(ints); ++i)
        env.*ints[i] = 1 + static_cast<int>(i);
    env.OUTPUT_PATH = "/data/out/";
    env.SOUND_FILEPATH = "/data/bell.wav";
    // The temperatures have one decimal, the precision the writer stores, so they come back
    // unchanged.
    env.BLACKBODY_TEMP = 35.5f;
    env.ALARM_TEMP1 = 38.1f;
    env.ALARM_TEMP2 = 36.9f;
    // Each color has three different bytes and shares none with the others, so swapped columns and
    // swapped bytes both show.
    env.ABOVE_FACE_COLOR = 0x010203;
    env.INTERVAL_FACE_COLOR = 0x040506;
    env.BELOW_FACE_COLOR = 0x070809;
    // The two limits differ by 1 and lie above the signed 32-bit range, so a swap, a rounding or a
    // sign error is visible.
    env.SAVE_SPACE_ALARM_LIMIT = 3000000001u;
    env.SAVE_SPACE_FACE_LIMIT = 3000000002u;
    STRUCT_IMAGE_CONFIG& cfg = record.imageConfig;
    cfg.ZERO_OFFSET = -3.5f;
    // Opposite values for the two flags reveal a swap, and 0 also differs from the default of 1 in
    // a new camera's row.
    cfg.USE_QDX = 0;
    cfg.SHOW_QDX = 1;
    // Each of these writers covers a different part of the settings; the checks after the load
    // depend on all four.
    m_query->UpdateEnvironment(&record);
    m_query->UpdatePalette(id, 9);
    m_query->UpdateAlarm(id, 1);
    m_query->UpdateConfigQdx(&record);
    // The direct update that follows would compete with the statement thread for the file if the
    // queue were not empty.
    ASSERT_TRUE(Flush());
    // The rest of CONFIG_INFO has no writer in the program.
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "UPDATE CONFIG_INFO SET INVERT = 1, EMISSIVITY = '0.91', "
                             "ATM_TEMP = '23.5', ATM_TRANS = '0.85'"));

    STRUCT_CAMERA_RECORD loaded;
    loaded.viewFever.strCameraID = id;
    m_query->LoadCameraSettings(&loaded);
    // A swap of two columns fails at two positions; the index in the message leads back to the
    // list above.
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(loaded.env.*ints[i], 1 + static_cast<int>(i)) << "integer column " << i;
    EXPECT_EQ(loaded.env.OUTPUT_PATH, "/data/out/");
    EXPECT_EQ(loaded.env.strAlarmPath, "/data/out/Alarm/");
    EXPECT_EQ(loaded.env.SOUND_FILEPATH, "/data/bell.wav");
    EXPECT_FLOAT_EQ(loaded.env.BLACKBODY_TEMP, 35.5f);
    EXPECT_FLOAT_EQ(loaded.env.ALARM_TEMP1, 38.1f);
    EXPECT_FLOAT_EQ(loaded.env.ALARM_TEMP2, 36.9f);
    EXPECT_EQ(loaded.env.ABOVE_FACE_COLOR, 0x010203u);
    EXPECT_EQ(loaded.env.INTERVAL_FACE_COLOR, 0x040506u);
    EXPECT_EQ(loaded.env.BELOW_FACE_COLOR, 0x070809u);
    EXPECT_EQ(loaded.env.SAVE_SPACE_ALARM_LIMIT, 3000000001u);
    EXPECT_EQ(loaded.env.SAVE_SPACE_FACE_LIMIT, 3000000002u);
    EXPECT_EQ(loaded.imageConfig.PALETTE, 9);
    EXPECT_EQ(loaded.imageConfig.ALARM, 1);
    EXPECT_EQ(loaded.imageConfig.USE_QDX, 0);
    EXPECT_EQ(loaded.imageConfig.SHOW_QDX, 1);
    EXPECT_EQ(loaded.imageConfig.INVERT, 1);
    EXPECT_FLOAT_EQ(loaded.imageConfig.ZERO_OFFSET, -3.5f);
    EXPECT_FLOAT_EQ(loaded.imageConfig.EMISSIVITY, 0.91f);
    EXPECT_FLOAT_EQ(loaded.imageConfig.ATM_TEMP, 23.5f);
    EXPECT_FLOAT_EQ(loaded.imageConfig.ATM_TRANS, 0.85f);
}

TEST_F(QueryManagerTest, ImageConfigurationAndPresetWriters) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    m_query->UpdatePalette(id, 7);
    m_query->UpdateAlarm(id, 1);
    record.imageConfig.USE_QDX = 0;
    record.imageConfig.SHOW_QDX = 1;
    // Both selections are written as given, 5 and 2, although the loader does not take them back
    // from the file.
    record.imageConfig.QDX_TS_SELECT = 5;
    record.imageConfig.QDX_TC_SELECT = 2;
    m_query->UpdateConfigQdx(&record);
    for (int i = 0; i < 6; ++i) {
        record.qdx.ts[i].MIN_TEMP = 30.0f + i;
        // As a float, 36.45 lies slightly above the decimal value, so one decimal gives "36.5";
        // for i = 5 the 41.45 becomes "41.5".
        record.qdx.ts[i].MAX_TEMP = 36.45f + i;
    }
    m_query->UpdateQdxTs(record.qdx.ts);
    for (int i = 0; i < 4; ++i) {
        record.qdx.tc[i].OFFSET1 = 0.16f;
        // The first index is handled apart because -0.05f * 0 is negative zero, which would be
        // formatted as "-0.00" instead of "0.00".
        record.qdx.tc[i].OFFSET7 = i == 0 ? 0.0f : -0.05f * i;
        record.qdx.tc[i].PIXEL_COUNT3 = 100 * (i + 1);
    }
    m_query->UpdateQdxTc(record.qdx.tc);
    ASSERT_TRUE(Flush());

    EXPECT_EQ(Rows(m_path,
                   "SELECT PALETTE, ALARM, USE_QDX, SHOW_QDX, QDX_TS_SELECT, "
                   "QDX_TC_SELECT, typeof(PALETTE) FROM CONFIG_INFO"),
              (Table{{"7", "1", "0", "1", "5", "2", "integer"}}));
    // The first and the last of the six presets are enough to show that each row took the values
    // of its own index.
    EXPECT_EQ(Rows(m_path,
                   "SELECT TS_ID, MIN_TEMP, MAX_TEMP FROM QDX_TS_DATA WHERE TS_ID IN (0, 5) "
                   "ORDER BY TS_ID"),
              (Table{{"0", "30.0", "36.5"}, {"5", "35.0", "41.5"}}));
    // Offsets are stored with two decimals, temperatures with one. With a single decimal, 0.16
    // would come back as 0.2 and -0.05 would lose its value.
    EXPECT_EQ(Rows(m_path,
                   "SELECT TC_ID, OFFSET1, OFFSET3, OFFSET7, PIXEL_COUNT3 FROM QDX_TC_DATA "
                   "ORDER BY TC_ID"),
              (Table{{"0", "0.16", "0.00", "0.00", "100"},
                     {"1", "0.16", "0.00", "-0.05", "200"},
                     {"2", "0.16", "0.00", "-0.10", "300"},
                     {"3", "0.16", "0.00", "-0.15", "400"}}));

    // Two decimals survive the next connect.
    STRUCT_CAMERA_RECORD reloaded;
    reloaded.viewFever.strCameraID = id;
    m_query->LoadCameraSettings(&reloaded);
    EXPECT_FLOAT_EQ(reloaded.qdx.tc[0].OFFSET1, 0.16f);
    EXPECT_FLOAT_EQ(reloaded.qdx.tc[3].OFFSET7, -0.15f);
    // The rounding is permanent: 36.45 was set, and 36.5 is what the next load delivers.
    EXPECT_FLOAT_EQ(reloaded.qdx.ts[0].MAX_TEMP, 36.5f);
    EXPECT_EQ(reloaded.imageConfig.PALETTE, 7);
    EXPECT_EQ(reloaded.imageConfig.ALARM, 1);
    EXPECT_EQ(reloaded.imageConfig.SHOW_QDX, 1);
}

TEST_F(QueryManagerTest, StoredRegionsAreWrittenAndHandedToTheRestorer) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    STRUCT_ROI_ITEM rect;
    rect.m_nIndex = 3;
    rect.m_nType = 2;
    rect.m_clrColor = 0x00FF00;
    // The corners are left, top, right and bottom, as the columns in the stored rows below show.
    rect.m_rcCorners = {10, 20, 110, 90};
    rect.m_nPointCount = 8;
    STRUCT_ROI_ITEM poly;
    poly.m_nIndex = 5;
    poly.m_nType = 4;
    poly.m_clrColor = 0x0000FF;
    poly.m_rcCorners = {10, 20, 50, 60};
    poly.m_nPointCount = 3;
    m_query->InsertRoi(id, "", rect);
    // The points are "x,y" pairs separated by colons, and the text is stored just as it is passed
    // in.
    m_query->InsertRoi(id, "10,20:30,40:50,60", poly);
    // Uses the same region index 3 under a different camera, so the update that follows has to
    // match both camera and index; this row must keep its old corners.
    m_query->InsertRoi("CA0000000099", "", rect);  // another camera
    rect.m_rcCorners = {12, 22, 112, 92};
    m_query->UpdateRoi(id, "", rect);
    ASSERT_TRUE(Flush());
    // SEQ follows the order in which the inserts were queued. LEFT and RIGHT are SQL keywords, so
    // the column names are quoted. The colors 0x00FF00 and 0x0000FF appear as 65280 and 255.
    EXPECT_EQ(Rows(m_path,
                   "SELECT SEQ, CAMERA_ID, ROI_INDEX, ROI_TYPE, ROI_COLOR, \"LEFT\", "
                   "\"TOP\", \"RIGHT\", \"BOTTOM\", POINT_CNT, POLYGON_POINT FROM ROI_INFO"),
              (Table{{"1", id, "3", "2", "65280", "12", "22", "112", "92", "8", ""},
                     {"2", id, "5", "4", "255", "10", "20", "50", "60", "3", "10,20:30,40:50,60"},
                     {"3", "CA0000000099", "3", "2", "65280", "10", "20", "110", "90", "8", ""}}));

    m_query->LoadCameraSettings(&record);  // no restorer: regions are not read
    RecordingRestorer restorer;
    m_query->SetRoiRestorer(&restorer);
    m_query->LoadCameraSettings(&record);
    // The file has three regions and two arrive, so the one of the other camera was filtered out.
    // The ASSERT protects the indexing of both rows below.
    ASSERT_EQ(restorer.rows.size(), 2u);
    const STRUCT_ROI_ROW& r = restorer.rows[0];
    EXPECT_EQ(r.nIndex, 3);
    EXPECT_EQ(r.nType, 2);
    EXPECT_EQ(r.clrColor, 0x00FF00u);
    EXPECT_EQ(r.rcCorners, (pv::Rect{12, 22, 112, 92}));
    EXPECT_TRUE(r.vecPoints.empty());
    EXPECT_EQ(r.nPointCount, 8);
    EXPECT_EQ(r.strName, "");
    const STRUCT_ROI_ROW& p = restorer.rows[1];
    EXPECT_EQ(p.nType, 4);
    EXPECT_EQ(p.rcCorners, (pv::Rect{0, 0, 0, 0}));  // corners are not read for a polygon
    EXPECT_EQ(p.vecPoints, (std::vector<pv::Point>{{10, 20}, {30, 40}, {50, 60}}));
    EXPECT_EQ(p.nPointCount, 3);
    // The query manager holds a plain pointer to a local object, so it is cleared before that
    // object goes out of scope.
    m_query->SetRoiRestorer(nullptr);
}

// A stored polygon text longer than a region holds is read up to its 20
// points, with one line; 20 points and a trailing separator are read whole.
TEST_F(QueryManagerTest, PolygonTextIsReadUpToTwentyPoints) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    std::string twenty, thousand;
    for (int i = 0; i < 1000; ++i) {
        // Point i is (i, 2i) and ends with a colon, so the text with twenty points also carries
        // the trailing separator, which must not count as a 21st point.
        const std::string point = std::to_string(i) + "," + std::to_string(2 * i) + ":";
        if (i < 20)
            twenty += point;
        thousand += point;
    }
    STRUCT_ROI_ITEM poly;
    poly.m_nType = 4;
    poly.m_nIndex = 4;
    m_query->InsertRoi(id, twenty, poly);
    poly.m_nIndex = 5;
    m_query->InsertRoi(id, thousand, poly);
    ASSERT_TRUE(Flush());
    RecordingRestorer restorer;
    m_query->SetRoiRestorer(&restorer);
    pv::test::TraceCapture trace;
    CLoggerEx::GetInstance().SetEcho(true);
    m_query->LoadCameraSettings(&record);
    CLoggerEx::GetInstance().SetEcho(false);
    // Cleared right after the load, before the next ASSERT can leave the test with the pointer
    // still set.
    m_query->SetRoiRestorer(nullptr);
    ASSERT_EQ(restorer.rows.size(), 2u);
    for (const STRUCT_ROI_ROW& row : restorer.rows) {
        ASSERT_EQ(row.vecPoints.size(), 20u) << row.nIndex;
        // The last point kept has index 19 and is (19, 38), so the long text was cut after its
        // first twenty points and not sampled or shifted.
        EXPECT_EQ(row.vecPoints[19], (pv::Point{19, 38}));
    }
    // One line for two regions: the text with exactly twenty points and a trailing colon raises
    // none, and the index in the line names the long one.
    EXPECT_EQ(trace.CountContaining("POLYGON_POINT has more than 20 points"), 1);
    EXPECT_EQ(trace.CountContaining("ROI_INDEX[5]"), 1);
}

TEST_F(QueryManagerTest, IsothermStatementsTouchOnlyTheirRow) {
    // The three rows share either the camera or the index with one another, so a statement that
    // matched by just one of the two would hit a second row.
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "INSERT INTO ISOTHERM_INFO (CAMERA_ID, ISO_INDEX) VALUES "
                             "('CA1', 0), ('CA1', 1), ('CA2', 0)"));
    STRUCT_ISOTHERM iso;
    iso.Init(0);
    iso.m_nType = 2;
    // Stored with one decimal, so 37.04 becomes "37.0".
    iso.m_fMinTemp = 37.04f;
    iso.m_fMaxTemp = 120.0f;
    iso.m_nMinVal = 12;
    iso.m_nMaxVal = 255;
    m_query->UpdateIsotherm("CA1", iso);
    m_query->DeleteIsotherm("CA1", 1);
    ASSERT_TRUE(Flush());
    // Color 255 and track-by 1 are not assigned in this test; they are what the object holds after
    // Init(0). The CA2 row still shows the column defaults.
    EXPECT_EQ(Rows(m_path,
                   "SELECT CAMERA_ID, ISO_INDEX, ISO_COLOR, ISO_TRACKBY, ISO_TYPE, "
                   "ISO_MIN_TEMP, ISO_MAX_TEMP, ISO_MIN_VAL, ISO_MAX_VAL FROM ISOTHERM_INFO "
                   "ORDER BY rowid"),
              (Table{{"CA1", "0", "255", "1", "2", "37.0", "120.0", "12", "255"},
                     {"CA2", "0", "0", "0", "1", "0", "0", "0", "0"}}));
}

TEST_F(QueryManagerTest, SettingQueuedJustBeforeShutdownIsInTheFile) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    record.env.ALARM_TEMP1 = 39.5f;
    m_query->UpdateEnvironment(&record);
    m_query->UpdatePalette(id, 4);
    // There is no flush before this: both settings may still be queued, and closing has to write
    // them before the file is read.
    Close();
    EXPECT_EQ(Rows(m_path, "SELECT ALARM_TEMP1 FROM ENVIRONMENT_INFO"), (Table{{"39.5"}}));
    EXPECT_EQ(Rows(m_path, "SELECT PALETTE FROM CONFIG_INFO"), (Table{{"4"}}));
}

TEST_F(QueryManagerTest, NumbersIgnoreTheProcessLocale) {
    STRUCT_CAMERA_RECORD record;
    const std::string id = Register(record);
    m_query->LoadCameraSettings(&record);
    // German formatting uses a decimal comma. Conversions that followed the locale would store
    // "38,5" and would read "0.95" only up to the point, as 0.
    if (!dbtest::UseGermanLocale())
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    record.env.ALARM_TEMP1 = 38.5f;
    record.imageConfig.ZERO_OFFSET = 0.5f;
    m_query->UpdateEnvironment(&record);
    record.qdx.tc[0].OFFSET1 = -0.23f;
    m_query->UpdateQdxTc(record.qdx.tc);
    ASSERT_TRUE(Flush());
    STRUCT_CAMERA_RECORD reloaded;
    reloaded.viewFever.strCameraID = id;
    m_query->LoadCameraSettings(&reloaded);
    // The locale belongs to the whole process, so it is set back before the results are compared
    // and before other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Rows(m_path, "SELECT ALARM_TEMP1 FROM ENVIRONMENT_INFO"), (Table{{"38.5"}}));
    EXPECT_EQ(Rows(m_path, "SELECT ZERO_OFFSET FROM CONFIG_INFO"), (Table{{"0.5"}}));
    EXPECT_EQ(Rows(m_path, "SELECT OFFSET1 FROM QDX_TC_DATA WHERE TC_ID = 0"), (Table{{"-0.23"}}));
    // These values were loaded while the German locale was active, so they cover parsing; the
    // stored texts above cover formatting.
    EXPECT_FLOAT_EQ(reloaded.env.ALARM_TEMP1, 38.5f);
    EXPECT_FLOAT_EQ(reloaded.imageConfig.EMISSIVITY, 0.95f);
    EXPECT_FLOAT_EQ(reloaded.qdx.tc[1].OFFSET1, 0.11f);
}

// Without a usable database every query gives its documented empty result.
TEST(QueryManagerClosed, EveryQueryGivesItsEmptyResult) {
    dbtest::UseTestProgramFolder();
    dbtest::TempFolder dir("query_manager_closed");
    const std::string path = dir.File("Group.db");
    const std::string garbage = "\x01\x02 definitely not SQLite";
    { std::ofstream(path, std::ios::binary) << garbage; }
    CDBManager db;
    CQueryManager query(db);
    // The file is refused, but the query manager stays usable: each call below has to return its
    // empty value instead of failing.
    EXPECT_FALSE(query.OpenDatabase(path));

    EXPECT_FALSE(query.ExistCameraByIp("10.0.0.5"));
    EXPECT_EQ(query.UpdateCameraInfo(Camera("10.0.0.5", "Gate")), "");
    // With no counter to draw from, the number is 0. The id is well formed but would be the same
    // for each camera registered in this state.
    EXPECT_EQ(query.RegisterCamera(Camera("10.0.0.5", "Gate")), "CA0000000000");
    EXPECT_EQ(query.GetCameraSeq(), 0);
    EXPECT_EQ(query.NextCameraSeq(), 0);
    EXPECT_EQ(query.GetMonitorSeq(), -1);
    EXPECT_EQ(query.GetRealCamDeviceId(), 0);
    EXPECT_EQ(query.GetModelTypeSeq(), -1);
    query.SetModelTypeSeq(2);
    // The choice just set is gone: it is not kept in memory when there is no file to hold it.
    EXPECT_EQ(query.GetModelTypeSeq(), -1);

    STRUCT_CAMERA_RECORD record;
    record.viewFever.strCameraID = "CA0000000001";
    RecordingRestorer restorer;
    query.SetRoiRestorer(&restorer);
    query.LoadCameraSettings(&record);
    // The record keeps its constructor values; not even the output folder is filled in, since no
    // row was found.
    EXPECT_EQ(record.env.OUTPUT_PATH, "");
    EXPECT_EQ(record.env.TEMPERATURE_FORMAT, 0);
    EXPECT_EQ(record.qdx.tc[0].PIXEL_COUNT1, 0);
    // The choice between 1 and 0 by the blackbody flag belongs to an existing configuration row;
    // without one the field is not touched.
    EXPECT_EQ(record.imageConfig.QDX_TC_SELECT, 0);
    EXPECT_TRUE(restorer.rows.empty());
    query.UpdateEnvironment(&record);
    query.UpdateQdxTc(record.qdx.tc);
    query.SetMonitorSeq(1);
    // A null record is accepted by the loader and by the environment writer, and both simply
    // return.
    query.LoadCameraSettings(nullptr);
    query.UpdateEnvironment(nullptr);
    // The writes above were queued in spite of the missing database, so they have to be dropped
    // before the file is compared.
    ASSERT_TRUE(dbtest::WaitIdle(db));
    EXPECT_EQ(dbtest::ReadBytes(path), garbage);
}

// The application context stores the monitor choice through the singletons.
TEST(QueryManagerSingleton, ContextMonitorChoiceIsStored) {
    dbtest::UseTestProgramFolder();
    // The singletons keep the file open after this test, so a folder local to the test would be
    // removed from under them.
    static dbtest::TempFolder dir("query_manager_singleton");  // open until exit
    const std::string path = dir.File("Group.db");
    // An open manager refuses a second database, so this can succeed just once per process;
    // another test using the singletons has to share this file.
    ASSERT_TRUE(CQueryManager::GetInstance().OpenDatabase(path));
    CAppContext::GetInstance().SetMonitorSeq(2);
    EXPECT_EQ(CAppContext::GetInstance().m_nMonitorSeq, 2);
    // Waiting on the CDBManager singleton is enough because the CQueryManager singleton sends its
    // statements through it.
    ASSERT_TRUE(dbtest::WaitIdle(CDBManager::GetInstance()));
    EXPECT_EQ(Rows(path, "SELECT MONITOR_SEQ FROM ENUM_INFO"), (Table{{"2"}}));
    EXPECT_EQ(CQueryManager::GetInstance().GetMonitorSeq(), 2);
}

}  // namespace
