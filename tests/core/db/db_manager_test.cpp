// The SQLite wrappers and the statement thread against real database files:
// queue order, the work event, results of empty and unknown columns, bound
// values, failures, files that are no database, and the statements still
// queued at shutdown.
#include "core/db/DBManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/log/LoggerEx.h"
#include "tests/core/db/db_support.h"

using dbtest::Rows;
using dbtest::WaitIdle;
using Table = std::vector<std::vector<std::string>>;

namespace {

// Drives CDBManager against SQLite files on disk and reads the outcome back through a separate
// connection, so the wrapper is not its own witness. The fixture opens a private file and creates
// table T; its tests then run statements in place (last flag true) or queue them for the statement
// thread (false). Queued work has to be awaited with WaitIdle, or drained by destroying the
// manager, before the file is read. The tests outside the fixture build their own manager for the
// cases of no database, an unusable file and a file locked by another connection.
class DBManagerTest : public ::testing::Test {
protected:
    // A CREATE TABLE changes no rows, so success reads as 0 here, while a failing statement gives
    // -1. A failed ASSERT in SetUp keeps the test body from running on a half-built fixture.
    void SetUp() override {
        m_path = m_dir.File("Group.db");
        m_db = std::make_unique<CDBManager>();
        ASSERT_TRUE(m_db->SetDBInfo(m_path));
        ASSERT_EQ(m_db->ExecuteQuery("CREATE TABLE T (SEQ INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "V TEXT, N INTEGER)",
                                     true),
                  0);
    }

    // Declared first and therefore destroyed last: the manager closes its file before the folder
    // is removed.
    dbtest::TempFolder m_dir{"db_manager_test"};
    std::string m_path;
    std::unique_ptr<CDBManager> m_db;
};

TEST_F(DBManagerTest, QueuedStatementsRunOnceEachInQueueOrder) {
    m_db->ExecuteQuery("INSERT INTO T (V) VALUES ('first')", false);
    m_db->ExecuteQuery("INSERT INTO T (V) VALUES ('second')", false);
    // Gives 10 and 20 only if both inserts ran before it; a row inserted later would keep a NULL
    // in N.
    m_db->ExecuteQuery("UPDATE T SET N = SEQ * 10", false);
    ASSERT_TRUE(WaitIdle(*m_db));
    EXPECT_FALSE(m_db->IsWorkPending());
    EXPECT_EQ(Rows(m_path, "SELECT SEQ, V, N FROM T ORDER BY SEQ"),
              (Table{{"1", "first", "10"}, {"2", "second", "20"}}));
}

TEST_F(DBManagerTest, StatementsQueuedByManyThreadsAreEachRunOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // The counter goes into an INTEGER column, so the order query below compares numbers.
            // As text, '9' sorts after '10' and a correct order would look wrong.
            for (int i = 0; i < 50; ++i)
                m_db->ExecuteQuery("INSERT INTO T (V, N) VALUES (?, ?)",
                                   {std::to_string(t), std::to_string(i)}, false);
        });
    }
    // Joining comes before WaitIdle, because the queue can be empty for a moment while a thread
    // still has statements to add.
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(WaitIdle(*m_db));
    // 4 threads times 50 inserts make 200 rows. The thread and counter pairs are unique, so 200
    // distinct pairs mean that no insert was lost or run twice.
    EXPECT_EQ(Rows(m_path, "SELECT count(*), count(DISTINCT V || '/' || N) FROM T"),
              (Table{{"200", "200"}}));
    // Each thread's statements kept their own order.
    EXPECT_EQ(
        Rows(m_path,
             "SELECT count(*) FROM T a JOIN T b ON a.V = b.V AND a.SEQ < b.SEQ AND a.N > b.N"),
        (Table{{"0"}}));
}

TEST_F(DBManagerTest, StatementsStillQueuedAtShutdownAreWritten) {
    for (int i = 0; i < 300; ++i)
        m_db->ExecuteQuery("INSERT INTO T (N) VALUES (?)", {std::to_string(i)}, false);
    m_db->ExecuteQuery("INSERT INTO T (V) VALUES ('changed just before exit')", false);
    // No WaitIdle on purpose: the destructor itself has to finish the queue, 300 numbered rows
    // plus the last text, before it returns.
    m_db.reset();
    EXPECT_EQ(Rows(m_path, "SELECT count(*) FROM T"), (Table{{"301"}}));
    EXPECT_EQ(Rows(m_path, "SELECT V FROM T ORDER BY SEQ DESC LIMIT 1"),
              (Table{{"changed just before exit"}}));
}

TEST_F(DBManagerTest, SynchronousStatementReturnsChangedRows) {
    ASSERT_EQ(m_db->ExecuteQuery("INSERT INTO T (V) VALUES ('a'), ('b'), ('c')", true), 3);
    EXPECT_EQ(m_db->ExecuteQuery("UPDATE T SET N = 1 WHERE V <> 'b'", true), 2);
    // A statement that matches nothing returns 0, which keeps it apart from the -1 of a failure.
    EXPECT_EQ(m_db->ExecuteQuery("DELETE FROM T WHERE V = 'none'", true), 0);
}

TEST_F(DBManagerTest, BoundValuesAreStoredVerbatim) {
    const std::string hostile = "O'Brien \"x\" '); DROP TABLE T;--";
    ASSERT_EQ(m_db->ExecuteQuery("INSERT INTO T (V, N) VALUES (?, ?)", {hostile, "7"}, true), 1);
    // The hostile text is bound a second time as the search value, so both storing and comparing
    // are covered. The alias K gives the typeof expression a name that GetText can look up.
    auto q = m_db->SelectQuery("SELECT V, N, typeof(N) AS K FROM T WHERE V = ?", {hostile});
    ASSERT_TRUE(q);
    ASSERT_EQ(q->GetRowCount(), 1);
    EXPECT_EQ(q->GetText("V"), hostile);
    // Text bound into an INTEGER column takes the column's affinity, as a
    // quoted literal would.
    EXPECT_EQ(q->GetText("N"), "7");
    EXPECT_EQ(q->GetText("K"), "integer");
}

TEST_F(DBManagerTest, SelectOfEmptyTableAndUnknownColumns) {
    auto empty = m_db->SelectQuery("SELECT * FROM T");
    // An empty result is still a valid object with its three columns; a failed SELECT instead
    // gives one that tests false.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetRowCount(), 0);
    EXPECT_EQ(empty->GetColumnCount(), 3);
    EXPECT_EQ(empty->GetText("V"), "");
    EXPECT_EQ(empty->GetText(0), "");
    EXPECT_FALSE(empty->Next());

    m_db->ExecuteQuery("INSERT INTO T (V, N) VALUES ('a', NULL), ('b', 2)", true);
    auto q = m_db->SelectQuery("SELECT V, N FROM T ORDER BY SEQ");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetRowCount(), 2);
    // The result already stands on its first row, so 'a' is read before any call of Next, and the
    // single successful Next leads to 'b'.
    EXPECT_EQ(q->GetText("V"), "a");
    EXPECT_EQ(q->GetText("N"), "");    // NULL
    EXPECT_EQ(q->GetText("SEQ"), "");  // not selected
    EXPECT_EQ(q->GetText(2), "");
    EXPECT_EQ(q->GetText(-1), "");
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->GetText(0), "b");
    EXPECT_EQ(q->GetText(1), "2");
    EXPECT_FALSE(q->Next());
    EXPECT_EQ(q->GetText("V"), "");  // past the last row
}

TEST_F(DBManagerTest, FailingStatementsAreTracedAndGiveNoResult) {
    dbtest::TraceCapture trace;
    EXPECT_EQ(m_db->ExecuteQuery("INSERT INTO MISSING VALUES (1)", true), -1);
    EXPECT_TRUE(
        trace.Contains(">> [E] Sqlite3 Update Failed, Query : 1 [INSERT INTO MISSING VALUES (1)] "
                       "[no such table: MISSING]"));
    EXPECT_FALSE(m_db->SelectQuery("SELECT * FROM MISSING"));
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Query Err [1][SELECT * FROM MISSING]"));
    // Fewer values than parameters is refused, not run with NULLs.
    std::string error;
    EXPECT_EQ(m_db->ExecuteQuery("INSERT INTO T (V, N) VALUES (?, ?)", {"a"}, true, &error), -1);
    EXPECT_FALSE(error.empty());
    // Confirms that the refused insert left no row behind with a NULL in N.
    EXPECT_EQ(Rows(m_path, "SELECT count(*) FROM T"), (Table{{"0"}}));

    // A failing queued statement is dropped; the next still runs.
    m_db->ExecuteQuery("INSERT INTO MISSING VALUES (2)", false);
    m_db->ExecuteQuery("INSERT INTO T (V) VALUES ('after')", false);
    ASSERT_TRUE(WaitIdle(*m_db));
    EXPECT_EQ(Rows(m_path, "SELECT V FROM T"), (Table{{"after"}}));
}

TEST_F(DBManagerTest, SecondSetDBInfoIsRefused) {
    dbtest::TraceCapture trace;
    EXPECT_FALSE(m_db->SetDBInfo(m_dir.File("Other.db")));
    EXPECT_TRUE(trace.Contains("[ CDBManager::SetDBInfo ] Already Sqlite3DataBase Interface."));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("Other.db")));
    EXPECT_TRUE(m_db->IsOpen());
}

TEST(DBManagerClosed, WithoutDatabaseNothingRunsAndNothingSpins) {
    CDBManager db;
    EXPECT_FALSE(db.IsOpen());
    // Without a database the call returns 0, not -1, so 0 alone does not prove that a statement
    // ran.
    EXPECT_EQ(db.ExecuteQuery("CREATE TABLE T (A)", true), 0);
    EXPECT_FALSE(db.SelectQuery("SELECT 1"));
    db.ExecuteQuery("CREATE TABLE T (A)", false);
    db.ExecuteQuery("CREATE TABLE U (A)", false);
    ASSERT_TRUE(WaitIdle(db));  // dropped, and the work event is reset
    EXPECT_FALSE(db.IsWorkPending());
}

// Files that cannot serve as the database: refused with a trace, left as they are.
TEST(DBManagerBadFile, UnusableFilesAreRefusedAndLeftUntouched) {
    // The bytes serve twice: they are written as the file and later compared with what is left of
    // it.
    struct Case {
        const char* name;
        std::string bytes;  // empty: a folder stands where the file should be
    };
    // The explicit length 16 keeps the NUL that ends the SQLite signature; with 4080 filler bytes
    // the file is 4096 long. Its opening bytes are right, so the refusal must come from what
    // follows them.
    const Case cases[] = {
        {"not a database", "this is a text file, not a database\n"},
        {"corrupt header", std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')},
        {"folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbtest::TempFolder dir("db_manager_bad");
        const std::string path = dir.File("Group.db");
        if (c.bytes.empty()) {
            std::filesystem::create_directory(path);
        } else {
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        dbtest::TraceCapture trace;
        {
            // The inner scope destroys the manager, together with the statement queued on it,
            // before the file is compared.
            CDBManager db;
            EXPECT_FALSE(db.SetDBInfo(path));
            EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 DB Connect Failed... funName : "));
            EXPECT_TRUE(trace.Contains(
                "[ CDBManager::SetDBInfo ] [E] Sqlite3DataBase Interface Create Fail."));
            EXPECT_FALSE(db.IsOpen());
            EXPECT_EQ(db.ExecuteQuery("CREATE TABLE T (A)", true), 0);
            db.ExecuteQuery("CREATE TABLE U (A)", false);
            EXPECT_FALSE(db.SelectQuery("SELECT 1"));
        }
        if (!c.bytes.empty()) {
            EXPECT_EQ(dbtest::ReadBytes(path), c.bytes);
        }
    }
}

TEST(DBManagerLocked, LockedDatabaseFailsStatementsWithoutHanging) {
    dbtest::TempFolder dir("db_manager_locked");
    const std::string path = dir.File("Group.db");
    ASSERT_TRUE(dbtest::Exec(path, "CREATE TABLE T (A)"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // An exclusive transaction on a second connection blocks readers as well as writers, so both
    // the INSERT and the SELECT below run into the lock.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    dbtest::TraceCapture trace;
    CLoggerEx& logger = CLoggerEx::GetInstance();
    // The logger is shared by the whole process; emptying its queue makes the later count of 2
    // stand for this test's two lost statements.
    logger.ClearQueue();
    logger.SetEcho(true);  // the log lines show on the debugger output too
    {
        CDBManager db;
        EXPECT_TRUE(db.SetDBInfo(path));  // a lock may pass; the file is a database
        EXPECT_EQ(db.ExecuteQuery("INSERT INTO T VALUES ('x')", true), -1);
        EXPECT_FALSE(db.SelectQuery("SELECT * FROM T"));
        EXPECT_TRUE(trace.Contains("database is locked"));
    }
    logger.SetEcho(false);
    // Each lost statement also reaches the log file.
    EXPECT_EQ(logger.GetQueueLength(), 2u);
    logger.ClearQueue();
    EXPECT_TRUE(
        trace.Contains(">> [ E ] DataBase Statement Fail. (5) [ database is locked ] "
                       "[ INSERT INTO T VALUES ('x') ]"));
    EXPECT_TRUE(
        trace.Contains(">> [ E ] DataBase Statement Fail. (5) [ database is locked ] "
                       "[ SELECT * FROM T ]"));
    // The holder wrote nothing itself, so after its rollback a row in T could only come from the
    // INSERT reported as failed.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(Rows(path, "SELECT count(*) FROM T"), (Table{{"0"}}));
}

}  // namespace
