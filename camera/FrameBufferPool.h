// The preallocated frames that travel between the camera threads and the UI
// thread: five processed thermal frames and five visible-camera buffers, each
// side with a free queue, a ready queue and one published current frame.
//
// Per side there is one writer and one reader. A writer never waits: with no
// free buffer it recycles the oldest ready one, and with none at all it gets
// null. A published current frame is in no queue: it goes back to the free
// queue only when its successor is published, so readers on other threads
// copy it under the lock (ReadCurrent..., CopyCurrent...) and never see it torn.
#pragma once

#include <cstddef>
#include <memory>

#include <opencv2/core/mat.hpp>

#include "camera/FrameRecords.h"
#include "core/thread/Section.h"
#include "core/thread/SyncQueue.h"

constexpr int kPoolFrameCount = 5;
constexpr int kRealFrameWidth = 1920;
constexpr int kRealFrameHeight = 1080;
constexpr int kRealFrameBytes = kRealFrameWidth * kRealFrameHeight * 4;  // 8294400

// One visible-camera frame, 1920 x 1080 BGRA. The matrix is allocated once:
// write into it (copyTo, flip into it), never assign another matrix to it.
struct STRUCT_REAL_BUFFER {
    explicit STRUCT_REAL_BUFFER(int index);
    STRUCT_REAL_BUFFER(const STRUCT_REAL_BUFFER&) = delete;
    STRUCT_REAL_BUFFER& operator=(const STRUCT_REAL_BUFFER&) = delete;

    int nIndex;        // 0..4
    cv::Mat matImage;  // CV_8UC4, continuous, kRealFrameBytes
};

class CFrameBufferPool {
public:
    static CFrameBufferPool& GetInstance();

    // The program uses GetInstance; tests build their own pools.
    CFrameBufferPool() = default;
    CFrameBufferPool(const CFrameBufferPool&) = delete;
    CFrameBufferPool& operator=(const CFrameBufferPool&) = delete;

    // Empties every queue and the current slots, creates what is missing and
    // puts every frame (and, with the visible camera, every visible buffer)
    // into its free queue. Call while no thread holds a frame (at connect).
    // The first form asks the application context whether the visible
    // camera is used.
    void Allocate();
    void Allocate(bool useRealCam);

    // Thermal writer (processing thread): a free frame, else the oldest
    // ready one (dropped undrawn, traced); null before Allocate.
    STRUCT_IR_FRAME* GetFeverWriteBuffer();
    void PushFeverReadBuffer(STRUCT_IR_FRAME* frame);
    // Thermal reader (UI thread): the oldest ready frame, or null at once.
    STRUCT_IR_FRAME* PopFeverReadBuffer();
    // Publishes the frame being drawn; the one it replaces returns to the
    // free queue. The frame belongs to the slot from now on.
    void SetCurrentFever(STRUCT_IR_FRAME* frame);
    // Gives a drawn frame back. The published frame stays where it is until
    // its successor is published.
    void RecycleFeverBuffer(STRUCT_IR_FRAME* frame);

    // Visible writer (visible-stream thread) and reader, as on the thermal side.
    STRUCT_REAL_BUFFER* GetRealWriteBuffer();
    void PushRealReadBuffer(STRUCT_REAL_BUFFER* buffer);
    STRUCT_REAL_BUFFER* PopRealReadBuffer();
    void SetCurrentReal(STRUCT_REAL_BUFFER* buffer);
    void RecycleRealBuffer(STRUCT_REAL_BUFFER* buffer);

    // Runs read(current) under the slot's lock (null when nothing is
    // published). read must copy what it needs and must not call the pool.
    template <typename F>
    void ReadCurrentFever(F&& read) {
        CLockGuard guard(&m_lockFever);
        read(static_cast<const STRUCT_IR_FRAME*>(m_pCurrentFever));
    }
    template <typename F>
    void ReadCurrentReal(F&& read) {
        CLockGuard guard(&m_lockReal);
        read(static_cast<const STRUCT_REAL_BUFFER*>(m_pCurrentReal));
    }
    // Runs write() under the thermal slot's lock: changes the UI thread makes
    // to the published frame, which readers on other threads may be copying.
    template <typename F>
    void WriteCurrentFever(F&& write) {
        CLockGuard guard(&m_lockFever);
        write();
    }
    // Whole copies of the current frames; false (dst untouched) when none.
    bool CopyCurrentFever(STRUCT_IR_FRAME* dst);
    bool CopyCurrentReal(cv::Mat& dst);

    size_t GetFeverFreeCount() const { return m_queueFeverFree.Size(); }
    size_t GetFeverReadyCount() const { return m_queueFeverReady.Size(); }
    size_t GetRealFreeCount() const { return m_queueRealFree.Size(); }
    size_t GetRealReadyCount() const { return m_queueRealReady.Size(); }

private:
    // A take (Size, WaitFront, WaitPop) must not interleave with another take
    // from the same side's queues: m_takeFever and m_takeReal keep it whole.
    // Lock order: the current-slot lock before the take lock.
    template <typename T>
    static T* TakeFront(CSyncQueue<T*>& queue);
    template <typename T>
    static void Drain(CSyncQueue<T*>& queue);

    CSection m_lockFever;  // guards m_pCurrentFever
    CSyncQueue<STRUCT_IR_FRAME*> m_queueFeverFree;
    CSyncQueue<STRUCT_IR_FRAME*> m_queueFeverReady;  // oldest first
    STRUCT_IR_FRAME* m_pCurrentFever = nullptr;      // drawn last; in no queue
    std::unique_ptr<STRUCT_IR_FRAME> m_pFeverFrames[kPoolFrameCount];
    CSection m_takeFever;

    CSection m_lockReal;  // guards m_pCurrentReal
    CSyncQueue<STRUCT_REAL_BUFFER*> m_queueRealFree;
    CSyncQueue<STRUCT_REAL_BUFFER*> m_queueRealReady;  // oldest first
    STRUCT_REAL_BUFFER* m_pCurrentReal = nullptr;      // published last; in no queue
    std::unique_ptr<STRUCT_REAL_BUFFER> m_pRealBuffers[kPoolFrameCount];  // visible camera only
    CSection m_takeReal;
};
