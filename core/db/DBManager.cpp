#include "core/db/DBManager.h"

#include "core/log/LoggerEx.h"

CDBManager& CDBManager::GetInstance() {
    static CDBManager instance;
    return instance;
}

CDBManager::CDBManager() {
    // Built first, so the logger outlives this singleton: the statement
    // thread may still log a failure while it finishes its queue at exit.
    CLoggerEx::GetInstance();
    if (!m_thrExecute.IsRunning())
        m_thrExecute.Run(this, &CDBManager::QueryExecuteThread);
}

CDBManager::~CDBManager() {
    m_hStopEvent.Set();
    // Waits for the thread's end (its done event follows the last statement);
    // returns at once when no thread could be started.
    m_thrExecute.Stop(pv::kInfinite);
    m_queQueries.clear();
    m_db.Release();
}

bool CDBManager::SetDBInfo(const std::string& path) {
    static const char* const kName = "CDBManager::SetDBInfo";
    CLockGuard guard(&m_lockQueries);
    if (m_db) {
        DebugPrint("[ %s ] Already Sqlite3DataBase Interface.", kName);
        return false;
    }
    m_db = CCountedPtr<CSqliteDB>(new CSqliteDB(path));
    if (!m_db->IsOpen()) {
        DebugPrint("[ %s ] [E] Sqlite3DataBase Interface Create Fail.", kName);
        return false;
    }
    DebugPrint("[ %s ] Sqlite3DataBase Interface Create.", kName);
    return true;
}

bool CDBManager::IsOpen() const {
    CLockGuard guard(&m_lockQueries);
    return m_db && m_db->IsOpen();
}

int CDBManager::ExecuteQuery(const std::string& sql, const SqlParams& params, bool bSync,
                             std::string* error) {
    if (bSync) {
        CSqliteDB* db;
        {
            CLockGuard guard(&m_lockQueries);
            db = m_db.Get();
        }
        if (!db || !db->IsOpen())
            return 0;
        return db->Execute(sql, params, error);
    }
    CLockGuard guard(&m_lockQueries);
    m_queQueries.push_back(CCountedPtr<STRUCT_QUERY_ITEM>(new STRUCT_QUERY_ITEM{sql, params}));
    m_hWorkEvent.Set();
    return 0;
}

CCountedPtr<CSqliteQuery> CDBManager::SelectQuery(const std::string& sql, const SqlParams& params) {
    CSqliteDB* db;
    {
        CLockGuard guard(&m_lockQueries);
        db = m_db.Get();
    }
    if (!db)
        return CCountedPtr<CSqliteQuery>();
    return db->Query(sql, params);
}

size_t CDBManager::GetQueueLength() const {
    CLockGuard guard(&m_lockQueries);
    return m_queQueries.size();
}

bool CDBManager::ExecuteNext() {
    STRUCT_QUERY_ITEM item;
    CSqliteDB* db;
    {
        CLockGuard guard(&m_lockQueries);
        if (m_queQueries.empty()) {
            m_hWorkEvent.Reset();
            return false;
        }
        item = *m_queQueries.front();
        m_queQueries.pop_front();
        db = m_db.Get();
    }
    // Outside the lock: callers keep queuing while the disk works. A failure
    // is traced by Execute and the statement is not retried.
    if (db && db->IsOpen())
        db->Execute(item.strSql, item.vecParams);
    CLockGuard guard(&m_lockQueries);
    if (m_queQueries.empty())
        m_hWorkEvent.Reset();
    return true;
}

int CDBManager::QueryExecuteThread(void*) {
    for (;;) {
        // The stop event comes first, even while work is pending.
        if (pv::WaitAny({&m_hStopEvent, &m_hWorkEvent}, pv::kInfinite) == 0)
            break;
        ExecuteNext();
    }
    // A setting changed just before exit is still written.
    while (ExecuteNext()) {
    }
    m_hDoneEvent.Set();
    return 0;
}
