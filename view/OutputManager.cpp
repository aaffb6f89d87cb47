/*
 * Runs snapshot jobs on a fixed set of slots and drives the alarm's sound, digital outputs and
 * history entry. SetViews has to come first; StartJob then claims a slot, names its file and hands
 * it to a pool thread, where OutputThread stamps the time, copies the frames and has ProcessJob
 * write the file, until a stop or the end of a one-shot job. ReleaseSlot returns the slot. The
 * busy flag and the idle event together tell whether a slot can be reused, and m_lock guards the
 * slots' allocation and the pending names shared by the threads.
 */
#include "view/OutputManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <opencv2/imgproc.hpp>

#include "camera/BlackBodyDetector.h"
#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/config/RoiItem.h"
#include "core/log/LoggerEx.h"
#include "core/thread/ThreadPoolEx.h"
#include "platform/os/format.h"
#include "view/ROIManager.h"
#include "view/SoundPlayback.h"

namespace {

constexpr uint32_t kTextAlarmEvent = 50186;
constexpr uint32_t kTextPictureSaved = 50182;

}  // namespace

STRUCT_OUTPUT_JOB::~STRUCT_OUTPUT_JOB() {
    // The renders are cached across jobs and belong to the slot, so they go with it, each target
    // before the image it draws on.
    for (STRUCT_OUTPUT_RENDER& r : m_render) {
        pv::gfx::SafeRelease(r.pTarget);
        pv::gfx::SafeRelease(r.pImage);
    }
}

COutputManager& COutputManager::GetInstance() {
    static COutputManager instance;
    return instance;
}

// An empty environment makes the accessors below fall back to the program's singletons.
COutputManager::COutputManager() : COutputManager(STRUCT_OUTPUT_MANAGER_ENV{}) {}

COutputManager::COutputManager(STRUCT_OUTPUT_MANAGER_ENV env) : m_env(env) {
    // The index is fixed for the slot's lifetime; FindJob and StartJob report it and GetJob takes
    // it back.
    for (int i = 0; i < kOutputJobCount; ++i)
        m_aJobs[i].m_nIndex = i;
}

COutputManager::~COutputManager() {
    // The job threads use this object and its drawing factories, so all of them must be done
    // before anything is released. An unused slot passes at once because its idle event starts out
    // set. The digital outputs are not touched here; StopAll switches them off.
    for (STRUCT_OUTPUT_JOB& job : m_aJobs) {
        job.m_hStopEvent.Set();
        job.m_hIdleEvent.Wait();
    }
    CloseAlarmSound();
    pv::gfx::SafeRelease(m_pDWriteFactory);
    pv::gfx::SafeRelease(m_pWICFactory);
    pv::gfx::SafeRelease(m_pFactory);
}

CFrameBufferPool& COutputManager::Pool() const {
    return m_env.pPool ? *m_env.pPool : CFrameBufferPool::GetInstance();
}
CThreadPoolEx& COutputManager::ThreadPool() const {
    return m_env.pThreadPool ? *m_env.pThreadPool : CThreadPoolEx::GetInstance();
}
CCameraManager& COutputManager::CameraManager() const {
    return m_env.pCameraManager ? *m_env.pCameraManager : CCameraManager::GetInstance();
}
CAppContext& COutputManager::Context() const {
    return m_env.pAppContext ? *m_env.pAppContext : CAppContext::GetInstance();
}

// Jobs may start once a record is set; a null record blocks new ones and leaves the scales as they
// were.
void COutputManager::SetViews(STRUCT_CAMERA_RECORD* record, CIsothermBar* isothermBar,
                              pv::MessageTarget* notifyWnd) {
    m_pCameraRecord = record;
    m_pIsothermBar = isothermBar;
    m_hNotifyWnd = notifyWnd;
    // An image size still unknown gives a zero scale, never a division by zero.
    auto scale = [](int span, int size) {
        return size > 0 ? static_cast<float>(span) / size : 0.0f;
    };
    if (record != nullptr) {
        const int w = record->viewFever.nImageWidth, h = record->viewFever.nImageHeight;
        if (Context().m_bUseRealCam) {
            // The scales take image pixels to render pixels: a thermal image 640 wide in a half
            // 480 wide gives 0.75, and 480 high in 270 gives 0.5625.
            m_fScaleX = scale(kDualHalfWidth, w);
            m_fScaleY = scale(kDualHalfHeight, h);
            m_fRealScaleX = scale(kDualHalfWidth, record->viewReal.nImageWidth);
            m_fRealScaleY = scale(kDualHalfHeight, record->viewReal.nImageHeight);
        } else {
            m_fScaleX = scale(kSingleWidth, w);
            m_fScaleY = scale(kSingleHeight, h);
        }
    }
    m_bInitialized = record != nullptr;
}

// Clears what the last job left but keeps the cached renders and the idle event. Clearing the stop
// event matters most: StopJob and StopAll also set it on slots without a job, and a new thread
// would end before its first snapshot.
void COutputManager::ResetSlot(STRUCT_OUTPUT_JOB* job) {
    job->m_bOneShot = 0;
    job->m_hStopEvent.Reset();
    job->m_hWorkEvent.Reset();
    job->m_bThermalFrame = false;
    job->m_bRealFrame = false;
    job->m_pThread = nullptr;
    job->m_nThreadId = 0;
    job->m_nRepeatMs = 0;
}

// The slot is not marked busy here, so a second call before StartJob does so would return the same
// one. This holds together because jobs are started from one thread.
STRUCT_OUTPUT_JOB* COutputManager::GetFreeSlot() {
    CLockGuard guard(&m_lock);
    for (STRUCT_OUTPUT_JOB& job : m_aJobs) {
        // A slot is free once its last thread has let go of it too.
        if (job.m_bBusy || !job.m_hIdleEvent.IsSet())
            continue;
        ResetSlot(&job);
        return &job;
    }
    return nullptr;
}

bool COutputManager::FindJob(int kind, int* index) {
    CLockGuard guard(&m_lock);
    for (const STRUCT_OUTPUT_JOB& job : m_aJobs) {
        if (job.m_bBusy && job.m_nKind == kind) {
            if (index != nullptr)
                *index = job.m_nIndex;
            return true;
        }
    }
    // kOutputJobCount lies one past the last slot, so GetJob turns it into null and StopJob
    // ignores it.
    if (index != nullptr)
        *index = kOutputJobCount;
    return false;
}

std::string COutputManager::GetKindName(int kind) {
    switch (kind) {
        case OUTPUT_EXPORT_JPEG:
            return "Export JPEG";
        case OUTPUT_FACE_DETECTION_JPEG:
            return "FaceDetection JPEG";
        case OUTPUT_ALARM_JPEG:
            return "Alarm JPEG";
        default:
            return std::string();
    }
}

STRUCT_OUTPUT_JOB* COutputManager::GetJob(int index) {
    return index >= 0 && index < kOutputJobCount ? &m_aJobs[index] : nullptr;
}

// Order matters here: the slot is filled, stamped and named before the thread runs, since the
// thread reads all of it and a one-shot job may be over before Run returns. The path is handed to
// the caller from the local copy for the same reason.
int COutputManager::StartJob(int kind, int repeatMs, bool oneShot, std::string* pathOut) {
    if (!m_bInitialized) {
        DebugPrint(">> [E] OutputManager was not Initialized.");
        return -1;
    }
    STRUCT_OUTPUT_JOB* job = GetFreeSlot();
    if (job == nullptr) {
        DebugPrint(">> [ E ] Maxinum OutputData Size.");
        return -1;
    }
    // m_bInitialized is set only together with a non-null record, so the pointer can be followed
    // here.
    const STRUCT_ENVIRONMENT_INFO& env = m_pCameraRecord.load()->env;
    {
        CLockGuard guard(&m_lock);
        job->m_nKind = kind;
        job->m_bBusy = 1;
        job->m_nRepeatMs = repeatMs;
        job->m_bOneShot = oneShot ? 1 : 0;
        // Reset together with the busy flag: from here on StopAll and the destructor wait for this
        // job, so every way out must reach ReleaseSlot.
        job->m_hIdleEvent.Reset();
        job->m_strOutputPath = env.OUTPUT_PATH;
        job->m_strFacePath = env.strFacePath;
        job->m_strAlarmPath = env.strAlarmPath;
    }
    StampTime(job);
    const std::string path = MakeFileName(job);
    {
        CLockGuard guard(&m_lock);
        job->m_strPath = path;
    }
    if (pathOut != nullptr)
        *pathOut = path;
    // The event stays set until the thread resets it, so it can be signalled before the thread
    // exists and the first snapshot still starts without delay.
    job->m_hWorkEvent.Set();

    const std::string name = GetKindName(kind);
    CThreadEx<COutputManager>* thread = ThreadPool().CreateThread<COutputManager>(
        pv::StrFormat("***** OutputThread - %s", name.c_str()));
    {
        CLockGuard guard(&m_lock);
        job->m_pThread = thread;
    }
    const unsigned id = thread->Run(this, &COutputManager::OutputThread,
                                    pv::StrFormat("**** OutputThread - %s", name.c_str()), job);
    // ReleaseSlot also drops the reserved file name and sets the idle event, without which StopAll
    // would wait forever.
    if (id == 0) {
        // No thread runs the slot: give it back as the thread's end would.
        ReleaseSlot(job);
        return -1;
    }
    CLockGuard guard(&m_lock);
    // A one-shot job may have ended already and freed the slot.
    if (job->m_pThread == thread)
        job->m_nThreadId = id;
    return job->m_nIndex;
}

void COutputManager::StopJob(int index) {
    // This only signals: the slot stays busy until its thread has finished the current snapshot
    // and released it.
    if (STRUCT_OUTPUT_JOB* job = GetJob(index))
        job->m_hStopEvent.Set();
}

void COutputManager::StampTime(STRUCT_OUTPUT_JOB* job) {
    job->m_stTime = pv::GetLocalTime();
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March is 2.
    tm.tm_year = job->m_stTime.year - 1900;
    tm.tm_mon = job->m_stTime.month - 1;
    tm.tm_mday = job->m_stTime.day;
    tm.tm_hour = job->m_stTime.hour;
    tm.tm_min = job->m_stTime.minute;
    tm.tm_sec = job->m_stTime.second;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    // The stamp of the very time taken, so the weekday always matches the date.
    job->m_tTime = static_cast<int64_t>(std::mktime(&tm));
}

void COutputManager::ReleaseSlot(STRUCT_OUTPUT_JOB* job) {
    {
        CLockGuard guard(&m_lock);
        // A job stopped before its snapshot still holds a reserved name; left in the set, it would
        // stay taken for as long as the manager lives.
        if (!job->m_strPath.empty())
            m_setPendingNames.erase(job->m_strPath);
        job->m_strPath.clear();
        ResetSlot(job);
        job->m_bBusy = 0;
    }
    // The last touch of the manager: a waiter in StopAll or the destructor may
    // go on (and destroy it) at once.
    job->m_hIdleEvent.Set();
}

int COutputManager::OutputThread(void* arg) {
    auto* job = static_cast<STRUCT_OUTPUT_JOB*>(arg);
    const std::string name = GetKindName(job->m_nKind);
    // The first wait has no time limit and ends with the work event or a stop. After that the
    // repeat interval is the limit, and running out of time is what triggers the next snapshot.
    uint32_t wait = pv::kInfinite;
    for (;;) {
        const int woke = pv::WaitAny({&job->m_hStopEvent, &job->m_hWorkEvent}, wait);
        if (woke == 0) {
            DebugPrint("***** [ S ] OutputThread - %s Stop Singal. Break.", name.c_str());
            break;
        }
        if (woke == 1) {
            // The event does not reset itself; left set, it would end every later wait at once.
            job->m_hWorkEvent.Reset();
            wait = static_cast<uint32_t>(job->m_nRepeatMs);
        }
        // Stamped anew for each snapshot, so the date text follows the repeats. The first file
        // keeps the name StartJob gave it from its own, slightly earlier stamp.
        StampTime(job);
        TakeFrames(job);
        bool named = false;
        {
            CLockGuard guard(&m_lock);
            named = !job->m_strPath.empty();
        }
        // The first round finds the name from StartJob. ProcessJob empties it after each write, so
        // later rounds make their own.
        if (!named) {
            const std::string path = MakeFileName(job);
            CLockGuard guard(&m_lock);
            job->m_strPath = path;
        }
        ProcessJob(job);
        if (job->m_bOneShot)
            break;
    }
    DebugPrint("***** [ S ] OutputThread - %s Close.", name.c_str());
    ReleaseSlot(job);
    return 1;
}

// Copies everything the render needs, so drawing and writing take place without holding the pool's
// frames. The flags are cleared first: a source that delivers nothing leaves its flag false, even
// if the slot still holds an older picture.
void COutputManager::TakeFrames(STRUCT_OUTPUT_JOB* job) {
    const STRUCT_CAMERA_RECORD* record = m_pCameraRecord.load();
    const int w = record ? static_cast<int>(record->viewFever.nImageWidth) : 0;
    const int h = record ? static_cast<int>(record->viewFever.nImageHeight) : 0;
    job->m_bThermalFrame = false;
    job->m_nTargetCount = 0;
    Pool().ReadCurrentFever([&](const STRUCT_IR_FRAME* frame) {
        // The size comes from the record, not from the frame, so it is checked against the largest
        // frame before that many pixels are copied.
        if (frame == nullptr || w <= 0 || h <= 0 || w > kIrFrameMaxWidth || h > kIrFrameMaxHeight)
            return;
        const uint32_t* src = frame->bIsotherm ? frame->pIsotherm : frame->pPaletted;
        // create keeps the existing memory when size and type are unchanged. A newly made matrix
        // has no gaps between rows, so one memcpy covers the image, 4 bytes a pixel.
        job->m_matThermalSource.create(h, w, CV_8UC4);
        std::memcpy(job->m_matThermalSource.data, src, static_cast<size_t>(w) * h * 4);
        // The count sizes the copy into m_aTargets, which holds kMaxTargets entries.
        job->m_nTargetCount = std::clamp(frame->nTargetCount, 0, kMaxTargets);
        std::copy(frame->targets, frame->targets + job->m_nTargetCount, job->m_aTargets);
        job->m_bThermalFrame = true;
    });

    job->m_bRealFrame = false;
    if (Context().m_bUseRealCam) {
        const int rw = record ? static_cast<int>(record->viewReal.nImageWidth) : 0;
        const int rh = record ? static_cast<int>(record->viewReal.nImageHeight) : 0;
        Pool().ReadCurrentReal([&](const STRUCT_REAL_BUFFER* buffer) {
            if (buffer == nullptr || buffer->matImage.empty())
                return;
            // Only the captured part of the buffer holds the picture.
            const cv::Mat& m = buffer->matImage;
            // The record's size is used only if it fits the buffer: 1280 of 1920 columns crops to
            // 1280, while 0 or 2000 takes all 1920. A larger rectangle would make OpenCV throw.
            const int cw = rw > 0 && rw <= m.cols ? rw : m.cols;
            const int ch = rh > 0 && rh <= m.rows ? rh : m.rows;
            // Scaled down while copying: the render draws it at its own size.
            cv::resize(m(cv::Rect(0, 0, cw, ch)), job->m_matRealSource,
                       cv::Size(kDualHalfWidth, kDualHalfHeight), 0, 0, cv::INTER_LINEAR);
            job->m_bRealFrame = true;
        });
    }

    job->m_bBlackBody = false;
    if (Context().m_bUseBlackbody) {
        IRoiSlots* slots = m_pRoiSlots != nullptr ? m_pRoiSlots : &CROIManager::GetInstance();
        // The lock is held while the item is read; the rectangle is copied out, so the drawing
        // needs neither the lock nor the item.
        CLockGuard guard(slots->GetLock());
        if (const STRUCT_ROI_ITEM* item = slots->FindSlot(kBBRoiSlot)) {
            job->m_rcBlackBody = item->m_rcImage;
            job->m_bBlackBody = true;
        }
    }
}

bool COutputManager::ProcessJob(STRUCT_OUTPUT_JOB* job) {
    const bool saved = Context().m_bUseRealCam ? SaveDualJpeg(job) : SaveSingleJpeg(job);
    std::string path;
    {
        CLockGuard guard(&m_lock);
        // The swap empties the slot's path, which makes the next round choose a new name. The
        // reservation ends whether or not the write succeeded: a written file is now found on
        // disk, and a failed one frees its name.
        path.swap(job->m_strPath);
        m_setPendingNames.erase(path);
    }
    if (saved && job->m_nKind == OUTPUT_EXPORT_JPEG) {
        // Announced only now that the file exists.
        const std::string text = Context().LoadText(kTextPictureSaved);
        Context().AddEvent(pv::StrFormat("%s", text.c_str()), 0xFFFFFF, 1, path, true);
        CLoggerEx::GetInstance().Log("[ PVT ] ExportJPEG! Path : %s", path.c_str());
    }
    return saved;
}

void COutputManager::CloseAlarmSound() {
    // An id of 0 means no sound is open, so the call can be repeated, as StopAlarmOutputs, StopAll
    // and the destructor do.
    if (m_nAlarmSoundId == 0)
        return;
    CloseSoundDevice(m_nAlarmSoundId);
    m_nAlarmSoundId = 0;
}

namespace {

// One of the camera's two digital outputs as the alarm switches it.
struct DigitalPort {
    int port;
    uint16_t item;
    // Pointers to members let one loop work on either output's flags in the record and in the
    // camera manager.
    SharedInt STRUCT_ENVIRONMENT_INFO::*enable;
    SharedInt STRUCT_ENVIRONMENT_INFO::*on;
    SharedInt CCameraManager::*cameraOn;
    const char* onText;
    const char* offText;
};

const DigitalPort kDigitalPorts[] = {
    {0, kDigitalOut1Item, &STRUCT_ENVIRONMENT_INFO::DIGITAL1_ENABLE,
     &STRUCT_ENVIRONMENT_INFO::bDigital1On, &CCameraManager::m_bDigitalOut1On,
     "[ PVT ] Alarm Occurence! Digital1 ON. ", "[ PVT ] Alarm Finish! Digital1 OFF. "},
    {1, kDigitalOut2Item, &STRUCT_ENVIRONMENT_INFO::DIGITAL2_ENABLE,
     &STRUCT_ENVIRONMENT_INFO::bDigital2On, &CCameraManager::m_bDigitalOut2On,
     "[ PVT ] Alarm Occurence! Digital2 ON. ", "[ PVT ] Alarm Finish! Digital2 OFF. "},
};

}  // namespace

void COutputManager::SwitchDigital(STRUCT_CAMERA_RECORD* record, bool on) {
    CCameraManager& camera = CameraManager();
    for (const DigitalPort& p : kDigitalPorts) {
        // On: an enabled output that is off; off: an output that is on.
        if (on ? !(record->env.*p.enable) || record->env.*p.on : !(record->env.*p.on))
            continue;
        // The command needs the link; the record's flag changes in any case.
        if (camera.HasCameraLink()) {
            DebugPrint("[ S ] Alarm Digital Port[%d], Enable[%d]", p.port, on ? 1 : 0);
            camera.*p.cameraOn = on ? 1 : 0;
            camera.SendMessageToCamera(IR_CMD_CAMERA_CONFIG, p.item, 0, on ? 1 : 0, 0, 0);
        }
        record->env.*p.on = on ? 1 : 0;
        CLoggerEx::GetInstance().AddLog(on ? p.onText : p.offText);
    }
}

void COutputManager::StartAlarmOutputs(STRUCT_CAMERA_RECORD* record, float temp, int count) {
    // While an alarm job runs, a repeated call raises nothing again, so the history entry, the
    // sound and the outputs come once per job.
    if (record == nullptr || FindAlarmJob(nullptr))
        return;
    CLoggerEx& log = CLoggerEx::GetInstance();
    std::string path;
    // Not a one-shot job: it writes a snapshot at every repeat interval until StopAlarmOutputs
    // signals it.
    const int slot = StartJob(OUTPUT_ALARM_JPEG, record->env.nJobRepeatMs, false, &path);
    if (slot < 0)
        log.Log("[ PVT ] Alarm Occurence! JPEG Save Fail. OccurTemp[ %.1f ], OccurCount[ %d ]",
                temp, count);

    // Only the label is chosen here; temp is printed as it comes, without conversion.
    const char* unit = record->env.TEMPERATURE_FORMAT == 1 ? "°F" : "°C";
    const std::string format = Context().LoadText(kTextAlarmEvent);
    // The library text serves as the format, so its placeholders must take a floating-point
    // number, a string and an integer, in this order.
    Context().AddEvent(pv::StrFormat(format.c_str(), temp, unit, count), 0x0000FF, 2, path, true);
    if (slot >= 0)
        log.Log(
            "[ PVT ] Alarm Occurence! JPEG Save Start. OutputSeq[ %d ], OccurTemp[ %.1f ], "
            "OccurCount[ %d ], Path[ %s ]",
            slot, temp, count, path.c_str());

    if (record->env.SOUND_ENABLE) {
        // Without a slot the sound still plays, under an alias no slot uses.
        const int seq = slot >= 0 ? slot : kOutputJobCount;
        const std::string alias = pv::StrFormat("output%d", seq);
        // There is a single id for the alarm sound, so an open one is closed before its id is
        // overwritten.
        CloseAlarmSound();
        m_nAlarmSoundId = PlaySoundFile(record->env.SOUND_FILEPATH, alias, m_hNotifyWnd);
        log.Log(
            "[ PVT ] Alarm Occurence! SoundEffect Start. OutputSeq[ %d ], DeviceID[ %d ], "
            "Alias[ %s ]",
            seq, static_cast<int>(m_nAlarmSoundId), alias.c_str());
    }

    SwitchDigital(record, true);
}

void COutputManager::StopAlarmOutputs(STRUCT_CAMERA_RECORD* record) {
    int index = kOutputJobCount;
    if (FindAlarmJob(&index))
        StopJob(index);
    // Closed whenever one is open: the sound may have been switched off meanwhile.
    CloseAlarmSound();
    // Closing the sound needs no record, but the output flags live in it, so a null record skips
    // just this step.
    if (record != nullptr)
        SwitchDigital(record, false);
}

int COutputManager::StopAll() {
    for (STRUCT_OUTPUT_JOB& job : m_aJobs) {
        // The slots are stopped one after another, each wait lasting until that job's current
        // snapshot is done. Slots without a job pass at once, as their idle event is set.
        job.m_hStopEvent.Set();
        job.m_hIdleEvent.Wait();
        // Slot 0 comes first in the array, so the sound and the outputs go off before the waits
        // for the remaining slots.
        if (job.m_nIndex != 0)
            continue;
        // The sound and the outputs belong to no slot: switched off once.
        CloseAlarmSound();
        if (STRUCT_CAMERA_RECORD* record = m_pCameraRecord.load())
            SwitchDigital(record, false);
    }
    return 1;
}
