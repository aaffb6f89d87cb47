// CSyncQueue: blocking takes, order, and many producers and consumers.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/thread/SyncQueue.h"
#include "platform/os/event.h"

namespace {

TEST(SyncQueue, WaitFrontBlocksUntilAPushAndLeavesTheElement) {
    CSyncQueue<int*> queue;
    int item = 7;
    pv::Event waiting(true);
    std::atomic<int*> front{nullptr};
    std::thread taker([&] {
        // Signals just before the blocking call, so the main thread knows the taker has started,
        // though not that it is already waiting.
        waiting.Set();
        front = queue.WaitFront();
    });
    waiting.Wait(pv::kInfinite);
    // Nothing has been pushed yet, so a value here would mean that WaitFront returned on an empty
    // queue.
    EXPECT_EQ(front.load(), nullptr);
    queue.Push(&item);
    taker.join();
    EXPECT_EQ(front.load(), &item);
    EXPECT_EQ(queue.Size(), 1u);
    // The element is still in place, so a second call returns it without blocking; WaitPop is what
    // removes it.
    EXPECT_EQ(queue.WaitFront(), &item);
    queue.WaitPop();
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(SyncQueue, KeepsFirstInFirstOut) {
    CSyncQueue<int*> queue;
    // The values are all zero; the addresses tell the elements apart.
    int items[5] = {};
    for (int& i : items)
        queue.Push(&i);
    for (int& i : items) {
        EXPECT_EQ(queue.WaitFront(), &i);
        queue.WaitPop();
    }
}

TEST(SyncQueue, WaitPopBlocksUntilAPush) {
    CSyncQueue<int*> queue;
    int item = 0;
    // The pop may begin before or after the push, and both orders must end with an empty queue. A
    // missed wake-up would hang the join.
    std::thread popper([&] { queue.WaitPop(); });
    queue.Push(&item);
    popper.join();
    EXPECT_EQ(queue.Size(), 0u);
}

// Producers push concurrently; consumers take whole (front then pop) under
// their own lock, as the frame pool does. Every item arrives exactly once and
// each producer's items keep their order.
TEST(SyncQueue, ManyProducersAndConsumersLoseNothing) {
    constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 5000;
    struct Item {
        int producer;
        int seq;
    };
    std::vector<Item> items(kProducers * kPerProducer);
    CSyncQueue<Item*> queue;
    std::mutex takeLock;
    std::vector<std::vector<Item*>> taken(kConsumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                Item* item;
                {
                    // Front and pop are two calls. Without this lock two consumers could read the
                    // same front and then pop twice, taking one item double and losing the next.
                    // Producers do not use the lock, so they can still push while a consumer waits
                    // inside it.
                    std::lock_guard<std::mutex> guard(takeLock);
                    item = queue.WaitFront();
                    queue.WaitPop();
                }
                // A null pointer is the end mark, and each consumer leaves after taking one.
                if (!item)
                    return;
                // Each consumer fills its own list, which needs no lock because the lists are read
                // after the joins.
                taken[c].push_back(item);
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int s = 0; s < kPerProducer; ++s) {
                // Every producer owns a separate range of slots: producer 2 with s = 3 writes
                // items[10003].
                Item* item = &items[p * kPerProducer + s];
                item->producer = p;
                item->seq = s;
                queue.Push(item);
                (void)queue.Size();
            }
        });
    }
    for (auto& t : producers)
        t.join();
    // Pushed after the producers have ended, so the marks stand behind all 20000 items, one for
    // each consumer.
    for (int c = 0; c < kConsumers; ++c)
        queue.Push(nullptr);
    for (auto& t : threads)
        t.join();

    std::vector<int> seen(items.size(), 0);
    for (const auto& list : taken) {
        // Starting at -1 lets sequence number 0 pass. Gaps are allowed, since other consumers may
        // have taken the items between, but the numbers of one producer must rise within a list.
        std::vector<int> last(kProducers, -1);
        for (Item* item : list) {
            ++seen[item - items.data()];
            EXPECT_GT(item->seq, last[item->producer]);
            last[item->producer] = item->seq;
        }
    }
    for (int n : seen)
        ASSERT_EQ(n, 1);
    EXPECT_EQ(queue.Size(), 0u);
}

}  // namespace
