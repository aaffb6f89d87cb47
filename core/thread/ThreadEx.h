// Worker threads of the program: CThreadEx runs one member function of its
// owner on its own thread, once (one-shot) or in a paced loop, with an
// optional observer that hears when the thread starts and ends.
//
// Loop mode: the body runs at once, then again a pause of the interval after
// each return; the stop event is checked before every call, and a body that
// returns 0 ends the thread. One-shot mode: the body runs once; its owner makes
// a long body return through the owner's own stop event.
//
// Run, Stop and the destructor of one object are called by its owner, one
// call at a time; IsRunning may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/thread/UnCopyable.h"
#include "platform/os/event.h"
#include "platform/os/thread.h"

class IThreadExBase;

// Observer of thread starts and ends (the thread pool).
class IThreadObsvr : public CUnCopyable {
public:
    virtual ~IThreadObsvr() = default;
    // On the ending thread, after the body's last return.
    virtual void OnThreadEnd(IThreadExBase* thread) = 0;
    // On the thread that called Run, always before OnThreadEnd of the same run.
    virtual void OnThreadStart(IThreadExBase* thread, unsigned threadId) = 0;
};

class IThreadEx {
public:
    virtual ~IThreadEx() = default;
};

enum class ThreadMode { OneShot, Loop };

// State of one thread, shared by every CThreadEx instance.
class IThreadExBase : public IThreadEx {
public:
    ~IThreadExBase() override;
    IThreadExBase(const IThreadExBase&) = delete;
    IThreadExBase& operator=(const IThreadExBase&) = delete;

    virtual bool IsRunning() const { return m_bRunning.load(); }
    // Loop mode: signals the stop event and waits for the end; one-shot mode:
    // only waits. timeoutMs pv::kInfinite waits without limit. When the thread
    // ended the done event is dropped, so a second Stop returns at once; when
    // the wait timed out the thread still runs and everything is kept.
    // Called on the thread itself it only signals the stop event.
    virtual void Stop(uint32_t timeoutMs);

    const std::string& GetName() const { return m_strName; }
    bool IsLoop() const { return m_bLoop; }
    uint32_t GetInterval() const { return m_dwInterval; }

protected:
    IThreadExBase(IThreadObsvr* observer, const std::string& name, ThreadMode mode,
                  uint32_t intervalMs);

    // Starts the thread procedure; returns the thread id, 0 when no thread
    // could be started (traced).
    unsigned StartThread(void* arg, const std::string& name);
    // Stop(kInfinite), the destructor trace, and the wait for the thread itself.
    void Shutdown();

private:
    virtual int CallBody(void* arg) = 0;
    void ThreadProc();

    pv::Thread m_hThread;
    std::unique_ptr<pv::Event> m_hDoneEvent;  // set by the thread when it has finished
    std::unique_ptr<pv::Event> m_hStopEvent;  // loop mode only
    std::unique_ptr<pv::Event> m_hKickEvent;  // loop mode only: first wait returns at once
    pv::Event m_startGate{true};              // holds the body back until OnThreadStart ran
    void* m_pArg = nullptr;
    bool m_bKicked = false;  // thread procedure only; kept across runs
    const bool m_bLoop;
    std::atomic<bool> m_bRunning{false};
    const uint32_t m_dwInterval;
    IThreadObsvr* const m_pObserver;
    std::string m_strName;
    bool m_bShutDown = false;
};

// Deletes nothing: the owner keeps its thread object.
class CNullDeletePolicy {};

template <typename T, typename TDeletePolicy = CNullDeletePolicy>
class CThreadEx : public IThreadExBase, public TDeletePolicy {
public:
    using Body = int (T::*)(void* arg);

    explicit CThreadEx(const std::string& name = std::string(),
                       ThreadMode mode = ThreadMode::OneShot, uint32_t intervalMs = 100)
        : IThreadExBase(nullptr, name, mode, intervalMs) {}
    CThreadEx(IThreadObsvr* observer, const std::string& name,
              ThreadMode mode = ThreadMode::OneShot, uint32_t intervalMs = 100)
        : IThreadExBase(observer, name, mode, intervalMs) {}
    ~CThreadEx() override { Shutdown(); }

    // Starts the thread and returns its id. An empty name keeps the one given
    // to the constructor. Must not be called while the thread still runs
    // (then nothing starts and 0 is returned).
    unsigned Run(T* owner, Body body, const std::string& name = std::string(),
                 void* arg = nullptr) {
        m_pOwner = owner;
        m_pfnBody = body;
        return StartThread(arg, name);
    }

private:
    int CallBody(void* arg) override { return (m_pOwner->*m_pfnBody)(arg); }

    T* m_pOwner = nullptr;
    Body m_pfnBody = nullptr;
};
