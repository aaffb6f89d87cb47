// The main window: dialog 102 that runs once the start dialog has chosen a
// camera. It owns the camera record, the live view, the isotherm bar, the
// value panel, the caption bar, the history list and the side panels, and
// drives the cameras from the UI thread and five worker threads.
//
// Start-up, thermal connection and shutdown: PyrovantDlg.cpp; controls,
// layout and history list: PyrovantDlgControls.cpp; visible stream and
// disk-space watch: PyrovantDlgStream.cpp; messages, commands and menus:
// PyrovantDlgCommands.cpp.
//
// Threads: the window and its controls belong to the UI thread. The worker
// threads (thermal connect, wait for the cameras, visible stream, disk-space
// watch) and the camera manager's observer calls reach it only through the
// events below, the live view's atomic state members, the history list
// (CAppContext::AddEvent) and messages posted to the window (UM_FEVER_ACTION,
// UM_STREAM_ACTION, UM_UPDATE_UI); they never call a widget.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CaptionBarDlg.h"
#include "app/FeverConnect.h"
#include "app/FileCheck.h"
#include "app/ListCtrlEx.h"
#include "app/MainLayout.h"
#include "app/ProgressEx.h"
#include "app/RealCamStream.h"
#include "camera/CameraManager.h"
#include "core/config/AppContext.h"
#include "core/config/CameraInfo.h"
#include "core/config/CameraRecord.h"
#include "core/config/Messages.h"
#include "core/thread/Section.h"
#include "core/thread/Subject.h"
#include "core/thread/ThreadEx.h"
#include "core/util/ByteBuffer.h"
#include "core/util/SerialEx.h"
#include "platform/devices/video_devices.h"
#include "platform/kit/controls.h"
#include "platform/kit/dialog.h"
#include "platform/kit/menu.h"
#include "platform/os/event.h"
#include "view/DrawEx.h"
#include "view/DrawStaticEx.h"
#include "view/IsothermBar.h"
#include "view/LiveViewEnv.h"

class CFrameBufferPool;
class COutputManager;
class CQueryManager;
class CROIManager;

// Posted by the connection's threads and the camera observer: wParam a
// FEVER_UI_ACTION, lParam its argument.
constexpr uint32_t UM_FEVER_ACTION = pv::kUserMessage + 20;
// Posted by the visible stream and the disk-space watch: wParam a
// STREAM_UI_ACTION, lParam its argument.
constexpr uint32_t UM_STREAM_ACTION = pv::kUserMessage + 21;

enum STREAM_UI_ACTION : uintptr_t {
    STREAM_UI_INVALIDATE = 1,  // repaint the main window (no erase)
    STREAM_UI_SPACE_BAR = 2,   // lParam 0 alarm, 1 face: show the bar's latest state
};

// What the main window runs with; empty entries are the program's own.
struct STRUCT_MAIN_WINDOW_ENV {
    CAppContext* pContext = nullptr;
    IFeverCamera* pCamera = nullptr;  // the camera manager
    const IMonitorSource* pMonitors = nullptr;
    const pv::devices::IVideoDevices* pDevices = nullptr;
    IStreamClock* pStreamClock = nullptr;
    CFrameBufferPool* pPool = nullptr;
    COutputManager* pOutput = nullptr;
    CROIManager* pRoi = nullptr;
    CQueryManager* pQuery = nullptr;  // the alarm panel's and the Alarm button's writes
    // The stored monitor (CQueryManager::GetMonitorSeq), -1 for none, and
    // its rewrite (CQueryManager::SetMonitorSeq, queued).
    std::function<int()> getMonitorSeq;
    std::function<void(int)> setMonitorSeq;
    // The discovery entry of an index (CServiceDNSMan); false when there is none.
    std::function<bool(int index, STRUCT_CAMERA_INFO& out)> getFeverCamera;
    // The live view's and the value panel's.
    STRUCT_LIVE_VIEW_ENV liveView;
};

class CPyrovantDlg : public pv::kit::Dialog,
                     public IObserver,
                     public IListCtrlHandlerEx,
                     public ISerialHandler,
                     public INotifyWindow,
                     private IFeverConnectView,
                     private IRealStreamView,
                     private IFileCheckView {
public:
    static constexpr uint32_t kBlackbodyTimer = 10000;
    static constexpr uint32_t kCaptionHeight = 40;
    static constexpr int32_t kMinWidth = 1024;  // smallest size the user can drag it to
    static constexpr int32_t kMinHeight = 768;
    // Shutdown waits for each thread at most this long; a connect that has
    // not ended after kConnectWakeMs is woken by a disconnect.
    static constexpr uint32_t kThreadStopMs = 1500;
    static constexpr uint32_t kConnectWakeMs = 200;
    static constexpr uint32_t kFileCheckStopMs = 3000;

    explicit CPyrovantDlg(pv::kit::Window* parent = nullptr, STRUCT_MAIN_WINDOW_ENV env = {});
    ~CPyrovantDlg() override;

    // IObserver: the camera manager's notifications, on the notifying thread.
    void Update(CSubject* subject, int code, uintptr_t wParam, intptr_t lParam) override;
    // INotifyWindow.
    int GetScreenBitsPerPixel() const override { return 32; }

    // History (any thread): the event list, then a posted list refresh.
    void AddHistoryMessage(const std::string& text, uint32_t colour) override;
    // UI thread: the list's row count follows the event list; the last row
    // is selected and shown.
    void RefreshHistoryList();

    // Layout (UI thread).
    void ShowFullMode(bool full);
    void SetTopButtonStyle(pv::kit::FlatButton& button, uint32_t imageId);

    // IListCtrlHandlerEx: the history list's rows.
    void OnDrawItem(pv::kit::Painter& dc, int item, int subItem, bool selected, bool focused,
                    const pv::Rect& rect) override;
    void OnDrawSubItem(pv::kit::Painter& dc, int item, int subItem, bool selected, bool focused,
                       const pv::Rect& rect) override;
    void OnGetDispInfo(pv::kit::ListDispInfo* info, intptr_t* result) override;
    // A click on an icon of a picture's row opens the picture or its folder.
    void OnClickItem(int item, int subItem) override;
    void OnLButtonDown(int x, int y, int item, int subItem) override;
    void OnLButtonUp(int x, int y, int item, int subItem) override;

    // ISerialHandler: distance frames of a serial sensor (no port is opened).
    void OnReceive(const char* data, int length) override { OnSerialReceive(data, length); }
    void OnStatus(int) override {}
    void OnSerialReceive(const char* data, int length);

    // Thread bodies (each returns 1).
    int WaitConnectThread(void* arg);
    int ConnectFeverThread(void* arg);
    int ConnectRealThread(void* arg);
    int FileCheckThread(void* arg);

    // UI thread: the blackbody status line, at each tick of kBlackbodyTimer.
    void UpdateBlackbodyStatus();

    // Messages, commands and menus (PyrovantDlgCommands.cpp). The commands
    // add the dispatch (OnCommand, OnNotify, OnUpdateCommandUI overrides and
    // the UM_UPDATE_UI, UM_CAPTION_COMMAND and UM_VALUE_PANEL cases of
    // OnMessage) with their bodies.
    intptr_t OnUpdateUI(uintptr_t wParam, intptr_t lParam);
    intptr_t OnCaptionCommand(uintptr_t wParam, intptr_t lParam);
    intptr_t OnValuePanel(uintptr_t wParam, intptr_t lParam);
    void ShowCaptionMenu(const STRUCT_STRIP_BUTTON* button);
    void ShowEnvironmentDialog();
    void ConfirmExit();
    void UpdateAlarmControls();
    void ReadAlarmControls();
    void EnableAlarmControls(bool editMode);
    void OnMciNotify(uintptr_t flags, intptr_t deviceId);
    void OnBnClickedCheckSoundEnable();
    void OnBnClickedCheckDigital1();
    void OnBnClickedCheckDigital2();
    void OnBnClickedButtonTestPlay();
    void OnBnClickedButtonModify();
    void OnBnClickedButtonAlarmApply();
    void OnEnKillfocusEditTemp1();
    void OnEnKillfocusEditTemp2();
    void OnEnKillfocusEditBBTemp();
    intptr_t OnDeltaposSpinOffset(pv::kit::SpinDelta* delta);
    void OnBnClickedButtonBBApply();
    void OnBnClickedButtonResearch();
    void OnBnClickedButtonFaceReset();
    void OnBnClickedButtonPhoto();
    void OnBnClickedButtonAlarm();
    void OnBnClickedButtonPalette();
    void OnBnClickedButtonLayout();
    void OnBnClickedButtonFullMode();
    void OnPalette(int palette);  // 40003..40015: palette id - 40003
    void OnUpdatePalette(pv::kit::CommandUI& state, int palette);
    void OnIsothermAdd(int type);  // 40016..40018: types 1..3
    void OnUpdateIsothermAdd(pv::kit::CommandUI& state);
    void OnLayout(int displayType);  // 40019..40023: 3, 4, 5, 7, 6
    void OnUpdateLayout(pv::kit::CommandUI& state, int displayType);
    void OnIsothermDelete();
    void OnIsothermProperty();
    void OnSelectMonitor(uint32_t id);  // 50000..50010

    // For the commands and tests.
    STRUCT_CAMERA_RECORD& GetCameraRecord() { return m_cameraRecord; }
    CDrawEx& GetLiveView() { return m_liveView; }
    CIsothermBar& GetIsothermBar() { return m_isothermBar; }
    CDrawStaticEx& GetValuePanel() { return m_valuePanel; }
    // The caption bar while its window exists (it deletes itself with it).
    CCaptionBarDlg* GetCaptionBar() const {
        return m_captionBarRef.IsAlive() ? m_pCaptionBar : nullptr;
    }
    CListCtrlEx& GetHistoryList() { return m_listHistory; }
    int GetFeverReconnectCount() const { return m_feverConnect.GetReconnectCount(); }
    int GetRealReconnectCount() const { return m_nRealReconnectCount.load(); }
    bool IsRealStreamStarted() const { return m_realStream && m_realStream->IsStreamStarted(); }
    CProgressEx& GetSpaceBar(int bar) { return bar == 1 ? m_progressFace : m_progressAlarm; }
    // Every worker thread of the window has ended.
    bool AreThreadsStopped() const;

protected:
    bool OnInitDialog() override;
    void OnPaint() override {}
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    // Clicks on the window itself: menus opened next use the small font.
    void OnLButtonDown(uint32_t flags, pv::Point pt) override;
    void OnLButtonUp(uint32_t flags, pv::Point pt) override;
    void OnRButtonDown(uint32_t flags, pv::Point pt) override;
    void OnRButtonUp(uint32_t flags, pv::Point pt) override;
    void OnTimer(uint32_t id) override;
    void OnClose() override;
    void OnDestroy() override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // The commands' dispatch (PyrovantDlgCommands.cpp).
    void OnCommand(uint32_t id, uint32_t code) override;
    intptr_t OnNotify(uint32_t id, uint32_t code, void* info) override;
    void OnUpdateCommandUI(pv::kit::CommandUI& state) override;

private:
    friend class CPyrovantDlgProbe;  // tests

    CAppContext& Context() const;
    IFeverCamera& Camera() const;
    CFrameBufferPool& Pool() const;
    COutputManager& Output() const;
    CROIManager& Roi() const;
    CQueryManager& Query() const;
    // The kill focus of a temperature edit (PyrovantDlgCommands.cpp).
    void CleanTempEditOf(uint32_t id);
    // Isotherm 0 of the alarm tool from the two bound edits.
    STRUCT_ISOTHERM AlarmIsotherm() const;
    void StopTestPlay();

    // Start-up (PyrovantDlg.cpp).
    void EnumMonitors();
    void InitControls();
    void OnFeverAction(uintptr_t action, intptr_t arg);
    void InitLiveView();
    void StopThread(IThreadExBase& thread, uint32_t timeoutMs);
    // Controls and layout (PyrovantDlgControls.cpp).
    void InitControlTexts();
    void InitControlImages();
    void InitHistoryList();
    void HideModelControls();
    void ApplyLayout(const STRUCT_MAIN_LAYOUT& layout);
    pv::Rect MonitorRect() const;
    void ShowPanels(bool show);
    // Visible stream and disk-space watch (PyrovantDlgStream.cpp).
    void OnStreamAction(uintptr_t action, intptr_t arg);

    // IFeverConnectView.
    void PostFeverAction(uintptr_t action, intptr_t arg) override;
    void SetFeverState(int state) override { m_liveView.m_nFeverState = state; }
    void SetViewState(int state) override { m_liveView.m_nViewState = state; }
    void SetRealState(int state) override;
    void SetFeverFrameTick(uint32_t tick) override { m_liveView.m_dwFeverFrameTick = tick; }
    void SetRealFrameTick(uint32_t tick) override { m_liveView.m_dwRealFrameTick = tick; }
    // IRealStreamView.
    void SetRealReconnectCount(int count) override;
    // IFileCheckView.
    void OnSpaceBar(int bar, const STRUCT_SPACE_BAR& state) override;

    STRUCT_MAIN_WINDOW_ENV m_env;
    std::unique_ptr<IFeverCamera> m_ownCamera;
    std::unique_ptr<IMonitorSource> m_ownMonitors;
    std::unique_ptr<pv::devices::IVideoDevices> m_ownDevices;

    STRUCT_CAMERA_RECORD m_cameraRecord;
    pv::Rect m_rcCaption{0, 0, 0, 0};
    CDrawEx m_liveView;
    CIsothermBar m_isothermBar;
    CCaptionBarDlg* m_pCaptionBar = nullptr;       // deletes itself once its window is gone
    pv::kit::WindowRef m_captionBarRef;            // tells whether it still exists
    std::vector<pv::kit::MenuItem> m_menuPalette;  // submenu 0 of menu 101
    std::vector<pv::kit::MenuItem> m_menuUnused;   // 102, never shown
    std::vector<pv::kit::MenuItem> m_menuLayout;   // 103
    std::string m_strFeverAddress;
    STRUCT_CAMERA_INFO m_feverEntry;  // the chosen discovery entry, copied at construction

    // The six events exist from construction, before any thread can wait on them.
    pv::Event m_hFeverRetryStop{true};
    pv::Event m_hRealStreamStop{true};
    pv::Event m_hRealRetryStop{true};
    pv::Event m_hFeverConnected{true};
    pv::Event m_hRealConnected{true};
    pv::Event m_hFileCheckStop{true};

    // What the threads use; declared before the threads, so it outlives them.
    CFeverConnect m_feverConnect;
    std::unique_ptr<CRealCamStream> m_realStream;  // made by InitControls with a visible camera
    CFileCheck m_fileCheck;
    std::atomic<int> m_nRealReconnectCount{0};  // written by the visible-stream thread
    // The disk-space watch's latest bars, handed to the UI thread.
    CSection m_lockBars;
    STRUCT_SPACE_BAR m_spaceBars[2];  // guarded by m_lockBars
    CThreadEx<CPyrovantDlg> m_hFeverConnectThread{"----- FeverConnectThread"};
    CThreadEx<CPyrovantDlg> m_hRealStreamThread{"----- RealStreamThread"};
    CThreadEx<CPyrovantDlg> m_hWaitConnectThread{"----- m_hWaitConnectThread"};

    // Fonts of the controls, by the monitor's height.
    pv::kit::FontSpec m_fontGroup;
    pv::kit::FontSpec m_fontButton;
    pv::kit::FontSpec m_fontInfo;
    pv::kit::FontSpec m_fontLabel;
    pv::kit::FontSpec m_fontList;
    int m_nBBStateShown = -1;

    // Alarm panel state (the commands).
    int m_bTestPlaying = 0;
    uint32_t m_nTestPlayDevice = 0;
    int m_bAlarmEditMode = 0;
    STRUCT_ENVIRONMENT_INFO m_envBackup;
    float m_fZeroOffsetBackup = 0.0f;

    CDrawStaticEx m_valuePanel;
    CThreadEx<CPyrovantDlg> m_hFileCheckThread{"----- FileCheckThread"};
    CListCtrlEx m_listHistory;
    CSerialEx m_serial;
    CByteBuffer m_serialBuffer;

    // Controls of the template kept as their kit classes.
    CProgressEx m_progressAlarm;
    CProgressEx m_progressFace;
    pv::kit::FlatButton m_btnFaceReset;
    pv::kit::FlatButton m_btnPhoto;
    pv::kit::FlatButton m_btnAlarm;
    pv::kit::FlatButton m_btnPalette;
    pv::kit::FlatButton m_btnLayout;
    pv::kit::FlatButton m_btnFullMode;
    pv::kit::ImageCheckBox m_chkSound;
    pv::kit::ImageCheckBox m_chkDigital1;
    pv::kit::ImageCheckBox m_chkDigital2;
    pv::kit::ColorButton m_btnColor;
    pv::kit::BrowseEdit m_editSoundFile;

    STRUCT_MAIN_LAYOUT m_layout;      // UI thread: the last layout placed
    pv::Point m_ptListClick{-1, -1};  // UI thread: the history list's last press or release
};
