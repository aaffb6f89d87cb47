// CThreadEx: pacing of loop threads, stop, done event, observer order, and
// that a thread object may be destroyed as soon as its thread has ended.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/thread/ThreadEx.h"
#include "platform/os/debug.h"
#include "platform/os/event.h"
#include "platform/os/thread.h"
#include "tests/support/trace_capture.h"

namespace {

using pv::test::TraceCapture;

using Clock = std::chrono::steady_clock;

// A body that records when each call began and returned.
class Recorder {
public:
    int Body(void* arg) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_args.push_back(arg);
        m_starts.push_back(Clock::now());
        if (m_workMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_workMs));
        m_ends.push_back(Clock::now());
        m_called.Set();
        if (static_cast<int>(m_starts.size()) < m_stopAfter)
            return 1;
        m_finished.Set();
        return 0;
    }
    int Blocking(void*) {
        m_called.Set();
        m_release.Wait(pv::kInfinite);
        return 0;
    }
    size_t Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_starts.size();
    }

    std::mutex m_lock;
    std::vector<Clock::time_point> m_starts, m_ends;
    std::vector<void*> m_args;
    int m_workMs = 0;
    int m_stopAfter = 1 << 30;
    pv::Event m_called{false};
    pv::Event m_finished{true};  // the body returned 0
    pv::Event m_release{true};
};

TEST(ThreadEx, LoopPausesTheIntervalAfterEachReturn) {
    Recorder rec;
    rec.m_workMs = 30;  // longer than nothing, so a fixed period would show
    rec.m_stopAfter = 5;
    const int interval = 40;
    CThreadEx<Recorder> thread("pace", ThreadMode::Loop, interval);
    int arg = 0;
    thread.Run(&rec, &Recorder::Body, std::string(), &arg);
    ASSERT_TRUE(rec.m_finished.Wait(pv::kInfinite));
    // The body's 0 ends the thread by itself.
    while (thread.IsRunning())
        std::this_thread::yield();
    thread.Stop(pv::kInfinite);
    ASSERT_EQ(rec.Calls(), 5u);
    EXPECT_FALSE(thread.IsRunning());
    for (size_t i = 1; i < rec.m_starts.size(); ++i) {
        EXPECT_GE(rec.m_starts[i] - rec.m_ends[i - 1], std::chrono::milliseconds(interval))
            << "call " << i;
        EXPECT_EQ(rec.m_args[i], &arg);
    }
}

TEST(ThreadEx, FirstCallComesAtOnceAndStopInThePauseEndsWithoutAnother) {
    Recorder rec;
    // With a first wait of the interval, Stop would come before any call.
    CThreadEx<Recorder> thread("first", ThreadMode::Loop, 60 * 60 * 1000);
    thread.Run(&rec, &Recorder::Body);
    ASSERT_TRUE(rec.m_called.Wait(pv::kInfinite));
    EXPECT_TRUE(thread.IsRunning());
    thread.Stop(pv::kInfinite);
    EXPECT_EQ(rec.Calls(), 1u);
    EXPECT_FALSE(thread.IsRunning());
    thread.Stop(pv::kInfinite);  // second Stop returns at once
}

TEST(ThreadEx, SecondRunOfALoopThreadWaitsOneIntervalFirst) {
    Recorder rec;
    CThreadEx<Recorder> thread("again", ThreadMode::Loop, 60 * 60 * 1000);
    thread.Run(&rec, &Recorder::Body);
    ASSERT_TRUE(rec.m_called.Wait(pv::kInfinite));
    thread.Stop(pv::kInfinite);
    thread.Run(&rec, &Recorder::Body);
    thread.Stop(pv::kInfinite);
    EXPECT_EQ(rec.Calls(), 1u);
}

TEST(ThreadEx, StopOfANeverRunThreadReturnsAtOnce) {
    CThreadEx<Recorder> loop("idle", ThreadMode::Loop, 100);
    loop.Stop(pv::kInfinite);
    loop.Stop(pv::kInfinite);
    CThreadEx<Recorder> once("idle once");
    once.Stop(pv::kInfinite);
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_FALSE(once.IsRunning());
}

TEST(ThreadEx, StopThatTimesOutKeepsWaitingForTheBusyThread) {
    Recorder rec;
    CThreadEx<Recorder> thread("busy");
    thread.Run(&rec, &Recorder::Blocking);
    ASSERT_TRUE(rec.m_called.Wait(pv::kInfinite));
    thread.Stop(20);
    EXPECT_TRUE(thread.IsRunning());
    // The done event was kept: this Stop still waits for the end.
    thread.Stop(20);
    EXPECT_TRUE(thread.IsRunning());
    // Starting it again while it runs is refused.
    EXPECT_EQ(thread.Run(&rec, &Recorder::Blocking), 0u);
    rec.m_release.Set();
    thread.Stop(pv::kInfinite);
    EXPECT_FALSE(thread.IsRunning());
}

// A body that stops its own loop thread.
class SelfStopper {
public:
    int Body(void*) {
        ++m_calls;
        m_thread->Stop(pv::kInfinite);
        return 1;
    }
    CThreadEx<SelfStopper>* m_thread = nullptr;
    std::atomic<int> m_calls{0};
};

TEST(ThreadEx, StopOnTheThreadItselfEndsTheLoopAfterThePass) {
    SelfStopper owner;
    CThreadEx<SelfStopper> thread("self", ThreadMode::Loop, 1);
    owner.m_thread = &thread;
    thread.Run(&owner, &SelfStopper::Body);
    while (thread.IsRunning())
        std::this_thread::yield();
    thread.Stop(pv::kInfinite);
    EXPECT_EQ(owner.m_calls, 1);
}

TEST(ThreadEx, OneShotRunsOnceAndCanRunAgain) {
    Recorder rec;
    CThreadEx<Recorder> thread("once");
    const unsigned first = thread.Run(&rec, &Recorder::Body);
    EXPECT_NE(first, 0u);
    thread.Stop(pv::kInfinite);
    EXPECT_EQ(rec.Calls(), 1u);
    EXPECT_NE(thread.Run(&rec, &Recorder::Body), 0u);
    thread.Stop(pv::kInfinite);
    EXPECT_EQ(rec.Calls(), 2u);
}

TEST(ThreadEx, RunAndDestructorTraceTheName) {
    TraceCapture trace;
    { CThreadEx<Recorder> never("----- Never"); }
    Recorder rec;
    {
        CThreadEx<Recorder> thread("ctor name");
        thread.Run(&rec, &Recorder::Body);
        thread.Stop(pv::kInfinite);
        thread.Run(&rec, &Recorder::Body, "run name");
    }
    const std::vector<std::string> expected = {
        "----- Never - CThreadEx Destructor.",
        "ctor name - CThreadEx Run!!",
        "run name - CThreadEx Run!!",
        "run name - CThreadEx Destructor.",
    };
    EXPECT_EQ(trace.Lines(), expected);
}

// Records the observer calls of many short threads.
class OrderObserver : public IThreadObsvr {
public:
    struct Call {
        bool start;
        IThreadExBase* thread;
        unsigned id;         // given (start) or the calling thread (end)
        uint32_t callerTid;  // thread the call ran on
    };
    void OnThreadStart(IThreadExBase* thread, unsigned threadId) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back({true, thread, threadId, pv::CurrentThreadId()});
    }
    void OnThreadEnd(IThreadExBase* thread) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back({false, thread, pv::CurrentThreadId(), pv::CurrentThreadId()});
    }
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

TEST(ThreadEx, ObserverHearsStartBeforeEndEvenForAnInstantBody) {
    Recorder rec;
    for (ThreadMode mode : {ThreadMode::OneShot, ThreadMode::Loop}) {
        for (int i = 0; i < 200; ++i) {
            OrderObserver obs;
            rec.m_stopAfter = 0;  // loop bodies return 0 at once too
            CThreadEx<Recorder> thread(&obs, "observed", mode, 100);
            const unsigned id = thread.Run(&rec, &Recorder::Body);
            thread.Stop(pv::kInfinite);
            ASSERT_EQ(obs.m_calls.size(), 2u);
            EXPECT_TRUE(obs.m_calls[0].start);
            EXPECT_EQ(obs.m_calls[0].thread, &thread);
            EXPECT_EQ(obs.m_calls[0].id, id);
            EXPECT_EQ(obs.m_calls[0].callerTid, pv::CurrentThreadId());
            EXPECT_FALSE(obs.m_calls[1].start);
            EXPECT_EQ(obs.m_calls[1].thread, &thread);
            EXPECT_EQ(obs.m_calls[1].callerTid, id);  // on the ending thread
        }
    }
}

// As the thread pool does: another thread deletes the object as soon as
// OnThreadEnd has been heard; the ending thread must not touch it after.
class DeletingObserver : public IThreadObsvr {
public:
    void OnThreadStart(IThreadExBase*, unsigned) override {}
    void OnThreadEnd(IThreadExBase* thread) override {
        m_ended.store(thread);
        m_endEvent.Set();
    }
    std::atomic<IThreadExBase*> m_ended{nullptr};
    pv::Event m_endEvent{false};
};

TEST(ThreadEx, ObjectMayBeDeletedRightAfterItsThreadEnded) {
    Recorder rec;
    DeletingObserver obs;
    for (int i = 0; i < 300; ++i) {
        auto* thread = new CThreadEx<Recorder>(&obs, "pooled");
        thread->Run(&rec, &Recorder::Body);
        ASSERT_TRUE(obs.m_endEvent.Wait(pv::kInfinite));
        ASSERT_EQ(obs.m_ended.load(), thread);
        delete static_cast<IThreadExBase*>(thread);
    }
}

}  // namespace
