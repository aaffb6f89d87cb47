// A clock the test sets by hand: it stands in for the system's local time
// while it lives (pv::SetLocalTimeSource), and its tick is handed to code that
// takes a tick source. Any thread may read it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/os/clock.h"

namespace pv::test {

class ManualClock {
public:
    explicit ManualClock(const pv::LocalTime& now = {}, uint32_t tick = 0)
        : m_now(now), m_tick(tick) {
        pv::SetLocalTimeSource([this] { return Now(); });
    }
    ~ManualClock() { pv::SetLocalTimeSource(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    pv::LocalTime Now() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_now;
    }
    void Set(const pv::LocalTime& now) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_now = now;
    }

    uint32_t Tick() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_tick;
    }
    // Moves the tick on, wrapping at 2^32 like the system tick.
    void Advance(uint32_t ms) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tick += ms;
    }
    std::function<uint32_t()> TickSource() const {
        return [this] { return Tick(); };
    }

private:
    mutable std::mutex m_lock;
    pv::LocalTime m_now;  // guarded by m_lock
    uint32_t m_tick;      // guarded by m_lock
};

}  // namespace pv::test
