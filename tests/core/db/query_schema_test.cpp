// Opening "Group.db": the nine tables of a new file with their columns and
// default rows, an existing file left as it is, an empty file (an interrupted
// first start) built, and files that cannot be used refused.
#include <gtest/gtest.h>

#include <memory>

#include "core/config/AppContext.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "tests/core/db/db_support.h"

using dbtest::Rows;
using Table = std::vector<std::vector<std::string>>;

namespace {

// Fixture whose tests act through CQueryManager, close it, and then look at the file itself with
// the dbtest helpers, so they judge what reached the disk and not what the manager reports about
// itself. Each test gets a path in its own fixture's folder, and no file exists there until a test
// makes one or calls Open().
class QuerySchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbtest::UseTestProgramFolder();
        m_path = m_dir.File("Group.db");
    }
    // A fresh statement thread and query manager over the file.
    bool Open() {
        // The old query manager was built on the old *m_db, so it has to go before the next line
        // replaces that object. Swapping the two would leave it referring to a destroyed
        // CDBManager.
        m_query.reset();
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        // The result is returned, not asserted, because some tests expect a refusal. m_query stays
        // alive after a failed open, so such a test can go on calling it.
        return m_query->OpenDatabase(m_path);
    }
    // Releases in the reverse order of Open(), the user before what it uses. Tests call this
    // before they read the file, so that everything the manager does while closing is already in
    // what they compare. Calling it with nothing open is harmless, as resetting an empty pointer
    // does nothing.
    void Close() {
        m_query.reset();
        m_db.reset();
    }
    // name, declared type, not null, default, primary key of every column.
    Table Columns(const std::string& table) {
        // The table name is pasted into the SQL text, so pass plain names without quotes.
        // "notnull" needs its double quotes because NOTNULL is an SQLite operator. dflt_value is
        // the default as SQL text, which is why a text default comes back with its own single
        // quotes ('0.95') and a number without them (1).
        return Rows(m_path,
                    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                        table + "')");
    }

    // Members are destroyed from the last to the first: m_query, then m_db, and the folder at the
    // end. Keep this order, so that a test that stops at a failed ASSERT still closes the database
    // before its folder object goes.
    dbtest::TempFolder m_dir{"query_schema_test"};
    std::string m_path;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
};

TEST_F(QuerySchemaTest, NewFileGetsTheNineTablesWithTheirColumns) {
    // Has to exist before Open(), since the lines checked at the end are written while the tables
    // are being created.
    dbtest::TraceCapture trace;
    ASSERT_TRUE(Open());
    Close();

    // In a new file, rowid order in sqlite_master is the order of creation, so this fixes the
    // sequence as well as the names. The sqlite_ filter leaves out SQLite's internal tables, such
    // as the sqlite_sequence it keeps for AUTOINCREMENT.
    EXPECT_EQ(Rows(m_path,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                   "LIKE 'sqlite_%' ORDER BY rowid"),
              (Table{{"CAMERA_INFO"},
                     {"CONFIG_INFO"},
                     {"ENVIRONMENT_INFO"},
                     {"ISOTHERM_INFO"},
                     {"ROI_INFO"},
                     {"ENUM_INFO"},
                     {"QDX_TC_DATA"},
                     {"QDX_TS_DATA"},
                     {"REAL_CAM_INFO"}}));
    // The text Rows gives for an SQL NULL. In the default column it means that no default was
    // declared, which differs from a default of 0 or of empty text.
    const std::string N = "<null>";
    // Four columns are NOT NULL without a default (id, IP, name and model), so an INSERT that
    // omits one of them fails. The last value is 0 throughout: CAMERA_ID is not declared as the
    // primary key.
    EXPECT_EQ(Columns("CAMERA_INFO"), (Table{{"CAMERA_ID", "TEXT", "1", N, "0"},
                                             {"CAMERA_IP", "TEXT", "1", N, "0"},
                                             {"CAMERA_MAC", "TEXT", "0", N, "0"},
                                             {"CAMERA_NAME", "TEXT", "1", N, "0"},
                                             {"CAMERA_MODEL", "TEXT", "1", N, "0"},
                                             {"CAMERA_TYPE", "INTEGER", "0", N, "0"},
                                             {"CAMERA_SWVER", "TEXT", "0", N, "0"},
                                             {"CAMERA_FPGAVER", "TEXT", "0", N, "0"},
                                             {"CAMERA_OEM", "INTEGER", "0", N, "0"},
                                             {"CAMERA_ROM_MASK", "INTEGER", "0", N, "0"},
                                             {"CAMERA_ENG_MASK", "INTEGER", "0", N, "0"},
                                             {"CAMERA_TEMPMODE", "INTEGER", "0", N, "0"},
                                             {"CAMERA_SERIAL", "TEXT", "0", N, "0"},
                                             {"CAMERA_PORT", "INTEGER", "0", N, "0"}}));
    // Decimal settings are TEXT, and their defaults are compared as written, trailing zeros
    // included: '20.00' would not match '20.0'.
    EXPECT_EQ(Columns("CONFIG_INFO"), (Table{{"CAMERA_ID", "TEXT", "1", N, "0"},
                                             {"PALETTE", "INTEGER", "0", "1", "0"},
                                             {"INVERT", "INTEGER", "0", "0", "0"},
                                             {"EMISSIVITY", "TEXT", "0", "'0.95'", "0"},
                                             {"ATM_TEMP", "TEXT", "0", "'20.00'", "0"},
                                             {"ATM_TRANS", "TEXT", "0", "'1.00'", "0"},
                                             {"ZERO_OFFSET", "TEXT", "0", "'0'", "0"},
                                             {"ALARM", "INTEGER", "0", "0", "0"},
                                             {"USE_QDX", "INTEGER", "0", "1", "0"},
                                             {"SHOW_QDX", "INTEGER", "0", "0", "0"},
                                             {"QDX_TS_SELECT", "INTEGER", "0", "0", "0"},
                                             {"QDX_TC_SELECT", "INTEGER", "0", "0", "0"}}));
    // CAMERA_ID is INTEGER here, while CAMERA_INFO, CONFIG_INFO, ISOTHERM_INFO and ROI_INFO
    // declare it TEXT. The '37.0' of ALARM_TEMP2 holds only while m_bUseBlackbody is on in
    // CAppContext; with the flag off the default is '35.5', as a later test shows. A test that
    // left the flag changed would therefore break this one.
    EXPECT_EQ(Columns("ENVIRONMENT_INFO"),
              (Table{{"CAMERA_ID", "INTEGER", "1", N, "0"},
                     {"OUTPUT_PATH", "TEXT", "0", N, "0"},
                     {"TEMPERATURE_FORMAT", "INTEGER", "0", "1", "0"},
                     {"DATETIME_FORMAT", "INTEGER", "0", "0", "0"},
                     {"BLACKBODY_TEMP", "TEXT", "0", "'40.0'", "0"},
                     {"THRESHOLD_TIME", "INTEGER", "0", "1000", "0"},
                     {"DELAY_TIME", "INTEGER", "0", "1000", "0"},
                     {"INTERVAL_TIME", "INTEGER", "0", "1000", "0"},
                     {"ALARM_TYPE", "INTEGER", "0", "1", "0"},
                     {"ALARM_TEMP1", "TEXT", "0", "'40.0'", "0"},
                     {"ALARM_TEMP2", "TEXT", "0", "'37.0'", "0"},
                     {"ABOVE_FACE_COLOR", "INTEGER", "0", "255", "0"},
                     {"INTERVAL_FACE_COLOR", "INTEGER", "0", "255", "0"},
                     {"BELOW_FACE_COLOR", "INTEGER", "0", "16711680", "0"},
                     {"SOUND_ENABLE", "INTEGER", "0", "0", "0"},
                     {"SOUND_FILEPATH", "TEXT", "0", N, "0"},
                     {"DIGITAL1_ENABLE", "INTEGER", "0", "0", "0"},
                     {"DIGITAL1_TYPE", "INTEGER", "0", "0", "0"},
                     {"DIGITAL1_MODE", "INTEGER", "0", "4", "0"},
                     {"DIGITAL1_DURATION", "INTEGER", "0", "1", "0"},
                     {"DIGITAL2_ENABLE", "INTEGER", "0", "0", "0"},
                     {"DIGITAL2_TYPE", "INTEGER", "0", "0", "0"},
                     {"DIGITAL2_MODE", "INTEGER", "0", "4", "0"},
                     {"DIGITAL2_DURATION", "INTEGER", "0", "1", "0"},
                     {"NORMAL_FACE_SAVE", "INTEGER", "0", "1", "0"},
                     {"AUTO_DELETE", "INTEGER", "0", "1", "0"},
                     {"SAVE_SPACE_ALARM_LIMIT", "INTEGER", "0", "50", "0"},
                     {"SAVE_SPACE_FACE_LIMIT", "INTEGER", "0", "50", "0"},
                     {"PRIVATE_ENABLE", "INTEGER", "0", "0", "0"},
                     {"PRIVATE_TYPE", "INTEGER", "0", "0", "0"},
                     {"PRIVATE_LEVEL", "INTEGER", "0", "5", "0"},
                     {"MIRROR_ENABLE", "INTEGER", "0", "0", "0"},
                     {"FLIP_ENABLE", "INTEGER", "0", "0", "0"}}));
    // ISO_INDEX and ISO_COLOR are NOT NULL but have a default of 0, so an INSERT that names just
    // CAMERA_ID is accepted.
    EXPECT_EQ(Columns("ISOTHERM_INFO"), (Table{{"CAMERA_ID", "TEXT", "1", N, "0"},
                                               {"ISO_INDEX", "INTEGER", "1", "0", "0"},
                                               {"ISO_COLOR", "INTEGER", "1", "0", "0"},
                                               {"ISO_TRACKBY", "INTEGER", "0", "0", "0"},
                                               {"ISO_TYPE", "INTEGER", "0", "1", "0"},
                                               {"ISO_MIN_TEMP", "TEXT", "0", "'0'", "0"},
                                               {"ISO_MAX_TEMP", "TEXT", "0", "'0'", "0"},
                                               {"ISO_MIN_VAL", "INTEGER", "0", "0", "0"},
                                               {"ISO_MAX_VAL", "INTEGER", "0", "0", "0"}}));
    // SEQ is the one primary key column in the nine tables. As an INTEGER PRIMARY KEY it is
    // numbered by SQLite when an INSERT leaves it out, so it needs no default although it is NOT
    // NULL.
    EXPECT_EQ(Columns("ROI_INFO"), (Table{{"SEQ", "INTEGER", "1", N, "1"},
                                          {"CAMERA_ID", "TEXT", "1", N, "0"},
                                          {"ROI_INDEX", "INTEGER", "0", "0", "0"},
                                          {"ROI_TYPE", "INTEGER", "0", "0", "0"},
                                          {"ROI_COLOR", "INTEGER", "0", "0", "0"},
                                          {"LEFT", "INTEGER", "0", "0", "0"},
                                          {"TOP", "INTEGER", "0", "0", "0"},
                                          {"RIGHT", "INTEGER", "0", "0", "0"},
                                          {"BOTTOM", "INTEGER", "0", "0", "0"},
                                          {"POINT_CNT", "INTEGER", "0", "0", "0"},
                                          {"POLYGON_POINT", "TEXT", "0", N, "0"}}));
    // The defaults are not uniform: the last two columns start at -1, the others at 0. The default
    // row checked in the next test has the same values.
    EXPECT_EQ(Columns("ENUM_INFO"), (Table{{"CAMERA_SEQ", "INTEGER", "0", "0", "0"},
                                           {"ALARM_SEQ", "INTEGER", "0", "0", "0"},
                                           {"CONDITION_SEQ", "INTEGER", "0", "0", "0"},
                                           {"MONITOR_SEQ", "INTEGER", "0", "-1", "0"},
                                           {"MODEL_TYPE_SEQ", "INTEGER", "0", "-1", "0"}}));
    // Built by loops because the columns differ only in their number: 1 id, 6 pixel counts and 7
    // offsets make 14 columns, in exactly this order.
    Table tc{{"TC_ID", "INTEGER", "0", N, "0"}};
    for (int i = 1; i <= 6; ++i)
        tc.push_back({"PIXEL_COUNT" + std::to_string(i), "INTEGER", "0", "0", "0"});
    // Runs to 7, one further than the pixel counts. The offsets are TEXT, so their default keeps
    // its quotes, while the counts above have a bare 0.
    for (int i = 1; i <= 7; ++i)
        tc.push_back({"OFFSET" + std::to_string(i), "TEXT", "0", "'0.0'", "0"});
    EXPECT_EQ(Columns("QDX_TC_DATA"), tc);
    EXPECT_EQ(Columns("QDX_TS_DATA"), (Table{{"TS_ID", "INTEGER", "0", N, "0"},
                                             {"MAX_TEMP", "TEXT", "0", "'0.0'", "0"},
                                             {"MIN_TEMP", "TEXT", "0", "'0.0'", "0"}}));
    EXPECT_EQ(Columns("REAL_CAM_INFO"), (Table{{"DEVICE_ID", "INTEGER", "0", "0", "0"},
                                               {"DEVICE_NAME", "TEXT", "0", N, "0"}}));

    // The lines are compared whole, so the method names in them are part of the expected text.
    // They do not always follow the table name: ENUM_INFO is reported by CreateTableSequenceInfo.
    const char* const okLines[] = {
        "[ CQueryManager::CreateTableCameraInfo ] Create Table CAMERA_INFO OK.",
        "[ CQueryManager::CreateTableConfigInfo ] Create Table CONFIG_INFO OK.",
        "[ CQueryManager::CreateTableEnvironmentInfo ] Create Table ENVIRONMENT_INFO OK.",
        "[ CQueryManager::CreateTableISOThermInfo ] Create Table ISOTHERM_INFO OK.",
        "[ CQueryManager::CreateTableROIInfo ] Create Table ROI_INFO OK.",
        "[ CQueryManager::CreateTableSequenceInfo ] Create Table ENUM_INFO OK.",
        "[ CQueryManager::CreateTableQDX_TCData ] Create Table QDX_TC_DATA OK.",
        "[ CQueryManager::CreateTableQDX_TSData ] Create Table QDX_TS_DATA OK.",
        "[ CQueryManager::CreateTableRealCamInfo ] Create Table REAL_CAM_INFO OK.",
    };
    std::vector<std::string> seen;
    // "Create Table" with the space also occurs in the line for a failed table, and the prefix
    // "CreateTableCameraInfo" alone does not match. A failure, a repeated line or a changed order
    // therefore shows up as a difference in the comparison below.
    for (const auto& line : trace.Lines())
        if (line.find("Create Table") != std::string::npos)
            seen.push_back(line);
    EXPECT_EQ(seen, std::vector<std::string>(std::begin(okLines), std::end(okLines)));
    EXPECT_TRUE(trace.Contains("[ S ] DataBase Open OK."));
}

TEST_F(QuerySchemaTest, NewFileHoldsExactlyTheDefaultRows) {
    ASSERT_TRUE(Open());
    Close();
    for (const char* empty :
         {"CAMERA_INFO", "CONFIG_INFO", "ENVIRONMENT_INFO", "ISOTHERM_INFO", "ROI_INFO"}) {
        // The table name is streamed into the failure message, because the source line is the same
        // for all five tables.
        EXPECT_EQ(Rows(m_path, std::string("SELECT count(*) FROM ") + empty), (Table{{"0"}}))
            << empty;
    }
    EXPECT_EQ(Rows(m_path, "SELECT * FROM ENUM_INFO"), (Table{{"0", "0", "0", "-1", "-1"}}));
    // Rows hands back text, so a "0" looks the same whether it was stored as a number or as a
    // string. typeof tells the two apart.
    EXPECT_EQ(Rows(m_path, "SELECT typeof(CAMERA_SEQ), typeof(MONITOR_SEQ) FROM ENUM_INFO"),
              (Table{{"integer", "integer"}}));
    // Each row reads id, six pixel counts, seven offsets. In row 0 the count 3000 is PIXEL_COUNT6,
    // 0.16 is OFFSET1, and the two -0.71 are OFFSET6 and OFFSET7. Rows 2 and 3 hold nothing but
    // the column defaults beside their id.
    EXPECT_EQ(
        Rows(m_path, "SELECT * FROM QDX_TC_DATA ORDER BY rowid"),
        (Table{
            {"0", "200", "300", "500", "1000", "2000", "3000", "0.16", "0.11", "0.0", "-0.23",
             "-0.56", "-0.71", "-0.71"},
            {"1", "200", "300", "500", "1000", "2000", "3000", "0.11", "0.07", "0.0", "-0.16",
             "-0.41", "-0.56", "-0.56"},
            {"2", "0", "0", "0", "0", "0", "0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"},
            {"3", "0", "0", "0", "0", "0", "0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"}}));
    // The counts must be stored as integers and the offsets as text, in line with the declared
    // column types.
    EXPECT_EQ(Rows(m_path,
                   "SELECT typeof(PIXEL_COUNT1), typeof(OFFSET1) FROM QDX_TC_DATA "
                   "WHERE TC_ID = 0"),
              (Table{{"integer", "text"}}));
    EXPECT_EQ(Rows(m_path, "SELECT * FROM QDX_TS_DATA ORDER BY rowid"),
              (Table{{"0", "0.0", "0.0"},
                     {"1", "0.0", "0.0"},
                     {"2", "0.0", "0.0"},
                     {"3", "0.0", "0.0"},
                     {"4", "0.0", "0.0"},
                     {"5", "0.0", "0.0"}}));
    EXPECT_EQ(Rows(m_path, "SELECT * FROM REAL_CAM_INFO"), (Table{{"0", "Default Camera"}}));
}

TEST_F(QuerySchemaTest, WithoutBlackbodyTheLowerAlarmDefaultIs35_5) {
    CAppContext& ctx = CAppContext::GetInstance();
    // CAppContext is one object shared by the whole test process, so the flag is saved here and
    // put back below.
    const bool saved = ctx.m_bUseBlackbody;
    ctx.m_bUseBlackbody = false;
    const bool opened = Open();
    // Restored before the ASSERT, because a failed ASSERT returns from the test at once and would
    // leave the flag off for the tests that follow.
    ctx.m_bUseBlackbody = saved;
    ASSERT_TRUE(opened);
    Close();
    // The flag acts while the table is created and ends up in the column's declaration, so it can
    // be read from the file after closing. The inner single quotes belong to the default's SQL
    // text.
    EXPECT_EQ(Rows(m_path,
                   "SELECT dflt_value FROM pragma_table_info('ENVIRONMENT_INFO') "
                   "WHERE name = 'ALARM_TEMP2'"),
              (Table{{"'35.5'"}}));
}

TEST_F(QuerySchemaTest, RoiSequenceNumbersAreNeverReused) {
    ASSERT_TRUE(Open());
    Close();
    // The first three rows get SEQ 1, 2 and 3, and row 3 is deleted. A plain INTEGER PRIMARY KEY
    // takes the highest present number plus one and would hand out 3 again. Here the new row must
    // get 4, so the highest number ever used has to be remembered, as AUTOINCREMENT does.
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "INSERT INTO ROI_INFO (CAMERA_ID) VALUES ('CA1'), ('CA1'), ('CA1');"
                             "DELETE FROM ROI_INFO WHERE SEQ = 3;"
                             "INSERT INTO ROI_INFO (CAMERA_ID) VALUES ('CA2');"));
    EXPECT_EQ(Rows(m_path, "SELECT SEQ, CAMERA_ID FROM ROI_INFO ORDER BY SEQ"),
              (Table{{"1", "CA1"}, {"2", "CA1"}, {"4", "CA2"}}));
}

TEST_F(QuerySchemaTest, ExistingFileIsLeftByteIdenticalEvenWithTablesMissing) {
    // A file with one table of the nine, and that one without ALARM_SEQ and CONDITION_SEQ. The
    // values 7, 1 and 3 differ from each other and from the defaults 0, -1 and -1, so a getter
    // that read the wrong column or fell back to a default would be noticed.
    ASSERT_TRUE(dbtest::Exec(m_path,
                             "CREATE TABLE ENUM_INFO (CAMERA_SEQ INTEGER, MONITOR_SEQ "
                             "INTEGER, MODEL_TYPE_SEQ INTEGER);"
                             "INSERT INTO ENUM_INFO VALUES (7, 1, 3);"));
    const std::string before = dbtest::ReadBytes(m_path);
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_query->GetCameraSeq(), 7);
    EXPECT_EQ(m_query->GetMonitorSeq(), 1);
    EXPECT_EQ(m_query->GetModelTypeSeq(), 3);
    EXPECT_EQ(m_query->GetRealCamDeviceId(), 0);  // no such table
    EXPECT_TRUE(m_query->OpenDatabase(m_path));   // already open
    Close();
    // Compared after Close(), so a write made while closing counts too. Comparing bytes also
    // catches a write that would leave the tables looking the same.
    EXPECT_EQ(dbtest::ReadBytes(m_path), before);
    EXPECT_EQ(Rows(m_path, "SELECT count(*) FROM sqlite_master"), (Table{{"1"}}));
}

// A first start cut short leaves a file without tables (its creation is one
// transaction): the next start builds it.
TEST_F(QuerySchemaTest, FileWithoutAnyTableIsBuilt) {
    { std::ofstream(m_path, std::ios::binary); }
    // The block above closes its stream and leaves a file of zero bytes, which SQLite accepts as
    // an empty database. The file exists, so its existence alone cannot decide whether to build;
    // the absence of tables has to.
    ASSERT_TRUE(Open());
    Close();
    EXPECT_EQ(Rows(m_path,
                   "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                   "LIKE 'sqlite_%'"),
              (Table{{"9"}}));
    // The default rows must be there as well, not just the nine tables.
    EXPECT_EQ(Rows(m_path, "SELECT count(*) FROM QDX_TS_DATA"), (Table{{"6"}}));
}

// A table that cannot be created undoes the whole creation and is reported
// with the engine's message instead of an OK line.
TEST_F(QuerySchemaTest, FailedCreationKeepsNothingAndSaysWhy) {
    // QDX_TS_DATA is the eighth of the nine tables, so seven are created before this one collides.
    // That gives the rollback something to undo.
    ASSERT_TRUE(dbtest::Exec(m_path, "CREATE TABLE QDX_TS_DATA (X)"));
    ASSERT_TRUE(Open());  // an existing file: nothing created
    // Started after Open(), so it holds just the lines of the direct CreateTables() call below.
    dbtest::TraceCapture trace;
    EXPECT_FALSE(m_query->CreateTables());
    Close();
    // The OK line is written as each table is created, before the outcome of the whole is known.
    // Here it appears for a table that the rollback then removes, so an OK line alone does not
    // prove that the table was kept.
    EXPECT_TRUE(
        trace.Contains("[ CQueryManager::CreateTableQDX_TCData ] Create Table "
                       "QDX_TC_DATA OK."));
    EXPECT_TRUE(
        trace.Contains(">> [ E ] [ CQueryManager::CreateTableQDX_TSData ] Create Table "
                       "QDX_TS_DATA Fail. [ table 'QDX_TS_DATA' already exists ]"));
    EXPECT_FALSE(trace.Contains("Create Table QDX_TS_DATA OK."));
    // Creation stops at the first failure: the ninth table is not even tried.
    EXPECT_FALSE(trace.Contains("REAL_CAM_INFO"));
    // Queried without a filter on type or name, so a leftover internal table such as
    // sqlite_sequence would show up too. The one table left is the one made by hand above.
    EXPECT_EQ(Rows(m_path, "SELECT name FROM sqlite_master"), (Table{{"QDX_TS_DATA"}}));
}

TEST_F(QuerySchemaTest, UnusableFileIsRefusedAndLeftUntouched) {
    // SQLite reads a file on first use and not in the open call itself, so text like this is
    // noticed only once something is read from it. The refusal therefore depends on a read being
    // part of OpenDatabase.
    const std::string garbage = "not a database, but a file somebody left here\n";
    { std::ofstream(m_path, std::ios::binary) << garbage; }
    dbtest::TraceCapture trace;
    EXPECT_FALSE(Open());
    EXPECT_TRUE(trace.Contains(">> [ E ] DataBase Open Fail."));
    // A file that cannot be read must not be mistaken for one without tables, which would be
    // built.
    EXPECT_FALSE(trace.Contains("Create Table"));
    EXPECT_FALSE(m_query->OpenDatabase(m_path));  // refused again, nothing retried
    Close();
    EXPECT_EQ(dbtest::ReadBytes(m_path), garbage);
}

}  // namespace
