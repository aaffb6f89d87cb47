/*
 * Drives the main window from creation to teardown. OnInitDialog picks the monitor, allocates the
 * frame buffers and, through InitControls, starts the camera threads. The thermal connection
 * reports back through Update and PostFeverAction, and the posted actions return through OnMessage
 * to OnFeverAction on the UI thread. OnDestroy sets the stop events and then waits for the threads
 * in a fixed order. Collaborators come from m_env where it supplies them, otherwise from the
 * program's shared instances or from objects owned here.
 */
#include "app/PyrovantDlg.h"

#include <algorithm>

#include "app/MonitorSource.h"
#include "app/TextFormat.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "camera/DetectFace.h"
#include "camera/FrameBufferPool.h"
#include "camera/ServiceDNSMan.h"
#include "core/config/ConfigIni.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "platform/media/sound.h"
#include "view/LibraryMenu.h"
#include "view/OutputManager.h"
#include "view/ROIManager.h"
#include "view/ResourceIds.h"

namespace {

constexpr uint32_t kStartedText = 50181;
constexpr uint32_t kWhite = 0xFFFFFF;

// A negative index is refused before the cast, which would turn -1 into a huge size_t. On false,
// out is left untouched; on true it holds a copy, so the caller does not depend on the discovery
// entry staying alive.
bool DiscoveryEntry(int index, STRUCT_CAMERA_INFO& out) {
    if (index < 0)
        return false;
    const CCountedPtr<STRUCT_CAMERA_INFO> entry =
        CServiceDNSMan::GetInstance().GetCamera(static_cast<size_t>(index));
    if (!entry)
        return false;
    out = *entry;
    return true;
}

}  // namespace

// An own camera, monitor source or device source is made only where env brings none. Camera() is
// already called for m_feverConnect, so m_env and m_ownCamera have to be declared, and so
// initialised, ahead of it.
CPyrovantDlg::CPyrovantDlg(pv::kit::Window* parent, STRUCT_MAIN_WINDOW_ENV env)
    : Dialog(PyrovantDlgTemplate(), parent),
      m_env(std::move(env)),
      m_ownCamera(m_env.pCamera
                      ? nullptr
                      : std::make_unique<CCameraManagerFever>(CCameraManager::GetInstance())),
      m_ownMonitors(m_env.pMonitors ? nullptr : std::make_unique<CScreenMonitorSource>()),
      m_ownDevices(m_env.pDevices ? nullptr : std::make_unique<pv::devices::SystemVideoDevices>()),
      m_liveView(m_env.liveView),
      m_feverConnect(Camera(), *this, m_cameraRecord,
                     {m_hFeverRetryStop, m_hFeverConnected, m_hRealConnected, m_hRealStreamStop},
                     m_env.liveView.tickSource),
      m_fileCheck(*this),
      m_valuePanel(m_env.liveView) {
    // The env pointers are filled in here, so later code can use them without asking whose object
    // it is. m_env.pCamera stays null instead, and Camera() chooses at each call.
    if (!m_env.pMonitors)
        m_env.pMonitors = m_ownMonitors.get();
    if (!m_env.pDevices)
        m_env.pDevices = m_ownDevices.get();
    if (!m_env.getMonitorSeq)
        m_env.getMonitorSeq = [] { return CQueryManager::GetInstance().GetMonitorSeq(); };
    if (!m_env.setMonitorSeq)
        m_env.setMonitorSeq = [](int index) { CQueryManager::GetInstance().SetMonitorSeq(index); };
    if (!m_env.getFeverCamera)
        m_env.getFeverCamera = DiscoveryEntry;

    BindControl(IDC_LIVE_VIEW, m_liveView);
    BindControl(IDC_VALUE_PANEL, m_valuePanel);
    BindControl(IDC_PROGRESS_ALARM, m_progressAlarm);
    BindControl(IDC_PROGRESS_FACE, m_progressFace);
    BindControl(IDC_BUTTON_FACE_RESET, m_btnFaceReset);
    BindControl(IDC_BUTTON_PHOTO, m_btnPhoto);
    BindControl(IDC_BUTTON_ALARM, m_btnAlarm);
    BindControl(IDC_BUTTON_PALETTE, m_btnPalette);
    BindControl(IDC_BUTTON_LAYOUT, m_btnLayout);
    BindControl(IDC_BUTTON_FULL_MODE, m_btnFullMode);
    BindControl(IDC_CHECK_SOUND, m_chkSound);
    BindControl(IDC_CHECK_DIGITAL1, m_chkDigital1);
    BindControl(IDC_CHECK_DIGITAL2, m_chkDigital2);
    BindControl(IDC_BUTTON_COLOR, m_btnColor);
    BindControl(IDC_EDIT_SOUND_FILE, m_editSoundFile);

    CAppContext& ctx = Context();
    // With DiscoveryEntry, an index that finds nothing leaves m_feverEntry at its initial values,
    // and the address passed on below is the one in it.
    m_env.getFeverCamera(ctx.m_nFeverCamIndex, m_feverEntry);
    m_strFeverAddress = m_feverEntry.ip;
    m_feverConnect.SetFeverAddress(m_strFeverAddress);
    m_feverConnect.SetUseRealCam(ctx.m_bUseRealCam);

    CLoggerEx& log = CLoggerEx::GetInstance();
    log.Log("--------------------------------------------------------------");
    if (ctx.m_bUseRealCam)
        log.Log("[ PVT ] FeverCam[ %d ][ %s ], RealCam[ %d ][ %s ] Connect.", ctx.m_nFeverCamIndex,
                m_strFeverAddress.c_str(), ctx.m_nRealCamIndex, ctx.GetRealCameraName().c_str());
    else
        log.Log("[ PVT ] FeverCam[ %d ][ %s ] Connect.", ctx.m_nFeverCamIndex,
                m_strFeverAddress.c_str());
}

CPyrovantDlg::~CPyrovantDlg() {
    DebugPrint("[ %s ] Start.", "CPyrovantDlg::~CPyrovantDlg");
    // A window that was never shut down (OnDestroy) still stops its threads.
    m_hFeverRetryStop.Set();
    m_hRealRetryStop.Set();
    m_hRealStreamStop.Set();
    m_hFileCheckStop.Set();
    // The subject can outlive this window, so it must not keep a pointer to it.
    Camera().GetSubject().Detach(this);
    DebugPrint("[ %s ] End.", "CPyrovantDlg::~CPyrovantDlg");
}

CAppContext& CPyrovantDlg::Context() const {
    return m_env.pContext ? *m_env.pContext : CAppContext::GetInstance();
}

IFeverCamera& CPyrovantDlg::Camera() const {
    // m_ownCamera is made exactly when env brings no camera, so one of the two is there.
    return m_env.pCamera ? *m_env.pCamera : *m_ownCamera;
}

CFrameBufferPool& CPyrovantDlg::Pool() const {
    return m_env.pPool ? *m_env.pPool : CFrameBufferPool::GetInstance();
}

COutputManager& CPyrovantDlg::Output() const {
    return m_env.pOutput ? *m_env.pOutput : COutputManager::GetInstance();
}

CROIManager& CPyrovantDlg::Roi() const {
    return m_env.pRoi ? *m_env.pRoi : CROIManager::GetInstance();
}

bool CPyrovantDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    CAppContext& ctx = Context();
    SetWindowText(CConfigIni::GetInstance().GetProgramTitle());
    SetIcon(res::kProgramIcon);
    EnumMonitors();

    int seq = m_env.getMonitorSeq();
    // The saved monitor may be gone: with 2 monitors a stored 2 is out of range and the primary's
    // index replaces it. The corrected number is saved again.
    if (seq < 0 || static_cast<size_t>(seq) >= ctx.GetMonitorCount())
        seq = ctx.GetPrimaryMonitorIndex();
    ctx.m_nMonitorSeq = seq;
    m_env.setMonitorSeq(seq);

    // The pool is ready before InitControls starts the connect threads; the real stream is handed
    // this same pool.
    Pool().Allocate(ctx.m_bUseRealCam);
    const pv::Rect monitor = MonitorRect();
    if (!monitor.IsEmpty()) {
        // A smaller monitor still gets the whole window.
        SetMinTrackSize(std::min(kMinWidth, monitor.Width()),
                        std::min(kMinHeight, monitor.Height()));
        MoveWindow(monitor, false);
    }
    m_liveView.m_nViewState = 0;
    if (!m_hWaitConnectThread.IsRunning())
        m_hWaitConnectThread.Run(this, &CPyrovantDlg::WaitConnectThread);
    AddHistoryMessage(ctx.LoadText(kStartedText), kWhite);
    ctx.SetMainWindow(this);
    InitControls();
    return true;
}

void CPyrovantDlg::EnumMonitors() {
    CAppContext& ctx = Context();
    // The context's list is never cleared: it is built once per program.
    if (ctx.GetMonitorCount() == 0)
        ctx.EnumMonitors(*m_env.pMonitors);
}

pv::Rect CPyrovantDlg::MonitorRect() const {
    const CAppContext& ctx = Context();
    // Without this test -1 would turn into a huge unsigned index. OnInitDialog sees the empty
    // rectangle and leaves the window where it is.
    if (ctx.m_nMonitorSeq < 0)
        return pv::Rect{0, 0, 0, 0};
    return ctx.GetMonitorRect(static_cast<unsigned>(ctx.m_nMonitorSeq));
}

void CPyrovantDlg::InitControls() {
    CAppContext& ctx = Context();
    const pv::Rect client = GetClientRect();
    m_rcCaption = pv::Rect{client.left, client.top, client.right,
                           client.top + static_cast<int32_t>(kCaptionHeight)};

    LoadPopupMenu(101, m_menuPalette);
    LoadPopupMenu(102, m_menuUnused);
    LoadPopupMenu(103, m_menuLayout);

    // With auto-delete on, the bar frees itself, so nothing here may delete it. m_captionBarRef is
    // set only when the bar's window was really created.
    m_pCaptionBar = new CCaptionBarDlg(this, this, &ctx);
    m_pCaptionBar->SetAutoDelete(true);
    if (m_pCaptionBar->CreateModeless(this)) {
        m_captionBarRef = m_pCaptionBar->Handle();
        m_pCaptionBar->MoveWindow(m_rcCaption);
        m_pCaptionBar->ShowWindow(true);
    }

    // The regions and the snapshots' blackbody area come from the ROI
    // manager, which must know the record before the first connect.
    Roi().SetCameraRecord(&m_cameraRecord);
    Camera().SetRoiSlots(&Roi());
    Output().SetRoiSlots(&Roi());
    // Attached before the connect thread starts, otherwise the connected notice could be missed
    // and the detector would not get its image sizes.
    Camera().GetSubject().Attach(this, "CPyrovantDlg");

    InitControlTexts();
    InitControlImages();
    InitHistoryList();
    m_valuePanel.Init(&m_cameraRecord);
    if (pv::kit::Window* modify = GetDlgItem(IDC_BUTTON_MODIFY))
        modify->EnableWindow(true);
    if (pv::kit::Window* apply = GetDlgItem(IDC_BUTTON_ALARM_APPLY))
        apply->EnableWindow(false);
    HideModelControls();
    const pv::Rect rc = GetClientRect();
    // Runs the size handling once by hand, now that the controls are set up; the MoveWindow in
    // OnInitDialog came before them.
    OnSize(pv::kit::kSizeRestored, rc.Width(), rc.Height());

    m_cameraRecord.viewFever.strCameraID = m_feverEntry.id;
    m_cameraRecord.viewFever.strCameraAddress = m_feverEntry.ip;
    if (!m_hFeverConnectThread.IsRunning())
        m_hFeverConnectThread.Run(this, &CPyrovantDlg::ConnectFeverThread);
    if (ctx.m_bUseRealCam) {
        IRealStreamView& view = *this;
        m_realStream = std::make_unique<CRealCamStream>(*m_env.pDevices, Pool(), m_cameraRecord,
                                                        view, m_env.pStreamClock);
        if (!m_hRealStreamThread.IsRunning())
            m_hRealStreamThread.Run(this, &CPyrovantDlg::ConnectRealThread);
    }
}

int CPyrovantDlg::WaitConnectThread(void*) {
    return m_feverConnect.WaitConnect();
}

int CPyrovantDlg::ConnectFeverThread(void*) {
    return m_feverConnect.ConnectFever(m_feverEntry, this);
}

// Receives each notice from the camera's subject. The detector is sized first and the notice
// passed on second, so OnNotify runs with the sizes already in place.
void CPyrovantDlg::Update(CSubject*, int code, uintptr_t, intptr_t) {
    if (code == CAMERA_NOTIFY_CONNECTED) {
        // The detector is sized before the camera's threads run; it takes
        // its own lock, so this is done here rather than on the UI thread.
        if (CDetectFace* detector = Context().GetDetectFace())
            detector->SetImageSize(m_cameraRecord.viewFever.nImageWidth,
                                   m_cameraRecord.viewFever.nImageHeight,
                                   m_cameraRecord.viewReal.nImageWidth,
                                   m_cameraRecord.viewReal.nImageHeight, &m_cameraRecord);
    }
    m_feverConnect.OnNotify(code);
}

// Only posts, so the connect thread neither touches the controls nor waits for the UI thread;
// OnMessage hands the action to OnFeverAction later.
void CPyrovantDlg::PostFeverAction(uintptr_t action, intptr_t arg) {
    PostMessage(UM_FEVER_ACTION, action, arg);
}

void CPyrovantDlg::InitLiveView() {
    if (m_liveView.IsWindow())
        m_liveView.Init(this, &m_isothermBar, &m_cameraRecord, &m_valuePanel);
}

// Runs on the UI thread for actions posted by PostFeverAction. The live view may have no window at
// that moment, so the cases that draw it or set it up test IsWindow first; unknown actions are
// ignored.
void CPyrovantDlg::OnFeverAction(uintptr_t action, intptr_t arg) {
    switch (action) {
        case FEVER_UI_INVALIDATE_LIVE_VIEW:
            if (m_liveView.IsWindow())
                m_liveView.Invalidate();
            break;
        case FEVER_UI_INVALIDATE:
            Invalidate();
            if (m_liveView.IsWindow())
                m_liveView.Invalidate();
            break;
        case FEVER_UI_DISABLE:
            EnableWindow(false);
            break;
        case FEVER_UI_ENABLE:
            EnableWindow(true);
            break;
        case FEVER_UI_INIT_VIEWS:
            if (!m_liveView.IsWindow())
                break;
            InitLiveView();
            m_isothermBar.Init(&m_cameraRecord, &m_liveView);
            Roi().SetWindow(&m_liveView);
            Roi().SetCameraRecord(&m_cameraRecord);
            Roi().CreateTextFormats(m_cameraRecord.d2d.m_pDWriteFactory);
            m_liveView.Invalidate();
            // The texts are refreshed by a posted message, so that work runs after the current
            // action has returned.
            PostMessage(UM_UPDATE_UI, UI_UPDATE_CHECK_TEXTS, 0);
            break;
        case FEVER_UI_INIT_LIVE_VIEW:
            InitLiveView();
            break;
        case FEVER_UI_KILL_TIMER:
            KillTimer(kBlackbodyTimer);
            break;
        case FEVER_UI_START_CONNECT:
            // A reconnect is not started once the window is shutting down, and a thread still
            // connecting is left to finish.
            if (!m_hFeverRetryStop.IsSet() && !m_hFeverConnectThread.IsRunning())
                m_hFeverConnectThread.Run(this, &CPyrovantDlg::ConnectFeverThread);
            break;
        case FEVER_UI_CONNECTED: {
            Roi().UpdateScreenCoords();
            UpdateAlarmControls();
            // The camera forgets its isotherms with the connection; one that
            // is still listed from before is replaced, not listed twice.
            if (m_cameraRecord.imageConfig.ALARM) {
                m_isothermBar.m_lstActive.remove(0);
                m_isothermBar.AddIsotherm(AlarmIsotherm());
            }
            // Each tick of this timer runs UpdateBlackbodyStatus; FEVER_UI_KILL_TIMER and
            // OnDestroy stop it.
            SetTimer(kBlackbodyTimer,
                     static_cast<uint32_t>(CConfigIni::GetInstance().m_nRefreshTime));
            const STRUCT_MAIN_IMAGES images =
                MainImages(Context().m_bDarkTheme, MonitorRect().Height());
            SetTopButtonStyle(
                m_btnAlarm, m_cameraRecord.imageConfig.ALARM ? images.nAlarmOn : images.nAlarmOff);
            // With arg 0 the button's text is set if the alarm is on, and the file check gets the
            // record's settings before its thread starts; for another arg both are skipped.
            if (arg == 0) {
                if (m_cameraRecord.imageConfig.ALARM)
                    m_btnAlarm.SetWindowText(FormatLoadedText(
                        "%s %s", {Context().LoadText(50153), Context().LoadText(50045)}));
                m_fileCheck.SetSettings(m_cameraRecord.env);
                if (!m_hFileCheckStop.IsSet() && !m_hFileCheckThread.IsRunning())
                    m_hFileCheckThread.Run(this, &CPyrovantDlg::FileCheckThread);
            }
            m_btnAlarm.Invalidate();
            break;
        }
        case FEVER_UI_WAIT_DONE:
            EnableWindow(true);
            Roi().UpdateScreenCoords();
            Output().SetViews(&m_cameraRecord, &m_isothermBar, this);
            if (m_liveView.IsWindow())
                m_liveView.UpdateLayout();
            Invalidate();
            break;
        default:
            break;
    }
}

intptr_t CPyrovantDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case UM_FEVER_ACTION:
            OnFeverAction(wParam, lParam);
            return 0;
        case UM_STREAM_ACTION:
            OnStreamAction(wParam, lParam);
            return 0;
        case UM_UPDATE_UI:
            return OnUpdateUI(wParam, lParam);
        case UM_CAPTION_COMMAND:
            return OnCaptionCommand(wParam, lParam);
        case UM_VALUE_PANEL:
            return OnValuePanel(wParam, lParam);
        case pv::media::kSoundNotifyMessage:
            OnMciNotify(wParam, lParam);
            return 0;
        default:
            return Dialog::OnMessage(message, wParam, lParam);
    }
}

void CPyrovantDlg::OnTimer(uint32_t id) {
    if (id == kBlackbodyTimer)
        UpdateBlackbodyStatus();
    Dialog::OnTimer(id);
}

void CPyrovantDlg::UpdateBlackbodyStatus() {
    const int state = Camera().GetBBADStatus();
    // Ticks keep coming while the state stays the same; the text, its colour and the research
    // button are touched only on a change.
    if (state == m_nBBStateShown)
        return;
    m_nBBStateShown = state;
    const STRUCT_BB_STATUS_LOOK look = CFeverConnect::BlackbodyStatusLook(state);
    if (auto* status = Control<pv::kit::Static>(IDC_STATIC_BB_STATUS)) {
        status->SetWindowText(look.strText);
        status->SetTextColor(look.clrText);
    }
    if (pv::kit::Window* research = GetDlgItem(IDC_BUTTON_RESEARCH))
        research->EnableWindow(look.bResearchEnabled);
}

void CPyrovantDlg::OnClose() {
    DebugPrint("[ %s ] Start.", "CPyrovantDlg::OnClose");
    // Only ends the dialog's run; the threads and the camera are wound down in OnDestroy.
    EndDialog(pv::kit::kIdCancel);
    DebugPrint("[ %s ] End.", "CPyrovantDlg::OnClose");
}

// Gives the thread timeoutMs to end. One still running afterwards is logged and the caller goes
// on, so a stuck thread does not stop the rest of the teardown.
void CPyrovantDlg::StopThread(IThreadExBase& thread, uint32_t timeoutMs) {
    if (!thread.IsRunning())
        return;
    thread.Stop(timeoutMs);
    if (thread.IsRunning())
        CLoggerEx::GetInstance().Log(">>> [E] [ PVT ] %s did not end within %u ms.",
                                     thread.GetName().c_str(), timeoutMs);
}

void CPyrovantDlg::OnDestroy() {
    DebugPrint("[ %s ] Start.", "CPyrovantDlg::OnDestroy");
    // The stop events are all set before the first wait, so the threads wind down side by side
    // instead of one after another.
    m_hFeverRetryStop.Set();
    m_hRealRetryStop.Set();
    m_hRealStreamStop.Set();
    m_hFileCheckStop.Set();
    if (Output().StopAll())
        DebugPrint("[ S ] OPutputMangaer All Stop.");

    // The thermal-connect thread ends first: it only posts to this window,
    // which handles nothing more now. A connect still waiting for a silent
    // camera is woken by a disconnect, which never waits for the connect.
    if (m_hFeverConnectThread.IsRunning())
        m_hFeverConnectThread.Stop(kConnectWakeMs);
    if (m_hFeverConnectThread.IsRunning()) {
        Camera().Disconnect();
        StopThread(m_hFeverConnectThread, kThreadStopMs);
    }
    // Covers a connect thread that had already ended and left a live connection behind.
    if (Camera().IsConnected())
        Camera().Disconnect();
    // Detached after the disconnect, so a notice sent by it still reaches Update.
    Camera().GetSubject().Detach(this);
    // The thread may be in the middle of a retry delay, so that delay is added to the usual limit.
    StopThread(m_hRealStreamThread, CRealCamStream::kRetryDelayMs + kThreadStopMs);
    StopThread(m_hFileCheckThread, kFileCheckStopMs);
    StopThread(m_hWaitConnectThread, kThreadStopMs);

    KillTimer(kBlackbodyTimer);
    // Sent, not posted: the bar has handled the close before its pointer is cleared.
    if (CCaptionBarDlg* bar = GetCaptionBar())
        bar->SendMessage(pv::kit::kWmClose);
    m_pCaptionBar = nullptr;
    // Other code can find this window through the context, so the pointer goes before the base
    // class finishes the teardown.
    Context().SetMainWindow(nullptr);
    Dialog::OnDestroy();
    DebugPrint("[ %s ] End.", "CPyrovantDlg::OnDestroy");
}

// Tells whether the bounded waits in OnDestroy were enough: a thread that outlived its timeout
// keeps this false until it ends.
bool CPyrovantDlg::AreThreadsStopped() const {
    return !m_hFeverConnectThread.IsRunning() && !m_hRealStreamThread.IsRunning() &&
           !m_hWaitConnectThread.IsRunning() && !m_hFileCheckThread.IsRunning();
}

// The base class is not asked: IsDialogCloseKey alone decides the answer.
bool CPyrovantDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    return IsDialogCloseKey(msg);
}
