/*
 * Reads frames from one camera on the stream thread until the stop event is set. Run opens and
 * checks the camera, then loops: IsGoodFrame judges each picture, ProcessFrame converts a good one
 * and passes it through the pool, and a bad one starts the reconnect loop. State goes to the view
 * before the connected event is set, so a thread woken by that event finds the state up to date.
 * The atomic members can be read from other threads while Run works.
 */
#include "app/RealCamStream.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/TextFormat.h"
#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kConnectingText = 50193;
constexpr uint32_t kStreamOkText = 50197;
constexpr uint32_t kFailedText = 50198;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00FF00;
// Red is the lowest byte in these colours.
constexpr uint32_t kRed = 0x0000FF;
constexpr size_t kMarkBytes = 30;  // an uninitialised frame starts with 0xCD bytes

const char kEmptyLog[] = ">>> [E] [ RT-STRM ] RealCam recv FrameData is Empty!.";
const char kIncorrectLog[] = ">>> [E] [ RT-STRM ] RealCam recv FrameData is IncorrectData!";

class SystemStreamClock : public IStreamClock {
public:
    uint32_t Now() override { return pv::GetTickCount(); }
    bool Wait(pv::Event& event, uint32_t ms) override { return event.Wait(ms); }
};

std::string History(uint32_t id, const std::string& name) {
    return FormatLoadedText(CAppContext::GetInstance().LoadText(id), {name});
}

}  // namespace

// The header declares m_ownClock before m_clock, and members are initialised in that order;
// swapping them would bind the reference through an empty pointer.
CRealCamStream::CRealCamStream(const pv::devices::IVideoDevices& devices, CFrameBufferPool& pool,
                               STRUCT_CAMERA_RECORD& record, IRealStreamView& view,
                               IStreamClock* clock)
    : m_devices(devices),
      m_pool(pool),
      m_record(record),
      m_view(view),
      m_ownClock(clock ? nullptr : std::make_unique<SystemStreamClock>()),
      m_clock(clock ? *clock : *m_ownClock) {}

CRealCamStream::~CRealCamStream() = default;

bool CRealCamStream::IsGoodFrame(bool readOk, const cv::Mat& frame, const char** why) {
    *why = kEmptyLog;
    if (!readOk || frame.empty())
        return false;
    *why = kIncorrectLog;
    const int channels = frame.channels();
    if (frame.cols != kWidth || frame.rows != kHeight || frame.depth() != CV_8U ||
        (channels != 1 && channels != 3 && channels != 4))
        return false;
    // The mark test reads the first bytes of the first row.
    const uint8_t* p = frame.ptr<uint8_t>(0);
    // The size test above guarantees at least 1920 bytes in the row, so reading 30 stays inside
    // it. One byte other than 0xCD is enough to pass, so a black picture is accepted.
    return !std::all_of(p, p + kMarkBytes, [](uint8_t b) { return b == 0xCD; });
}

int CRealCamStream::Run(int deviceIndex, const std::string& name, pv::Event& stop,
                        pv::Event& retryStop, pv::Event& connected) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    m_view.AddHistoryMessage(History(kConnectingText, name), kWhite);
    log.Log("* [ RT ] ConnectRealThread Start.");

    std::unique_ptr<pv::devices::VideoCapture> capture = m_devices.Open(deviceIndex);
    if (!capture->IsOpened()) {
        log.Log("* [ RT ] RealCamera Connect Fail.");
        m_view.SetRealState(REAL_STATE_FIRST_FAIL);
        // Set on failure too, otherwise a thread waiting for the connection would not learn that
        // it failed.
        connected.Set();
        capture->Release();
        log.Log("* [ RT ] StreamThread Close.");
        return 1;
    }
    capture->RequestSize(kWidth, kHeight);
    // The request may not be met, so the size is read back and anything but an exact match is
    // refused.
    const int width = capture->Width();
    const int height = capture->Height();
    if (width != kWidth || height != kHeight) {
        m_view.SetRealState(REAL_STATE_GIVE_UP_NAMED);
        connected.Set();
        log.Log("* [ RT ] Can`t Connect Camera. [ %d ][ %s ]", deviceIndex, name.c_str());
        capture->Release();
        log.Log("* [ RT ] StreamThread Close.");
        return 1;
    }
    log.Log("* [ RT ] RealConn OK.");
    log.Log("* [ RT ] RealCam Image Size,  APIReference[ %s ], Width[%d], Height[%d].",
            capture->ApiName().c_str(), width, kHeight);
    m_record.viewReal.nImageWidth = kWidth;
    m_record.viewReal.nImageHeight = kHeight;
    m_record.viewReal.Update();

    // Kept outside the frame loop: only a successful reconnect sets it back to 0, not one broken
    // off by retryStop.
    int attempts = 0;
    cv::Mat frame;
    // The wait both paces the reads and notices stop.
    while (!m_clock.Wait(stop, kPassWaitMs)) {
        // Moves on every pass, even when the frame turns out bad. During a reconnect it stands
        // still until a good frame arrives.
        m_view.SetRealFrameTick(m_clock.Now());
        const char* why = nullptr;
        bool ok = capture->Read(frame);
        if (IsGoodFrame(ok, frame, &why)) {
            ProcessFrame(frame, name, connected);
            continue;
        }
        log.AddLog(why);

        // One pass per reconnect attempt, until one succeeds or the last fails.
        bool reconnected = false;
        for (;;) {
            m_view.SetRealState(m_bStreamStarted ? REAL_STATE_CONNECTING : REAL_STATE_RECONNECTING);
            connected.Set();
            // This loop looks at retryStop and not at stop, so ending the thread promptly during a
            // reconnect takes both events: this one leaves the inner loop, stop then ends the
            // outer one.
            if (m_clock.Wait(retryStop, 1)) {
                log.Log("* [ RT-STRM ] RealCam RetryConnectLoop Stop Signal. Break.");
                break;
            }
            // Emptied so that, if the reopened device delivers nothing, the empty test further
            // down does not see the old picture.
            frame.release();
            capture->Release();
            log.Log(">>> [E] [ RT-STRM ] RealCam Data Release...");
            // A stop during the pause ends the attempt at the top of the next pass.
            if (m_clock.Wait(retryStop, kRetryDelayMs))
                continue;

            log.Log(">>> [E] [ RT-STRM ] RealCam Reconnect Try. [ IDX : %d ][ NAME : %s ]",
                    deviceIndex, name.c_str());
            capture = m_devices.Open(deviceIndex);
            capture->RequestSize(kWidth, kHeight);
            // The capture size is not read back here; IsGoodFrame checks the dimensions of the
            // frame itself.
            ok = capture->IsOpened() && capture->Read(frame);
            if (IsGoodFrame(ok, frame, &why)) {
                const int total = ++m_nReconnectCount;
                log.Log("* [ RT-STRM ] RealCam Reconnect Success. ReconnectTotalCount[ %d ]",
                        total);
                m_view.SetRealReconnectCount(total);
                m_view.SetRealState(REAL_STATE_DELIVERING);
                m_view.SetRealFrameTick(m_clock.Now());
                attempts = 0;
                reconnected = true;
                break;
            }
            // Failures 1, 2 and 3 are logged as retries and go round again; the fourth makes 4 <=
            // 3 false and gives up, after at least 8 s of pauses.
            ++attempts;
            if (frame.empty())
                log.AddLog(kEmptyLog);
            if (attempts <= kMaxRetry) {
                log.Log(
                    ">>> [E] [ RT-STRM ] RealCam readFrame is Empty or Incorrect Data. Retry [ %d "
                    "/ %d ]",
                    attempts, kMaxRetry);
                continue;
            }
            log.Log(">>> [E] [ RT-STRM ] RealCam Reconnect Retry MaxCount Over. Connect Fail...");
            // Set by the stream itself, so the outer loop ends at its next wait.
            stop.Set();
            connected.Set();
            if (m_bStreamStarted) {
                m_view.SetRealState(REAL_STATE_GIVE_UP);
            } else {
                m_view.SetRealState(REAL_STATE_GIVE_UP_NAMED);
                m_view.AddHistoryMessage(History(kFailedText, name), kRed);
            }
            break;
        }
        // The picture that proved the reconnect is shown as well, not thrown away.
        if (reconnected)
            ProcessFrame(frame, name, connected);
    }

    m_bgra.release();
    frame.release();
    log.Log("* [ RT-STRM ] StreamThread Stop Signal. Break.");
    capture->Release();
    log.Log("* [ RT ] StreamThread Close.");
    return 1;
}

void CRealCamStream::ProcessFrame(const cv::Mat& frame, const std::string& name,
                                  pv::Event& connected) {
    // IsGoodFrame let through 1, 3 or 4 channels, so the default case is a picture with four,
    // copied as it is.
    switch (frame.channels()) {
        case 1:
            cv::cvtColor(frame, m_bgra, cv::COLOR_GRAY2BGRA);
            break;
        case 3:
            cv::cvtColor(frame, m_bgra, cv::COLOR_BGR2BGRA);
            break;
        default:
            frame.copyTo(m_bgra);
            break;
    }
    // Without a free buffer this picture is skipped, yet the states below are still reported.
    if (STRUCT_REAL_BUFFER* buffer = m_pool.GetRealWriteBuffer()) {
        // Read anew for each frame, so a changed setting applies to the next picture. The flip
        // code is 1 for left-right, 0 for top-bottom and -1 for both.
        const bool mirror = m_record.env.MIRROR_ENABLE != 0;
        const bool flip = m_record.env.FLIP_ENABLE != 0;
        // Into the buffer's own memory: it is allocated once and never replaced.
        if (mirror || flip)
            cv::flip(m_bgra, buffer->matImage, mirror && flip ? -1 : (mirror ? 1 : 0));
        else
            m_bgra.copyTo(buffer->matImage);
        m_pool.PushRealReadBuffer(buffer);
        STRUCT_REAL_BUFFER* next = m_pool.PopRealReadBuffer();
        // Made the current picture before the buffer is handed back to the pool.
        m_pool.SetCurrentReal(next);
        m_pool.RecycleRealBuffer(next);
    }
    if (!m_bStreamStarted) {
        // Set before the connected event, so a thread woken by it already sees the stream as
        // started.
        m_bStreamStarted = true;
        CLoggerEx::GetInstance().Log(
            "[ PVT ] RealCamera Stream OK. Set ConnEvent.----------------------");
        m_view.SetRealState(REAL_STATE_DELIVERING);
        connected.Set();
        m_view.AddHistoryMessage(History(kStreamOkText, name), kGreen);
    }
    // Needed for each frame although the state seldom changes: the view also repaints on this
    // call, which brings the new picture to the screen.
    m_view.SetRealState(REAL_STATE_DELIVERING);
}
