// The default timer queue: periodic and one-shot timers on one callback
// thread, deletion with and without waiting for a running callback.
#include "platform/os/timer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using pv::test::WaitUntil;

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<std::thread::id> thread;
};

void Count(void* param) {
    auto* c = static_cast<Counter*>(param);
    c->thread = std::this_thread::get_id();
    ++c->calls;
}

TEST(TimerQueue, PeriodicAndOneShotShareOneThread) {
    Counter periodic, once;
    pv::TimerHandle p = pv::CreateQueueTimer(&Count, &periodic, 0, 10);
    pv::TimerHandle o = pv::CreateQueueTimer(&Count, &once, 5, 0);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, 0u);
    EXPECT_NE(p, o);
    ASSERT_TRUE(WaitUntil([&] { return periodic.calls >= 5 && once.calls >= 1; }, 3000));
    EXPECT_EQ(periodic.thread.load(), once.thread.load());
    EXPECT_NE(periodic.thread.load(), std::this_thread::get_id());

    EXPECT_TRUE(pv::DeleteQueueTimer(p, true));
    const int after = periodic.calls;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(periodic.calls, after);  // no call after a waiting delete
    EXPECT_EQ(once.calls, 1);
    EXPECT_FALSE(pv::DeleteQueueTimer(o, false));  // a one-shot that ran is gone
    EXPECT_FALSE(pv::DeleteQueueTimer(p, false));
    EXPECT_FALSE(pv::DeleteQueueTimer(0, true));
    EXPECT_EQ(pv::CreateQueueTimer(nullptr, nullptr, 0, 0), 0u);
}

// A callback that blocks until released, to catch it while it runs.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> finished{false};
};

void Block(void* param) {
    auto* g = static_cast<Gate*>(param);
    {
        std::unique_lock<std::mutex> lock(g->lock);
        g->entered = true;
        g->changed.notify_all();
        g->changed.wait(lock, [&] { return g->released; });
    }
    // The last touch of the gate: once the test sees it, the gate may go.
    g->finished = true;
}

TEST(TimerQueue, DeleteWaitsForARunningCallbackOnlyWhenAsked) {
    for (bool wait : {false, true}) {
        Gate gate;
        pv::TimerHandle t = pv::CreateQueueTimer(&Block, &gate, 0, 1000);
        {
            std::unique_lock<std::mutex> lock(gate.lock);
            ASSERT_TRUE(gate.changed.wait_for(lock, 3s, [&] { return gate.entered; }));
        }
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            std::lock_guard<std::mutex> lock(gate.lock);
            gate.released = true;
            gate.changed.notify_all();
        });
        EXPECT_TRUE(pv::DeleteQueueTimer(t, wait));
        // A waiting delete returns after the callback; a plain one before it.
        EXPECT_EQ(gate.finished.load(), wait);
        releaser.join();
        ASSERT_TRUE(WaitUntil([&] { return gate.finished.load(); }, 3000));
    }
}

struct SelfDelete {
    std::atomic<pv::TimerHandle> handle{0};  // stored by the test after the timer starts
    std::atomic<int> calls{0};
};

void DeleteMyself(void* param) {
    auto* s = static_cast<SelfDelete*>(param);
    ++s->calls;
    while (s->handle == 0)
        std::this_thread::yield();
    pv::DeleteQueueTimer(s->handle, true);  // must not wait for itself
}

TEST(TimerQueue, CallbackMayDeleteItsOwnTimer) {
    SelfDelete s;
    s.handle = pv::CreateQueueTimer(&DeleteMyself, &s, 20, 5);
    ASSERT_TRUE(WaitUntil([&] { return s.calls >= 1; }, 3000));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.calls, 1);
    // The queue still serves other timers.
    Counter c;
    pv::TimerHandle t = pv::CreateQueueTimer(&Count, &c, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return c.calls == 1; }, 3000));
    pv::DeleteQueueTimer(t, true);
}

}  // namespace
