/*
 * Recycles fixed sets of fever and real-camera buffers between writer and reader, each kind with
 * its own queues and locks. A buffer goes from the free queue to the writer, through the ready
 * queue to the reader, and then either becomes the current one or is recycled to free. The take
 * lock makes checking and removing a queue entry one step; the other lock guards the current
 * pointer and copies made from it. Allocate must run first, since until then write requests return
 * null.
 */
#include "camera/FrameBufferPool.h"

#include "core/config/AppContext.h"
#include "platform/os/debug.h"

STRUCT_REAL_BUFFER::STRUCT_REAL_BUFFER(int index)
    : nIndex(index), matImage(kRealFrameHeight, kRealFrameWidth, CV_8UC4, cv::Scalar::all(0)) {}

CFrameBufferPool& CFrameBufferPool::GetInstance() {
    static CFrameBufferPool pool;
    return pool;
}

// Returns null on an empty queue instead of waiting. Callers hold the queue's take lock, because
// front and pop are separate calls and two takers could otherwise get the same item.
template <typename T>
T* CFrameBufferPool::TakeFront(CSyncQueue<T*>& queue) {
    if (queue.Size() == 0)
        return nullptr;
    T* item = queue.WaitFront();
    queue.WaitPop();
    return item;
}

// Drops only the pointers; the slot arrays own the buffers.
template <typename T>
void CFrameBufferPool::Drain(CSyncQueue<T*>& queue) {
    while (TakeFront(queue)) {
    }
}

void CFrameBufferPool::Allocate() {
    Allocate(CAppContext::GetInstance().m_bUseRealCam);
}

void CFrameBufferPool::Allocate(bool useRealCam) {
    {
        // Current lock before take lock; with both held, no copy or take can run while the queues
        // are rebuilt.
        CLockGuard current(&m_lockFever);
        CLockGuard take(&m_takeFever);
        Drain(m_queueFeverFree);
        Drain(m_queueFeverReady);
        m_pCurrentFever = nullptr;
        for (int slot = 0; slot < kPoolFrameCount; ++slot) {
            if (!m_pFeverFrames[slot]) {
                m_pFeverFrames[slot] = std::make_unique<STRUCT_IR_FRAME>();
                m_pFeverFrames[slot]->nIndex = slot;
            }
            STRUCT_IR_FRAME* frame = m_pFeverFrames[slot].get();
            frame->Clear();
            for (int j = 0; j < kRoiStatsCount; ++j)
                frame->roiStats[j].nIndex = j;
            m_queueFeverFree.Push(frame);
        }
    }
    CLockGuard current(&m_lockReal);
    CLockGuard take(&m_takeReal);
    Drain(m_queueRealFree);
    Drain(m_queueRealReady);
    m_pCurrentReal = nullptr;
    // Without a real camera the real queues stay empty, so GetRealWriteBuffer returns null.
    if (!useRealCam)
        return;
    for (int slot = 0; slot < kPoolFrameCount; ++slot) {
        if (!m_pRealBuffers[slot])
            m_pRealBuffers[slot] = std::make_unique<STRUCT_REAL_BUFFER>(slot);
        m_pRealBuffers[slot]->matImage.setTo(cv::Scalar::all(0));
        m_queueRealFree.Push(m_pRealBuffers[slot].get());
    }
}

STRUCT_IR_FRAME* CFrameBufferPool::GetFeverWriteBuffer() {
    CLockGuard take(&m_takeFever);
    if (m_queueFeverFree.Size() == 0) {
        pv::DebugTrace("[ S ] [ FEVER ] WDFrameBuff Empty. RDFrameBuff pop - WR[ %d ], RD[ %d ]",
                       static_cast<int>(m_queueFeverFree.Size()),
                       static_cast<int>(m_queueFeverReady.Size()));
        // With no free frame the oldest unread one is reused: the reader loses it, but the writer
        // need not wait. If both queues are empty, the result is null.
        if (STRUCT_IR_FRAME* oldest = TakeFront(m_queueFeverReady))
            m_queueFeverFree.Push(oldest);
    }
    return TakeFront(m_queueFeverFree);
}

void CFrameBufferPool::PushFeverReadBuffer(STRUCT_IR_FRAME* frame) {
    if (frame)
        m_queueFeverReady.Push(frame);
}

STRUCT_IR_FRAME* CFrameBufferPool::PopFeverReadBuffer() {
    CLockGuard take(&m_takeFever);
    return TakeFront(m_queueFeverReady);
}

void CFrameBufferPool::SetCurrentFever(STRUCT_IR_FRAME* frame) {
    CLockGuard guard(&m_lockFever);
    // Setting the same frame again must not reach the push below, which would free a frame that is
    // still current.
    if (frame == m_pCurrentFever)
        return;
    STRUCT_IR_FRAME* previous = m_pCurrentFever;
    m_pCurrentFever = frame;
    if (previous)
        m_queueFeverFree.Push(previous);
}

void CFrameBufferPool::RecycleFeverBuffer(STRUCT_IR_FRAME* frame) {
    if (!frame)
        return;
    CLockGuard guard(&m_lockFever);
    // The current frame is skipped because SetCurrentFever frees it on replacement; pushing it
    // here too would queue it twice.
    if (frame != m_pCurrentFever)
        m_queueFeverFree.Push(frame);
}

STRUCT_REAL_BUFFER* CFrameBufferPool::GetRealWriteBuffer() {
    CLockGuard take(&m_takeReal);
    if (m_queueRealFree.Size() == 0) {
        if (STRUCT_REAL_BUFFER* oldest = TakeFront(m_queueRealReady))
            m_queueRealFree.Push(oldest);
    }
    return TakeFront(m_queueRealFree);
}

void CFrameBufferPool::PushRealReadBuffer(STRUCT_REAL_BUFFER* buffer) {
    if (buffer)
        m_queueRealReady.Push(buffer);
}

STRUCT_REAL_BUFFER* CFrameBufferPool::PopRealReadBuffer() {
    CLockGuard take(&m_takeReal);
    return TakeFront(m_queueRealReady);
}

void CFrameBufferPool::SetCurrentReal(STRUCT_REAL_BUFFER* buffer) {
    CLockGuard guard(&m_lockReal);
    if (buffer == m_pCurrentReal)
        return;
    STRUCT_REAL_BUFFER* previous = m_pCurrentReal;
    m_pCurrentReal = buffer;
    if (previous)
        m_queueRealFree.Push(previous);
}

void CFrameBufferPool::RecycleRealBuffer(STRUCT_REAL_BUFFER* buffer) {
    if (!buffer)
        return;
    CLockGuard guard(&m_lockReal);
    if (buffer != m_pCurrentReal)
        m_queueRealFree.Push(buffer);
}

bool CFrameBufferPool::CopyCurrentFever(STRUCT_IR_FRAME* dst) {
    // Held through the copy, so SetCurrentFever cannot free the frame for rewriting midway.
    CLockGuard guard(&m_lockFever);
    if (!m_pCurrentFever || !dst)
        return false;
    if (dst != m_pCurrentFever)
        *dst = *m_pCurrentFever;
    return true;
}

bool CFrameBufferPool::CopyCurrentReal(cv::Mat& dst) {
    CLockGuard guard(&m_lockReal);
    if (!m_pCurrentReal)
        return false;
    m_pCurrentReal->matImage.copyTo(dst);
    return true;
}
