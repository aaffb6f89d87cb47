// Owner of the threads whose owners do not keep them (one per output job).
// The pool hears each thread's start and end, a collector deletes ended
// threads once a second, and at exit the pool waits for every thread it holds.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"
#include "core/thread/ThreadEx.h"
#include "core/thread/UnCopyable.h"

// One pooled thread. Deleting the holder deletes the thread object, whose
// destructor waits for the thread procedure itself to return.
struct STRUCT_THREAD_HOLDER {
    std::unique_ptr<IThreadExBase> pThread;
    unsigned nThreadId = 0;  // set by OnThreadStart
    bool bFinished = false;  // set by OnThreadEnd
};

class CThreadPoolEx : public IThreadObsvr {
public:
    static CThreadPoolEx& GetInstance();

    // Starts the collector. The program uses GetInstance; tests build their own.
    CThreadPoolEx();
    // Stops the collector, waits for every pooled thread (Stop only waits: a
    // job must end by itself or through its owner's stop signal), then
    // deletes them all.
    ~CThreadPoolEx() override;

    // A new one-shot thread object owned by the pool, observed by it. The
    // caller runs it once and must not touch it after Run has returned: the
    // pool deletes it within about a second of its end.
    template <typename T>
    CThreadEx<T>* CreateThread(const std::string& name) {
        auto* thread = new CThreadEx<T>(this, name);
        auto* holder = new STRUCT_THREAD_HOLDER;
        holder->pThread.reset(thread);
        CLockGuard guard(&m_lock);
        m_lstThreads.push_back(CCountedPtr<STRUCT_THREAD_HOLDER>(holder));
        return thread;
    }

    void OnThreadEnd(IThreadExBase* thread) override;
    void OnThreadStart(IThreadExBase* thread, unsigned threadId) override;

    // Threads held now, ended ones not yet collected included.
    size_t GetThreadCount();

private:
    int GarbagePoolThread(void* arg);
    void StopAll();
    // Takes the finished holders out of the list under the lock; the caller
    // releases them outside it, so no thread is joined while the lock is held.
    std::list<CCountedPtr<STRUCT_THREAD_HOLDER>> TakeFinished();

    std::list<CCountedPtr<STRUCT_THREAD_HOLDER>> m_lstThreads;  // guarded by m_lock; creation order
    CSection m_lock;                                            // the list and every holder in it
    CThreadEx<CThreadPoolEx> m_thrGarbage;
};
