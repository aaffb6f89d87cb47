// The camera manager's two threads: the receive thread reads one camera
// message at a time into a raw buffer; the processing thread runs each
// received frame through the pipeline into a frame of the pool and notifies.
#include <algorithm>
#include <cstring>

#include "camera/CameraManager.h"
#include "camera/DetectFace.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/RoiItem.h"
#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"
#include "platform/os/socket.h"

namespace {

constexpr int kIspOk = ISP_SUCCESS;
constexpr uint32_t kDetectorReadyText = 50185;
constexpr uint32_t kDetectorReadyColour = 0x00FF00;
// Pixels added on each side of the blackbody slot before smoothing leaves it out: a slot from x 10
// to 20 is kept from 7 to 23.
constexpr int kBlackBodyMargin = 3;

// Stores the low byte first, one byte at a time, so neither the host's byte order nor the
// alignment of p matters: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Right and bottom edges lie outside the rectangle. The row masks of SmoothTemperature use the
// same half-open bounds, so both leave out the same pixels.
bool InRect(const pv::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// The ROI manager's blackbody slot for the blackbody step; used while the
// slots' lock is held.
class CCameraManager::CBlackBodySlot : public IBlackBodySlot {
public:
    // References only: the object lives for one blackbody step, inside the scope of
    // ProcessBlackBody that holds the slots' lock.
    CCameraManager& m_owner;
    STRUCT_ROI_ITEM& m_slot;

    CBlackBodySlot(CCameraManager& owner, STRUCT_ROI_ITEM& slot) : m_owner(owner), m_slot(slot) {}
    STRUCT_ROI_ITEM& GetSlot() override { return m_slot; }
    void SetRoiRect(const pv::Rect& c) override {
        m_owner.m_pRoiSlots->SetRoiRect(kBBRoiSlot, c.left, c.top, c.right, c.bottom);
    }
    // Runs with the slots' lock already held, so a lock that SetConfigROI takes nests inside it;
    // taking the two in the opposite order elsewhere could deadlock.
    bool SendSlot() override { return m_owner.SetConfigROI(&m_slot); }
    void ResetSlot() override { m_owner.m_pRoiSlots->ResetROI(kBBRoiSlot); }
};

// Returns null at once when no buffer is free. The size test and the pop share one lock, so a
// second caller cannot take the last buffer in between.
STRUCT_RAW_BUFFER* CCameraManager::PopFreeRawBuffer() {
    CLockGuard guard(&m_lockFreeRaw);
    if (m_queueFreeRaw.Size() == 0)
        return nullptr;
    STRUCT_RAW_BUFFER* buffer = m_queueFreeRaw.WaitFront();
    m_queueFreeRaw.WaitPop();
    return buffer;
}

// Both threads pop here: the processing thread for its next frame, and the receive thread when it
// takes back the oldest waiting one. A caller that has just seen a filled queue must therefore
// still expect null.
STRUCT_RAW_BUFFER* CCameraManager::PopFilledRawBuffer() {
    CLockGuard guard(&m_lockFilledRaw);
    if (m_queueFilledRaw.Size() == 0)
        return nullptr;
    STRUCT_RAW_BUFFER* buffer = m_queueFilledRaw.WaitFront();
    m_queueFilledRaw.WaitPop();
    return buffer;
}

// Sleeps without limit until the start event, then reads one camera message per turn. The result
// of GetIRImage is not needed here: a failed link sets the stop event, and the next wait ends the
// loop.
int CCameraManager::GetIRThread(void*) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ FT-IR ] GetIRThread Start.");
    for (;;) {
        const int event = pv::WaitAny({&m_hIRStopEvent, &m_hIRStartEvent}, m_dwIRWaitTime);
        if (event == 0)
            break;
        if (event == 1) {
            // From now on a wait that times out also leads to a receive, which keeps the loop
            // running after the start event is reset.
            m_dwIRWaitTime = 20;
            m_hIRStartEvent.Reset();
        }
        GetIRImage();
    }
    log.Log("- [ FT-IR ] GetIRThread Stop Signal. Break.");
    log.Log("- [ FT-IR ] GetIRThread Close.");
    return 1;
}

// Borrows one raw buffer for one receive and puts it into exactly one queue on each way out: the
// filled queue for a frame, the free queue for anything else. A path that forgot this would shrink
// the set of five for good. When no buffer is free, the oldest waiting frame is given up, so slow
// processing loses old frames and not new ones.
bool CCameraManager::GetIRImage() {
    if (m_queueFreeRaw.Size() == 0) {
        int index = -1;
        size_t filled = 0;
        {
            // The size and the front entry are read under one lock, because the processing thread
            // may empty the queue between the two.
            CLockGuard guard(&m_lockFilledRaw);
            filled = m_queueFilledRaw.Size();
            if (filled > 0)
                index = m_queueFilledRaw.WaitFront()->nIndex;
        }
        DebugPrint(
            ">>> [E] [ FT-IR ][ GetIRImage ] IRImage WriteQ Buff Empty. W[ %d ], R[ %d ], IDX[ "
            "%d ]\r\n",
            static_cast<int>(m_queueFreeRaw.Size()), static_cast<int>(filled), index);
        if (STRUCT_RAW_BUFFER* oldest = PopFilledRawBuffer())
            m_queueFreeRaw.Push(oldest);
    }
    STRUCT_RAW_BUFFER* buffer = PopFreeRawBuffer();
    if (!buffer)
        return true;  // the processing thread gives its buffer back within its frame
    m_camData.image = buffer->pWords.get();
    const int16_t status = DIDER_GetIRImages(m_hSocket, &m_hTimer, &m_camData);
    // A NAK counts as a turn without a frame, not as a broken link: the buffer goes back and the
    // thread carries on.
    if (status == IRF_NAK) {
        m_queueFreeRaw.Push(buffer);
        return true;
    }
    if (status == IRF_OK) {
        // Acknowledgements and replies carry no frame: only frames are processed.
        if (m_camData.msgKind == IRF_KIND_FRAME)
            m_queueFilledRaw.Push(buffer);
        else
            m_queueFreeRaw.Push(buffer);
        return true;
    }
    // The buffer goes back before the cause is looked at, so a deliberate stop and a real failure
    // both leave the queues complete.
    m_queueFreeRaw.Push(buffer);
    // Disconnect (or the stall check) shuts the socket down to wake this
    // receive: no camera failure of its own.
    if (m_hIRStopEvent.IsSet() || m_bLinkFailed.exchange(true))
        return false;
    CLoggerEx::GetInstance().Log(">>> [E] [ FT-IR ] GetIRImage Fail. ErrCode[ %d ], errMSG[ %s ]",
                                 status, GetCameraErrorText(status).c_str());
    FailLink();
    return false;
}

// The caller must first have changed m_bLinkFailed from false to true, so that one failure is
// counted and reported once even if both threads notice it. The stop events are set before the
// socket is shut down: the receive woken by that finds its stop event set and returns quietly. The
// threads are not waited for, since this runs on one of them.
void CCameraManager::FailLink() {
    m_hIRStopEvent.Set();
    m_hStreamStopEvent.Set();
    {
        // A receive blocked on a camera that went silent returns now.
        CLockGuard guard(&m_lockSocket);
        // The lock keeps the socket from being changed between the test and the shut-down. The
        // handle itself stays open here; CloseLink closes it.
        if (m_hSocket != IRF_NO_SOCKET)
            pv::ShutdownSocket(m_hSocket);
    }
    // Counts 1 and 2 report RETRY, 3 and above GIVE_UP.
    m_nRetryCount = m_nRetryCount + 1;
    NotifyState(m_nRetryCount < 3 ? CAMERA_NOTIFY_RETRY : CAMERA_NOTIFY_GIVE_UP);
}

// Handles at most one frame per turn, after a wait of up to 10 ms once streaming has started. An
// empty turn notifies NO_FRAME and checks for a stalled link instead.
int CCameraManager::StreamThread(void*) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ FT-STRM ] StreamThread Start.");
    for (;;) {
        const int event =
            pv::WaitAny({&m_hStreamStopEvent, &m_hStreamStartEvent}, m_dwStreamWaitTime);
        if (event == 0)
            break;
        if (event == 1) {
            m_dwStreamWaitTime = 10;
            m_hStreamStartEvent.Reset();
            // Without this the stall check would measure from the last frame of an earlier link.
            // The unsigned difference also survives the wrap of the tick: from 0xFFFFF000 to
            // 0x1710 it gives 10000.
            m_dwLastFrameTick = Now();
        }
        // Only a hint, as the receive thread may take the frame back before ProcessFrame pops it.
        if (m_queueFilledRaw.Size() == 0) {
            Notify(CAMERA_NOTIFY_NO_FRAME, 0, 0);
            // A camera that stopped sending, or a link cut without a word,
            // leaves the receive waiting: after 10 s the link counts as failed.
            if (Now() - m_dwLastFrameTick >= kStallTimeoutMs && !m_bLinkFailed.exchange(true)) {
                log.Log(">>> [E] [ FT-STRM ] No Frame For %u ms. Camera Link Failed.",
                        static_cast<unsigned>(kStallTimeoutMs));
                FailLink();
            }
            continue;
        }
        ProcessFrame();
        // Taken after the work, so the time spent on a slow frame does not count towards the stall
        // limit.
        m_dwLastFrameTick = Now();
    }
    log.Log("- [ FT-STRM ] StreamThread Stop Signal. Break.");
    log.Log("- [ FT-STRM ] StreamThread Close.");
    return 1;
}

// The order of the steps matters. The ROI statistics give the histogram its limits, the histogram
// gives the display range, and the grey image needs that range and the smoothed temperatures; the
// palette and isotherm images are then built from the grey image. Steps reach the frame through
// m_pWriteFrame, so it must be set before the first of them.
void CCameraManager::ProcessFrame() {
    STRUCT_IR_FRAME* frame = Pool().GetFeverWriteBuffer();
    STRUCT_RAW_BUFFER* raw = PopFilledRawBuffer();
    // The receive thread may have recycled the only waiting frame meanwhile.
    if (!frame || !raw) {
        // Whichever of the two was obtained goes back to its owner; with no pool frame to write
        // to, the raw frame is dropped.
        if (frame)
            Pool().RecycleFeverBuffer(frame);
        if (raw)
            m_queueFreeRaw.Push(raw);
        return;
    }
    m_pWriteFrame = frame;
    m_pRawInProcess = raw;
    uint16_t* words = raw->pWords.get();
    WriteTelemetry(raw);
    m_nFrameCount = m_nFrameCount + 1;
    CountFrameRate();
    // Fixed once per frame, so an isotherm switched on or off during processing takes effect from
    // the next frame.
    frame->bIsotherm = m_nIsothermCount != 0 ? 1 : 0;

    const STRUCT_ENVIRONMENT_INFO& env = m_pCameraRecord->env;
    const int mirror = env.MIRROR_ENABLE, flip = env.FLIP_ENABLE;
    // Done before the other image steps, so that the blackbody search, temperatures, targets and
    // ROI statistics share one orientation.
    if (mirror || flip)
        DIDER_MirrorFlip(m_pIspObject, words, mirror, flip);
    ProcessBlackBody(words);
    ConvertRawToTemp(words);
    // The raw words are not needed after the conversion. Giving the buffer back now leaves the
    // receive thread one more during the slower steps; words must not be used below this point.
    m_queueFreeRaw.Push(raw);
    m_pRawInProcess = nullptr;

    DetectTargets();
    if (CAppContext::GetInstance().m_bUseBlackbody)
        UpdateTempListEx();
    else
        UpdateTempList();
    ApplyPixelCountCompensation();
    UpdateROIStats();
    UpdateHistogram();
    UpdateDisplayRange();
    Smooth();
    UpdateGreyImage();

    // The pipeline uses the ISP object without m_lockIsp, so the object has to outlive this
    // thread's run.
    void* object = m_pIspObject;
    IspResult result = DIDER_GetPalettedImage(object, frame->pPaletted, frame->pGrey);
    if (result != kIspOk)
        DebugPrint(">> [ E ] DORIZUD_GetPaletteImage Fail. StreamData[ Err : %s ]",
                   GetISPErrorText(result).c_str());
    if (frame->bIsotherm) {
        const float* temps = env.PRIVATE_ENABLE ? frame->pDisplayTemp : frame->pMeasuredTemp;
        result = DIDER_GetIsoImage(object, frame->pIsotherm, frame->pPaletted, temps, frame->pGrey);
        if (result != kIspOk)
            DebugPrint(">> [ E ] DORIZUD_GetIsoImage Fail. StreamData[ Err : %s ]",
                       GetISPErrorText(result).c_str());
    }
    // Cleared before the frame is pushed: from then on the frame belongs to the readers, and no
    // step may write to it.
    m_pWriteFrame = nullptr;
    Pool().PushFeverReadBuffer(frame);
    Notify(CAMERA_NOTIFY_FRAME, reinterpret_cast<uintptr_t>(frame), 0);
}

// Needs m_pWriteFrame. The telemetry row follows width x height words, but its offsets count
// bytes, hence the byte pointer. The tick fills bytes 300 to 303 and the time 304 to 319, so the
// camera's stamp at 292 to 295 stays intact and is read into the frame.
void CCameraManager::WriteTelemetry(STRUCT_RAW_BUFFER* raw) {
    const size_t pixels = static_cast<size_t>(ThermalWidth()) * ThermalHeight();
    uint8_t* row = reinterpret_cast<uint8_t*>(raw->pWords.get() + pixels);
    PutU32(row + kTelemetryTickByte, Now());
    const pv::LocalTime t = pv::GetLocalTime();
    // The field order is that of the Windows SYSTEMTIME structure, with the day of the week before
    // the day.
    const uint16_t fields[8] = {t.year, t.month,  t.dayOfWeek, t.day,
                                t.hour, t.minute, t.second,    t.milliseconds};
    for (int i = 0; i < 8; ++i)
        PutU16(row + kTelemetryTimeByte + 2 * i, fields[i]);
    m_pWriteFrame->dwStamp = GetU32(row + kTelemetryStampByte);
}

// The first frame only starts the clock. With frames 40 ms apart, those at 40 to 960 ms count 24
// and the one at 1000 ms closes the second, giving 25.
void CCameraManager::CountFrameRate() {
    const uint32_t now = Now();
    if (m_dwFpsTick == 0) {
        m_dwFpsTick = now;
    } else if (now - m_dwFpsTick >= 1000) {
        m_nFps = m_nFpsFrames + 1;  // the frame that closes the second counts too
        m_nFpsFrames = 0;
        m_dwFpsTick = now;
    } else {
        ++m_nFpsFrames;
    }
}

// Gathers the settings and the state of the last step, runs the step on the raw values and stores
// the new state for the next frame. Without a blackbody in use, or without slots, nothing changes.
void CCameraManager::ProcessBlackBody(uint16_t* raw) {
    if (!CAppContext::GetInstance().m_bUseBlackbody || !m_pRoiSlots)
        return;
    STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    const int mode = record.imageConfig.nCameraTempMode;
    STRUCT_BB_STEP_INPUT in;
    in.nWidth = ThermalWidth();
    in.nHeight = ThermalHeight();
    // The mode indexes m_ranges, so one outside the table leaves both limits at their defaults.
    if (mode >= 0 && mode < IRF_DYNAMIC_RANGE_COUNT) {
        in.fMinTemp = m_ranges[mode].fLowTemp;
        in.fMaxTemp = m_ranges[mode].fHighTemp;
    }
    in.fRefTemp = record.env.BLACKBODY_TEMP + Config().m_fBBOffsetValue;
    in.bAuto = m_bAutoBBDetect != 0;
    in.nFrameCount = m_nFrameCount;
    in.nStatus = m_nBBADStatus;
    in.bAreaSet = m_bBBAreaSet;
    STRUCT_BB_STEP_RESULT out;
    {
        // Held across the whole step, because the slot object refers to the manager's own item and
        // not to a copy.
        CLockGuard guard(m_pRoiSlots->GetLock());
        STRUCT_ROI_ITEM* item = m_pRoiSlots->FindSlot(kBBRoiSlot);
        if (!item)
            return;
        CBlackBodySlot slot(*this, *item);
        out = RunBlackBodyStep(m_blackBody, raw, in, slot);
    }
    m_nBBADStatus = out.nStatus;
    m_bBBAreaSet = out.bAreaSet;
    // A step without a valid offset leaves the last valid one in the record.
    if (out.bOffsetValid)
        record.nBBRawOffset = out.nOffset;
}

// Fills two copies: pMeasuredTemp feeds detection and statistics, while pDisplayTemp is the one
// that smoothing alters.
void CCameraManager::ConvertRawToTemp(uint16_t* raw) {
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const size_t pixels = static_cast<size_t>(ThermalWidth()) * ThermalHeight();
    // Raw2Temp writes the first width x height values; the rest stays zero.
    std::fill(frame->pMeasuredTemp + pixels, frame->pMeasuredTemp + kIrFrameElements, 0.0f);
    std::fill(frame->pDisplayTemp + pixels, frame->pDisplayTemp + kIrFrameElements, 0.0f);
    const IspResult result = DIDER_Raw2Temp(m_pIspObject, frame->pMeasuredTemp, raw,
                                            static_cast<IRF_DYNAMIC_RANGE_T>(static_cast<int>(
                                                m_pCameraRecord->imageConfig.nCameraTempMode)));
    if (result != kIspOk) {
        // Pool frames are reused, so a failed conversion must not leave the temperatures of an
        // older frame behind.
        std::fill(frame->pMeasuredTemp, frame->pMeasuredTemp + pixels, 0.0f);
        DebugPrint(">> [ E ] DORIZUD_Raw2Temp Fail. [ Err : %s ]", GetISPErrorText(result).c_str());
    }
    std::copy(frame->pMeasuredTemp, frame->pMeasuredTemp + pixels, frame->pDisplayTemp);
}

// Runs the detector on the measured temperatures and copies its results into the frame and into
// m_targets, which later steps such as smoothing read.
void CCameraManager::DetectTargets() {
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    // Frames 1 to 99 report no targets; the count has already been raised for this frame, so frame
    // 100 is the first one searched.
    if (m_nFrameCount < kDetectStartFrame) {
        frame->nTargetCount = 0;
        return;
    }
    const int width = ThermalWidth(), height = ThermalHeight();
    const size_t pixels = static_cast<size_t>(width) * height;
    std::fill(frame->pBackground, frame->pBackground + pixels, 0);
    std::fill(frame->pDetect, frame->pDetect + pixels, 0);
    std::fill(frame->pMask, frame->pMask + pixels, 0);
    int count = 0;
    CDetectFace* detector = Detector();
    if (detector) {
        // Held from the size check to the last copy, since the level image, targets and foreground
        // all live inside the detector.
        CLockGuard guard(detector->GetLock());
        uint8_t* level = detector->GetLevel();
        // A detector not yet sized for this image finds nothing.
        if (level && detector->GetWidth() == width && detector->GetHeight() == height) {
            std::fill(level, level + pixels, 0);
            detector->TempToLevel(frame->pMeasuredTemp, level);
            count = detector->Detect(frame->pMeasuredTemp, pv::Rect{0, 0, width, height});
            std::copy(detector->GetTargets(), detector->GetTargets() + kMaxTargets, m_targets);
            std::copy(detector->GetForeground(), detector->GetForeground() + pixels,
                      frame->pDetect);
            detector->GetBackground(frame->pBackground);
        }
    }
    // Keeps every later loop inside m_targets, whatever count the detector returns.
    m_nTargetCount = std::clamp(count, 0, kMaxTargets);
    SortTargets();
    frame->nTargetCount = m_nTargetCount;
    // The whole array is copied, so entries from nTargetCount on may hold older targets and must
    // not be read.
    std::copy(m_targets, m_targets + kMaxTargets, frame->targets);

    if (!m_bDetectorReadyShown && detector && detector->m_nState == kDetectReady) {
        m_bDetectorReadyShown = 1;
        CAppContext& context = CAppContext::GetInstance();
        context.AddEvent(context.LoadText(kDetectorReadyText), kDetectorReadyColour, 0, "", true);
    }
}

// Selection sort by left edge: 200, 50, 120 becomes 50, 200, 120 and then 50, 120, 200. With no
// target or one, the loop does not run.
void CCameraManager::SortTargets() {
    for (int i = 0; i + 1 < m_nTargetCount; ++i) {
        int smallest = i;
        for (int j = i + 1; j < m_nTargetCount; ++j) {
            if (m_targets[j].rcFace.left < m_targets[smallest].rcFace.left)
                smallest = j;
        }
        if (smallest != i)
            std::swap(m_targets[i], m_targets[smallest]);
    }
}

// Copies index and use flag of the slots under their lock, then calls the ISP library without it,
// so a slow calculation does not hold up code that edits the regions. Time and tick are taken
// once, so all entries updated in this frame carry the same ones.
void CCameraManager::UpdateROIStats() {
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const pv::LocalTime time = pv::GetLocalTime();
    const uint32_t tick = Now();
    struct Slot {
        int nIndex;
        int bUsed;
    } slots[kRoiSlotCount];
    int count = 0;
    if (m_pRoiSlots) {
        CLockGuard guard(m_pRoiSlots->GetLock());
        for (int s = 0; s < kRoiSlotCount; ++s) {
            if (const STRUCT_ROI_ITEM* item = m_pRoiSlots->FindSlot(s))
                slots[count++] = {item->m_nIndex, item->m_bUsed};
        }
    }
    void* object = m_pIspObject;
    for (int s = 0; s < count; ++s) {
        const int index = slots[s].nIndex;
        if (index < 0 || index >= kRoiStatsCount)
            continue;
        STRUCT_ROI_STATS& entry = frame->roiStats[index];
        // Written for unused slots too. Their other values stay as they were, so a reader must
        // test bEnable first.
        entry.bEnable = slots[s].bUsed;
        if (!entry.bEnable)
            continue;
        __thermal_camera_isp_sdk_roi_statistics__ stats{};
        const IspResult result = DIDER_GetROIStats(object, &stats, frame->pMeasuredTemp, index);
        if (result != kIspOk) {
            DebugPrint(">> [ E ] DORIZUD_GetROIStats Fail. [ Err : %s ]",
                       GetISPErrorText(result).c_str());
            continue;
        }
        entry.fMin = stats.fMin;
        entry.nMinX = stats.nMinX;
        entry.nMinY = stats.nMinY;
        entry.fMax = stats.fMax;
        entry.nMaxX = stats.nMaxX;
        entry.nMaxY = stats.nMaxY;
        entry.fAvg = stats.fAvg;
        entry.fExtra = 0.0f;  // no ROI item asks for the fourth value
        entry.nValue = stats.nPixelCount;
        entry.dwTick = tick;
        entry.time = time;
    }
}

void CCameraManager::UpdateHistogram() {
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    std::fill(std::begin(frame->pHistCount), std::end(frame->pHistCount), 0);
    std::fill(std::begin(frame->pHistTemp), std::end(frame->pHistTemp), 0.0f);
    // Clamped only for the lookup in roiStats. The limits come from this frame's statistics, so
    // UpdateROIStats has to run first.
    const int roi = std::clamp(frame->histConfig[0], 0, kRoiStatsCount - 1);
    __thermal_camera_isp_sdk_histogram_config__ config{};
    config.nRoiIndex = frame->histConfig[0];
    config.nFrameSetting = frame->histConfig[2];
    config.fLowest = frame->roiStats[roi].fMin;
    config.fHighest = frame->roiStats[roi].fMax;
    const IspResult result = DIDER_GetHistogram(m_pIspObject, frame->pHistCount, frame->pHistTemp,
                                                frame->pMeasuredTemp, &config);
    if (result != kIspOk)
        DebugPrint(">> [ E ] DORIZUD_GetHistogram Fail. [ Err : %s ]",
                   GetISPErrorText(result).c_str());
}

// Walks the histogram from both ends until 1 % of the pixels is gathered, so a few extreme pixels
// do not stretch the range. Bins below 0.01 % are left out. For 640 x 480 pixels the limit is 3072
// and the floor 30: counts of 10, 1000 and 2500 skip the first bin, and the third one reaches 3500
// and gives its temperature.
void CCameraManager::UpdateDisplayRange() {
    const STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const float n = static_cast<float>(ThermalWidth() * ThermalHeight());
    const uint32_t limit = static_cast<uint32_t>(n * 0.01f);
    const uint32_t floor = static_cast<uint32_t>(n * 0.0001f);
    auto walk = [&](int first, int step) {
        uint32_t sum = 0;
        for (int i = first; i >= 0 && i < kHistBins; i += step) {
            const int32_t c = frame->pHistCount[i];
            if (c < 0 || static_cast<uint32_t>(c) < floor)
                continue;
            sum += static_cast<uint32_t>(c);
            if (sum >= limit)
                return frame->pHistTemp[i];
        }
        // Reached when the counted bins never add up to the limit, as with the cleared histogram
        // of a failed call; the range then becomes -1.5 to 1.5.
        return 0.0f;
    };
    const float low = walk(0, 1);
    const float high = walk(kHistBins - 1, -1);
    // The margin keeps a span of 3 degrees even when both walks end in the same bin: 36 and 36
    // give 34.5 to 37.5. UpdateGreyImage reads these values later in the same frame.
    m_pCameraRecord->imageConfig.fRangeMin = low - 1.5f;
    m_pCameraRecord->imageConfig.fRangeMax = high + 1.5f;
}

// Copies the rectangle so that the pixel loops need no lock. The margin may push it past the image
// edge; SmoothTemperature clips it.
void CCameraManager::CopyBlackBodyRect() {
    m_bBlackBodyRect = false;
    if (!CAppContext::GetInstance().m_bUseBlackbody || !m_pRoiSlots)
        return;
    CLockGuard guard(m_pRoiSlots->GetLock());
    if (const STRUCT_ROI_ITEM* item = m_pRoiSlots->FindSlot(kBBRoiSlot)) {
        const pv::Rect& r = item->m_rcImage;
        m_rcBlackBody = {r.left - kBlackBodyMargin, r.top - kBlackBodyMargin,
                         r.right + kBlackBodyMargin, r.bottom + kBlackBodyMargin};
        m_bBlackBodyRect = true;
    }
}

// Type 1 smooths with the set level as a fixed radius. Type 0 lets the radius grow step by step
// while targets are present and shrink slowly after they are gone. Other types leave the
// temperatures alone.
void CCameraManager::Smooth() {
    const STRUCT_ENVIRONMENT_INFO& env = m_pCameraRecord->env;
    if (!env.PRIVATE_ENABLE)
        return;
    const int type = env.PRIVATE_TYPE;
    const int level = env.PRIVATE_LEVEL;
    CopyBlackBodyRect();
    if (type == 1) {
        SmoothTemperature(level);
        return;
    }
    if (type != 0)
        return;
    const uint32_t now = Now();
    // A negative setting would turn into a huge unsigned time, so it counts as 0.
    const uint32_t keep = static_cast<uint32_t>(std::max(Config().m_nBlurKeepTickTime, 0));
    if (m_pWriteFrame->nTargetCount > 0) {
        if (!m_bBlurActive) {
            m_bBlurActive = 1;
            m_dwBlurTick = now;
        }
        // The radius grows three times as fast as it shrinks: with a keep time of 3000 ms, a step
        // up needs more than 1000 ms and a step down more than 3000 ms.
        if (now - m_dwBlurTick > keep / 3) {
            m_dwBlurTick = now;
            if (m_nBlurLevel <= level)
                ++m_nBlurLevel;
        }
        SmoothTemperature(m_nBlurLevel);
    } else {
        if (now - m_dwBlurTick > keep) {
            m_dwBlurTick = now;
            if (m_nBlurLevel > 1)
                --m_nBlurLevel;
        }
        SmoothTemperature(m_nBlurLevel);
        if (m_nBlurLevel == 0)
            m_bBlurActive = 0;
    }
}

// The blackbody part relies on CopyBlackBodyRect having run for this frame.
bool CCameraManager::HitTestTarget(int x, int y) const {
    for (int i = 0; i < m_nTargetCount; ++i) {
        if (InRect(m_targets[i].rcFace, x, y))
            return true;
    }
    return m_bBlackBodyRect && InRect(m_rcBlackBody, x, y);
}

// Replaces each display temperature by the mean of the box reaching radius pixels to every side,
// cut off at the image border. Four lookups in the integral image give a box sum, so the cost per
// pixel does not grow with the radius. The integral is finished before the first pixel is
// overwritten, which is why the result can go into the same array.
void CCameraManager::SmoothTemperature(int radius) {
    const int n = radius;
    if (n <= 0)
        return;
    const int w = ThermalWidth(), h = ThermalHeight();
    float* display = m_pWriteFrame->pDisplayTemp;

    // The weights depend only on the radius and the image size.
    if (m_nBlurWeightsRadius != n || m_nBlurWeightsWidth != w || m_nBlurWeightsHeight != h) {
        for (int y = 0; y < h; ++y) {
            // Counts only rows inside the image. With radius 2 the corner pixel has 3 x 3
            // neighbours and weight 1/9, an inner pixel 5 x 5 and 1/25.
            const int rows = std::min(y + n, h - 1) - std::max(y - n, 0) + 1;
            for (int x = 0; x < w; ++x) {
                const int cols = std::min(x + n, w - 1) - std::max(x - n, 0) + 1;
                m_pBlurWeights[static_cast<size_t>(y) * w + x] =
                    1.0f / static_cast<float>(rows * cols);
            }
        }
        m_nBlurWeightsRadius = n;
        m_nBlurWeightsWidth = w;
        m_nBlurWeightsHeight = h;
    }

    // Integral image in double: in float its sums lose a quarter of a degree.
    const size_t stride = static_cast<size_t>(w) + 1;
    double* integral = m_pBlurIntegral.get();
    // The extra zero row and column let boxes that touch the top or left border use the same
    // formula as the others.
    std::fill(integral, integral + stride, 0.0);
    for (int y = 0; y < h; ++y) {
        double* row = integral + (static_cast<size_t>(y) + 1) * stride;
        const double* above = row - stride;
        const float* src = display + static_cast<size_t>(y) * w;
        double running = 0.0;
        row[0] = 0.0;
        for (int x = 0; x < w; ++x) {
            running += src[x];
            row[x + 1] = above[x + 1] + running;
        }
    }

    // Faces and the blackbody keep their values: per row, the columns that
    // HitTestTarget excludes.
    pv::Rect keep[kMaxTargets + 1];
    // One rectangle per target and one for the blackbody always fit, because DetectTargets limits
    // the target count to kMaxTargets.
    int keepCount = 0;
    for (int i = 0; i < m_nTargetCount; ++i)
        keep[keepCount++] = m_targets[i].rcFace;
    if (m_bBlackBodyRect)
        keep[keepCount++] = m_rcBlackBody;
    uint8_t skip[kIrFrameMaxWidth];

    for (int y = 0; y < h; ++y) {
        const int y1 = std::max(y - n, 0), y2 = std::min(y + n, h - 1);
        const double* top = integral + static_cast<size_t>(y1) * stride;
        const double* bottom = integral + (static_cast<size_t>(y2) + 1) * stride;
        // The mask is filled only on rows that cross a kept rectangle; elsewhere skip holds no
        // valid data and must not be read.
        bool anySkip = false;
        for (int k = 0; k < keepCount; ++k) {
            const pv::Rect& r = keep[k];
            if (y < r.top || y >= r.bottom)
                continue;
            const int l = std::max(r.left, 0), rr = std::min(r.right, w);
            if (l >= rr)
                continue;
            if (!anySkip) {
                std::fill(skip, skip + w, 0);
                anySkip = true;
            }
            std::fill(skip + l, skip + rr, 1);
        }
        float* out = display + static_cast<size_t>(y) * w;
        const float* weights = m_pBlurWeights.get() + static_cast<size_t>(y) * w;
        // x2 and the bottom row are exclusive: with radius 1, x = 5 uses x1 = 4 and x2 = 7, which
        // sums columns 4 to 6. Kept pixels are not overwritten, but they still count in the means
        // of their neighbours.
        auto box = [&](int x, int x1, int x2) {
            const double sum = bottom[x2] - bottom[x1] - top[x2] + top[x1];
            out[x] = static_cast<float>(weights[x] * sum);
        };
        // Inside the borders the box never clips: a plain loop that vectorises.
        const int innerBegin = std::min(n, w), innerEnd = std::max(w - n, innerBegin);
        // With width 10 and radius 3 this loop takes columns 0 to 2, the inner loop 3 to 6 and the
        // last one 7 to 9. A radius of the full width or more leaves everything to this loop.
        for (int x = 0; x < innerBegin; ++x) {
            if (!(anySkip && skip[x]))
                box(x, 0, std::min(x + n, w - 1) + 1);
        }
        if (!anySkip) {
            for (int x = innerBegin; x < innerEnd; ++x)
                box(x, x - n, x + n + 1);
        } else {
            for (int x = innerBegin; x < innerEnd; ++x) {
                if (!skip[x])
                    box(x, x - n, x + n + 1);
            }
        }
        for (int x = innerEnd; x < w; ++x) {
            if (!(anySkip && skip[x]))
                box(x, std::max(x - n, 0), w);
        }
    }
}

// Uses the smoothed temperatures only while PRIVATE_ENABLE is set, the same choice as for the
// isotherm image, so both pictures show the same data.
void CCameraManager::UpdateGreyImage() {
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const STRUCT_IMAGE_CONFIG& image = m_pCameraRecord->imageConfig;
    __thermal_camera_isp_sdk_agc_config_param__ agc{};
    agc.nMode = image.nAgcMode;
    agc.fLowest = image.fRangeMin;
    agc.fHighest = image.fRangeMax;
    agc.nReserved = 0;
    agc.nMinSpan = image.nAgcParam;
    // The setting counts in steps of 50: a value of 2 gives 100.
    agc.fPlateau = static_cast<float>(image.nAgcScale) * 50.0f;
    const float* temps =
        m_pCameraRecord->env.PRIVATE_ENABLE ? frame->pDisplayTemp : frame->pMeasuredTemp;
    const IspResult result =
        DIDER_GetGreyImage(m_pIspObject, frame->pGrey, frame->pLevelTemp, temps, &agc);
    if (result != kIspOk)
        DebugPrint(">> [ E ] DORIZUD_GetGreyImage Fail. [ Err : %s ]",
                   GetISPErrorText(result).c_str());
}
