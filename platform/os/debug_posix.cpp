/*
 * Passes each trace line to the installed sink, or to stderr when tracing is on, under one lock
 * that keeps the output in turn.
 */
#include "platform/os/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/os/format.h"

namespace pv {
namespace {

std::mutex g_sinkLock;
DebugSink g_sink;  // guarded by g_sinkLock

}  // namespace

void DebugOutput(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    if (g_sink) {
        // Called with the lock held: a sink must not trace or replace the sink itself.
        g_sink(line);
        return;
    }
    // Read once, so later changes to the environment have no effect.
    static const bool enabled = std::getenv("PYROVANT_TRACE") != nullptr;
    if (enabled)
        std::fprintf(stderr, "%s\n", line.c_str());
}

void DebugTrace(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = StrFormatV(fmt, args);
    va_end(args);
    DebugOutput(s);
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    DebugSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

}  // namespace pv
