// The camera manager's life around the link: construction, Connect with its
// numbered set-up steps, Disconnect, the command wrappers and the status texts.
#include "camera/CameraManager.h"

#include <algorithm>
#include <cstring>

#include "camera/DetectFace.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/Isotherm.h"
#include "core/config/RoiItem.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"
#include "platform/os/format.h"
#include "platform/os/socket.h"

namespace {

// The ISP library reports success as its own code, which GetISPErrorText lists as 2, so results
// are compared with this and never tested against zero.
constexpr int kIspOk = ISP_SUCCESS;
// Connect cuts the address to this many characters before it hands it to the camera library.
constexpr int kHostChars = 31;
// The visible camera's image: matching points must lie inside it.
constexpr int kRealWidth = kRealFrameWidth;
constexpr int kRealHeight = kRealFrameHeight;

// Used for log lines only. A value outside 0 to 2 gives an empty text, so an odd setting shows up
// as empty brackets.
const char* PickText(int value, const char* a, const char* b, const char* c) {
    switch (value) {
        case 0:
            return a;
        case 1:
            return b;
        case 2:
            return c;
        default:
            return "";
    }
}

// Assembles a little-endian value byte by byte, which works at any alignment and on any host byte
// order. The bytes 80 02 00 00 (hex) give 0x280, which is 640. The shifts are done unsigned so
// that a high top byte does not shift into a sign bit.
int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// The upper limits are exclusive: in a 640 wide image x may be 0 to 639, and 640 is already
// outside.
bool Inside(const EEPROM_MATCHING_POINT& p, int width, int height) {
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

// Packs three bytes from the top down and leaves the lowest byte zero: type 1, mode 2 and duration
// 3 give 0x01020300. Each field is masked to eight bits, so a duration of 256 would be sent as 0.
uint32_t DigitalConfigValue(int type, int mode, int duration) {
    return (static_cast<uint32_t>(type & 0xFF) << 24) | (static_cast<uint32_t>(mode & 0xFF) << 16) |
           (static_cast<uint32_t>(duration & 0xFF) << 8);
}

}  // namespace

// The index is the buffer's slot in m_pRawBuffers and stays with it while the pointer moves
// through the queues.
STRUCT_RAW_BUFFER::STRUCT_RAW_BUFFER(int index)
    : nIndex(index), pWords(std::make_unique<uint16_t[]>(kRawBufferWords)) {}

CCameraManager& CCameraManager::GetInstance() {
    // Built on the first call; the language guarantees that concurrent first calls construct it
    // once.
    static CCameraManager manager;
    return manager;
}

// An empty environment makes the accessors below fall back to the program-wide instances.
CCameraManager::CCameraManager() : CCameraManager(STRUCT_CAMERA_MANAGER_ENV{}) {}

CCameraManager::CCameraManager(STRUCT_CAMERA_MANAGER_ENV env) : m_env(std::move(env)) {
    // The logger outlives the manager: the destructor still logs.
    CLoggerEx::GetInstance();
    m_dwBlurTick = Now();
    // The program's one face detector is built here and kept by the context.
    if (!m_env.pDetectFace) {
        // An existing detector is kept, so building a second manager does not replace the one
        // already in use.
        CAppContext& context = CAppContext::GetInstance();
        if (!context.GetDetectFace())
            context.SetDetectFace(std::make_shared<CDetectFace>());
    }
}

CCameraManager::~CCameraManager() {
    DebugPrint("[ %s ] Start.", "CCameraManager::~CCameraManager");
    // The same test as in Connect: a socket, an ISP object or a running thread each count as
    // something left to close. A manager that never connected skips CloseLink altogether.
    if (m_hSocket != IRF_NO_SOCKET || m_pIspObject || m_threadIR.IsRunning() ||
        m_threadStream.IsRunning())
        CloseLink();
    DebugPrint("[ %s ] End.", "CCameraManager::~CCameraManager");
}

// Config, Detector, Pool and Now share one pattern: a member set in m_env wins, and otherwise the
// shared instance or the system tick is used. Code in this class should go through them, or a
// supplied replacement is bypassed.
const CConfigIni& CCameraManager::Config() const {
    return m_env.pConfig ? *m_env.pConfig : CConfigIni::GetInstance();
}

CDetectFace* CCameraManager::Detector() const {
    return m_env.pDetectFace ? m_env.pDetectFace : CAppContext::GetInstance().GetDetectFace();
}

CFrameBufferPool& CCameraManager::Pool() const {
    return m_env.pPool ? *m_env.pPool : CFrameBufferPool::GetInstance();
}

uint32_t CCameraManager::Now() const {
    return m_env.tickSource ? m_env.tickSource() : pv::GetTickCount();
}

// The size comes from the record and is 0 without one. SystemInformation writes it for the
// connected camera, so steps that need the real size have to run after it.
int CCameraManager::ThermalWidth() const {
    return m_pCameraRecord ? static_cast<int>(m_pCameraRecord->viewFever.nImageWidth) : 0;
}

int CCameraManager::ThermalHeight() const {
    return m_pCameraRecord ? static_cast<int>(m_pCameraRecord->viewFever.nImageHeight) : 0;
}

void CCameraManager::NotifyState(int code) {
    // The state is stored before the notification goes out, so a receiver that reads it back sees
    // the new code. Connect calls Notify directly for a plain connect failure because that must
    // leave m_nState as it was.
    m_nState = code;
    Notify(code, 0, 0);
}

void CCameraManager::AllocBuffers() {
    // Both queues are emptied before the refill. Without this, a buffer left over from the last
    // link would be queued twice and could be handed out for two frames at once. This relies on
    // the worker threads having ended, which Connect ensures.
    while (PopFreeRawBuffer()) {
    }
    while (PopFilledRawBuffer()) {
    }
    for (int slot = 0; slot < kRawBufferCount; ++slot) {
        // Buffers are allocated on the first Connect and reused by later ones, so their addresses
        // stay the same for the life of the manager.
        if (!m_pRawBuffers[slot])
            m_pRawBuffers[slot] = std::make_unique<STRUCT_RAW_BUFFER>(slot);
        m_queueFreeRaw.Push(m_pRawBuffers[slot].get());
    }
    if (!m_pRecvBuffer)
        m_pRecvBuffer = std::make_unique<uint8_t[]>(IRF_STAGING_BYTES);
    std::memset(m_pRecvBuffer.get(), 0, IRF_STAGING_BYTES);
    // The whole structure is reset, camera information included, so the buffer pointers have to be
    // filled in after this line and before DIDER_Connect2 receives it.
    m_camData = IRF_IR_CAM_DATA_T{};
    m_camData.recvBuffer = m_pRecvBuffer.get();
    m_camData.imageWords = kRawBufferWords;
    m_camData.image = m_pRawBuffers[0]->pWords.get();
    if (!m_pBlurWeights)
        m_pBlurWeights = std::make_unique<float[]>(kIrFrameElements);
    // One column and one row larger than the largest frame, as an integral image needs for its
    // zero border.
    if (!m_pBlurIntegral)
        m_pBlurIntegral =
            std::make_unique<double[]>((kIrFrameMaxWidth + 1) * (kIrFrameMaxHeight + 1));
}

bool CCameraManager::Connect(INotifyWindow* notifyWnd, const std::string& address, int port,
                             STRUCT_CAMERA_RECORD* record) {
    // Held for the whole set-up. The mutex is recursive because the failure paths below call
    // Disconnect, which locks it again on the same thread.
    std::lock_guard<std::recursive_mutex> link(m_lockLink);
    CLoggerEx& log = CLoggerEx::GetInstance();
    if (!record) {
        log.Log(">>> [ E ] [ FT ] Fever Camera Connect Fail. Msg[ %s ]",
                GetCameraErrorText(IRF_ERR_ARGUMENT).c_str());
        return false;
    }
    // What a failed stream left is closed first, and its threads have ended
    // before the events and raw queues are reset.
    if (m_hSocket != IRF_NO_SOCKET || m_pIspObject || m_threadIR.IsRunning() ||
        m_threadStream.IsRunning())
        CloseLink();

    // CloseLink leaves the stop events set, so without these resets the new threads would find a
    // stop request waiting for them.
    m_hIRStopEvent.Reset();
    m_hIRStartEvent.Reset();
    m_hStreamStopEvent.Reset();
    m_hStreamStartEvent.Reset();
    m_hNotifyWnd = notifyWnd;
    m_strAddress = address;
    // Port 0 stands for the default port; other values are range-checked further down, before the
    // cast to 16 bits.
    m_nPort = port == 0 ? IRF_DEFAULT_PORT : port;
    {
        CLockGuard isp(&m_lockIsp);  // SetChangePalette writes through it
        m_pCameraRecord = record;
    }
    m_fTempMean = 0.0f;
    m_fBaseOffset = 0.0f;
    log.Log("- [ FT ] ConnectThread Start. [ %s ][ %d ]", m_strAddress.c_str(), m_nPort);

    AllocBuffers();
    // Without a window to ask, 32 bits per pixel is assumed; SystemConfig passes the value on with
    // the palette.
    m_nBitsPerPixel = notifyWnd ? notifyWnd->GetScreenBitsPerPixel() : 32;
    m_ispInitConfig = __thermal_camera_isp_initial_configuration__{};

    const std::string host = m_strAddress.substr(0, kHostChars);
    // Starts as an argument error, so a port outside 1 to 65535 skips the connection attempt and
    // still runs through the common failure handling.
    int16_t status = IRF_ERR_ARGUMENT;
    if (m_nPort > 0 && m_nPort <= 0xFFFF) {
        IRF_SOCKET_T sock = IRF_NO_SOCKET;
        // Connects into a local variable, without m_lockSocket, because this call can take long.
        // The lock is taken only to publish the result, so a Disconnect on another thread can get
        // at the socket once it is there.
        status = DIDER_Connect2(&sock, &m_hTimer, host.c_str(), static_cast<uint16_t>(m_nPort),
                                &m_camData);
        CLockGuard guard(&m_lockSocket);
        m_hSocket = sock;
    }
    if (status != IRF_OK) {
        log.Log(">>> [ E ] [ FT ] Fever Camera Connect Fail. Msg[ %s ]",
                GetCameraErrorText(status).c_str());
        // Only failures while the state is RETRY are counted. Starting from 0, three failures
        // raise the count to 3 without a notification, and the fourth reports GIVE_UP. That
        // changes the state, so a further failed Connect takes the last branch and reports a plain
        // connect failure.
        if (m_nState == CAMERA_NOTIFY_RETRY && m_nRetryCount >= 3) {
            NotifyState(CAMERA_NOTIFY_GIVE_UP);
            Disconnect();
            m_nRetryCount = m_nRetryCount + 1;
        } else if (m_nState == CAMERA_NOTIFY_RETRY) {
            m_nRetryCount = m_nRetryCount + 1;
            Disconnect();
        } else {
            Notify(CAMERA_NOTIFY_CONNECT_FAIL, 0, 0);
            Disconnect();
        }
        return false;
    }
    // Has to be set before the set-up steps, because SendCameraMessage and SendMessageToCamera
    // refuse to send without it.
    m_bConnected = 1;
    log.Log("- [ FT ] Fever Camera Connect Success.");

    // Matching points are only needed when the visible camera is in use. This runs before
    // InitCamera, which requests the stream, so the EEPROM exchange is finished before frames are
    // asked for.
    if (CAppContext::GetInstance().m_bUseRealCam && !GetMatchingPoint()) {
        // The link is closed before the state is reported, here and after a failed InitCamera, so
        // whoever reacts to the notification does not meet a half-open connection.
        Disconnect();
        NotifyState(CAMERA_NOTIFY_NO_MATCHING_INFO);
        return false;
    }
    if (!InitCamera()) {
        Disconnect();
        NotifyState(CAMERA_NOTIFY_INIT_FAIL);
        return false;
    }

    // The threads start only after set-up has succeeded, so until this point the socket, the ISP
    // object and the ranges are used by the connecting thread's own steps.
    if (!m_threadIR.IsRunning())
        m_threadIR.Run(this, &CCameraManager::GetIRThread,
                       pv::StrFormat("[ %s ] IRImageThread", "CCameraManager::Connect"));
    if (!m_threadStream.IsRunning())
        m_threadStream.Run(this, &CCameraManager::StreamThread,
                           pv::StrFormat("[ %s ] StreamThread", "CCameraManager::Connect"));
    // Connected is reported before the threads are let go: a camera that drops
    // at once must leave its RETRY as the last state, not have it overwritten.
    m_nRetryCount = 0;
    m_bLinkFailed = false;
    NotifyState(CAMERA_NOTIFY_CONNECTED);
    m_hIRStartEvent.Set();
    m_hStreamStartEvent.Set();
    return true;
}

bool CCameraManager::GetMatchingPoint() {
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ FT ][ GetMatchingPoint ] EEPROM Get Matching Info Start.");
    // Sized for the complete EEPROM image, since RecvEEPROM is given no length to limit what it
    // writes.
    std::vector<uint8_t> image(IRF_EEPROM_BYTES, 0);
    int16_t status = SendGetEEPROM(m_hSocket, &m_hTimer);
    if (status != IRF_OK) {
        log.Log(">>> [E] [ FT ][ SendGetEEPROM ] Get EEPROM Fail. Msg[ %s ]",
                GetCameraErrorText(status).c_str());
        return false;
    }
    status = RecvEEPROM(m_hSocket, &m_hTimer, image.data());
    if (status != IRF_OK) {
        log.Log(">>> [E] [ FT ][ RecvEEPROM ] Recv EEPROM Fail. Msg[ %s ]",
                GetCameraErrorText(status).c_str());
        return false;
    }
    const uint8_t* p = image.data() + EEPROM_MATCHING_OFFSET;
    for (int k = 0; k < 4; ++k) {
        // Four thermal points come first and four visible ones follow 32 bytes later, each an x
        // and y of four bytes. For k = 1 the thermal point is read at offsets 8 and 12 and the
        // visible one at 40 and 44.
        m_matchingInfo.ptFever[k] = {ReadI32(p + 8 * k), ReadI32(p + 8 * k + 4)};
        m_matchingInfo.ptReal[k] = {ReadI32(p + 32 + 8 * k), ReadI32(p + 32 + 8 * k + 4)};
    }

    // A block whose points leave either image carries no usable matching
    // information, and neither does one that solves no homography.
    const bool empty = m_matchingInfo.IsEmpty();
    // The size is taken from the sensor code because SystemInformation has not yet written it to
    // the record. Codes other than 0x20 are treated as 640 x 480 here; SystemInformation later
    // accepts only 0x20 and 0x21.
    const int w = m_camData.camInfo.sensorCode == 0x20 ? 384 : 640;
    const int h = m_camData.camInfo.sensorCode == 0x20 ? 288 : 480;
    bool inside = true;
    // One point outside its image is enough to reject the block, since the four pairs are used
    // together.
    for (int k = 0; k < 4; ++k)
        inside = inside && Inside(m_matchingInfo.ptFever[k], w, h) &&
                 Inside(m_matchingInfo.ptReal[k], kRealWidth, kRealHeight);
    if (empty || !inside) {
        const std::string rule(35, '=');
        log.AddLog(rule);
        log.Log(empty
                    ? ">>> [E] [ FT ] EEPROM_MATCHING_INFO is Empty!"
                    : ">>> [E] [ FT ] EEPROM_MATCHING_INFO is Invalid! Points outside the image.");
        // The points are logged in both cases, so the values found in the camera can be read from
        // the log.
        for (int k = 0; k < 4; ++k) {
            log.Log("Matching Info < Fever%d > %d, %d   < Real%d > %d, %d", k,
                    m_matchingInfo.ptFever[k].x, m_matchingInfo.ptFever[k].y, k,
                    m_matchingInfo.ptReal[k].x, m_matchingInfo.ptReal[k].y);
        }
        log.AddLog(rule);
        return false;
    }
    // The context takes the points over only as the last step, after the emptiness and bounds
    // checks; its refusal means that no mapping between the images can be computed.
    if (!CAppContext::GetInstance().SetMatchingPoints(m_matchingInfo)) {
        log.Log(">>> [E] [ FT ] EEPROM_MATCHING_INFO is Invalid! No homography solves the points.");
        return false;
    }
    log.Log("- [ FT ][ GetMatchingPoint ] EEPROM Get Matching Info End.");
    return true;
}

bool CCameraManager::InitCamera() {
    // The order matters, and the first failure ends the chain. SystemInformation sets the image
    // size and MeasurementInformation the ranges, and SystemConfig uses both for the ISP object,
    // the range check and the frame region.
    if (!SystemInformation() || !MeasurementInformation() || !SystemCorrInfo() || !SystemConfig())
        return false;
    if (CAppContext::GetInstance().m_bUseBlackbody) {
        const CConfigIni& cfg = Config();
        // Passes four levels and then their four targets from the configuration; this happens only
        // when the blackbody is in use.
        m_blackBody.SetDistanceCorrection(cfg.m_aBBLevel[0], cfg.m_aBBLevel[1], cfg.m_aBBLevel[2],
                                          cfg.m_aBBLevel[3], cfg.m_aBBTarget[0], cfg.m_aBBTarget[1],
                                          cfg.m_aBBTarget[2], cfg.m_aBBTarget[3]);
    }
    return true;
}

bool CCameraManager::SystemInformation() {
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ FT ] < 1. SystemInformation > Run.");
    const IRF_IR_CAM_INFO_T& info = m_camData.camInfo;
    // Older information versions are refused before the sensor code is read. The refusal makes
    // Connect report INIT_FAIL.
    if (info.infoVersion < 0x21) {
        DebugPrint(">>> [E] [ FT ] This is RZ Model. Only Ondra models are supported.");
        return false;
    }
    int width = 0, height = 0;
    if (info.sensorCode == 0x20) {
        width = 384;
        height = 288;
    } else if (info.sensorCode == 0x21) {
        width = 640;
        height = 480;
    } else {
        log.Log(">>> [ E ] [ FT ] Invalid Sensor Type. [Sensor : %d]", info.sensorCode);
        return false;
    }
    // The size goes to two places: the record serves ThermalWidth and ThermalHeight, and
    // m_ispInitConfig is what the ISP object is created with. They have to agree, or regions and
    // frames would not fit the object.
    m_pCameraRecord->viewFever.nImageWidth = width;
    m_pCameraRecord->viewFever.nImageHeight = height;
    m_pCameraRecord->viewFever.Update();
    m_ispInitConfig.nImageWidth = width;
    m_ispInitConfig.nImageHeight = height;
    log.Log("- [ FT ] < 2. FeverCamera Image Size    Width[%d], Height[%d]", width, height);
    return true;
}

bool CCameraManager::MeasurementInformation() {
    CLoggerEx::GetInstance().Log("- [ FT ] < 2. MeasurementInformation > Run.");
    m_nRangeMask = IRF_InfoU16(&m_camData.camInfo, IRF_INFO_RANGE_MASK);
    // GetCurrentTempRange copies a range under the same lock, so a reader never sees one half
    // written.
    CLockGuard guard(&m_lockRanges);
    for (int n = 0; n < IRF_DYNAMIC_RANGE_COUNT; ++n) {
        STRUCT_TEMP_RANGE& range = m_ranges[n];
        // Each entry is cleared first, so a range that only the previous camera had does not
        // survive a reconnect.
        range = STRUCT_TEMP_RANGE{};
        // Bit n of the mask announces range n. With a mask of 0x1, range 0 is queried and range 1
        // keeps its defaults.
        if (!((m_nRangeMask >> n) & 1))
            continue;
        DIDER_GetTempRangeValue(&m_camData, static_cast<IRF_DYNAMIC_RANGE_T>(n), &range.fLowTemp,
                                &range.fHighTemp, &range.nRawLow, &range.nRawHigh);
    }
    return true;
}

bool CCameraManager::SystemCorrInfo() {
    CLoggerEx::GetInstance().Log("- [ FT ] < 3. SystemCorrInfo > Run.");
    // This step has nothing to do but log; returning true keeps the chain in InitCamera going.
    return true;
}

bool CCameraManager::SystemConfig() {
    CLoggerEx& log = CLoggerEx::GetInstance();
    // The record is not null here, because Connect rejects a null one before anything else
    // happens.
    STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    log.Log("- [ FT ] < 4. SystemConfig > Run.");
    m_ispInitConfig.nSdkType = record.nIspSdkType;
    m_ispInitConfig.nPlatform = record.nIspPlatform;
    m_ispInitConfig.nDeviceType = record.nIspDeviceType;
    m_ispInitConfig.bReserved = 0;
    const int tempMode = m_camData.camInfo.tempMode;
    // Kept in the record because GetCurrentTempRange uses it as the index into m_ranges.
    record.imageConfig.nCameraTempMode = tempMode;
    log.Log(
        "- [ FT ] < 5. ISP Setting Info. SDKType[%s], Platform[%s], DeviceType[%s], "
        "CameraTempMode[%s]",
        PickText(record.nIspSdkType, "CPU", "OpenCL", "CUDA"),
        PickText(record.nIspPlatform, "Intel", "NVIDIA", "AMD"),
        PickText(record.nIspDeviceType, "CPU", "GPU", "ACCELERATOR"),
        PickText(tempMode, "Normal", "High", "Medical"));
    // Only the blackbody step reads the active range; without a blackbody the
    // camera streams and the missing range is only logged.
    const bool rangePresent = tempMode < IRF_DYNAMIC_RANGE_COUNT &&
                              ((m_nRangeMask >> tempMode) & 1) &&
                              m_ranges[tempMode].fHighTemp > m_ranges[tempMode].fLowTemp;
    // A range counts as present when the mode is a valid index, its mask bit is set and its high
    // limit lies above its low one. With mask 0x1 and mode 1, the shifted mask is 0 and the range
    // is missing.
    if (!rangePresent) {
        log.Log(">>> [E] [ FT ] < 5. CameraTempMode[%d] has no temperature range. RangeMask[0x%X]",
                tempMode, static_cast<unsigned>(m_nRangeMask));
        if (CAppContext::GetInstance().m_bUseBlackbody)
            return false;
    }

    // Cleared before the new object is published: SetIsoTherm on the UI
    // thread sets them under the same lock once it sees the object.
    {
        CLockGuard isp(&m_lockIsp);
        std::fill(std::begin(m_bIsothermOn), std::end(m_bIsothermOn), 0);
        m_nIsothermCount = 0;
    }
    IspResult result = ISP_NONE;
    void* object = DIDER_CreateObject(&m_ispInitConfig, &result);
    // Both the pointer and the result have to be good; an object that comes back together with an
    // error is deleted here, as it never reaches the member.
    if (!object || result != kIspOk) {
        if (object)
            DIDER_DeleteObject(object);
        log.Log(">>> [E] [ FT ] < 6. DIDER_CreateObject Fail >  errMsg[ %s ]",
                GetISPErrorText(result).c_str());
        return false;
    }
    // From here on CloseLink owns the deletion. The later steps can simply return false, because
    // Connect then calls Disconnect, which removes the object.
    m_pIspObject = object;
    log.Log("- [ FT ] < 6. DORIZUD_CreateObject > OK.");

    log.Log("- [ FT ] < 7. Database Load Data >");
    // Runs before the palette and alarm output steps, since both read their values from the record
    // that is loaded here.
    CQueryManager::GetInstance().LoadCameraSettings(m_pCameraRecord);

    const int width = ThermalWidth(), height = ThermalHeight();
    // Stays -1 when there is no slot table as well as when AddRoi refuses, so both cases end in
    // the same error.
    int slot = -1;
    if (m_pRoiSlots) {
        CLockGuard guard(m_pRoiSlots->GetLock());
        // The corners are inclusive and cover the whole image: for 384 x 288 they run from 0, 0 to
        // 383, 287.
        slot = m_pRoiSlots->AddRoi(kRoiKindFrame, "Image", 0, kFrameRoiSlot, 0, 0, width - 1,
                                   height - 1);
    }
    if (slot == -1) {
        log.Log(">>> [E] [ FT ] < 8. SetDefault >  ROI[ FrameROI ] Add Fail.");
        return false;
    }
    log.Log("- [ FT ] < 8. SetDefaultROI > FrameROI OK.");

    __thermal_camera_isp_sdk_palette_config_param__ palette{};
    palette.nPaletteIndex = record.imageConfig.PALETTE;
    palette.bInvert = record.imageConfig.INVERT;
    palette.nBitsPerPixel = m_nBitsPerPixel;
    result = DIDER_SetPalette(m_pIspObject, &palette);
    if (result != kIspOk) {
        log.Log(">>> [E] [ FT ] < 9. SetDefaultPalette > Fail. errMsg[ %s ]",
                GetISPErrorText(result).c_str());
        return false;
    }
    log.Log("- [ FT ] < 9. SetDefaultPalette > OK.");

    log.Log("- [ FT ] < 10. Request Stream Start >");
    // The camera is asked to stream before the receiving threads exist; Connect starts them once
    // this method has returned true.
    if (!SendCameraMessage())
        return false;

    log.Log("- [ FT ] < 11. Alarm Digital Config Setting >");
    const STRUCT_ENVIRONMENT_INFO& env = record.env;
    if (env.DIGITAL1_ENABLE) {
        // Each enabled output gets two messages: its settings, then its own item with value 0 to
        // begin switched off. The settings share one item and are told apart by the index, 0 for
        // the first output and 1 for the second.
        const uint32_t value =
            DigitalConfigValue(env.DIGITAL1_TYPE, env.DIGITAL1_MODE, env.DIGITAL1_DURATION);
        if (!SendMessageToCamera(IR_CMD_CAMERA_CONFIG, kDigitalConfigItem, 0, value, 0, 0)) {
            log.Log(">>> [E] [ FT ] AlarmDigital1 Config SendmessageToCamera Fail...");
            return false;
        }
        if (!SendMessageToCamera(IR_CMD_CAMERA_CONFIG, kDigitalOut1Item, 0, 0, 0, 0)) {
            log.Log(">>> [E] [ FT ] AlarmDigital1 Off SendmessageToCamera Fail...");
            return false;
        }
    }
    // The second output is handled independently of the first, so either can be enabled alone.
    if (env.DIGITAL2_ENABLE) {
        const uint32_t value =
            DigitalConfigValue(env.DIGITAL2_TYPE, env.DIGITAL2_MODE, env.DIGITAL2_DURATION);
        if (!SendMessageToCamera(IR_CMD_CAMERA_CONFIG, kDigitalConfigItem, 1, value, 0, 0)) {
            log.Log(">>> [E] [ FT ] AlarmDigital2 Config SendmessageToCamera Fail...");
            return false;
        }
        if (!SendMessageToCamera(IR_CMD_CAMERA_CONFIG, kDigitalOut2Item, 0, 0, 0, 0)) {
            log.Log(">>> [E] [ FT ] AlarmDigital2 Off SendmessageToCamera Fail...");
            return false;
        }
    }
    return true;
}

bool CCameraManager::SendDigitalOff(int port, uint16_t item) {
    // The port number is for the debug text only; the item decides which output is switched.
    DebugPrint("[ S ] Alarm Digital Port[%d], Enable[%d]", port, 0);
    return SendMessageToCamera(IR_CMD_CAMERA_CONFIG, item, 0, 0, 0, 0);
}

bool CCameraManager::Disconnect() {
    // Tries first, because waiting at once could mean waiting for a Connect that is itself stuck
    // in a receive. When Connect calls this on its own thread, the recursive mutex lets it
    // through.
    std::unique_lock<std::recursive_mutex> link(m_lockLink, std::try_to_lock);
    if (!link.owns_lock()) {
        // A Connect on another thread may wait for a camera that never
        // answers: its receive fails now and it gives the link up.
        {
            CLockGuard guard(&m_lockSocket);
            if (m_hSocket != IRF_NO_SOCKET)
                pv::ShutdownSocket(m_hSocket);
        }
        link.lock();
    }
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("- [ FT ][ Disconnect ] Disconnect Start.");
    // The off commands need a live link; without one only the flags are cleared.
    const bool linked = m_hSocket != IRF_NO_SOCKET && m_bConnected;
    if (m_bDigitalOut1On) {
        // Cleared whether or not the command can be sent, so a second Disconnect does not try
        // again.
        m_bDigitalOut1On = 0;
        if (linked)
            SendDigitalOff(0, kDigitalOut1Item);
    }
    if (m_bDigitalOut2On) {
        m_bDigitalOut2On = 0;
        if (linked)
            SendDigitalOff(1, kDigitalOut2Item);
    }
    // Comes after the off commands, since it shuts the socket down and nothing can be sent
    // afterwards.
    CloseLink();
    log.Log("- [ FT ][ Disconnect ] Disconnect End.");
    return true;
}

void CCameraManager::CloseLink() {
    CLoggerEx& log = CLoggerEx::GetInstance();
    // Taken before the stop signal: a thread that ends at once was still running.
    const bool irRunning = m_threadIR.IsRunning();
    const bool streamRunning = m_threadStream.IsRunning();
    if (irRunning || streamRunning)
        log.Log("- [ FT ][ Disconnect ] IRImageThread StopEvent.");
    // The shutdown order is fixed: signal both threads, wake a blocked receive, join the threads,
    // close the socket, and delete the ISP object last. Closing or deleting earlier would take a
    // resource away from a thread still using it.
    m_hIRStopEvent.Set();
    if (irRunning || streamRunning)
        log.Log("- [ FT ][ Disconnect ] StreamThread StopEvent.");
    m_hStreamStopEvent.Set();
    {
        // A receive blocked on a silent or vanished camera returns now.
        CLockGuard guard(&m_lockSocket);
        // The socket is only shut down here, not closed, so the handle stays valid for the threads
        // until they have been joined.
        if (m_hSocket != IRF_NO_SOCKET)
            pv::ShutdownSocket(m_hSocket);
    }
    // Also a thread that has just ended by itself is joined here, so the next
    // Connect can start it again.
    m_threadIR.Stop(pv::kInfinite);
    if (m_bConnected && irRunning)
        log.Log("- [ FT ][ Disconnect ] IRImageThraed WaitForClose. OK");
    // Waits without a time limit, because the socket and the ISP object below may be released only
    // after the thread has ended.
    m_threadStream.Stop(pv::kInfinite);
    if (streamRunning)
        log.Log("- [ FT ][ Disconnect ] StreamThread WaitForClose. OK");
    if (m_hSocket != IRF_NO_SOCKET) {
        int16_t status;
        {
            CLockGuard guard(&m_lockSocket);
            IRF_SOCKET_T sock = m_hSocket;
            status = DIDER_Disconnect(&sock, &m_hTimer);
            // Forgotten whatever the status says, so a failed close is logged once and the handle
            // is not used again.
            m_hSocket = IRF_NO_SOCKET;
            m_hTimer = nullptr;
        }
        if (status == IRF_OK)
            log.Log("- [ FT ][ Disconnect ] Network Handle Close.");
        else
            log.Log(">>> [E] [ FT ][ Disconnect ] Network Handle Close Fail. CODE[%d], MSG[%s]",
                    status, GetCameraErrorText(status).c_str());
    }
    // Deleted only now that no pipeline step can use it, and while no
    // command wrapper is inside a call on it.
    CLockGuard isp(&m_lockIsp);
    // The exchange empties the member before the deletion, so code that reads it from then on
    // finds no object, and a repeated CloseLink has nothing left to delete.
    if (void* object = m_pIspObject.exchange(nullptr)) {
        const IspResult result = DIDER_DeleteObject(object);
        if (result == kIspOk) {
            DebugPrint("[ S ] [ %s ] ISP SDK Delete Object OK.", "CCameraManager::Disconnect");
            log.Log("- [ FT ][ Disconnect ] ISP SDK Delete Obejct.");
        } else {
            log.Log(">>> [E] [ FT ][ Disconnect ] ISP SDK Delete Object Fail. CODE[%d], MSG[%s]",
                    result, GetISPErrorText(result).c_str());
        }
    }
}

bool CCameraManager::SendCameraMessage() {
    // The handle is read once, so the check and the send use the same value even if another thread
    // clears the member in between.
    const IRF_SOCKET_T sock = m_hSocket;
    if (!m_bConnected || sock == IRF_NO_SOCKET)
        return false;
    const int16_t status = DIDER_SendCommand(sock, &m_hTimer, IR_CMD_STREAM_START);
    if (status == IRF_OK)
        return true;
    CLoggerEx::GetInstance().Log(
        ">>> [E] DIDER_SendCameraMessage Fail. MSG[%d], CMD[%d], errCODE[%d], errMSG[%s]",
        IR_CMD_STREAM_START, 0, status, GetCameraErrorText(status).c_str());
    return false;
}

// The first and the last two parameters are unnamed and ignored. What is sent is a camera
// configuration made of item, index and value, whatever message number the caller passes.
bool CCameraManager::SendMessageToCamera(int, uint16_t item, uint16_t index, uint32_t value, int,
                                         int) {
    const IRF_SOCKET_T sock = m_hSocket;
    if (!m_bConnected || sock == IRF_NO_SOCKET)
        return false;
    const int16_t status = DIDER_SendCameraConfig(sock, &m_hTimer, item, index, value, 0, 0);
    if (status == IRF_OK)
        return true;
    CLoggerEx::GetInstance().Log(
        ">>> [E] DIDER_SendMessageToCamera Fail. MSG[%d], CMD[%d], RCODE[%d], RCODE2[%d], "
        "RCODE3[%d], RCODE4[%d],   errCODE[%d], errMSG[%s]",
        IR_CMD_CAMERA_CONFIG, item, index, static_cast<int>(value), 0, 0, status,
        GetCameraErrorText(status).c_str());
    return false;
}

bool CCameraManager::SetIsoTherm(const STRUCT_ISOTHERM* item) {
    // Held across the SDK call, so CloseLink cannot delete the object while it is in use. It also
    // covers the isotherm flags, which SystemConfig resets under the same lock.
    CLockGuard isp(&m_lockIsp);
    void* object = m_pIspObject;
    if (!item || !object || !m_bConnected)
        return false;
    __thermal_camera_isp_sdk_isotherm_config_param__ config{};
    config.bEnable = item->m_bEnable;
    config.nTrackBy = item->m_nTrackBy;
    config.fLowestTemp = item->m_fMinTemp;
    config.fHighestTemp = item->m_fMaxTemp;
    config.nLowestLevel = item->m_nMinVal;
    config.nHighestLevel = item->m_nMaxVal;
    config.nColor = item->m_clrColor;
    const IspResult result = DIDER_SetIsotherm(object, &config, item->m_nIndex);
    // The flags change only after the ISP has accepted the isotherm, so a refused one leaves the
    // count as it was.
    if (result != kIspOk) {
        DebugPrint(">> [ E ] SetIsoTherm Idx(%d) Fail. [ Err : %s ]", item->m_nIndex,
                   GetISPErrorText(result).c_str());
        return false;
    }
    // One flag per isotherm number: sending the same isotherm twice counts once.
    if (item->m_nIndex >= 0 && item->m_nIndex < 4) {
        // Stored as exactly 1 or 0, because the count below looks for the value 1. With isotherms
        // 0 and 2 enabled the count is 2; sending number 2 again disabled brings it to 1.
        m_bIsothermOn[item->m_nIndex] = item->m_bEnable ? 1 : 0;
        m_nIsothermCount =
            static_cast<int>(std::count(std::begin(m_bIsothermOn), std::end(m_bIsothermOn), 1));
    }
    return true;
}

STRUCT_TEMP_RANGE CCameraManager::GetCurrentTempRange() const {
    // Without a record the mode stays 0 and the first range is returned.
    int mode = 0;
    {
        CLockGuard isp(&m_lockIsp);  // Connect sets the record under it
        if (m_pCameraRecord != nullptr)
            mode = m_pCameraRecord->imageConfig.nCameraTempMode;
    }
    // Taken after m_lockIsp has been released, so the two locks are never nested here and no order
    // between them has to be kept.
    CLockGuard guard(&m_lockRanges);
    // The mode was reported by the camera and may lie beyond the table; the caller then gets a
    // default range instead of a read past the end.
    if (mode < 0 || mode >= IRF_DYNAMIC_RANGE_COUNT)
        return {};
    return m_ranges[mode];
}

bool CCameraManager::SetChangePalette(int palette) {
    {
        CLockGuard isp(&m_lockIsp);
        void* object = m_pIspObject;
        if (!object || !m_bConnected || !m_pCameraRecord)
            return false;
        __thermal_camera_isp_sdk_palette_config_param__ config{};
        // Reads the current settings first and changes only the index, so the inversion and the
        // bits per pixel set by SystemConfig carry over.
        IspResult result = DIDER_GetPalette(object, &config);
        if (result != kIspOk) {
            DebugPrint(">> [ E ] SetChangePalette GetPaletteInfo Fail. [ Err : %s ]",
                       GetISPErrorText(result).c_str());
            return false;
        }
        config.nPaletteIndex = palette;
        result = DIDER_SetPalette(object, &config);
        if (result != kIspOk) {
            DebugPrint(">> [ E ] SetChangePalette SetPaletteInfo Fail. [ Err : %s ]",
                       GetISPErrorText(result).c_str());
            return false;
        }
    }
    std::string id;
    {
        // Connect changes the record pointer under the same lock.
        CLockGuard isp(&m_lockIsp);
        // Checked again because the lock was released after the first block.
        if (!m_pCameraRecord)
            return false;
        m_pCameraRecord->imageConfig.PALETTE = palette;
        id = m_pCameraRecord->GetCameraID();
    }
    // The identifier was copied under the lock so that the database update can run outside it and
    // does not hold up other ISP calls. The record and the database are updated only after the ISP
    // has taken the palette.
    CQueryManager::GetInstance().UpdatePalette(id, palette);
    return true;
}

bool CCameraManager::SetConfigROI(const STRUCT_ROI_ITEM* roi) {
    CLockGuard isp(&m_lockIsp);
    void* object = m_pIspObject;
    if (!roi || !object)
        return false;
    // Starts zeroed, so the fields that a type does not use, such as the rectangle of a polygon,
    // are sent as 0.
    __thermal_camera_isp_sdk_roi_config_param__ config{};
    config.bEnable = roi->m_bUsed;
    config.nType = roi->m_nType;
    if (roi->m_nType == ISP_ROI_RECTANGLE || roi->m_nType == ISP_ROI_BOX) {
        config.nX = roi->m_rcImage.left;
        config.nY = roi->m_rcImage.top;
        // The stored edges are inclusive, so the size needs the extra one: left 10 and right 19
        // make a width of 10.
        config.nWidth = roi->m_rcImage.right - roi->m_rcImage.left + 1;
        config.nHeight = roi->m_rcImage.bottom - roi->m_rcImage.top + 1;
    } else if (roi->m_nType == ISP_ROI_POLYGON) {
        // A stored point count never reads past the item's points.
        const int count = std::clamp(roi->m_nPointCount, 0, STRUCT_ROI_ITEM::kMaxPoints);
        const int width = ThermalWidth(), height = ThermalHeight();
        config.nPointCount = count;
        for (int i = 0; i < count; ++i) {
            const pv::Point& p = roi->m_pImagePoints[static_cast<size_t>(i)];
            // A point drawn on the far edge may equal the width, one past the last column; in a
            // 384 wide image 384 becomes 383. Just that exact value is moved, and y is treated the
            // same way.
            config.points[i].x = p.x == width ? width - 1 : p.x;
            config.points[i].y = p.y == height ? height - 1 : p.y;
        }
    }
    const IspResult result = DIDER_SetROI(object, &config, roi->m_nIndex);
    if (result == kIspOk)
        return true;
    const std::string text = GetISPErrorText(result);
    DebugPrint(
        ">> [ E ] SetConfigROI() DORIZUD_SetConfig Fail! [ROI Idx : %d, Type : %d, Err : %s], "
        "x[%d], y[%d], w[%d], h[%d]",
        roi->m_nIndex, roi->m_nType, text.c_str(), config.nX, config.nY, config.nWidth,
        config.nHeight);
    CLoggerEx::GetInstance().Log(">>> [E] DORIZUD_SetConfig Fail. IDX[%d], TYPE[%d], ERRMSG[%s]",
                                 roi->m_nIndex, roi->m_nType, text.c_str());
    return false;
}

// Status 1 and -100 give an empty text. Codes not listed fall through to the unknown text, so the
// result can be logged for any status.
std::string CCameraManager::GetCameraErrorText(int16_t status) {
    switch (status) {
        case 1:
        case -100:
            return "";
        case -1:
            return "Invalid Handle.";
        case -2:
            return "File Open Error.";
        case -3:
            return "File Close Error.";
        case -4:
            return "TVF File Read Error.";
        case -5:
            return "File Stream Buffer Allocation Error.";
        case -6:
            return "End of TVF File.";
        case -7:
            return "Begin of TVF File.";
        case -8:
            return "TVF File Write Error.";
        case -9:
            return "Not Found WS2_32.dll.";
        case -10:
            return "Connection error from a Camera.";
        case -11:
            return "Disconnected from a Camera.";
        case -12:
            return "Unknown Network Packet ID.";
        case -13:
            return "Message Sending Error.";
        case -14:
            return "First Frame size Error.";
        case -15:
            return "Image Filter Size Error.";
        case -16:
            return "Image Frame Count is Bigger than Limit.";
        case -17:
            return "Palette File open Error.";
        case -18:
            return "TVF File Signature Error.";
        case -19:
            return "Unsupported Filter Type.";
        case -20:
            return "Unsupported Packet Type.";
        case -1000:
            return "Buffer Allocation Error.";
        case -1001:
            return "Invalid API Parameter.";
        case -1002:
            return "INvalid Model Type.";
        case -1003:
            return "Unsupported Model Type.";
        case -1004:
            return "Not Enough memory.";
        case -1005:
            return "Error Packet size.";
        default:
            return "Unknown Error.";
    }
}

// These codes are separate from the camera's: here 2 means success and 0 means that no result was
// set, which is the value SystemConfig starts with.
std::string CCameraManager::GetISPErrorText(int result) {
    switch (result) {
        case 2:
            return "SUCCESS";
        case 1:
            return "CANCEL";
        case 0:
            return "NONE";
        case -1:
            return "ISP_ERROR";
        case -2:
            return "ISP_OBJECT_NOT_FOUND";
        case -3:
            return "INVALID_BITS_PIXEL";
        case -4:
            return "INVALID_CORR_INFO";
        case -5:
            return "INVALID_NOTIFY_MODE";
        case -6:
            return "INVALID_PARAM";
        case -7:
            return "INVALID_PLATFORM";
        case -8:
            return "INVALID_ROI_RANGE";
        case -9:
            return "INVALID_ROI_TYPE";
        case -10:
            return "INVALID_SPAN";
        case -11:
            return "INVALID_TARGET_MODEL";
        case -13:
            return "COPY_FAILURE";
        case -14:
            return "DELETE_ISP_OBJECT_FAILURE";
        case -16:
            return "KERNEL_FAIL";
        case -17:
            return "READ_PALETTE_FILE_FAILURE";
        case -18:
            return "CL_ERROR";
        default:
            return "UNKOWN ERROR CODE";
    }
}
