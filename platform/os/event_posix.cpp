/*
 * Lets one thread wait for several events at once. WaitAny puts a Waiter on its stack and
 * registers it with each event; Set marks and wakes the registered waiters, which then try the
 * events again themselves. The wake-up carries no result: TryTake alone decides who gets an event.
 * Locks are taken in the order event, then waiter, so WaitAny never calls into an event while it
 * holds its waiter's lock.
 */
#include "platform/os/event.h"

#include <algorithm>
#include <chrono>

namespace pv {

// One waiting call of WaitAny, registered with every event it waits for.
struct Event::Waiter {
    std::mutex lock;
    std::condition_variable cond;
    bool pending = false;  // guarded by lock: an event was set since the last look
};

Event::Event(bool manualReset, bool initialState) : m_manual(manualReset), m_set(initialState) {}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = true;
    // Each waiter looks again; with auto-reset only the first to take it wins.
    for (Waiter* w : m_waiters) {
        std::lock_guard<std::mutex> wg(w->lock);
        w->pending = true;
        w->cond.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

// Test and clear happen under one lock, so a single Set of an auto-reset event satisfies only one
// taker.
bool Event::TryTake() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_set)
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

void Event::AddWaiter(Waiter* w) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiters.push_back(w);
}

void Event::RemoveWaiter(Waiter* w) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Removes one entry per call, which suits an event listed twice, as it was also added twice.
    // Waiting for m_lock also ensures that a running Set is done with the waiter before WaitAny
    // returns and its stack object dies.
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), w));
}

int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
    for (size_t i = 0; i < count; ++i) {
        if (events[i] && events[i]->TryTake())
            return static_cast<int>(i);
    }
    if (timeoutMs == 0)
        return kWaitTimeout;

    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == kInfinite;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    // A Set between the first pass and the registration wakes nobody, but the look at the top of
    // the loop finds it.
    Event::Waiter waiter;
    for (size_t i = 0; i < count; ++i) {
        if (events[i])
            events[i]->AddWaiter(&waiter);
    }
    int result = kWaitTimeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> wg(waiter.lock);
            waiter.pending = false;
        }
        // Look after clearing pending: a Set from here on marks it again.
        for (size_t i = 0; i < count && result == kWaitTimeout; ++i) {
            // The scan stops at the first hit: with events 0 and 2 set it returns 0 and leaves 2
            // set.
            if (events[i] && events[i]->TryTake())
                result = static_cast<int>(i);
        }
        if (result != kWaitTimeout)
            break;
        std::unique_lock<std::mutex> wl(waiter.lock);
        if (forever) {
            waiter.cond.wait(wl, [&] { return waiter.pending; });
        } else if (!waiter.cond.wait_until(wl, deadline, [&] { return waiter.pending; })) {
            break;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (events[i])
            events[i]->RemoveWaiter(&waiter);
    }
    return result;
}

int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    return WaitAny(events.begin(), events.size(), timeoutMs);
}

}  // namespace pv
