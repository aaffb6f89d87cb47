// The daily log file beside the program and the debug trace. Any thread may
// log: the line is stamped and queued at once; the logger thread
// "LoggerThread" writes the queue to "<folder>YYYYMMDDLog.txt" every 100 ms,
// choosing the day's file when it writes. The logger never creates its folder:
// while it is missing, queued lines are dropped.
#pragma once

#include <list>
#include <string>

#include "core/thread/Section.h"
#include "core/thread/ThreadEx.h"
#include "platform/os/clock.h"

// One queued line.
struct STRUCT_LOG_RECORD {
    pv::LocalTime time;  // when the line was queued
    std::string text;    // "[%.2d:%.2d:%.2d] %s" without line end
};

class CLoggerEx {
public:
    // Longest line written, time stamp included; longer lines are cut.
    static constexpr size_t kMaxLineBytes = 1023;

    static CLoggerEx& GetInstance();

    CLoggerEx();
    // Stops the thread and writes what is still queued in one last pass.
    ~CLoggerEx();
    CLoggerEx(const CLoggerEx&) = delete;
    CLoggerEx& operator=(const CLoggerEx&) = delete;

    // The folder, with a trailing "/", e.g. ProgramFolder() + "Log/".
    void SetLogFolder(const std::string& folder);
    // Echo every logged message to the debugger output.
    void SetEcho(bool echo) { m_bEcho.store(echo); }
    // Runs the logger thread "LoggerThread"; lines queued before wait for it.
    void StartThread();

    // printf-style message, queued through AddLog.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Queues the message as it stands (percent signs are not formatted).
    void AddLog(const std::string& message);
    // Drops every queued line.
    void ClearQueue();

    // Current log file and number of queued lines (status and tests).
    std::string GetLogFile() const;
    size_t GetQueueLength() const;

private:
    // Thread body: writes the queue; always 1, so only Stop ends the thread.
    int LoggerThread(void* arg);
    void WriteQueue();

    mutable CSection m_lock;
    std::list<STRUCT_LOG_RECORD*> m_queue;  // guarded by m_lock, oldest first
    const bool m_bDeleteOnClear = true;
    std::atomic<bool> m_bEcho{false};
    std::string m_strFile;    // guarded by m_lock
    std::string m_strFolder;  // guarded by m_lock
    int m_nDate = 0;          // yyyymmdd of m_strFile; guarded by m_lock
    bool m_bStarted = false;  // owner thread only
    CThreadEx<CLoggerEx> m_thread;
};

// printf-style trace to the debugger output; nothing reaches the log file.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into out; returns out.
std::string& FormatString(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
