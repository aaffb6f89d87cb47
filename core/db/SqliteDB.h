// Thin wrappers over the SQLite 3 library for the settings database: one open
// connection, the shared handle that executes statements and SELECTs, and the
// result set of one SELECT. Every value reaches the engine as a bound text
// parameter, never as part of the statement text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"

struct sqlite3;
struct sqlite3_stmt;

// Values bound, in order, to the statement's "?" parameters, all as text.
using SqlParams = std::vector<std::string>;

// One open database file.
class CSqliteConnection {
public:
    // Opens (or creates) the file read-write; traces the outcome. A file that
    // is there but is no database counts as not opened.
    explicit CSqliteConnection(const std::string& path);
    // Closes the database when it is open.
    ~CSqliteConnection();
    CSqliteConnection(const CSqliteConnection&) = delete;
    CSqliteConnection& operator=(const CSqliteConnection&) = delete;

    void Close();

    sqlite3* m_hDB = nullptr;  // null when not open
    std::string m_strPath;
    // Held while one statement runs, so its change count and error text are its own.
    CSection m_lock;
};

// The result of one SELECT; the cursor stands on the first row once built.
// Read it on one thread.
class CSqliteQuery {
public:
    CSqliteQuery(sqlite3_stmt* stmt, sqlite3* db);
    // Finalizes the statement.
    ~CSqliteQuery();
    CSqliteQuery(const CSqliteQuery&) = delete;
    CSqliteQuery& operator=(const CSqliteQuery&) = delete;

    // Reads the column names, counts the rows (the SELECT runs once for the
    // count) and steps onto the first row. False when a step fails.
    bool Prepare();
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nColumns; }
    // Text of the column in the current row; "" for a column the result does
    // not have, a NULL value, or when no row is current.
    std::string GetText(const std::string& column) const;
    std::string GetText(int index) const;
    // Steps to the next row; false when there is none.
    bool Next();

private:
    sqlite3_stmt* m_pStmt;
    sqlite3* m_hDB;  // the connection's handle, for messages
    int m_nColumns = 0;
    int m_nRows = 0;
    bool m_bOnRow = false;
    std::map<std::string, int> m_mapNameToIndex;
    std::map<int, std::string> m_mapIndexToName;
};

// The one database handle; shared through CCountedPtr<CSqliteDB>, the last
// copy closes the connection.
class CSqliteDB {
public:
    explicit CSqliteDB(const std::string& path);
    CSqliteDB(const CSqliteDB&) = delete;
    CSqliteDB& operator=(const CSqliteDB&) = delete;

    bool IsOpen() const { return m_pConn->m_hDB != nullptr; }
    // Runs one statement with its parameters; the number of rows changed, or
    // -1 when not open or when it fails (traced, and the engine's message in
    // *error when given).
    int Execute(const std::string& sql, const SqlParams& params = {}, std::string* error = nullptr);
    // Runs one SELECT; empty when not open or when it fails (traced).
    CCountedPtr<CSqliteQuery> Query(const std::string& sql, const SqlParams& params = {});

private:
    std::unique_ptr<CSqliteConnection> m_pConn;
};
