/*
 * Makes the thermal camera's first connection or runs its retry loop, and reports progress as view
 * states, queued UI actions and history lines. ConnectFever makes the attempt and sets
 * feverConnected, which WaitConnect waits for before it enables the window again. OnNotify
 * translates the camera's codes, and its retry code queues the action that starts the connect
 * thread once more. The two thread bodies meet through the events in m_events, where retryStop
 * ends either of them early. The address and the real-camera flag have no lock, so they must be
 * set before the threads start.
 */
#include "app/FeverConnect.h"

#include "app/TextFormat.h"
#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kConnectingText = 50192;
constexpr uint32_t kConnectedText = 50195;
constexpr uint32_t kConnectFailText = 50196;
constexpr uint32_t kAlarmToolOnText = 50183;
constexpr uint32_t kAlarmToolOffText = 50184;
// Colours are 0x00BBGGRR, blue in the high byte, so 0x0000FF is red.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;

std::string Text(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

std::string History(uint32_t id, const std::string& value) {
    return FormatLoadedText(Text(id), {value});
}

}  // namespace

CFeverConnect::CFeverConnect(IFeverCamera& camera, IFeverConnectView& view,
                             STRUCT_CAMERA_RECORD& record, STRUCT_FEVER_EVENTS events,
                             std::function<uint32_t()> tick)
    : m_camera(camera), m_view(view), m_record(record), m_events(events), m_tick(std::move(tick)) {}

// The test is needed because calling an empty std::function throws; without a tick function the
// system's counter is used.
uint32_t CFeverConnect::Now() const {
    return m_tick ? m_tick() : pv::GetTickCount();
}

// The return value is 1 on every path, so callers learn the outcome from the events, the camera's
// state and what reaches the view.
int CFeverConnect::ConnectFever(const STRUCT_CAMERA_INFO& entry, INotifyWindow* notifyWnd) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    m_view.AddHistoryMessage(History(kConnectingText, entry.ip), kWhite);
    log.Log("- [ FT ] ConnectFeverThread Start.");
    // The window fills these before the thread starts; a thread that finds
    // them set writes nothing that the UI thread might be reading.
    if (m_record.viewFever.strCameraID != entry.id)
        m_record.viewFever.strCameraID = entry.id;
    if (m_record.viewFever.strCameraAddress != entry.ip)
        m_record.viewFever.strCameraAddress = entry.ip;
    log.Log("- [ FT ] FeverConn [ %s ][ %s ].", entry.id.c_str(), entry.ip.c_str());
    if (entry.ip.empty()) {
        log.Log("- [ FT ] FeverConn IP Address is Empty. Fail.");
        // A final outcome: the wait ends and the window becomes usable.
        m_events.feverConnected.Set();
        return 1;
    }

    // The camera's own state picks the path: CAMERA_NOTIFY_RETRY enters the loop below, and any
    // other state makes one first connect.
    if (m_camera.GetState() == CAMERA_NOTIFY_RETRY) {
        for (;;) {
            // The 1 ms wait is both the pause between attempts and the check for shutdown.
            if (m_events.retryStop.Wait(1)) {
                log.Log("- [ FT ] FeverCam RetryConnectLoop Stop Signal. Break.");
                return 1;
            }
            // The count belongs to the camera and is read afresh on each turn; this loop never
            // raises it. With kMaxRetry at 3, a count of 3 still gets an attempt and a count of 4
            // ends the loop.
            const unsigned count = m_camera.GetRetryCount();
            if (count > kMaxRetry) {
                log.Log(">>> [E] [ FT ] FeverCam Reconnect Retry MaxCount Over. Connect Fail...");
                return 1;
            }
            log.Log(">>> [E] [ PVT ] FeverCamera Reconnect Try. [ %d / %d ]",
                    static_cast<int>(count), static_cast<int>(kMaxRetry));
            if (m_camera.Connect(notifyWnd, entry.ip, entry.port, &m_record))
                break;
        }
        // Shutdown may have begun while Connect was running; a connection made that late is
        // neither counted nor announced.
        if (m_events.retryStop.IsSet())
            return 1;
        // Counted before OnConnected posts its action, so a UI thread that handles the reconnect
        // reads the new total.
        ++m_nFeverReconnectCount;
        OnConnected(true);
        m_view.AddHistoryMessage(
            Text(m_record.imageConfig.ALARM ? kAlarmToolOnText : kAlarmToolOffText), kWhite);
        m_view.SetFeverFrameTick(Now());
        return 1;
    }

    const bool connected = m_camera.Connect(notifyWnd, entry.ip, entry.port, &m_record);
    // Checked before the result, so that neither success nor failure posts anything at shutdown.
    // feverConnected may stay unset here because WaitConnect also watches retryStop.
    if (m_events.retryStop.IsSet())
        return 1;
    if (!connected) {
        // The observer has reported the failure (codes 5, 6, 7); the wait
        // must end whatever the model, or the window stays disabled.
        m_events.feverConnected.Set();
        return 1;
    }
    m_view.AddHistoryMessage(History(kConnectedText, m_strFeverAddress), kGreen);
    OnConnected(false);
    if (m_record.imageConfig.ALARM)
        m_view.AddHistoryMessage(Text(kAlarmToolOnText), kWhite);
    return 1;
}

void CFeverConnect::OnConnected(bool reconnect) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    // Set before the action is queued, so WaitConnect can go on without waiting for the UI thread
    // to handle it.
    m_events.feverConnected.Set();
    m_view.PostFeverAction(FEVER_UI_CONNECTED, reconnect ? 1 : 0);
    log.Log("[ PVT ] FeverCamera Stream OK. Set ConnEvent.----------------------");
    if (m_record.imageConfig.ALARM)
        log.Log("- [ FT ] AlarmTool On");
}

int CFeverConnect::WaitConnect() {
    CLoggerEx& log = CLoggerEx::GetInstance();
    m_view.PostFeverAction(FEVER_UI_DISABLE, 0);
    log.Log(m_bUseRealCam
                ? "[ PVT ] Fever, Real Camera Connect Wait. -> Progress Start, "
                  "ShadowDlg Start"
                : "[ PVT ] Fever Camera Connect Wait. -> Progress Start, ShadowDlg Start");
    for (;;) {
        if (m_events.retryStop.IsSet())
            return 1;
        // Picks the first event still missing: the thermal camera's, then the real camera's if
        // that one is in use. Null means that nothing is left to wait for. The state is read again
        // after each wake, so this works only with events that stay set after a wait.
        pv::Event* pending = !m_events.feverConnected.IsSet() ? &m_events.feverConnected
                             : m_bUseRealCam && !m_events.realConnected.IsSet()
                                 ? &m_events.realConnected
                                 : nullptr;
        if (!pending)
            break;
        // A slice of 200 ms without a signal queues a repaint, about five a second while the
        // window is disabled. A signal queues none and goes straight back to the checks above.
        if (pv::WaitAny({pending, &m_events.retryStop}, kWaitSliceMs) == pv::kWaitTimeout)
            m_view.PostFeverAction(FEVER_UI_INVALIDATE, 0);
    }
    // The settling second is a wait on retryStop rather than a sleep, so shutdown cuts it short
    // and the window is not enabled again.
    if (m_events.retryStop.Wait(kSettleMs))
        return 1;
    m_view.PostFeverAction(FEVER_UI_ENABLE, 0);
    if (m_bUseRealCam) {
        log.Log("[ PVT ] Fever, Real Camera OK. -> Progress End, ShadowDlg End");
    } else {
        log.Log("[ PVT ] Fever Camera OK. -> Progress End, ShadowDlg End");
        m_view.SetRealState(0);
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
    }
    // feverConnected means that the attempt has ended, not that it succeeded, so a thermal-only
    // set-up must ask the camera itself. With the real camera in use, view state 1 is set even if
    // the thermal connect failed.
    if (m_bUseRealCam || m_camera.IsConnected()) {
        m_view.SetViewState(1);
        const uint32_t now = Now();
        m_view.SetFeverFrameTick(now);
        m_view.SetRealFrameTick(now);
    } else {
        m_view.SetViewState(3);
    }
    m_view.PostFeverAction(FEVER_UI_WAIT_DONE, 0);
    return 1;
}

void CFeverConnect::OnNotify(int code) {
    CLoggerEx& log = CLoggerEx::GetInstance();
    switch (code) {
        case CAMERA_NOTIFY_FRAME:
            m_view.SetFeverFrameTick(Now());
            m_view.PostFeverAction(FEVER_UI_INVALIDATE_LIVE_VIEW, 0);
            break;
        case CAMERA_NOTIFY_NO_FRAME:
            m_view.PostFeverAction(FEVER_UI_INVALIDATE_LIVE_VIEW, 0);
            break;
        case CAMERA_NOTIFY_CONNECTED:
            m_view.SetFeverFrameTick(Now());
            m_view.SetFeverState(2);
            m_view.PostFeverAction(FEVER_UI_INIT_VIEWS, 0);
            break;
        case CAMERA_NOTIFY_GIVE_UP:
            m_view.SetFeverState(3);
            m_view.PostFeverAction(FEVER_UI_KILL_TIMER, 0);
            m_view.PostFeverAction(FEVER_UI_INVALIDATE, 0);
            break;
        // The queued start leads back to ConnectFever, which enters its retry loop if the camera
        // still reports this state.
        case CAMERA_NOTIFY_RETRY:
            m_view.SetFeverState(4);
            m_view.PostFeverAction(FEVER_UI_START_CONNECT, 0);
            m_view.PostFeverAction(FEVER_UI_INVALIDATE, 0);
            break;
        // No event is set here: ConnectFever sets feverConnected itself once Connect returns
        // false, and that releases the wait.
        case CAMERA_NOTIFY_CONNECT_FAIL:
            m_view.PostFeverAction(FEVER_UI_INIT_LIVE_VIEW, 0);
            log.Log(">>> [E] [ PVT ] FeverCamera Connect Fail.");
            ShowConnectFailure(5);
            break;
        case CAMERA_NOTIFY_INIT_FAIL:
            log.Log(">>> [E] [ PVT ] FeverCamera Initialize Fail.");
            ShowConnectFailure(6);
            break;
        case CAMERA_NOTIFY_NO_MATCHING_INFO:
            log.Log(">>> [E] [ PVT ] MatchingInfo is Not.");
            m_view.SetViewState(2);
            m_view.PostFeverAction(FEVER_UI_KILL_TIMER, 0);
            // Both connection events are set although nothing connected, because WaitConnect would
            // otherwise keep the window disabled while it waits for them.
            m_events.realStreamStop.Set();
            m_events.feverConnected.Set();
            m_events.realConnected.Set();
            m_view.PostFeverAction(FEVER_UI_INVALIDATE, 0);
            break;
        default:
            break;
    }
}

// Builds the line from a shared title and a text per state; with title "T" and text "X", detecting
// gives "- T : X..." and detected "- T : X". Manual is the one state that sets bResearchEnabled.
// An unknown state gives an empty line with the default colour.
STRUCT_BB_STATUS_LOOK CFeverConnect::BlackbodyStatusLook(int state) {
    const std::string title = Text(50138);
    switch (state) {
        case BBAD_DETECTING:
            return {FormatLoadedText("- %s : %s...", {title, Text(50145)}), kWhite, false};
        case BBAD_DETECTED:
            return {FormatLoadedText("- %s : %s", {title, Text(50139)}), kGreen, false};
        case BBAD_DEFAULT_AREA:
            return {FormatLoadedText("- %s : %s", {title, Text(50140)}), kRed, false};
        case BBAD_MANUAL:
            return {FormatLoadedText("- %s : %s", {title, Text(50141)}), kWhite, true};
        default:
            return {};
    }
}

// The state is stored before the repaint is queued, so the repaint finds the new value.
void CFeverConnect::ShowConnectFailure(int state) {
    m_view.SetFeverState(state);
    m_view.PostFeverAction(FEVER_UI_KILL_TIMER, 0);
    m_view.PostFeverAction(FEVER_UI_INVALIDATE, 0);
    m_view.AddHistoryMessage(History(kConnectFailText, m_strFeverAddress), kRed);
}
