// Events and WaitAny of the platform layer, which every worker loop stands on.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/event.h"
#include "platform/os/thread.h"

namespace {

TEST(Event, ManualResetStaysSetUntilReset) {
    pv::Event e(true);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    // The second wait succeeds because the first one did not consume the signal.
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.Wait(10));
}

TEST(Event, AutoResetIsConsumedByOneWait) {
    // The arguments ask for an auto-reset event that starts out set, so one wait succeeds without
    // any Set.
    pv::Event e(false, true);
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());
}

TEST(Event, WaitAnyReturnsLowestSignalledIndex) {
    pv::Event a(true), b(true), c(false);
    struct Case {
        bool setA, setB, setC;
        int expected;
    } cases[] = {
        {false, false, false, pv::kWaitTimeout},
        {true, true, true, 0},
        {false, true, true, 1},
        {false, false, true, 2},
        {true, false, true, 0},
    };
    for (const Case& k : cases) {
        // a and b are manual-reset and would otherwise stay set into the next case.
        a.Reset();
        b.Reset();
        c.Reset();
        if (k.setA)
            a.Set();
        if (k.setB)
            b.Set();
        if (k.setC)
            c.Set();
        // With b and c set the result is 1 and c remains set; with only c set the result is 2 and
        // c is consumed.
        EXPECT_EQ(pv::WaitAny({&a, &b, &c}, 5), k.expected);
        // Only the returned auto-reset event is consumed.
        EXPECT_EQ(c.IsSet(), k.setC && k.expected != 2);
    }
}

TEST(Event, WaitAnySkipsNullEntries) {
    pv::Event b(true, true);
    // A null entry keeps its place, so b is still reported as index 1.
    EXPECT_EQ(pv::WaitAny({nullptr, &b}, 0), 1);
    EXPECT_EQ(pv::WaitAny({nullptr}, 0), pv::kWaitTimeout);
}

TEST(Event, InfiniteWaitEndsWhenAnotherThreadSets) {
    pv::Event stop(true), kick(false);
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = pv::WaitAny({&stop, &kick}, pv::kInfinite); });
    // It does not matter whether the waiter is already waiting: the event stays set until a wait
    // takes it.
    kick.Set();
    waiter.join();
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(kick.IsSet());
}

// One Set of an auto-reset event releases exactly one of several waiters.
TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    pv::Event e(false);
    pv::Event quit(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            // quit has the lower index, so it wins when both are set and the loop ends.
            while (pv::WaitAny({&quit, &e}, pv::kInfinite) == 1)
                ++released;
        });
    }
    for (int i = 0; i < 1000; ++i) {
        // Set again only once the previous signal was taken, so none merge.
        while (e.IsSet())
            std::this_thread::yield();
        e.Set();
    }
    // The last signal must be taken before quit is set; otherwise every waiter could leave on quit
    // and the count would stop at 999.
    while (e.IsSet())
        std::this_thread::yield();
    // Manual-reset, so this one Set lets all four waiters go.
    quit.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 1000);
}

TEST(Thread, StartKnowsTheIdOfTheNewThread) {
    pv::Thread t;
    std::atomic<uint32_t> inside{0};
    ASSERT_TRUE(t.Start([&] { inside = pv::CurrentThreadId(); }));
    // Read before Join, while the thread may not have run yet, so the id must be known once Start
    // returns.
    const uint32_t id = t.Id();
    t.Join();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id, inside.load());
    EXPECT_NE(id, pv::CurrentThreadId());
    EXPECT_FALSE(t.Joinable());
}

}  // namespace
