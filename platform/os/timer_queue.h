// The default timer queue: periodic and one-shot timers whose callbacks all
// run on one shared callback thread, started on first use.
#pragma once

#include <cstdint>

namespace pv {

using TimerCallback = void (*)(void* param);
// 0 = no timer. Handles are never reused within a process.
using TimerHandle = uint64_t;

// Calls callback(param) after dueMs, then every periodMs (0 = once).
// Returns 0 when the timer cannot be created.
TimerHandle CreateQueueTimer(TimerCallback callback, void* param, uint32_t dueMs,
                             uint32_t periodMs);

// Removes a timer; false when the handle names no timer. Without waiting, a
// callback already running runs to its end afterwards. With waiting, the call
// returns only once no callback of this timer runs any more (except when
// called from that very callback, which cannot wait for itself).
bool DeleteQueueTimer(TimerHandle timer, bool waitForCallback);

}  // namespace pv
