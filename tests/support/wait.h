// Polling with a deadline, for what another thread makes true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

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

}  // namespace pv::test
