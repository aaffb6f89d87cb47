// Shared pieces of the settings-database suites: a private folder per test,
// a capture of the debugger output, and direct reads of a database file that
// bypass the code under test.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DBManager.h"
#include "platform/os/debug.h"
#include "platform/os/module.h"
#include "tests/support/locale.h"
#include "tests/support/trace_capture.h"

namespace dbtest {

namespace fs = std::filesystem;
using pv::test::TraceCapture;
using pv::test::UseGermanLocale;

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) {
        static std::atomic<int> counter{0};
        m_path = fs::temp_directory_path() /
                 (tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Points the program folder at a private folder once per process, before the
// application context singleton (Output/ and Config.ini live there) is built;
// removed at exit, after that singleton is gone.
inline const fs::path& UseTestProgramFolder() {
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("db_program_" + std::to_string(getpid()));
        Folder() {
            fs::create_directories(path);
            pv::SetProgramFolder(path.string());
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Waits until the statement thread has run everything queued.
inline bool WaitIdle(const CDBManager& db) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (db.IsWorkPending() || db.GetQueueLength() != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every row of a SELECT on the file, each value as text ("<null>" for NULL);
// a row with the single entry "<error: ...>" when the statement fails.
inline std::vector<std::vector<std::string>> Rows(const std::string& path, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {{"<error: open>"}};
    }
    // The statement thread may be writing at this moment.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("<error: ") + sqlite3_errmsg(db) + ">"});
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* t = sqlite3_column_text(stmt, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs statements on the file directly (building fixtures).
inline bool Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace dbtest
