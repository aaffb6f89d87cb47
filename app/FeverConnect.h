// The thermal camera's connection as the main window runs it: the first
// connect or the reconnect loop (thermal-connect thread), the wait for the
// cameras (wait-for-connection thread), the camera manager's notifications
// and the blackbody status line. It never calls a window: what must happen
// on the UI thread goes to IFeverConnectView::PostFeverAction, which the main
// window answers on its message loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "camera/CameraManager.h"
#include "core/config/CameraInfo.h"
#include "core/config/CameraRecord.h"
#include "core/thread/Subject.h"
#include "platform/os/event.h"

class IRoiSlots;

// The camera manager as the main window drives it (a fake in tests).
class IFeverCamera {
public:
    virtual ~IFeverCamera() = default;
    // The subject whose observers hear the CAMERA_NOTIFY codes.
    virtual CSubject& GetSubject() = 0;
    // The region-of-interest slots, set before the first Connect.
    virtual void SetRoiSlots(IRoiSlots* slots) = 0;
    virtual bool Connect(INotifyWindow* notifyWnd, const std::string& address, int port,
                         STRUCT_CAMERA_RECORD* record) = 0;
    virtual bool Disconnect() = 0;
    virtual int GetState() const = 0;            // m_nState
    virtual unsigned GetRetryCount() const = 0;  // m_nRetryCount
    virtual bool IsConnected() const = 0;        // m_bConnected
    virtual int GetBBADStatus() const = 0;       // m_nBBADStatus
    // The main window's commands.
    virtual bool SetChangePalette(int palette) = 0;
    virtual STRUCT_TEMP_RANGE GetCurrentTempRange() const = 0;
    virtual void RestartBlackBodySearch() = 0;
};

// The program's camera manager behind IFeverCamera.
class CCameraManagerFever : public IFeverCamera {
public:
    explicit CCameraManagerFever(CCameraManager& camera) : m_camera(camera) {}
    CSubject& GetSubject() override { return m_camera; }
    void SetRoiSlots(IRoiSlots* slots) override { m_camera.SetRoiSlots(slots); }
    bool Connect(INotifyWindow* notifyWnd, const std::string& address, int port,
                 STRUCT_CAMERA_RECORD* record) override {
        return m_camera.Connect(notifyWnd, address, port, record);
    }
    bool Disconnect() override { return m_camera.Disconnect(); }
    int GetState() const override { return m_camera.m_nState; }
    unsigned GetRetryCount() const override { return m_camera.m_nRetryCount; }
    bool IsConnected() const override { return m_camera.m_bConnected != 0; }
    int GetBBADStatus() const override { return m_camera.m_nBBADStatus; }
    bool SetChangePalette(int palette) override { return m_camera.SetChangePalette(palette); }
    STRUCT_TEMP_RANGE GetCurrentTempRange() const override {
        return m_camera.GetCurrentTempRange();
    }
    void RestartBlackBodySearch() override { m_camera.RestartBlackBodySearch(); }

private:
    CCameraManager& m_camera;
};

// What the UI thread does for the connection (wParam of UM_FEVER_ACTION).
enum FEVER_UI_ACTION : uintptr_t {
    FEVER_UI_INVALIDATE_LIVE_VIEW = 1,  // repaint the live view (no erase)
    FEVER_UI_INVALIDATE = 2,            // repaint the main window (no erase)
    FEVER_UI_DISABLE = 3,               // disable the main window
    FEVER_UI_ENABLE = 4,                // enable the main window
    // Connected: detector image sizes, the live view's Init, the isotherm
    // bar's Init, the ROI editor's set-up, a repaint and UM_UPDATE_UI 4.
    FEVER_UI_INIT_VIEWS = 5,
    FEVER_UI_INIT_LIVE_VIEW = 6,  // a failed first connect: the live view's Init alone
    FEVER_UI_KILL_TIMER = 7,      // the blackbody-status timer
    FEVER_UI_START_CONNECT = 8,   // run the thermal-connect thread unless it runs
    // A connect succeeded (lParam 0 the first one, 1 a reconnect): ROI screen
    // coordinates, alarm panel, alarm isotherm, timer, Alarm button; after the
    // first also the disk-space watch, after a reconnect the reconnect count.
    FEVER_UI_CONNECTED = 9,
    // The wait ended: ROI screen coordinates, the output manager's views, the
    // live view's layout, a repaint.
    FEVER_UI_WAIT_DONE = 10,
};

// The window side; every call may come from any thread.
class IFeverConnectView {
public:
    virtual ~IFeverConnectView() = default;
    // Queues the action for the UI thread (dropped once the window is gone).
    virtual void PostFeverAction(uintptr_t action, intptr_t arg) = 0;
    // The live view's state and tick members.
    virtual void SetFeverState(int state) = 0;
    virtual void SetViewState(int state) = 0;
    virtual void SetRealState(int state) = 0;
    virtual void SetFeverFrameTick(uint32_t tick) = 0;
    virtual void SetRealFrameTick(uint32_t tick) = 0;
    // A history line (AddHistoryMessage: the event list, then a posted refresh).
    virtual void AddHistoryMessage(const std::string& text, uint32_t colour) = 0;
};

// The main window's events that the connection uses (owned by the window).
struct STRUCT_FEVER_EVENTS {
    pv::Event& retryStop;       // m_hFeverRetryStop: set at shutdown
    pv::Event& feverConnected;  // m_hFeverConnected
    pv::Event& realConnected;   // m_hRealConnected
    pv::Event& realStreamStop;  // m_hRealStreamStop
};

// The blackbody status line for one BBAD_STATUS.
struct STRUCT_BB_STATUS_LOOK {
    std::string strText;
    uint32_t clrText = 0xFFFFFF;
    bool bResearchEnabled = false;
};

class CFeverConnect {
public:
    static constexpr uint32_t kWaitSliceMs = 200;
    static constexpr uint32_t kSettleMs = 1000;
    static constexpr unsigned kMaxRetry = 3;

    // Borrows everything; the tick defaults to the system's.
    CFeverConnect(IFeverCamera& camera, IFeverConnectView& view, STRUCT_CAMERA_RECORD& record,
                  STRUCT_FEVER_EVENTS events, std::function<uint32_t()> tick = {});

    // The chosen camera's address, for the history lines (m_strFeverAddress).
    void SetFeverAddress(const std::string& address) { m_strFeverAddress = address; }
    const std::string& GetFeverAddress() const { return m_strFeverAddress; }
    void SetUseRealCam(bool useRealCam) { m_bUseRealCam = useRealCam; }

    // Thermal-connect thread body: the first connect, or the reconnect loop
    // while the camera manager's state is CAMERA_NOTIFY_RETRY. Every final
    // outcome of the first connect sets feverConnected, so the wait ends and
    // the window is enabled again. Nothing is posted once retryStop is set.
    // Returns 1.
    int ConnectFever(const STRUCT_CAMERA_INFO& entry, INotifyWindow* notifyWnd);
    // Wait-for-connection thread body: disables the window until the cameras'
    // events are set, then enables it and sets the view state. Ends early,
    // posting nothing more, when retryStop is set. Returns 1.
    int WaitConnect();
    // The camera manager's notification (the window's IObserver::Update).
    void OnNotify(int code);

    // m_nFeverReconnectCount: reconnects that succeeded.
    int GetReconnectCount() const { return m_nFeverReconnectCount.load(); }

    // The status line for a state (texts from the text library).
    static STRUCT_BB_STATUS_LOOK BlackbodyStatusLook(int state);

private:
    uint32_t Now() const;
    // The steps after a connect that succeeded, on the connect thread.
    void OnConnected(bool reconnect);
    // A connect that failed for good: the state, the timer stopped, the
    // view repainted and the red history line.
    void ShowConnectFailure(int state);

    IFeverCamera& m_camera;
    IFeverConnectView& m_view;
    STRUCT_CAMERA_RECORD& m_record;
    STRUCT_FEVER_EVENTS m_events;
    std::function<uint32_t()> m_tick;
    std::string m_strFeverAddress;  // set before the threads start
    bool m_bUseRealCam = true;      // set before the threads start
    std::atomic<int> m_nFeverReconnectCount{0};
};
