/*
 * Tracks pooled threads from creation to deletion. A holder enters the list before its thread
 * runs, OnThreadStart and OnThreadEnd then mark it from the calling or the ending thread, and the
 * collector's next pass moves marked holders out and deletes them. The lock covers the list and
 * the marks, while waiting and deleting happen outside it, because an ending thread needs the same
 * lock to report its end.
 */
#include "core/thread/ThreadPoolEx.h"

#include <vector>

#include "platform/os/debug.h"
#include "platform/os/event.h"

namespace {
const char kGarbageThreadName[] = "[ CThreadPoolEx ] GarbagePoolThread";
constexpr uint32_t kGarbageIntervalMs = 1000;
}  // namespace

CThreadPoolEx& CThreadPoolEx::GetInstance() {
    static CThreadPoolEx pool;
    return pool;
}

// Built without an observer, the collector reports nothing to the pool and has no holder, so
// GetThreadCount and StopAll leave it out.
CThreadPoolEx::CThreadPoolEx()
    : m_thrGarbage(kGarbageThreadName, ThreadMode::Loop, kGarbageIntervalMs) {
    pv::DebugOutput("[ CThreadPoolEx::CThreadPoolEx ] Start.");
    m_thrGarbage.Run(this, &CThreadPoolEx::GarbagePoolThread, kGarbageThreadName);
}

CThreadPoolEx::~CThreadPoolEx() {
    pv::DebugOutput("[ CThreadPoolEx::~CThreadPoolEx ] Start.");
    // The collector must end first: StopAll waits through bare pointers outside the lock, and a
    // collector pass in between could delete the threads they point to.
    if (m_thrGarbage.IsRunning())
        m_thrGarbage.Stop(pv::kInfinite);
    StopAll();
    TakeFinished();  // released here, outside the lock
    pv::DebugOutput("[ CThreadPoolEx::~CThreadPoolEx ] End.");
    // The members go in reverse order: the collector, the lock, then the list
    // with the holders that never ran.
}

void CThreadPoolEx::OnThreadStart(IThreadExBase* thread, unsigned threadId) {
    CLockGuard guard(&m_lock);
    for (auto& holder : m_lstThreads) {
        if (holder->pThread.get() == thread) {
            holder->nThreadId = threadId;
            return;
        }
    }
}

void CThreadPoolEx::OnThreadEnd(IThreadExBase* thread) {
    CLockGuard guard(&m_lock);
    for (auto& holder : m_lstThreads) {
        if (holder->pThread.get() == thread) {
            holder->bFinished = true;
            return;
        }
    }
}

size_t CThreadPoolEx::GetThreadCount() {
    CLockGuard guard(&m_lock);
    return m_lstThreads.size();
}

std::list<CCountedPtr<STRUCT_THREAD_HOLDER>> CThreadPoolEx::TakeFinished() {
    std::list<CCountedPtr<STRUCT_THREAD_HOLDER>> finished;
    CLockGuard guard(&m_lock);
    for (auto it = m_lstThreads.begin(); it != m_lstThreads.end();) {
        // Taken before the splice, which moves the node into the other list; stepping from it
        // afterwards would walk that list instead.
        auto next = std::next(it);
        if ((*it)->bFinished)
            finished.splice(finished.end(), m_lstThreads, it);
        it = next;
    }
    return finished;
}

int CThreadPoolEx::GarbagePoolThread(void*) {
    // The returned list dies at the end of this statement, after the guard inside TakeFinished is
    // gone, and that deletes the threads. Returning 1 keeps the loop going; 0 would end the
    // collector.
    TakeFinished();
    return 1;
}

void CThreadPoolEx::StopAll() {
    pv::DebugOutput("[ CThreadPoolEx::stopAll ] Start.");
    // Wait outside the lock: an ending thread takes it in OnThreadEnd.
    std::vector<IThreadExBase*> threads;
    {
        CLockGuard guard(&m_lock);
        for (auto& holder : m_lstThreads)
            threads.push_back(holder->pThread.get());
    }
    for (IThreadExBase* thread : threads)
        thread->Stop(pv::kInfinite);
    pv::DebugOutput("[ CThreadPoolEx::stopAll ] End.");
}
