#include "core/thread/ThreadPoolEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/debug.h"
#include "platform/os/event.h"
#include "platform/os/format.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace {

using pv::test::TraceCapture;
using pv::test::WaitUntil;

// An output-job stand-in: the body runs until its release event is set.
struct Job {
    explicit Job(bool quick = true) : release(true, quick) {}
    int Body(void*) {
        release.Wait(pv::kInfinite);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        done = true;
        return 1;
    }
    pv::Event release;
    int delayMs = 0;
    std::atomic<bool> done{false};
};

unsigned StartJob(CThreadPoolEx& pool, Job& job, const std::string& name) {
    CThreadEx<Job>* thread = pool.CreateThread<Job>(name);
    return thread->Run(&job, &Job::Body, name, nullptr);
}

TEST(ThreadPoolTest, LifeCycleTraces) {
    TraceCapture trace;
    { CThreadPoolEx pool; }
    const std::vector<std::string> expected = {
        "[ CThreadPoolEx::CThreadPoolEx ] Start.",
        "[ CThreadPoolEx ] GarbagePoolThread - CThreadEx Run!!",
        "[ CThreadPoolEx::~CThreadPoolEx ] Start.",
        "[ CThreadPoolEx::stopAll ] Start.",
        "[ CThreadPoolEx::stopAll ] End.",
        "[ CThreadPoolEx::~CThreadPoolEx ] End.",
        "[ CThreadPoolEx ] GarbagePoolThread - CThreadEx Destructor.",
    };
    EXPECT_EQ(trace.Lines(), expected);
}

// Many short jobs: each thread object is deleted exactly once, by the
// collector, after its thread has ended.
TEST(ThreadPoolTest, CollectsManyShortJobs) {
    TraceCapture trace;
    CThreadPoolEx pool;
    constexpr int kJobs = 64;
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(std::make_unique<Job>());
        EXPECT_NE(StartJob(pool, *jobs.back(), pv::StrFormat("job %d", i)), 0u);
    }
    // The collector takes ended threads out of the list, then deletes them.
    ASSERT_TRUE(WaitUntil([&] {
        return pool.GetThreadCount() == 0 &&
               trace.CountContaining(" - CThreadEx Destructor.") == kJobs;
    }));
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_TRUE(jobs[i]->done);
        EXPECT_EQ(trace.Count(pv::StrFormat("job %d - CThreadEx Destructor.", i)), 1) << i;
    }
}

// An ended job goes within about a collector pass; the running ones stay.
TEST(ThreadPoolTest, EndedJobCollectedWhileOthersRun) {
    TraceCapture trace;
    CThreadPoolEx pool;
    Job first(false), quick(true), last(false);
    StartJob(pool, first, "first");
    StartJob(pool, quick, "quick");
    StartJob(pool, last, "last");
    ASSERT_TRUE(WaitUntil([&] {
        return pool.GetThreadCount() == 2 && trace.Count("quick - CThreadEx Destructor.") == 1;
    }));
    EXPECT_EQ(trace.Count("first - CThreadEx Destructor."), 0);

    // A thread the pool does not hold changes nothing.
    CThreadEx<Job> stranger("stranger");
    pool.OnThreadEnd(&stranger);
    pool.OnThreadStart(&stranger, 42);
    EXPECT_EQ(pool.GetThreadCount(), 2u);

    last.release.Set();
    ASSERT_TRUE(WaitUntil([&] {
        return pool.GetThreadCount() == 1 && trace.Count("last - CThreadEx Destructor.") == 1;
    }));
    EXPECT_EQ(trace.Count("first - CThreadEx Destructor."), 0);
    first.release.Set();
    ASSERT_TRUE(WaitUntil([&] { return pool.GetThreadCount() == 0; }));
}

// Destruction waits for every job still running, stops them in list order
// and deletes each thread object once its body has returned.
TEST(ThreadPoolTest, ExitWaitsForRunningJobs) {
    TraceCapture trace;
    Job running(false), slow(true);
    slow.delayMs = 200;
    auto pool = std::make_unique<CThreadPoolEx>();
    StartJob(*pool, running, "running");
    StartJob(*pool, slow, "slow");
    pool->CreateThread<Job>("never run");

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        running.release.Set();
    });
    pool.reset();
    EXPECT_TRUE(running.done);
    EXPECT_TRUE(slow.done);
    releaser.join();

    auto lines = trace.Lines();
    auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at("[ CThreadPoolEx::stopAll ] Start."), at("[ CThreadPoolEx::stopAll ] End."));
    EXPECT_LT(at("[ CThreadPoolEx::stopAll ] End."), at("running - CThreadEx Destructor."));
    EXPECT_EQ(trace.Count("running - CThreadEx Destructor."), 1);
    EXPECT_EQ(trace.Count("slow - CThreadEx Destructor."), 1);
    EXPECT_EQ(trace.Count("never run - CThreadEx Destructor."), 1);
    EXPECT_LT(at("[ CThreadPoolEx::~CThreadPoolEx ] End."),
              at("never run - CThreadEx Destructor."));
}

}  // namespace
