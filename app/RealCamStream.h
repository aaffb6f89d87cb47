// The visible-camera stream: opens the visible camera, accepts it only at
// 1920 x 1080, copies every frame as BGRA (mirrored or flipped as the record
// says) into the frame pool for the live view, and reconnects a broken stream
// up to four times, 2 s apart. The main window's ConnectRealThread runs Run;
// states, repaints and history lines reach the window through IRealStreamView.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "camera/FrameBufferPool.h"
#include "core/config/CameraRecord.h"
#include "platform/devices/video_devices.h"
#include "platform/os/event.h"
#include "view/DrawEx.h"  // the live view's m_nRealState values (REAL_STATE_*)

// The window side of the stream; called on the stream's thread.
class IRealStreamView {
public:
    virtual ~IRealStreamView() = default;
    // Sets the live view's m_nRealState and repaints the main window.
    virtual void SetRealState(int state) = 0;
    // The live view's m_dwRealFrameTick.
    virtual void SetRealFrameTick(uint32_t tick) = 0;
    // The live view's visible reconnect count.
    virtual void SetRealReconnectCount(int count) = 0;
    // A history line (the main window's AddHistoryMessage).
    virtual void AddHistoryMessage(const std::string& text, uint32_t colour) = 0;
};

// The stream's time: the tick and the waits (tests run it on a fake).
class IStreamClock {
public:
    virtual ~IStreamClock() = default;
    virtual uint32_t Now() = 0;
    // Waits up to ms for the event; true when it is set.
    virtual bool Wait(pv::Event& event, uint32_t ms) = 0;
};

class CRealCamStream {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kMaxRetry = 3;  // attempts logged as retries; the fourth gives up
    static constexpr uint32_t kRetryDelayMs = 2000;
    static constexpr uint32_t kPassWaitMs = 10;

    // Borrows everything; the clock defaults to the system's.
    CRealCamStream(const pv::devices::IVideoDevices& devices, CFrameBufferPool& pool,
                   STRUCT_CAMERA_RECORD& record, IRealStreamView& view,
                   IStreamClock* clock = nullptr);
    ~CRealCamStream();
    CRealCamStream(const CRealCamStream&) = delete;
    CRealCamStream& operator=(const CRealCamStream&) = delete;

    // Thread body for the device of that index and name. Ends when stop is
    // set (also by the stream itself after the last failed reconnect) or at
    // once when the camera cannot be used; every way out sets connected.
    // A set retryStop ends a reconnect. Returns 1.
    int Run(int deviceIndex, const std::string& name, pv::Event& stop, pv::Event& retryStop,
            pv::Event& connected);

    // m_bRealStreamStarted: a good frame came since this object was made.
    bool IsStreamStarted() const { return m_bStreamStarted.load(); }
    // m_nRealReconnectCount: reconnects that succeeded.
    int GetReconnectCount() const { return m_nReconnectCount.load(); }

    // Whether a read frame is usable: read, not empty, 1920 x 1080 with 1, 3
    // or 4 channels of 8 bits, and its first 30 bytes not all 0xCD. Else
    // why (text for the log).
    static bool IsGoodFrame(bool readOk, const cv::Mat& frame, const char** why);

private:
    void ProcessFrame(const cv::Mat& frame, const std::string& name, pv::Event& connected);

    const pv::devices::IVideoDevices& m_devices;
    CFrameBufferPool& m_pool;
    STRUCT_CAMERA_RECORD& m_record;
    IRealStreamView& m_view;
    std::unique_ptr<IStreamClock> m_ownClock;
    IStreamClock& m_clock;
    cv::Mat m_bgra;  // stream thread: the converted frame
    std::atomic<bool> m_bStreamStarted{false};
    std::atomic<int> m_nReconnectCount{0};
};
