// Turns alarm, face and export events into JPEG files without blocking the UI:
// each event takes one of five job slots and gets its own thread from the
// thread pool, which renders the frames on show with their overlays and, for
// the repeating kinds, writes a further snapshot every repeat interval until
// it is stopped. The manager also raises and ends the alarm's outputs (sound,
// digital outputs, history entry) and stops every output at shutdown.
//
// Slots: OutputManager.cpp; snapshot rendering: OutputSnapshot.cpp; file
// names: OutputFileName.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>

#include <opencv2/core/mat.hpp>

#include "camera/FrameRecords.h"
#include "core/config/CameraRecord.h"
#include "core/thread/Section.h"
#include "core/thread/ThreadEx.h"
#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/os/clock.h"
#include "platform/os/event.h"
#include "platform/os/message_target.h"

class CAppContext;
class COutputManager;
class CCameraManager;
class CFrameBufferPool;
class CIsothermBar;
class CThreadPoolEx;
class IRoiSlots;

enum OUTPUT_JOB_KIND {
    OUTPUT_EXPORT_JPEG = 0,
    OUTPUT_FACE_DETECTION_JPEG = 1,
    OUTPUT_ALARM_JPEG = 2,
};

constexpr int kOutputJobCount = 5;
// Render sizes: one thermal render without the visible camera, two halves with it.
constexpr int kSingleWidth = 640;
constexpr int kSingleHeight = 480;
constexpr int kDualHalfWidth = 480;
constexpr int kDualHalfHeight = 270;

// An off-screen render of one size: an image bitmap and the target on it.
struct STRUCT_OUTPUT_RENDER {
    pv::gfx::ImageBitmap* pImage = nullptr;
    pv::gfx::RenderTarget* pTarget = nullptr;
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
};

// One job slot. The starter (UI thread) fills it under m_lock before it
// signals the work event; from then on the job's thread owns everything but
// the flags and the events, which m_lock guards.
struct STRUCT_OUTPUT_JOB {
    int m_nIndex = 0;
    int m_bBusy = 0;
    int m_bOneShot = 0;  // the thread ends after its first snapshot (the export)
    int m_nKind = OUTPUT_EXPORT_JPEG;
    pv::Event m_hStopEvent{true};
    pv::Event m_hWorkEvent{true};
    // Set when the slot's thread has left its loop: StopAll waits on it, never
    // on the thread object, which the pool may delete once the thread ended.
    pv::Event m_hIdleEvent{true, true};
    CThreadEx<COutputManager>* m_pThread = nullptr;  // the pool's; never touched after Run
    unsigned m_nThreadId = 0;
    cv::Mat m_pThermalMat;  // 270 x 480 BGRA: the thermal half of a dual snapshot
    cv::Mat m_pRealMat;     // 270 x 480 BGRA: the visible half
    cv::Mat m_pOutMat;      // the image written: 270 x 960 or 480 x 640 BGRA
    int m_nRepeatMs = 0;
    int64_t m_tTime = 0;       // seconds since 1970 of the last snapshot
    pv::LocalTime m_stTime{};  // local time of the last snapshot
    std::string m_strPath;     // file to write next; empty after each write
    // Copies taken at job start: the UI thread may replace the record's texts.
    std::string m_strOutputPath;
    std::string m_strFacePath;
    std::string m_strAlarmPath;

    // What one snapshot draws, copied from the pool's current frames under
    // their locks, so a frame handed out again meanwhile never changes it.
    bool m_bThermalFrame = false;                // a thermal frame was on show
    bool m_bRealFrame = false;                   // a visible frame was on show
    cv::Mat m_matThermalSource;                  // thermal image, BGRA
    cv::Mat m_matRealSource;                     // visible image scaled to 480 x 270, BGRA
    STRUCT_TARGET_INFO m_aTargets[kMaxTargets];  // this job's copy of the frame's faces
    int m_nTargetCount = 0;
    pv::Rect m_rcBlackBody{0, 0, 0, 0};  // blackbody area (ROI slot 2), image pixels
    bool m_bBlackBody = false;

    STRUCT_OUTPUT_RENDER m_render[2];  // cached: 0 thermal, 1 visible

    STRUCT_OUTPUT_JOB() = default;
    STRUCT_OUTPUT_JOB(const STRUCT_OUTPUT_JOB&) = delete;
    STRUCT_OUTPUT_JOB& operator=(const STRUCT_OUTPUT_JOB&) = delete;
    ~STRUCT_OUTPUT_JOB();
};

// What an output manager runs with; empty entries are the program's own.
struct STRUCT_OUTPUT_MANAGER_ENV {
    CFrameBufferPool* pPool = nullptr;
    CThreadPoolEx* pThreadPool = nullptr;
    CCameraManager* pCameraManager = nullptr;
    CAppContext* pAppContext = nullptr;
};

// Threads: the starters, SetViews, the alarm outputs and StopAll run on the UI
// thread; each job on its own thread.
class COutputManager {
public:
    static COutputManager& GetInstance();

    // The program uses GetInstance; tests build their own.
    COutputManager();
    explicit COutputManager(STRUCT_OUTPUT_MANAGER_ENV env);
    // Stops every job and releases the drawing objects.
    ~COutputManager();
    COutputManager(const COutputManager&) = delete;
    COutputManager& operator=(const COutputManager&) = delete;

    // Stores the record and the window that hears the alarm sound's end, sets
    // the render scales from the record's image sizes and allows jobs to start.
    // Called once the camera is connected.
    void SetViews(STRUCT_CAMERA_RECORD* record, CIsothermBar* isothermBar,
                  pv::MessageTarget* notifyWnd);
    // The blackbody area of snapshots comes from slot 2 of these slots (the
    // program's region manager when none are set); set before jobs start.
    void SetRoiSlots(IRoiSlots* roiSlots) { m_pRoiSlots = roiSlots; }

    // The first free slot, prepared for a new job (not yet busy); null when
    // all five are busy.
    STRUCT_OUTPUT_JOB* GetFreeSlot();
    // The first busy slot of the kind; not found gives kOutputJobCount.
    bool FindJob(int kind, int* index);
    bool FindAlarmJob(int* index) { return FindJob(OUTPUT_ALARM_JPEG, index); }
    static std::string GetKindName(int kind);

    // Starts a job: the slot filled, its first file named (into *path when
    // given), its thread running. The slot index, or -1 when the manager is
    // not set up or every slot is busy (traced). An export is announced in the
    // history once its file is written.
    int StartJob(int kind, int repeatMs, bool oneShot, std::string* path = nullptr);
    // Signals the stop of the slot's job; it ends after its current snapshot.
    void StopJob(int index);

    // The alarm's outputs, raised when an alarm starts: a snapshot job (unless
    // one runs), the history entry, the sound and the digital outputs. A job
    // that cannot start never holds the others back; its failure is logged.
    // temp is the first alarm face's temperature (display unit), count the
    // number of alarm faces.
    void StartAlarmOutputs(STRUCT_CAMERA_RECORD* record, float temp, int count);
    // Ends them: the alarm job stopped, the sound closed, the outputs off.
    void StopAlarmOutputs(STRUCT_CAMERA_RECORD* record);
    // Device of the alarm sound, 0 when none plays.
    uint32_t GetAlarmSoundId() const { return m_nAlarmSoundId; }

    // Stops every job and waits for its thread, closes the alarm sound and
    // switches the digital outputs off; 1.
    int StopAll();

    // File naming (OutputFileName.cpp). Stamps and texts use the slot's local
    // time; a date format outside 0..2 is taken as 0.
    std::string MakeFileName(STRUCT_OUTPUT_JOB* job);
    std::string FormatFileStamp(const STRUCT_OUTPUT_JOB* job, int dateFormat) const;
    std::string FormatDateFolder(const STRUCT_OUTPUT_JOB* job) const;
    std::string FormatDateTime(const STRUCT_OUTPUT_JOB* job, int dateFormat) const;

    // Job thread (arg: the slot) and one snapshot of it.
    int OutputThread(void* arg);
    // Writes the slot's file; false (logged) when nothing was written.
    bool ProcessJob(STRUCT_OUTPUT_JOB* job);

    // Snapshot rendering (OutputSnapshot.cpp), on the job's thread.
    bool SaveSingleJpeg(STRUCT_OUTPUT_JOB* job);
    bool SaveDualJpeg(STRUCT_OUTPUT_JOB* job);
    // Each draws a whole render (BeginDraw to EndDraw) and returns EndDraw's result.
    pv::gfx::Result DrawIrOverlay(pv::gfx::RenderTarget* target, pv::gfx::Bitmap* bitmap,
                                  STRUCT_OUTPUT_JOB* job);
    pv::gfx::Result DrawRealOverlay(pv::gfx::RenderTarget* target, pv::gfx::Bitmap* bitmap,
                                    STRUCT_OUTPUT_JOB* job);

    // Slot access for tests and the benchmark.
    STRUCT_OUTPUT_JOB* GetJob(int index);
    // Copies the pool's current frames, the faces and the blackbody area into
    // the slot (the job thread does this before each snapshot).
    void TakeFrames(STRUCT_OUTPUT_JOB* job);

private:
    CFrameBufferPool& Pool() const;
    CThreadPoolEx& ThreadPool() const;
    CCameraManager& CameraManager() const;
    CAppContext& Context() const;

    // The slot's local time now and its seconds since 1970.
    void StampTime(STRUCT_OUTPUT_JOB* job);
    // Frees the slot at its thread's end.
    void ReleaseSlot(STRUCT_OUTPUT_JOB* job);
    void ResetSlot(STRUCT_OUTPUT_JOB* job);
    // The camera's digital outputs: on, those enabled and still off; off,
    // those the record has on.
    void SwitchDigital(STRUCT_CAMERA_RECORD* record, bool on);
    void CloseAlarmSound();
    // The drawing objects shared by every job, made on first need; false
    // when they cannot be made.
    bool EnsureFactories();
    bool PrepareRender(STRUCT_OUTPUT_RENDER& render, uint32_t width, uint32_t height);
    // Renders the source into the render with the overlay and copies the
    // pixels into out; false when a drawing resource failed.
    bool RenderInto(STRUCT_OUTPUT_JOB* job, STRUCT_OUTPUT_RENDER& render, const cv::Mat& source,
                    bool thermal, cv::Mat& out);
    bool WriteJpeg(STRUCT_OUTPUT_JOB* job);
    // Logs why the slot's snapshot was not written.
    void LogSaveFail(STRUCT_OUTPUT_JOB* job, const char* reason);
    void DrawFaceBoxes(pv::gfx::RenderTarget* target, pv::gfx::SolidColorBrush* brush,
                       STRUCT_OUTPUT_JOB* job, bool visible);
    void DrawDateText(pv::gfx::RenderTarget* target, STRUCT_OUTPUT_JOB* job);

    CSection m_lock;  // slot allocation and release, the flags and the pending names
    STRUCT_OUTPUT_JOB m_aJobs[kOutputJobCount];
    // Set by SetViews on the UI thread, read by the job threads.
    std::atomic<STRUCT_CAMERA_RECORD*> m_pCameraRecord{nullptr};  // the main window's
    CIsothermBar* m_pIsothermBar = nullptr;                       // stored, not used
    pv::MessageTarget* m_hNotifyWnd = nullptr;                    // UI thread
    SharedFloat m_fScaleX{0.0f}, m_fScaleY{0.0f};                 // thermal image to render
    SharedFloat m_fRealScaleX{0.0f}, m_fRealScaleY{0.0f};         // visible image to render
    int m_bInitialized = 0;                                       // UI thread
    IRoiSlots* m_pRoiSlots = nullptr;
    uint32_t m_nAlarmSoundId = 0;  // UI thread
    // Names handed out and not yet written: two snapshots of one second never
    // share a file. Guarded by m_lock.
    std::set<std::string> m_setPendingNames;
    STRUCT_OUTPUT_MANAGER_ENV m_env;

    // Drawing objects shared by the job threads (the factories are
    // multi-threaded); made under m_lockFactories.
    CSection m_lockFactories;
    pv::gfx::Factory* m_pFactory = nullptr;
    pv::gfx::ImagingFactory* m_pWICFactory = nullptr;
    pv::gfx::WriteFactory* m_pDWriteFactory = nullptr;
};
