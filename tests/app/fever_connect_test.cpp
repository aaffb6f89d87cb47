/*
 * Drives CFeverConnect through connecting, reconnecting, waiting and shutting down, with a
 * scripted camera and a recording view in place of the real ones. ConnectFever calls
 * FakeCamera::Connect, whose script raises codes; the camera's subject passes each one to
 * Forwarder, which hands it to OnNotify, and the effects land in RecordingView, the record and the
 * events. Those events are shared by the fixture and the object under test and stay set until
 * reset, so a test with several passes resets them in between. The forwarder must be attached
 * before a code is raised, which SetUp does.
 */
#include "app/FeverConnect.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/app_test_support.h"

namespace {

// Colours are 0x00BBGGRR, so red sits in the lowest byte: 0x0000FF.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;
// The clock given to CFeverConnect returns this fixed value, so a tick field that equals it was
// stamped, and one still at 0 was not.
constexpr uint32_t kTick = 4242;

// A camera manager whose Connect runs a script; the script raises codes and
// moves the state and retry count as the real one does.
class FakeCamera : public IFeverCamera {
public:
    CSubject& GetSubject() override { return m_subject; }
    void SetRoiSlots(IRoiSlots*) override {}
    bool Connect(INotifyWindow*, const std::string& address, int port,
                 STRUCT_CAMERA_RECORD*) override {
        // Counted before the script runs, so a script that reads connects sees 1 during the first
        // attempt.
        ++connects;
        lastAddress = address;
        lastPort = port;
        // Without a script the connect fails and raises no code.
        return script ? script(*this) : false;
    }
    bool Disconnect() override {
        ++disconnects;
        return true;
    }
    int GetState() const override { return state; }
    unsigned GetRetryCount() const override { return retry; }
    bool IsConnected() const override { return connected; }
    int GetBBADStatus() const override { return bbStatus; }

    // NotifyState: stores the code, then tells the observers.
    void Raise(int code) {
        // Stored before the notification, so an observer that asks GetState while it handles the
        // code gets the new value.
        state = code;
        m_subject.Notify(code, 0, 0);
    }

    std::function<bool(FakeCamera&)> script;
    // -1 stands for "no code raised yet". These fields are atomic because the wait tests run
    // WaitConnect on a second thread.
    std::atomic<int> state{-1};
    std::atomic<unsigned> retry{0};
    std::atomic<bool> connected{false};
    std::atomic<int> bbStatus{0};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    // Not guarded: it is read after ConnectFever has returned on the same thread.
    std::string lastAddress;
    int lastPort = 0;

private:
    CSubject m_subject;
};

// In the wait tests the waiting thread posts here while the test thread polls, so both lists are
// behind m_lock and the readers return copies or counts.
class RecordingView : public IFeverConnectView {
public:
    void PostFeverAction(uintptr_t action, intptr_t arg) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_actions.emplace_back(action, arg);
    }
    void SetFeverState(int s) override { fever = s; }
    void SetViewState(int s) override { view = s; }
    void SetRealState(int s) override { real = s; }
    void SetFeverFrameTick(uint32_t t) override { feverTick = t; }
    void SetRealFrameTick(uint32_t t) override { realTick = t; }
    void AddHistoryMessage(const std::string& text, uint32_t colour) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_history.emplace_back(text, colour);
    }

    // The set drops order, repeats and arguments; use Count where the argument or the number of
    // posts matters.
    std::set<uintptr_t> Actions() {
        std::lock_guard<std::mutex> g(m_lock);
        std::set<uintptr_t> out;
        for (const auto& a : m_actions)
            out.insert(a.first);
        return out;
    }
    // Counts exact pairs: FEVER_UI_CONNECTED with 1 does not count towards FEVER_UI_CONNECTED with
    // 0.
    int Count(uintptr_t action, intptr_t arg) {
        std::lock_guard<std::mutex> g(m_lock);
        return static_cast<int>(
            std::count(m_actions.begin(), m_actions.end(), std::make_pair(action, arg)));
    }
    std::vector<std::pair<std::string, uint32_t>> History() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_history;
    }
    // Empties the two lists only. States and ticks keep their last values, so a test that runs
    // several cases resets those itself.
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_actions.clear();
        m_history.clear();
    }

    // -1 marks a state that was never set; the values the tests expect from a call are 0 or
    // higher.
    std::atomic<int> fever{-1}, view{-1}, real{-1};
    std::atomic<uint32_t> feverTick{0}, realTick{0};

private:
    std::mutex m_lock;
    std::vector<std::pair<uintptr_t, intptr_t>> m_actions;
    std::vector<std::pair<std::string, uint32_t>> m_history;
};

// The observer as the main window attaches it.
class Forwarder : public IObserver {
public:
    explicit Forwarder(CFeverConnect& c) : m_c(c) {}
    // Only the code is passed on; the subject and the two values sent with it are dropped.
    void Update(CSubject*, int code, uintptr_t, intptr_t) override { m_c.OnNotify(code); }

private:
    CFeverConnect& m_c;
};

class FeverConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_fever_connect_test");
        m_entry.id = "CA0000000007";
        m_entry.ip = "127.0.0.9";
        m_entry.port = 15009;
        m_connect.SetFeverAddress(m_entry.ip);
        m_connect.SetUseRealCam(false);
        m_camera.GetSubject().Attach(&m_forwarder, "CPyrovantDlg");
    }
    // Members are destroyed in reverse order, m_forwarder before m_camera, so the subject must let
    // go of the pointer while both still exist.
    void TearDown() override { m_camera.GetSubject().Detach(&m_forwarder); }

    pv::Event m_retryStop{true}, m_feverConnected{true}, m_realConnected{true},
        m_realStreamStop{true};
    FakeCamera m_camera;
    RecordingView m_view;
    STRUCT_CAMERA_RECORD m_record;
    // Built from the events, camera, view and record above and used by m_forwarder below, so the
    // order of these members matters. The tests read the results back from the same events and
    // record.
    CFeverConnect m_connect{m_camera,
                            m_view,
                            m_record,
                            {m_retryStop, m_feverConnected, m_realConnected, m_realStreamStop},
                            [] { return kTick; }};
    Forwarder m_forwarder{m_connect};
    STRUCT_CAMERA_INFO m_entry;
    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
};

}  // namespace

// Every code the camera manager raises, as the observer handles it.
TEST_F(FeverConnectTest, ObserverCodes) {
    const std::string failed = "Thermal camera 127.0.0.9: connection failed.";
    // A row lists what one code leaves behind; -1, an empty string and false stand for no effect.
    // Code 5, for example, sets the fever state to 5, posts three actions and adds one red history
    // row, while code 7 moves the view state to 2 and is the only one to set the events. Code 42
    // is unknown and changes nothing.
    struct Case {
        int code;
        int fever;  // -1: unchanged
        int view;
        std::set<uintptr_t> actions;
        std::string history;  // red when given
        std::string log;
        bool tick;
        bool eventsSet;
    } cases[] = {
        {0, -1, -1, {FEVER_UI_INVALIDATE_LIVE_VIEW}, "", "", true, false},
        {1, -1, -1, {FEVER_UI_INVALIDATE_LIVE_VIEW}, "", "", false, false},
        {2, 2, -1, {FEVER_UI_INIT_VIEWS}, "", "", true, false},
        {3, 3, -1, {FEVER_UI_KILL_TIMER, FEVER_UI_INVALIDATE}, "", "", false, false},
        {4, 4, -1, {FEVER_UI_START_CONNECT, FEVER_UI_INVALIDATE}, "", "", false, false},
        {5,
         5,
         -1,
         {FEVER_UI_INIT_LIVE_VIEW, FEVER_UI_KILL_TIMER, FEVER_UI_INVALIDATE},
         failed,
         ">>> [E] [ PVT ] FeverCamera Connect Fail.",
         false,
         false},
        {6,
         6,
         -1,
         {FEVER_UI_KILL_TIMER, FEVER_UI_INVALIDATE},
         failed,
         ">>> [E] [ PVT ] FeverCamera Initialize Fail.",
         false,
         false},
        {7,
         -1,
         2,
         {FEVER_UI_KILL_TIMER, FEVER_UI_INVALIDATE},
         "",
         ">>> [E] [ PVT ] MatchingInfo is Not.",
         false,
         true},
        {42, -1, -1, {}, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_view.Clear();
        // Left alone, the 6 stored by code 6 would still be there for code 7, which must not touch
        // the fever state.
        m_view.fever = -1;
        m_view.view = -1;
        m_view.feverTick = 0;
        m_trace.Clear();
        // Code 7 sets all three, and the next row expects them unset.
        for (pv::Event* e : {&m_feverConnected, &m_realConnected, &m_realStreamStop})
            e->Reset();
        m_camera.Raise(c.code);
        EXPECT_EQ(m_view.fever, c.fever);
        EXPECT_EQ(m_view.view, c.view);
        EXPECT_EQ(m_view.Actions(), c.actions);
        EXPECT_EQ(m_view.feverTick, c.tick ? kTick : 0u);
        const auto history = m_view.History();
        if (c.history.empty()) {
            EXPECT_TRUE(history.empty());
        } else {
            // Fatal, so that history[0] is not read from an empty list.
            ASSERT_EQ(history.size(), 1u);
            EXPECT_EQ(history[0], std::make_pair(c.history, kRed));
        }
        // Checked only for rows that name a line; an empty log field does not show that nothing
        // was logged.
        if (!c.log.empty()) {
            EXPECT_TRUE(m_trace.Has(c.log)) << m_trace.All();
        }
        EXPECT_EQ(m_feverConnected.IsSet(), c.eventsSet);
        EXPECT_EQ(m_realConnected.IsSet(), c.eventsSet);
        EXPECT_EQ(m_realStreamStop.IsSet(), c.eventsSet);
    }
}

TEST_F(FeverConnectTest, FirstConnectSucceeds) {
    // Turns the last history row into "Alarm tool on."; the reconnect test leaves the flag alone
    // and gets "off".
    m_record.imageConfig.ALARM = 1;
    // The camera counts as connected before the code goes out, so an observer called from Raise
    // already finds IsConnected true.
    m_camera.script = [](FakeCamera& cam) {
        cam.connected = true;
        cam.Raise(CAMERA_NOTIFY_CONNECTED);
        return true;
    };
    EXPECT_EQ(m_connect.ConnectFever(m_entry, nullptr), 1);
    EXPECT_EQ(m_camera.lastAddress, "127.0.0.9");
    EXPECT_EQ(m_camera.lastPort, 15009);
    // ConnectFever has copied the entry's id and address into the record it shares with the
    // fixture.
    EXPECT_EQ(m_record.GetCameraID(), "CA0000000007");
    EXPECT_EQ(m_record.GetCameraAddress(), "127.0.0.9");
    // The raised code cannot have set this event: in ObserverCodes code 2 leaves it unset.
    // ConnectFever sets it once the connect has succeeded.
    EXPECT_TRUE(m_feverConnected.IsSet());
    EXPECT_EQ(m_view.fever, 2);
    // The argument tells the two kinds of success apart: 0 for a first connect, 1 for a reconnect.
    EXPECT_EQ(m_view.Count(FEVER_UI_CONNECTED, 0), 1);
    // Compared as a whole, so the order of the rows and the absence of further ones count too.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Connecting to the thermal camera 127.0.0.9...", kWhite},
        {"Thermal camera 127.0.0.9 connected.", kGreen},
        {"Alarm tool on.", kWhite}};
    EXPECT_EQ(m_view.History(), expected);
    for (const char* line :
         {"- [ FT ] ConnectFeverThread Start.", "- [ FT ] FeverConn [ CA0000000007 ][ 127.0.0.9 ].",
          "[ PVT ] FeverCamera Stream OK. Set ConnEvent.----------------------",
          "- [ FT ] AlarmTool On"})
        EXPECT_TRUE(m_trace.Has(line)) << line << "\n" << m_trace.All();
}

// Every final outcome of the first connect ends the wait for the camera,
// with or without a visible camera, so the window is enabled again.
TEST_F(FeverConnectTest, EveryFailedFirstConnectEndsTheWait) {
    for (bool useRealCam : {false, true}) {
        // Four outcomes for each of the two camera settings, eight passes in all. The int braces
        // give the list one element type, which the loop needs because -1 stands beside the named
        // codes.
        for (int code : {int{CAMERA_NOTIFY_CONNECT_FAIL}, int{CAMERA_NOTIFY_INIT_FAIL},
                         int{CAMERA_NOTIFY_NO_MATCHING_INFO}, -1}) {
            SCOPED_TRACE(::testing::Message() << "real " << useRealCam << " code " << code);
            // The event is still set from the pass before, which would hide a pass that fails to
            // set it.
            m_feverConnected.Reset();
            m_connect.SetUseRealCam(useRealCam);
            // A copy, so that clearing the address does not carry over to the next pass.
            STRUCT_CAMERA_INFO entry = m_entry;
            if (code == -1)
                entry.ip.clear();  // a discovery entry without an address
            m_camera.script = [code](FakeCamera& cam) {
                cam.Raise(code);
                return false;
            };
            m_connect.ConnectFever(entry, nullptr);
            EXPECT_TRUE(m_feverConnected.IsSet());
            // The view is not cleared between passes, so this holds for all the passes so far.
            EXPECT_EQ(m_view.Count(FEVER_UI_CONNECTED, 0), 0);
        }
    }
    EXPECT_TRUE(m_trace.Has("- [ FT ] FeverConn IP Address is Empty. Fail."));
}

// A stream that broke (state RETRY): three attempts, then the camera manager
// gives up and the loop ends.
TEST_F(FeverConnectTest, ReconnectLoopGivesUpAfterThreeAttempts) {
    // The RETRY state is what sends ConnectFever into the reconnect loop instead of a first
    // connect. A retry count of 1 is logged as "[ 1 / 3 ]".
    m_camera.state = CAMERA_NOTIFY_RETRY;
    m_camera.retry = 1;
    m_camera.script = [](FakeCamera& cam) {
        // As the camera manager: the third failed attempt gives up.
        if (cam.retry >= 3)
            cam.Raise(CAMERA_NOTIFY_GIVE_UP);
        // The count runs 1, 2, 3 over the attempts. On the third the test above is true, so
        // GIVE_UP is raised before the count becomes 4, and no fourth attempt follows.
        cam.retry = cam.retry + 1;
        return false;
    };
    m_connect.ConnectFever(m_entry, nullptr);
    EXPECT_EQ(m_camera.connects, 3);
    EXPECT_EQ(m_view.fever, 3);
    // Failed attempts do not count as reconnects.
    EXPECT_EQ(m_connect.GetReconnectCount(), 0);
    EXPECT_EQ(m_view.Count(FEVER_UI_CONNECTED, 1), 0);
    // Each search starts where the last line was found, so the lines must appear in this order.
    int at = 0;
    for (const char* line : {">>> [E] [ PVT ] FeverCamera Reconnect Try. [ 1 / 3 ]",
                             ">>> [E] [ PVT ] FeverCamera Reconnect Try. [ 2 / 3 ]",
                             ">>> [E] [ PVT ] FeverCamera Reconnect Try. [ 3 / 3 ]",
                             ">>> [E] [ FT ] FeverCam Reconnect Retry MaxCount Over. Connect "
                             "Fail..."}) {
        at = m_trace.Find(line, at);
        EXPECT_GE(at, 0) << line << "\n" << m_trace.All();
    }
    EXPECT_EQ(m_view.History().front().first, "Connecting to the thermal camera 127.0.0.9...");
}

TEST_F(FeverConnectTest, ReconnectThatSucceedsCountsAndReportsTheAlarmTool) {
    m_camera.state = CAMERA_NOTIFY_RETRY;
    m_camera.retry = 1;
    m_camera.script = [](FakeCamera& cam) {
        // connects is 1 on the first call, which fails, and 2 on the second, which succeeds.
        if (cam.connects < 2) {
            cam.retry = cam.retry + 1;
            return false;
        }
        cam.retry = 0;
        cam.Raise(CAMERA_NOTIFY_CONNECTED);
        return true;
    };
    m_connect.ConnectFever(m_entry, nullptr);
    EXPECT_EQ(m_camera.connects, 2);
    // One reconnect although it took two attempts: the counter follows successes.
    EXPECT_EQ(m_connect.GetReconnectCount(), 1);
    EXPECT_EQ(m_view.Count(FEVER_UI_CONNECTED, 1), 1);
    EXPECT_EQ(m_view.History().back(), std::make_pair(std::string("Alarm tool off."), kWhite));
    EXPECT_EQ(m_view.feverTick, kTick);
}

// Shutdown: a set stop ends the loop before the next attempt, and a connect
// that returns after it posts nothing to the window.
TEST_F(FeverConnectTest, StopEndsTheLoopAndSilencesALateConnect) {
    m_camera.state = CAMERA_NOTIFY_RETRY;
    m_camera.retry = 1;
    // The stop is set inside the first attempt. The state is still RETRY and the count only 2, so
    // the stop alone keeps a second attempt from starting.
    m_camera.script = [this](FakeCamera& cam) {
        cam.retry = cam.retry + 1;
        m_retryStop.Set();
        return false;
    };
    m_connect.ConnectFever(m_entry, nullptr);
    EXPECT_EQ(m_camera.connects, 1);
    EXPECT_TRUE(m_trace.Has("- [ FT ] FeverCam RetryConnectLoop Stop Signal. Break."));

    // The second half is a first connect: the stop is cleared again and the state taken off RETRY,
    // and the view is emptied so that earlier rows do not count.
    m_retryStop.Reset();
    m_camera.state = -1;
    m_view.Clear();
    // The connect reports success, but the stop came while it was running, so the success must not
    // reach the window.
    m_camera.script = [this](FakeCamera&) {
        m_retryStop.Set();
        return true;
    };
    m_connect.ConnectFever(m_entry, nullptr);
    EXPECT_EQ(m_view.Count(FEVER_UI_CONNECTED, 0), 0);
    EXPECT_EQ(m_view.History().size(), 1u);  // only the "Connecting" line
}

TEST_F(FeverConnectTest, WaitWithoutVisibleCamera) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        m_view.Clear();
        // Set by the previous round; without the reset WaitConnect could return before it has
        // repainted twice.
        m_feverConnected.Reset();
        m_camera.connected = connected;
        // Set anew in each round, so the thermal-only value checked below must come from
        // WaitConnect.
        m_record.nDisplayType = DISPLAY_SIDE_BY_SIDE;
        // WaitConnect blocks until the event is set, so it needs its own thread while the test
        // watches the posts.
        std::thread waiter([this] { m_connect.WaitConnect(); });
        // It repaints while it waits, and keeps the window disabled.
        ASSERT_TRUE(pv::test::WaitUntil(
            [this] { return m_view.Count(FEVER_UI_INVALIDATE, 0) >= 2; }, 5000));
        EXPECT_EQ(m_view.Count(FEVER_UI_ENABLE, 0), 0);
        // The event means only that the attempt is over. WaitConnect then asks the camera whether
        // it is connected, which gives view state 1 or 3.
        m_feverConnected.Set();
        waiter.join();
        EXPECT_EQ(m_view.Count(FEVER_UI_DISABLE, 0), 1);
        EXPECT_EQ(m_view.Count(FEVER_UI_ENABLE, 0), 1);
        EXPECT_EQ(m_view.Count(FEVER_UI_WAIT_DONE, 0), 1);
        EXPECT_EQ(m_view.view, connected ? 1 : 3);
        EXPECT_EQ(m_view.real, 0);
        EXPECT_EQ(m_record.nDisplayType, DISPLAY_THERMAL_ONLY);
    }
    EXPECT_TRUE(m_trace.Has("[ PVT ] Fever Camera OK. -> Progress End, ShadowDlg End"));
}

TEST_F(FeverConnectTest, WaitWithVisibleCameraNeedsBothAndEndsOnStop) {
    m_connect.SetUseRealCam(true);
    // Only the thermal camera has answered; the repaint awaited below shows that this is not
    // enough once a visible camera is in use.
    m_feverConnected.Set();
    std::thread waiter([this] { m_connect.WaitConnect(); });
    ASSERT_TRUE(
        pv::test::WaitUntil([this] { return m_view.Count(FEVER_UI_INVALIDATE, 0) >= 1; }, 5000));
    m_retryStop.Set();  // shutdown while the visible camera never answered
    waiter.join();
    // A wait ended by the stop leaves the window disabled and does not report itself done.
    EXPECT_EQ(m_view.Count(FEVER_UI_ENABLE, 0), 0);
    EXPECT_EQ(m_view.Count(FEVER_UI_WAIT_DONE, 0), 0);
    EXPECT_TRUE(
        m_trace.Has("[ PVT ] Fever, Real Camera Connect Wait. -> Progress Start, ShadowDlg Start"));

    m_retryStop.Reset();
    // The thermal event is still set from above, so both are now present and WaitConnect can run
    // on this thread without blocking.
    m_realConnected.Set();
    m_connect.WaitConnect();
    // View state 1 even though m_camera.connected was never set, which without a visible camera
    // gives 3.
    EXPECT_EQ(m_view.view, 1);
    EXPECT_EQ(m_view.realTick, kTick);
    EXPECT_EQ(m_record.nDisplayType, DISPLAY_SIDE_BY_SIDE);
    EXPECT_TRUE(m_trace.Has("[ PVT ] Fever, Real Camera OK. -> Progress End, ShadowDlg End"));
}

// BlackbodyStatusLook is static and needs no camera, view or fixture.
TEST(FeverConnect, BlackbodyStatusLooks) {
    pv::test::AppTestFolder("app_fever_connect_test");
    // Only the manual state allows a new search; the default area is shown in red.
    struct Case {
        int state;
        std::string text;
        uint32_t colour;
        bool research;
    } cases[] = {{BBAD_DETECTING, "- Blackbody : Detecting...", kWhite, false},
                 {BBAD_DETECTED, "- Blackbody : Detected", kGreen, false},
                 {BBAD_DEFAULT_AREA, "- Blackbody : Default area", kRed, false},
                 {BBAD_MANUAL, "- Blackbody : Manual", kWhite, true}};
    for (const auto& c : cases) {
        const auto look = CFeverConnect::BlackbodyStatusLook(c.state);
        EXPECT_EQ(look.strText, c.text);
        EXPECT_EQ(look.clrText, c.colour);
        EXPECT_EQ(look.bResearchEnabled, c.research);
    }
}
