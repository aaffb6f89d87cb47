// CSubject and IObserver: order, detach rules, re-entry from Update, and
// notifications from several threads.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/thread/Subject.h"

namespace {

// One Update call as the observer received it, with the observer's address to tell who heard it.
struct Heard {
    const void* observer;
    CSubject* subject;
    int code;
    uintptr_t wParam;
    intptr_t lParam;
};

// Appends to a log that several observers share, which makes the order between them visible. The
// log has no lock, so these observers suit notifications from one thread.
class Recording : public IObserver {
public:
    explicit Recording(std::vector<Heard>* log) : m_log(log) {}
    void Update(CSubject* subject, int code, uintptr_t wParam, intptr_t lParam) override {
        m_log->push_back({this, subject, code, wParam, lParam});
        // Runs after the entry is logged, so a call is recorded even when the hook detaches this
        // observer. An empty hook is skipped.
        if (m_onUpdate)
            m_onUpdate(subject);
    }
    std::vector<Heard>* m_log;
    std::function<void(CSubject*)> m_onUpdate;
};

TEST(Subject, NotifyWithoutObserversCallsNothing) {
    CSubject subject;
    // There is nothing to compare; the test passes if the call returns.
    subject.Notify(1, 2, 3);
}

TEST(Subject, ObserversHearInAttachmentOrderWithTheSameArguments) {
    std::vector<Heard> log;
    Recording a(&log), b(&log);
    CSubject subject;
    // Attached against the order of declaration and of the names, so only attachment order can
    // explain the result.
    subject.Attach(&b, "second");
    subject.Attach(&a, "first");
    // The values show that neither argument is altered on the way: the first has its top 32-bit
    // bit set and must not be sign-extended, the second must stay negative.
    subject.Notify(5, 0xFFFFFFFFu, -7);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].observer, &b);
    EXPECT_EQ(log[1].observer, &a);
    for (const Heard& h : log) {
        EXPECT_EQ(h.subject, &subject);
        EXPECT_EQ(h.code, 5);
        EXPECT_EQ(h.wParam, 0xFFFFFFFFu);
        EXPECT_EQ(h.lParam, -7);
    }
    // Attach stores the given name in the observer itself.
    EXPECT_EQ(a.m_strObserverName, "first");
    EXPECT_EQ(b.m_strObserverName, "second");
}

TEST(Subject, AttachTwiceHearsTwiceAndDetachRemovesBoth) {
    std::vector<Heard> log;
    Recording a(&log), b(&log), stranger(&log);
    CSubject subject;
    subject.Attach(&a, "a");
    subject.Attach(&b, "b");
    subject.Attach(&a, "a again");
    subject.Notify(1, 0, 0);
    // The second attachment of a is a separate entry, so the calls go to a, b and a.
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    // Detaching an observer that was never attached changes nothing, and the count stays at 3.
    subject.Detach(&stranger);
    subject.Notify(1, 0, 0);
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    subject.Detach(&a);
    subject.Notify(1, 0, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].observer, &b);
}

TEST(Subject, UpdateMayAttachAndDetachOnTheSameSubject) {
    std::vector<Heard> log;
    Recording first(&log), second(&log), late(&log);
    CSubject subject;
    // The first observer detaches the second and itself, and attaches a late one.
    first.m_onUpdate = [&](CSubject* s) {
        s->Detach(&second);
        s->Detach(&first);
        s->Attach(&late, "late");
    };
    subject.Attach(&first, "first");
    subject.Attach(&second, "second");
    subject.Notify(1, 0, 0);
    // A change made inside Update affects the pass in progress: second is detached before its turn
    // and is not called. The late observer joins too late for this pass and is first heard in the
    // next one.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].observer, &first);
    log.clear();
    subject.Notify(2, 0, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].observer, &late);
}

// The counter is atomic because several notifying threads may be inside Update at the same time.
class Counting : public IObserver {
public:
    void Update(CSubject*, int, uintptr_t, intptr_t) override { ++m_count; }
    std::atomic<int> m_count{0};
};

TEST(Subject, NotifyFromSeveralThreadsWhileObserversComeAndGo) {
    CSubject subject;
    Counting steady;
    // Attached before any thread starts and never detached, so it must hear all 4 x 2000 = 8000
    // notifications.
    subject.Attach(&steady, "steady");
    std::atomic<bool> done{false};
    std::thread churn([&] {
        Counting passing;
        while (!done) {
            subject.Attach(&passing, "passing");
            // Each pass ends detached, so passing is not left in the subject when this thread
            // returns and destroys it.
            subject.Detach(&passing);
        }
    });
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 4; ++t) {
        notifiers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                subject.Notify(i, 0, 0);
        });
    }
    for (auto& t : notifiers)
        t.join();
    // Set only after the notifiers have ended, so the list keeps changing for as long as they run.
    // The join then comes before subject goes out of scope.
    done = true;
    churn.join();
    EXPECT_EQ(steady.m_count, 8000);
}

}  // namespace
