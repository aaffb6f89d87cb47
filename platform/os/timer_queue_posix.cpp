/*
 * Runs timers on a single thread that sleeps until the earliest due time, calls that timer's
 * callback and looks again. Create and Delete change the shared map under one lock, which the
 * thread gives up while it sleeps or runs a callback. Callbacks therefore run one at a time, and a
 * slow one delays the others.
 */
#include "platform/os/timer_queue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace pv {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    TimerCallback callback;
    void* param;
    Clock::time_point due;
    std::chrono::milliseconds period;
};

class TimerQueue {
public:
    ~TimerQueue() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        // The join happens without the lock, because Run needs it to see m_stop and leave.
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    TimerHandle Create(TimerCallback callback, void* param, uint32_t dueMs, uint32_t periodMs) {
        if (callback == nullptr)
            return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop)
            return 0;
        if (!m_thread.joinable()) {
            try {
                // The lock is held here, so the new thread cannot look at the map until the timer
                // is in it.
                m_thread = std::thread(&TimerQueue::Run, this);
            } catch (const std::system_error&) {
                return 0;
            }
        }
        TimerHandle handle = ++m_lastHandle;
        m_timers[handle] = Timer{callback, param, Clock::now() + std::chrono::milliseconds(dueMs),
                                 std::chrono::milliseconds(periodMs)};
        // The thread may be asleep until a later due time and must look again.
        m_wake.notify_all();
        return handle;
    }

    bool Delete(TimerHandle handle, bool wait) {
        std::unique_lock<std::mutex> lock(m_lock);
        // A one-shot timer whose callback runs is no longer listed but still found.
        bool found = m_timers.erase(handle) > 0 || m_running == handle;
        if (!found)
            return false;
        if (wait && std::this_thread::get_id() != m_thread.get_id()) {
            // The timer is already out of the map, so no new run can start; only a callback of
            // this handle now in progress is waited for.
            m_done.wait(lock, [&] { return m_running != handle; });
        }
        return true;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stop) {
            auto next = m_timers.end();
            // Equal due times go to the lower handle, since the map is ordered and the comparison
            // is strict.
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (next == m_timers.end() || it->second.due < next->second.due)
                    next = it;
            }
            if (next == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            Clock::time_point now = Clock::now();
            if (next->second.due > now) {
                // A copy: the timer may be deleted while this thread waits.
                const Clock::time_point due = next->second.due;
                m_wake.wait_until(lock, due);
                continue;
            }
            TimerHandle handle = next->first;
            // Copied because the entry may be erased below, or by Delete while the callback runs.
            Timer timer = next->second;
            if (timer.period.count() > 0) {
                // Counting from the old due time avoids drift. With a period of 100 and due at
                // 1000, a check at 1030 gives 1100; a check at 1250 gives 1350, skipping the
                // missed runs.
                next->second.due += timer.period;
                // A callback that overran its period does not cause a burst.
                if (next->second.due <= now)
                    next->second.due = now + timer.period;
            } else {
                m_timers.erase(next);
            }
            m_running = handle;
            // Unlocked so that the callback may itself create or delete timers.
            lock.unlock();
            timer.callback(timer.param);
            lock.lock();
            m_running = 0;
            m_done.notify_all();
        }
    }

    std::mutex m_lock;  // guards everything below
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::map<TimerHandle, Timer> m_timers;
    TimerHandle m_lastHandle = 0;
    TimerHandle m_running = 0;  // timer whose callback runs now
    bool m_stop = false;
    std::thread m_thread;
};

TimerQueue& DefaultQueue() {
    // Built on first use; its destructor at exit stops and joins the thread.
    static TimerQueue queue;
    return queue;
}

}  // namespace

TimerHandle CreateQueueTimer(TimerCallback callback, void* param, uint32_t dueMs,
                             uint32_t periodMs) {
    return DefaultQueue().Create(callback, param, dueMs, periodMs);
}

bool DeleteQueueTimer(TimerHandle timer, bool waitForCallback) {
    if (timer == 0)
        return false;
    return DefaultQueue().Delete(timer, waitForCallback);
}

}  // namespace pv
