/*
 * Log and AddLog turn a message into a stamped record on the shared list, and WriteQueue later
 * moves the records to the day's file. m_lock covers the list, the folder, the file name and the
 * date together, and it is held only for short steps, never during file access. A record belongs
 * to the queue until WriteQueue pops it or ClearQueue deletes it. SetLogFolder belongs before
 * StartThread if the first lines are to reach the chosen folder, since the constructor starts with
 * the program folder.
 */
#include "core/log/LoggerEx.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>

#include "core/util/Util.h"
#include "platform/os/debug.h"
#include "platform/os/format.h"
#include "platform/os/module.h"

namespace {

// Packs the date into one number that differs for each day: 7 March 2024 gives 20240307.
// WriteQueue compares these numbers to notice a new day.
int DateNumber(const pv::LocalTime& t) {
    return t.year * 10000 + t.month * 100 + t.day;
}

std::string LogFileName(const std::string& folder, const pv::LocalTime& t) {
    return pv::StrFormat("%s%sLog.txt", folder.c_str(), FormatDateText(t).c_str());
}

// Cuts the line to the longest prefix that fits, without splitting a UTF-8 character.
void CapLine(std::string& line) {
    if (line.size() <= CLoggerEx::kMaxLineBytes)
        return;
    // line[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the cut
    // would fall inside a character, so n moves back to the lead byte. A three-byte character at
    // offsets 1021 to 1023 takes n from 1023 to 1021 and is dropped whole.
    size_t n = CLoggerEx::kMaxLineBytes;
    while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
        --n;
    line.resize(n);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    // write may accept only part of the bytes, so the loop goes on from what is done. An
    // interrupted call is retried; a result of 0 counts as failure, which keeps the loop from
    // spinning.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CLoggerEx& CLoggerEx::GetInstance() {
    static CLoggerEx instance;
    return instance;
}

CLoggerEx::CLoggerEx() : m_thread(std::string(), ThreadMode::Loop, 100) {
    const pv::LocalTime now = pv::GetLocalTime();
    m_strFolder = pv::ProgramFolder();
    m_nDate = DateNumber(now);
    m_strFile = LogFileName(m_strFolder, now);
}

CLoggerEx::~CLoggerEx() {
    // The thread is stopped first, so the last pass below does not compete with it for the queue.
    if (m_thread.IsRunning())
        m_thread.Stop(pv::kInfinite);
    // Lines of the last moments (the end banner) still reach the file.
    if (m_bStarted)
        WriteQueue();
    // Frees the records of a logger that was never started, whose queue no pass has written.
    ClearQueue();
}

void CLoggerEx::SetLogFolder(const std::string& folder) {
    const pv::LocalTime now = pv::GetLocalTime();
    CLockGuard guard(&m_lock);
    m_strFolder = folder;
    m_nDate = DateNumber(now);
    m_strFile = LogFileName(m_strFolder, now);
}

void CLoggerEx::StartThread() {
    m_bStarted = true;
    m_thread.Run(this, &CLoggerEx::LoggerThread, "LoggerThread");
}

void CLoggerEx::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = pv::StrFormatV(format, args);
    va_end(args);
    AddLog(message);
}

void CLoggerEx::AddLog(const std::string& message) {
    auto* record = new STRUCT_LOG_RECORD;
    record->time = pv::GetLocalTime();
    // The message goes in as an argument, not as the format, so its percent signs survive. At
    // 9:05:03 the line starts with "[09:05:03] ".
    record->text = pv::StrFormat("[%.2d:%.2d:%.2d] %s", record->time.hour, record->time.minute,
                                 record->time.second, message.c_str());
    {
        CLockGuard guard(&m_lock);
        m_queue.push_back(record);
    }
    // Echoed outside the lock and without the time stamp, so slow debugger output does not hold up
    // other logging threads.
    if (m_bEcho.load())
        pv::DebugOutput(message);
}

void CLoggerEx::ClearQueue() {
    CLockGuard guard(&m_lock);
    if (m_bDeleteOnClear) {
        for (STRUCT_LOG_RECORD* record : m_queue)
            delete record;
    }
    m_queue.clear();
}

std::string CLoggerEx::GetLogFile() const {
    CLockGuard guard(&m_lock);
    return m_strFile;
}

size_t CLoggerEx::GetQueueLength() const {
    CLockGuard guard(&m_lock);
    return m_queue.size();
}

int CLoggerEx::LoggerThread(void*) {
    WriteQueue();
    return 1;
}

void CLoggerEx::WriteQueue() {
    if (GetQueueLength() == 0)
        return;
    // The file is chosen now, so lines queued before midnight go into the new day's file.
    const pv::LocalTime now = pv::GetLocalTime();
    std::string file;
    {
        CLockGuard guard(&m_lock);
        if (DateNumber(now) != m_nDate) {
            m_nDate = DateNumber(now);
            m_strFile = LogFileName(m_strFolder, now);
        }
        // Works on a copy of the path, so the file can be opened and written without the lock
        // while other threads go on queueing.
        file = m_strFile;
    }
    const int fd =
        file.empty() ? -1 : ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Dropping the lines here keeps the queue from growing for as long as the file cannot be
    // opened.
    if (fd < 0) {
        ClearQueue();
        return;
    }
    // Takes the lock anew for each record. Lines queued during the pass are written too, and the
    // pass ends once the list is found empty.
    for (;;) {
        STRUCT_LOG_RECORD* record = nullptr;
        {
            CLockGuard guard(&m_lock);
            if (m_queue.empty())
                break;
            record = m_queue.front();
            m_queue.pop_front();
        }
        std::string line = std::move(record->text);
        delete record;
        CapLine(line);
        // Added after the cut, so the longest line takes 1023 + 2 = 1025 bytes in the file.
        line += "\r\n";
        WriteAll(fd, line);  // a failed write loses this line only
    }
    ::close(fd);
}

void DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = pv::StrFormatV(format, args);
    va_end(args);
    pv::DebugOutput(text);
}

std::string& FormatString(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    out = pv::StrFormatV(format, args);
    va_end(args);
    return out;
}
