// Time as the system reads it: a millisecond tick, the local calendar time, sleep.
// One clock for the whole system; tests may replace the local-time source.
#pragma once

#include <cstdint>
#include <functional>

namespace pv {

struct LocalTime {
    uint16_t year;
    uint16_t month;      // 1..12
    uint16_t dayOfWeek;  // 0 Sunday
    uint16_t day;        // 1..31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick.
uint32_t GetTickCount();
// The local calendar time now.
LocalTime GetLocalTime();
void SleepMs(uint32_t ms);

// Replaces the local-time source (empty restores the system clock).
void SetLocalTimeSource(std::function<LocalTime()> source);

}  // namespace pv
