// Polling with a deadline, for what another thread makes true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pv::test {

// Sanitized builds run several times slower (ThreadSanitizer most), and CI runs
// every suite at once: waits for what must happen stretch by this much. A wait
// that passes ends as soon as its condition holds, so only failures take longer.
#if defined(__SANITIZE_THREAD__)
constexpr int kWaitScale = 4;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kWaitScale = 2;
#else
constexpr int kWaitScale = 1;
#endif

// Polls pred every millisecond until it holds or timeoutMs (scaled) passed.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs * kWaitScale);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace pv::test
