#include "core/thread/ThreadEx.h"

#include "platform/os/debug.h"
#include "platform/os/format.h"

IThreadExBase::IThreadExBase(IThreadObsvr* observer, const std::string& name, ThreadMode mode,
                             uint32_t intervalMs)
    : m_bLoop(mode == ThreadMode::Loop),
      m_dwInterval(intervalMs),
      m_pObserver(observer),
      m_strName(name) {}

IThreadExBase::~IThreadExBase() {
    // CThreadEx has already stopped and joined; this only covers a thread
    // whose derived part failed to (never reached in the program).
    m_hThread.Join();
}

unsigned IThreadExBase::StartThread(void* arg, const std::string& name) {
    const std::string& shown = name.empty() ? m_strName : name;
    pv::DebugOutput(pv::StrFormat("%s - CThreadEx Run!!", shown.c_str()));

    // A thread that has not finished its body cannot be replaced safely.
    if (m_hThread.Joinable() && m_hDoneEvent && !m_hDoneEvent->IsSet()) {
        pv::DebugOutput(
            pv::StrFormat(">> [ E ] %s - CThreadEx Run : thread still running.", shown.c_str()));
        return 0;
    }
    // The previous thread has set its done event and is returning.
    m_hThread.Join();

    m_pArg = arg;
    if (!name.empty())
        m_strName = name;
    if (m_bLoop) {
        m_hStopEvent = std::make_unique<pv::Event>(true);
        m_hKickEvent = std::make_unique<pv::Event>(true);
    }
    m_hDoneEvent = std::make_unique<pv::Event>(true);
    m_startGate.Reset();

    m_bRunning.store(true);
    if (!m_hThread.Start([this] { ThreadProc(); })) {
        m_bRunning.store(false);
        m_hDoneEvent.reset();
        m_hStopEvent.reset();
        m_hKickEvent.reset();
        pv::DebugOutput(
            pv::StrFormat(">> [ E ] %s - CThreadEx Run : thread not created.", m_strName.c_str()));
        return 0;
    }
    const unsigned id = m_hThread.Id();
    if (m_pObserver)
        m_pObserver->OnThreadStart(this, id);
    m_startGate.Set();
    return id;
}

void IThreadExBase::ThreadProc() {
    m_startGate.Wait(pv::kInfinite);
    pv::Event* done = m_hDoneEvent.get();
    if (m_bLoop) {
        pv::Event* stop = m_hStopEvent.get();
        pv::Event* kick = m_hKickEvent.get();
        for (;;) {
            if (!m_bKicked)
                kick->Set();
            // Lowest index first: a stop set together with the kick wins.
            if (pv::WaitAny({stop, kick}, m_dwInterval) == 0)
                break;
            if (!m_bKicked) {
                kick->Reset();
                m_bKicked = true;
            }
            if (CallBody(m_pArg) == 0)
                break;
        }
    } else {
        CallBody(m_pArg);
    }
    if (m_pObserver)
        m_pObserver->OnThreadEnd(this);
    // Clear the flag first: once the done event is set the owner may destroy us.
    m_bRunning.store(false);
    done->Set();
}

void IThreadExBase::Stop(uint32_t timeoutMs) {
    if (!m_hDoneEvent)
        return;
    if (m_bLoop && m_hStopEvent)
        m_hStopEvent->Set();
    // The thread cannot wait for its own end; a loop ends after this pass.
    if (m_hThread.Joinable() && m_hThread.Id() == pv::CurrentThreadId())
        return;
    if (!m_hDoneEvent->Wait(timeoutMs))
        return;  // still running: keep everything
    m_hThread.Join();
    m_hStopEvent.reset();
    m_hKickEvent.reset();
    m_hDoneEvent.reset();
}

void IThreadExBase::Shutdown() {
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    Stop(pv::kInfinite);
    pv::DebugOutput(pv::StrFormat("%s - CThreadEx Destructor.", m_strName.c_str()));
    m_hThread.Join();
}
