/*
 * Reads time from two system clocks: ticks come from the monotonic one, which setting the wall
 * clock does not move, and calendar time from the realtime one. A replacement source affects
 * GetLocalTime alone.
 */
#include "platform/os/clock.h"

#include <time.h>
#include <mutex>
#include <thread>

namespace pv {
namespace {

std::mutex g_sourceLock;
std::function<LocalTime()> g_source;  // guarded by g_sourceLock

LocalTime SystemLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    LocalTime lt{};
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    lt.year = static_cast<uint16_t>(t.tm_year + 1900);
    lt.month = static_cast<uint16_t>(t.tm_mon + 1);
    lt.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    lt.day = static_cast<uint16_t>(t.tm_mday);
    lt.hour = static_cast<uint16_t>(t.tm_hour);
    lt.minute = static_cast<uint16_t>(t.tm_min);
    lt.second = static_cast<uint16_t>(t.tm_sec);
    lt.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return lt;
}

}  // namespace

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967297 ms gives 1. Unsigned subtraction of two ticks still yields
    // the elapsed time across one wrap.
    return static_cast<uint32_t>(ms);
}

LocalTime GetLocalTime() {
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        // Runs under the lock, so the source must not call GetLocalTime or SetLocalTimeSource.
        if (g_source)
            return g_source();
    }
    return SystemLocalTime();
}

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetLocalTimeSource(std::function<LocalTime()> source) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}

}  // namespace pv
