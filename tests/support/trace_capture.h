// A capture of the debugger output.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/debug.h"

namespace pv::test {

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

}  // namespace pv::test
