// The one object of the program that talks to the thermal camera: it connects
// and sets the camera up, runs the receive and processing threads that turn
// raw frames into processed frames of the frame-buffer pool, tells its
// observers how the connection goes, and offers the small commands other
// parts send while the camera streams (digital outputs, isotherms, palette,
// regions of interest).
//
// Connection and set-up: CameraManager.cpp; threads and pipeline:
// CameraPipeline.cpp; temperature list and pixel-count compensation:
// CameraTempList.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/BlackBodyDetector.h"
#include "camera/FrameRecords.h"
#include "camlink/irvex.h"
#include "core/config/CameraRecord.h"
#include "core/thread/CountedPtr.h"
#include "core/thread/Section.h"
#include "core/thread/Subject.h"
#include "core/thread/SyncQueue.h"
#include "core/thread/ThreadEx.h"
#include "core/util/PlaneHomography.h"
#include "platform/os/event.h"

class CConfigIni;
class CDetectFace;
class CFrameBufferPool;
class IRoiSlots;
struct STRUCT_ISOTHERM;
struct STRUCT_ROI_ITEM;

// Codes of CSubject::Notify (wParam and lParam 0 unless stated).
enum CAMERA_NOTIFY {
    CAMERA_NOTIFY_FRAME = 0,     // wParam: the processed STRUCT_IR_FRAME*
    CAMERA_NOTIFY_NO_FRAME = 1,  // the processing thread found nothing to process
    CAMERA_NOTIFY_CONNECTED = 2,
    CAMERA_NOTIFY_GIVE_UP = 3,
    CAMERA_NOTIFY_RETRY = 4,
    CAMERA_NOTIFY_CONNECT_FAIL = 5,
    CAMERA_NOTIFY_INIT_FAIL = 6,
    CAMERA_NOTIFY_NO_MATCHING_INFO = 7,
};

constexpr int kRawBufferCount = 5;
constexpr int kRawBufferWords = IRF_FRAME_WORDS_640;  // the largest frame and its telemetry row
constexpr uint32_t kStallTimeoutMs = 10000;  // no complete frame this long: the link failed
constexpr int kDetectStartFrame = 100;       // detection runs from this frame on

// Byte offsets inside a raw frame's telemetry row (the row after the pixels).
constexpr size_t kTelemetryStampByte = 292;  // u32 frame stamp written by the camera
constexpr size_t kTelemetryTickByte = 300;   // u32 GetTickCount() of the processing thread
constexpr size_t kTelemetryTimeByte = 304;   // local time (eight u16) of the processing thread

// Configuration items of the camera's digital outputs (message 0x27).
constexpr uint16_t kDigitalOut1Item = 0x401;
constexpr uint16_t kDigitalOut2Item = 0x404;
constexpr uint16_t kDigitalConfigItem = 0x411;

// Temperature and raw span of one dynamic range.
struct STRUCT_TEMP_RANGE {
    float fLowTemp = 0.0f;
    float fHighTemp = 0.0f;
    uint16_t nRawLow = 0;
    uint16_t nRawHigh = 0;
};

// One raw frame: kRawBufferWords 16-bit words, zeroed when created.
struct STRUCT_RAW_BUFFER {
    explicit STRUCT_RAW_BUFFER(int index);

    int nIndex;  // 0..4
    std::unique_ptr<uint16_t[]> pWords;
};

// One entry of the temperature list.
struct STRUCT_TEMP_ITEM {
    int nFrame = 0;           // m_nFrameCount of the frame that added it
    float fTemp = 0.0f;       // face temperature when added, after the lower cut
    float fCorrected = 0.0f;  // fTemp + base offset + zero offset (0 with a blackbody)
    float fMean = 0.0f;       // list mean of that frame (0 with a blackbody)
    float fOffset = 0.0f;     // base offset of that frame (0 with a blackbody)
    uint32_t dwTick = 0;      // tick when added
    int nFlag = 1;
};

// The window given to Connect: the screen it is on has a colour depth.
class INotifyWindow {
public:
    virtual ~INotifyWindow() = default;
    virtual int GetScreenBitsPerPixel() const = 0;
};

// What a camera manager runs with; empty entries are the program's own:
// Config.ini, the application context's face detector, the frame-buffer
// pool and the system tick.
struct STRUCT_CAMERA_MANAGER_ENV {
    const CConfigIni* pConfig = nullptr;
    CDetectFace* pDetectFace = nullptr;
    CFrameBufferPool* pPool = nullptr;
    std::function<uint32_t()> tickSource;
};

// Threads: Connect and Disconnect run on the main window's thermal-connect
// thread; the command wrappers on the UI thread and output-job threads; the
// pipeline on its two threads. The values other parts read or set directly
// are single 32-bit fields without a data race.
class CCameraManager : public CSubject {
public:
    static CCameraManager& GetInstance();

    // The program uses GetInstance; tests build their own.
    CCameraManager();
    explicit CCameraManager(STRUCT_CAMERA_MANAGER_ENV env);
    // Disconnects when a link is left, then waits for both threads.
    ~CCameraManager() override;

    // The region-of-interest slots (the view layer's manager); set before
    // the first Connect. Without them the set-up step of the frame region
    // fails: the histogram and so the display range depend on that region.
    void SetRoiSlots(IRoiSlots* slots) { m_pRoiSlots = slots; }

    // Connects, sets the camera up and starts streaming; true when streaming.
    // Port 0 means 15001. Notifies CONNECTED or one of the failure codes.
    bool Connect(INotifyWindow* notifyWnd, const std::string& address, int port,
                 STRUCT_CAMERA_RECORD* record);
    // Switches alarm outputs off, stops the threads and closes the link; any
    // state, any number of times, any thread (one during a Connect wakes a
    // set-up waiting for a silent camera).
    bool Disconnect();
    bool GetMatchingPoint();
    bool InitCamera();

    // Stream start.
    bool SendCameraMessage();
    // Camera configuration message 0x27 with item, index and value.
    bool SendMessageToCamera(int msg, uint16_t item, uint16_t index, uint32_t value, int, int);
    bool SetIsoTherm(const STRUCT_ISOTHERM* item);
    // Temperature span of the camera's current temperature mode (the
    // isotherm dialog's bounds); all zero before a connect measured it.
    STRUCT_TEMP_RANGE GetCurrentTempRange() const;
    bool SetChangePalette(int palette);
    // The user's new blackbody search: detecting again from now, and the next
    // area found is put into the slot anew. Any thread.
    void RestartBlackBodySearch();
    bool SetConfigROI(const STRUCT_ROI_ITEM* roi);

    // Texts of camera-link statuses and ISP results.
    static std::string GetCameraErrorText(int16_t status);
    static std::string GetISPErrorText(int result);

    // Pipeline (CameraPipeline.cpp, CameraTempList.cpp); the steps work on
    // m_pWriteFrame, on the processing thread.
    int GetIRThread(void* arg);
    int StreamThread(void* arg);
    bool GetIRImage();
    STRUCT_RAW_BUFFER* PopFreeRawBuffer();
    STRUCT_RAW_BUFFER* PopFilledRawBuffer();
    void ProcessBlackBody(uint16_t* raw);
    void ConvertRawToTemp(uint16_t* raw);
    void DetectTargets();
    void SortTargets();
    void UpdateTempList();
    void UpdateTempListEx();
    void ApplyPixelCountCompensation();
    void UpdateROIStats();
    void UpdateHistogram();
    void UpdateDisplayRange();
    void SmoothTemperature(int radius);
    bool HitTestTarget(int x, int y) const;
    void UpdateGreyImage();

    // Connected once and holding a camera link now (m_bConnected stays set
    // after the link is gone).
    bool HasCameraLink() const { return m_bConnected && m_hSocket != IRF_NO_SOCKET; }

    // Read or set directly by other parts.
    SharedInt m_bConnected{0};  // set by the first successful link; never cleared
    SharedInt m_nState{-1};     // last stored notification code
    SharedUInt m_nRetryCount{0};
    SharedInt m_nFps{0};
    SharedInt m_nBitsPerPixel{32};
    SharedInt m_bDigitalOut1On{0};
    SharedInt m_bDigitalOut2On{0};
    SharedInt m_bAutoBBDetect{1};
    SharedInt m_nBBADStatus{BBAD_DETECTING};
    SharedFloat m_fTempMean{0.0f};
    SharedFloat m_fBaseOffset{0.0f};
    SharedInt m_nTempListCount{0};
    SharedUInt m_nFrameCount{0};  // frames processed since construction
    // The frame the live view drew last, set by the live view under the lock.
    CSection m_lockFrame;
    STRUCT_IR_FRAME* m_pCurrentFrame = nullptr;

private:
    friend class CCameraManagerProbe;  // tests and benchmarks drive single steps
    class CBlackBodySlot;

    const CConfigIni& Config() const;
    CDetectFace* Detector() const;
    CFrameBufferPool& Pool() const;
    uint32_t Now() const;

    // Connection and set-up (CameraManager.cpp).
    void AllocBuffers();
    // Stops the threads of the last link and closes what it left: socket,
    // keep-alive timer, camera-data slot and image-processing object.
    void CloseLink();
    bool SystemInformation();
    bool MeasurementInformation();
    bool SystemCorrInfo();
    bool SystemConfig();
    bool SendDigitalOff(int port, uint16_t item);
    void NotifyState(int code);
    int ThermalWidth() const;
    int ThermalHeight() const;

    // Pipeline (CameraPipeline.cpp).
    void ProcessFrame();
    void WriteTelemetry(STRUCT_RAW_BUFFER* raw);
    void CountFrameRate();
    // Stops both threads, wakes a blocked receive and reports RETRY or GIVE_UP.
    void FailLink();
    void Smooth();
    void CopyBlackBodyRect();
    // Temperature list (CameraTempList.cpp).
    void CollectTemperatures();
    void ShiftFrame(float shift);

    STRUCT_CAMERA_MANAGER_ENV m_env;
    IRoiSlots* m_pRoiSlots = nullptr;

    INotifyWindow* m_hNotifyWnd = nullptr;
    std::string m_strAddress;
    int m_nPort = IRF_DEFAULT_PORT;
    STRUCT_CAMERA_RECORD* m_pCameraRecord =
        nullptr;                    // the main window's; not owned; set by Connect under m_lockIsp
    int m_bIsothermOn[4] = {};      // enabled isotherm per number; m_lockIsp
    SharedInt m_nIsothermCount{0};  // enabled isotherms
    CSection m_lockFreeRaw;
    CSection m_lockFilledRaw;
    // Frame rate: processing thread.
    uint32_t m_dwFpsTick = 0;
    int m_nFpsFrames = 0;
    // Connect and Disconnect run one at a time; a Disconnect that finds a
    // Connect running first shuts the socket down, so it never waits for a
    // set-up blocked on a silent camera.
    std::recursive_mutex m_lockLink;
    CSection m_lockSocket;           // guards every change of m_hSocket and its shut-down
    IRF_TIMER_T m_hTimer = nullptr;  // changed by the camera link under its send lock
    std::atomic<IRF_SOCKET_T> m_hSocket{IRF_NO_SOCKET};
    std::atomic<void*> m_pIspObject{nullptr};  // owned
    // Held by the command wrappers across their calls on the ISP object and
    // by its deletion: the library's calls must not race its DeleteObject.
    mutable CSection m_lockIsp;
    __thermal_camera_isp_initial_configuration__ m_ispInitConfig{};
    // Written by Connect, read by the UI thread: guarded by m_lockRanges.
    STRUCT_TEMP_RANGE m_ranges[IRF_DYNAMIC_RANGE_COUNT];
    mutable CSection m_lockRanges;
    int m_nRangeMask = 0;
    CThreadEx<CCameraManager> m_threadIR{"***** IRImageThread"};
    CThreadEx<CCameraManager> m_threadStream{"***** SteamThread"};
    pv::Event m_hIRStopEvent{true};
    pv::Event m_hIRStartEvent{true};
    pv::Event m_hStreamStopEvent{true};
    pv::Event m_hStreamStartEvent{true};
    // Receive and processing threads, each its own.
    uint32_t m_dwIRWaitTime = pv::kInfinite;
    uint32_t m_dwStreamWaitTime = pv::kInfinite;
    uint32_t m_dwLastFrameTick = 0;  // processing thread: stream start or the last frame
    // Set by the first thread that reports the link failed; cleared by Connect.
    std::atomic<bool> m_bLinkFailed{false};
    IRF_IR_CAM_DATA_T m_camData{};
    std::unique_ptr<uint8_t[]> m_pRecvBuffer;  // the staging buffer of m_camData
    std::unique_ptr<STRUCT_RAW_BUFFER> m_pRawBuffers[kRawBufferCount];
    // Processing thread only.
    STRUCT_IR_FRAME* m_pWriteFrame = nullptr;
    STRUCT_RAW_BUFFER* m_pRawInProcess = nullptr;
    CSyncQueue<STRUCT_RAW_BUFFER*> m_queueFreeRaw;
    CSyncQueue<STRUCT_RAW_BUFFER*> m_queueFilledRaw;
    CBlackBodyDetector m_blackBody;         // processing thread
    int m_bBBAreaSet = 0;                   // processing thread
    std::atomic<bool> m_bBBRestart{false};  // set by RestartBlackBodySearch
    EEPROM_MATCHING_INFO m_matchingInfo{};
    // Processing thread: the targets of the latest detection, by left edge.
    STRUCT_TARGET_INFO m_targets[kMaxTargets];
    int m_nTargetCount = 0;
    // Smoothing, processing thread.
    uint32_t m_dwBlurTick = 0;
    std::unique_ptr<float[]> m_pBlurWeights;    // 1 / box size per pixel
    std::unique_ptr<double[]> m_pBlurIntegral;  // (w + 1) x (h + 1), zero first row and column
    int m_nBlurWeightsRadius = -1;              // radius and size m_pBlurWeights holds
    int m_nBlurWeightsWidth = 0;
    int m_nBlurWeightsHeight = 0;
    int m_bDetectorReadyShown = 0;
    int m_bBlurActive = 0;
    int m_nBlurLevel = 0;
    pv::Rect m_rcBlackBody{0, 0, 0, 0};  // blackbody slot of this frame, grown by 3
    bool m_bBlackBodyRect = false;
    // Temperature list, processing thread.
    std::vector<CCountedPtr<STRUCT_TEMP_ITEM>> m_vTempList;
};
