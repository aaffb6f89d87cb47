#include "core/db/SqliteDB.h"

#include <sqlite3.h>

#include "core/log/LoggerEx.h"

namespace {

constexpr int kBusyTimeoutMs = 1000;

// Prepares one statement and binds every parameter as text; the statement, or
// null with the result code in *rc.
sqlite3_stmt* PrepareBound(sqlite3* db, const std::string& sql, const SqlParams& params, int* rc) {
    sqlite3_stmt* stmt = nullptr;
    *rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (*rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        if (*rc == SQLITE_OK)
            *rc = SQLITE_MISUSE;  // the text held no statement
        return nullptr;
    }
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        sqlite3_finalize(stmt);
        *rc = SQLITE_RANGE;
        return nullptr;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        *rc = sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(),
                                static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
        if (*rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

// The engine's text for a result code of a failed prepare or bind, which
// sqlite3_errmsg does not always carry (a parameter count that does not match).
std::string ErrorText(sqlite3* db, int rc) {
    if (rc == SQLITE_RANGE || rc == SQLITE_MISUSE)
        return sqlite3_errstr(rc);
    return sqlite3_errmsg(db);
}

// A failed statement loses a setting or a read (a locked or read-only file):
// the log file says so, not only the trace.
void LogFailure(int rc, const std::string& message, const std::string& sql) {
    CLoggerEx::GetInstance().Log(">> [ E ] DataBase Statement Fail. (%d) [ %s ] [ %s ]", rc,
                                 message.c_str(), sql.c_str());
}

}  // namespace

CSqliteConnection::CSqliteConnection(const std::string& path) : m_strPath(path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        DebugPrint(">> [E] Sqlite3 DB Connect Failed... funName : sqlite3_open_v2(), Result : %d",
                   rc);
        sqlite3_close_v2(db);
        return;
    }
    // Another process reading the file (a backup, a viewer) holds its lock
    // only briefly: wait for it rather than drop a setting.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The engine reads the file lazily: look at it now, so that a file which
    // is no database is refused here and never written to.
    sqlite3_stmt* stmt = nullptr;
    int check = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (check == SQLITE_OK)
        check = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (check != SQLITE_OK && check != SQLITE_ROW && check != SQLITE_BUSY &&
        check != SQLITE_LOCKED) {
        DebugPrint(">> [E] Sqlite3 DB Connect Failed... funName : sqlite3_step(), Result : %d [%s]",
                   check, sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return;
    }
    m_hDB = db;
    DebugPrint(">> [S] Sqlite3 DB Connect Ok!");
}

CSqliteConnection::~CSqliteConnection() {
    Close();
}

void CSqliteConnection::Close() {
    CLockGuard guard(&m_lock);
    if (!m_hDB)
        return;
    // Result sets still alive keep the file open until they are finalized.
    sqlite3_close_v2(m_hDB);
    m_hDB = nullptr;
    DebugPrint(">> [S] Sqlite3 DB Close... ");
}

CSqliteQuery::CSqliteQuery(sqlite3_stmt* stmt, sqlite3* db) : m_pStmt(stmt), m_hDB(db) {}

CSqliteQuery::~CSqliteQuery() {
    sqlite3_finalize(m_pStmt);
}

bool CSqliteQuery::Prepare() {
    m_nColumns = sqlite3_column_count(m_pStmt);
    for (int i = 0; i < m_nColumns; ++i) {
        const char* name = sqlite3_column_name(m_pStmt, i);
        const std::string column = name ? name : "";
        m_mapNameToIndex.emplace(column, i);
        m_mapIndexToName[i] = column;
    }
    int rc;
    m_nRows = 0;
    while ((rc = sqlite3_step(m_pStmt)) == SQLITE_ROW)
        ++m_nRows;
    if (rc != SQLITE_DONE) {
        m_nRows = 0;
        return false;
    }
    sqlite3_reset(m_pStmt);
    rc = sqlite3_step(m_pStmt);
    m_bOnRow = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

std::string CSqliteQuery::GetText(const std::string& column) const {
    const auto it = m_mapNameToIndex.find(column);
    return it == m_mapNameToIndex.end() ? std::string() : GetText(it->second);
}

std::string CSqliteQuery::GetText(int index) const {
    if (!m_bOnRow || index < 0 || index >= m_nColumns)
        return std::string();
    const unsigned char* text = sqlite3_column_text(m_pStmt, index);
    if (!text)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_pStmt, index)));
}

bool CSqliteQuery::Next() {
    if (!m_bOnRow)
        return false;
    m_bOnRow = sqlite3_step(m_pStmt) == SQLITE_ROW;
    return m_bOnRow;
}

CSqliteDB::CSqliteDB(const std::string& path)
    : m_pConn(std::make_unique<CSqliteConnection>(path)) {}

int CSqliteDB::Execute(const std::string& sql, const SqlParams& params, std::string* error) {
    if (!IsOpen())
        return -1;
    CLockGuard guard(&m_pConn->m_lock);
    sqlite3* db = m_pConn->m_hDB;
    int rc;
    sqlite3_stmt* stmt = PrepareBound(db, sql, params, &rc);
    std::string message;
    if (stmt) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    } else {
        message = ErrorText(db, rc);
    }
    if (rc != SQLITE_DONE) {
        DebugPrint(">> [E] Sqlite3 Update Failed, Query : %d [%s] [%s]", rc, sql.c_str(),
                   message.c_str());
        LogFailure(rc, message, sql);
        if (error)
            *error = message;
        return -1;
    }
    return sqlite3_changes(db);
}

CCountedPtr<CSqliteQuery> CSqliteDB::Query(const std::string& sql, const SqlParams& params) {
    if (!IsOpen())
        return CCountedPtr<CSqliteQuery>();
    CLockGuard guard(&m_pConn->m_lock);
    sqlite3* db = m_pConn->m_hDB;
    int rc;
    sqlite3_stmt* stmt = PrepareBound(db, sql, params, &rc);
    if (!stmt) {
        const std::string message = ErrorText(db, rc);
        DebugPrint(">> [E] Sqlite3 Query Err [%d][%s][%s]", rc, sql.c_str(), message.c_str());
        LogFailure(rc, message, sql);
        return CCountedPtr<CSqliteQuery>();
    }
    CCountedPtr<CSqliteQuery> query(new CSqliteQuery(stmt, db));
    if (!query->Prepare()) {
        const int code = sqlite3_errcode(db);
        const std::string message = sqlite3_errmsg(db);
        DebugPrint(">> [E] Sqlite3 Query Err [%d][%s][%s]", code, sql.c_str(), message.c_str());
        LogFailure(code, message, sql);
        return CCountedPtr<CSqliteQuery>();
    }
    return query;
}
