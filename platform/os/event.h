// Event objects for signalling between threads: manual-reset events stay set
// until reset, auto-reset events release one waiter and clear themselves.
// WaitAny waits for the first of several events, as the worker loops need.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace pv {

// Time-out value that waits without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// WaitAny result when the time-out passed with nothing signalled.
constexpr int kWaitTimeout = -1;

class Event {
public:
    explicit Event(bool manualReset, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when signalled within the time-out; an auto-reset event is consumed.
    bool Wait(uint32_t timeoutMs = kInfinite);
    // Signalled state without waiting or consuming.
    bool IsSet() const;
    bool IsManualReset() const { return m_manual; }

private:
    friend int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
    struct Waiter;

    // Consumes the event when it is signalled; true when it was.
    bool TryTake();
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    const bool m_manual;
    mutable std::mutex m_lock;
    bool m_set;                      // guarded by m_lock
    std::vector<Waiter*> m_waiters;  // guarded by m_lock
};

// Waits until any of the events is signalled and returns the lowest signalled
// index (consuming only that event when it is auto-reset), or kWaitTimeout.
// Null entries are never signalled.
int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

}  // namespace pv
