// Test helpers over the platform basics: polling with a deadline, a capture
// of the debugger output, a switch to a locale with a decimal comma, and a
// loopback port that refuses connections.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/debug.h"

namespace pv::test {

// Polls pred every millisecond until it holds or timeoutMs passed.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Collects the debugger output while alive (from any thread).
class TraceCapture {
public:
    TraceCapture() {
        m_previous = pv::SetDebugSink([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(line);
        });
    }
    ~TraceCapture() { pv::SetDebugSink(m_previous); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    // Lines equal to line.
    int Count(const std::string& line) const {
        const auto lines = Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Lines holding part.
    int CountContaining(const std::string& part) const {
        const auto lines = Lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    bool Contains(const std::string& part) const { return CountContaining(part) > 0; }
    // Index of the first line holding part at or after `from`, -1 when none.
    int Find(const std::string& part, int from = 0) const {
        const auto lines = Lines();
        for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    // Every line, each followed by "\n" (for failure messages).
    std::string All() const {
        std::string out;
        for (const std::string& l : Lines())
            out += l + "\n";
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;  // guarded by m_lock
    pv::DebugSink m_previous;
};

// Switches the process to de_DE.UTF-8 (decimal comma), generating the locale
// into a private folder when the system lacks it; false when it cannot.
inline bool UseGermanLocale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pv_locale_XXXXXX";
        if (!mkdtemp(tmpl))
            return std::string();
        const std::string d = tmpl;
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + d + "/de_DE.UTF-8 >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 ? d : std::string();
    }();
    if (dir.empty())
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// A loopback port that refuses every connection for as long as this lives: a
// socket bound to it that never listens. Holding the port keeps tests that
// run at the same time from taking it (a port merely closed again could be
// handed to another test's listener). wanted 0 picks a free port.
class RefusingPort {
public:
    explicit RefusingPort(uint16_t wanted = 0) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when the port could not be bound.
    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

}  // namespace pv::test
