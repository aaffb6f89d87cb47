// The debugger output: trace lines that no user sees. Dropped unless
// PYROVANT_TRACE is set (then written to stderr); tests install a sink.
#pragma once

#include <functional>
#include <string>

namespace pv {

using DebugSink = std::function<void(const std::string& line)>;

// Sends one line to the debugger output. Any thread.
void DebugOutput(const std::string& line);
// printf-style DebugOutput.
void DebugTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink (empty restores the default); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace pv
