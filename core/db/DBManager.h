// Owner of the one settings-database handle and of the statement thread
// "***** DBQueryExecuteThread", which runs queued writes one at a time in the
// order queued, so the UI and camera threads never wait for the disk. Reads
// and the few writes whose result is needed at once run on the caller's thread.
#pragma once

#include <deque>
#include <string>

#include "core/db/SqliteDB.h"
#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"
#include "core/thread/ThreadEx.h"
#include "platform/os/event.h"

// One queued statement with its parameters.
struct STRUCT_QUERY_ITEM {
    std::string strSql;
    SqlParams vecParams;
};

class CDBManager {
public:
    // The singleton; the first call builds it and runs the statement thread.
    static CDBManager& GetInstance();

    CDBManager();
    // Stops the statement thread once it has run every statement still
    // queued, then closes the database.
    ~CDBManager();
    CDBManager(const CDBManager&) = delete;
    CDBManager& operator=(const CDBManager&) = delete;

    // Opens the database at path, once: false for a second call and when the
    // file cannot be opened (the handle is kept all the same).
    bool SetDBInfo(const std::string& path);
    bool IsOpen() const;

    // bSync: runs at once and returns the rows changed, -1 when it fails, 0
    // without an open database. Otherwise queues the statement and returns 0.
    // *error (synchronous only) receives the engine's message of a failure.
    int ExecuteQuery(const std::string& sql, bool bSync) {
        return ExecuteQuery(sql, SqlParams(), bSync);
    }
    int ExecuteQuery(const std::string& sql, const SqlParams& params, bool bSync,
                     std::string* error = nullptr);
    // Runs a SELECT on the caller's thread; empty without an open database or
    // when the statement fails.
    CCountedPtr<CSqliteQuery> SelectQuery(const std::string& sql,
                                          const SqlParams& params = SqlParams());

    // Statements waiting for the thread, and whether its work event is set.
    size_t GetQueueLength() const;
    bool IsWorkPending() const { return m_hWorkEvent.IsSet(); }

private:
    // Statement thread: one queued statement per wake-up; on stop, runs what
    // is left before it ends.
    int QueryExecuteThread(void* arg);
    // Takes the oldest statement off the queue and runs it (dropped without
    // an open database); false when the queue was empty.
    bool ExecuteNext();

    CCountedPtr<CSqliteDB> m_db;  // set once by SetDBInfo, under m_lockQueries
    pv::Event m_hDoneEvent{true};
    pv::Event m_hStopEvent{true};
    pv::Event m_hWorkEvent{true};                             // set and reset under m_lockQueries
    std::deque<CCountedPtr<STRUCT_QUERY_ITEM>> m_queQueries;  // guarded by m_lockQueries
    mutable CSection m_lockQueries;
    // Last member: destroyed (and joined) before what its body uses.
    CThreadEx<CDBManager> m_thrExecute{"***** DBQueryExecuteThread"};
};
