// The main window against the simulated cameras, offscreen: it connects and
// streams both pictures, follows a thermal camera that drops out through its
// three reconnect attempts, stays usable when the camera refuses, and shuts
// down while a reconnect waits on a silent camera.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/PyrovantDlg.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "camera/FrameBufferPool.h"
#include "core/config/ConfigIni.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"
#include "sim/visible.h"
#include "tests/app/app_test_support.h"
#include "tests/app/main_window_support.h"
#include "tests/platform/kit/kit_test_util.h"
#include "view/OutputManager.h"
#include "view/ROIManager.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace {

using pv::kit::test::WaitFor;

constexpr int kModelBlackbodyOnly = 1;
constexpr int kModelBoth = 3;

// A machine with exactly one video device. Its name is the one SetUp stores in m_strRealCamName
// and its index 0 equals m_nRealCamIndex; keep the three in step when changing any of them.
class OneSimulatedCamera : public pv::devices::IVideoDevices {
public:
    explicit OneSimulatedCamera(const std::string& url) {
        // The text has the form name=url. at(0) throws when nothing was parsed, so a bad url ends
        // the test here instead of as a later timeout.
        m_device = pv::devices::ParseSimulatedCameras("USB 3.0-Cam=" + url).at(0);
        m_device.index = 0;
    }
    std::vector<pv::devices::VideoDevice> List() const override { return {m_device}; }
    std::unique_ptr<pv::devices::VideoCapture> Open(int index) const override {
        // An index other than 0 opens an empty device, the same way NoDevices answers every index.
        return pv::devices::OpenVideoDevice(index == 0 ? m_device : pv::devices::VideoDevice{});
    }

private:
    pv::devices::VideoDevice m_device;
};

class NoDevices : public pv::devices::IVideoDevices {
public:
    std::vector<pv::devices::VideoDevice> List() const override { return {}; }
    std::unique_ptr<pv::devices::VideoCapture> Open(int) const override {
        return pv::devices::OpenVideoDevice(pv::devices::VideoDevice{});
    }
};

// Looks for an exact text in the context's history and stops at the first match. The colour is
// written only on a match, so callers start it at 0 and a missing row then fails the colour check
// too.
bool HasEvent(const std::string& text, uint32_t* colour = nullptr) {
    const CAppContext& ctx = CAppContext::GetInstance();
    STRUCT_EVENT_INFO e;
    for (size_t i = 0; i < ctx.GetEventCount(); ++i) {
        if (ctx.GetEvent(i, e) && e.strText == text) {
            if (colour)
                *colour = e.clrText;
            return true;
        }
    }
    return false;
}

// The program's context with one full-HD monitor, the camera manager and the
// managers around it of the test's own, and the simulated thermal camera.
class PyrovantDlgSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = pv::test::AppTestFolder("app_pyrovant_dlg_sim_test");
        CAppContext& ctx = CAppContext::GetInstance();
        ctx.m_nFeverCamIndex = 0;
        ctx.m_nRealCamIndex = 0;
        ctx.m_strRealCamName = "USB 3.0-Cam";
        // The only monitor sits at the origin, so the window's screenshot has to come out at 1920
        // x 1080.
        m_monitors.monitors = {pv::test::Monitor(1, true, {0, 0, 1920, 1080})};
        m_config = std::make_unique<CConfigIni>((m_folder / "Config.ini").string());

        // The scene has one frame with one person. It must be in the settings before the simulator
        // is constructed from them.
        camsim::PeopleFrame frame;
        frame.people.push_back(camsim::Person{});
        m_settings.scene = camsim::MakePeopleScene({frame});
        m_sim = std::make_unique<camsim::CameraSimulator>(m_settings);
        // Port 0 lets the system pick a free port, so the entry can take its port only after this
        // call. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_sim->Start(0)) << m_sim->Error();
        m_entry.id = "CA0000000001";
        m_entry.ip = "127.0.0.1";
        m_entry.port = m_sim->Port();
    }
    // The window goes first because its environment holds raw pointers to the camera, the output
    // and the ROI manager. The simulator goes last, so the manager disconnects from a peer that
    // still exists. The manager is null when SetUp failed before a window was made.
    void TearDown() override {
        m_window.reset();
        if (m_manager) {
            m_manager->Disconnect();
            m_manager.reset();
        }
        m_sim.reset();
    }

    // Builds the managers in the order they need each other, then the window on top. The devices
    // go into the environment as a raw pointer to the test's local object, which is gone by
    // TearDown; the tests therefore call DestroyWindow themselves while it still exists.
    void MakeWindow(int model, const pv::devices::IVideoDevices& devices) {
        CAppContext& ctx = CAppContext::GetInstance();
        // The model is set before the pool is allocated, because the allocation depends on the
        // context's m_bUseRealCam and nothing else in the fixture sets that flag.
        ctx.SetModelType(model);
        m_pool.Allocate(ctx.m_bUseRealCam);
        STRUCT_CAMERA_MANAGER_ENV cm;
        cm.pConfig = m_config.get();
        cm.pPool = &m_pool;
        m_manager = std::make_unique<CCameraManager>(cm);
        m_camera = std::make_unique<CCameraManagerFever>(*m_manager);
        m_roi = std::make_unique<CROIManager>(m_manager.get(), nullptr);
        STRUCT_OUTPUT_MANAGER_ENV out;
        out.pPool = &m_pool;
        out.pCameraManager = m_manager.get();
        m_output = std::make_unique<COutputManager>(out);

        STRUCT_MAIN_WINDOW_ENV env;
        env.pCamera = m_camera.get();
        env.pMonitors = &m_monitors;
        env.pDevices = &devices;
        env.pPool = &m_pool;
        env.pOutput = m_output.get();
        env.pRoi = m_roi.get();
        // Monitor 0 is the first in the list, the only one here. The window writes its choice
        // back, which these tests have no use for.
        env.getMonitorSeq = [] { return 0; };
        env.setMonitorSeq = [](int) {};
        // Every index gets the same entry, copied when the window asks for it.
        env.getFeverCamera = [this](int, STRUCT_CAMERA_INFO& e) {
            e = m_entry;
            return true;
        };
        env.liveView.pPool = &m_pool;
        env.liveView.pCamera = m_manager.get();
        env.liveView.pOutput = m_output.get();
        env.liveView.pRoi = m_roi.get();
        env.liveView.pConfig = m_config.get();
        m_window = std::make_unique<CPyrovantDlg>(nullptr, env);
        ASSERT_TRUE(m_window->CreateModeless(nullptr));
    }

    // State 2 is reached when the camera connects, but the window is enabled only some time later,
    // hence two waits in this order. Each has its own 10 seconds, and the second is skipped when
    // the first runs out.
    bool WaitConnected() {
        return WaitFor([this] { return m_window->GetLiveView().m_nFeverState == 2; }, 10000) &&
               WaitFor([this] { return m_window->IsWindowEnabled(); }, 10000);
    }

    std::filesystem::path m_folder;
    pv::test::FakeMonitors m_monitors;
    std::unique_ptr<CConfigIni> m_config;
    camsim::Settings m_settings;
    std::unique_ptr<camsim::CameraSimulator> m_sim;
    STRUCT_CAMERA_INFO m_entry;
    // Declared before the managers and the window that hold its address, so it is destroyed after
    // them.
    CFrameBufferPool m_pool;
    std::unique_ptr<CCameraManager> m_manager;
    std::unique_ptr<CCameraManagerFever> m_camera;
    std::unique_ptr<CROIManager> m_roi;
    std::unique_ptr<COutputManager> m_output;
    std::unique_ptr<CPyrovantDlg> m_window;
    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
};

// Both cameras stream; the window is drawn at 1920 x 1080 into a PNG.
TEST_F(PyrovantDlgSimTest, ConnectsAndStreamsBothPictures) {
    camsim::VisibleCamera visible(*m_sim, 30.0);
    ASSERT_TRUE(visible.Start(0)) << visible.Error();
    OneSimulatedCamera devices(visible.Url());
    MakeWindow(kModelBoth, devices);
    ASSERT_TRUE(WaitConnected()) << m_trace.All();
    CDrawEx& live = m_window->GetLiveView();
    // The thermal connection says nothing about the visible stream, which starts on its own and
    // needs its own wait.
    ASSERT_TRUE(WaitFor([&] { return m_window->IsRealStreamStarted(); }, 10000));
    EXPECT_EQ(live.m_nViewState, 1);
    EXPECT_EQ(live.m_nRealState, 0);
    EXPECT_EQ(m_window->GetCameraRecord().viewReal.nImageWidth, 1920);
    cv::Mat real;
    EXPECT_TRUE(m_pool.CopyCurrentReal(real));
    // A tick that moves on from this value shows that frames are still arriving, not just that one
    // came during the connect.
    const uint32_t tick = live.m_dwFeverFrameTick;
    ASSERT_TRUE(WaitFor([&] { return live.m_dwFeverFrameTick != tick; }, 5000));
    EXPECT_TRUE(HasEvent("Thermal camera 127.0.0.1 connected."));
    uint32_t green = 0;
    EXPECT_TRUE(HasEvent("Visible camera USB 3.0-Cam connected.", &green));
    EXPECT_EQ(green, 0x00FF00u);
    // Let a few frames reach the view, then look at the window.
    WaitFor([] { return false; }, 1500);
    const QImage shot = m_window->Widget()->grab().toImage();
    ASSERT_EQ(shot.width(), 1920);
    ASSERT_EQ(shot.height(), 1080);
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    const auto png =
        std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().c_str()) /
        "main_window_1920x1080.png";
    shot.save(QString::fromStdString(png.string()));
    // The caption band carries the highlight colour.
    const uint32_t h = CConfigIni::GetInstance().m_clrHighlight;
    // The colour keeps red in its lowest byte and blue in the third: 0x0000FF would unpack to
    // QColor(255, 0, 0).
    EXPECT_EQ(shot.pixelColor(20, 15), QColor(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF));
    // The live view shows pictures, not a flat status screen.
    const pv::Rect lv = live.GetWindowRect();
    // Window rectangles are in screen coordinates; subtracting the client origin turns them into
    // positions in the screenshot. The loops stay 10 pixels inside the view and sample a coarse
    // grid: an inner area of 400 x 300 gives 18 x 18 = 324 samples.
    const pv::Point o = m_window->ClientToScreen({0, 0});
    std::set<QRgb> colours;
    for (int y = lv.top - o.y + 10; y < lv.bottom - o.y - 10; y += 17)
        for (int x = lv.left - o.x + 10; x < lv.right - o.x - 10; x += 23)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50u);
    // This ends the window but not the object, which m_window keeps until TearDown, so its threads
    // can still be asked about.
    m_window->DestroyWindow();
    EXPECT_TRUE(m_window->AreThreadsStopped());
}

// A camera that drops out and then refuses: three reconnect attempts, then
// the window gives up and says so.
TEST_F(PyrovantDlgSimTest, DroppedCameraGetsThreeAttemptsThenGivesUp) {
    NoDevices devices;
    MakeWindow(kModelBlackbodyOnly, devices);
    ASSERT_TRUE(WaitConnected()) << m_trace.All();
    // The port is noted and the simulator stopped before RefusingPort takes the same number, so
    // the reconnects meet a refusal at the address they already know.
    const uint16_t port = m_sim->Port();
    m_sim->Stop();
    pv::test::RefusingPort refusing(port);
    ASSERT_TRUE(WaitFor(
        [&] {
            return m_trace.Contains(
                ">>> [E] [ FT ] FeverCam Reconnect Retry MaxCount Over. Connect Fail...");
        },
        10000))
        << m_trace.All();
    // Exactly one line per attempt: a counter that started over would log an attempt twice.
    for (const char* line :
         {"FeverCamera Reconnect Try. [ 1 / 3 ]", "FeverCamera Reconnect Try. [ 2 / 3 ]",
          "FeverCamera Reconnect Try. [ 3 / 3 ]"})
        EXPECT_EQ(m_trace.CountContaining(line), 1) << line;
    EXPECT_FALSE(m_trace.Contains("FeverCamera Reconnect Try. [ 4 / 3 ]"));
    ASSERT_TRUE(WaitFor([&] { return m_window->GetLiveView().m_nFeverState == 3; }, 3000));
    // The count goes up when a reconnect succeeds, not when one is tried, so three failed attempts
    // leave it at 0.
    EXPECT_EQ(m_window->GetFeverReconnectCount(), 0);
    // The reconnect's own history row, after the first connect's.
    int connecting = 0;
    STRUCT_EVENT_INFO e;
    // HasEvent stops at the first match, so the rows are counted here instead.
    for (size_t i = 0; i < CAppContext::GetInstance().GetEventCount(); ++i)
        if (CAppContext::GetInstance().GetEvent(i, e) &&
            e.strText == "Connecting to the thermal camera 127.0.0.1...")
            ++connecting;
    EXPECT_GE(connecting, 2);
    EXPECT_TRUE(m_window->IsWindowEnabled());
    m_window->DestroyWindow();
    EXPECT_TRUE(m_window->AreThreadsStopped());
}

// The simulator is gone before the window exists, so the very first connect is refused. That ends
// in state 5, while giving up after lost reconnects ends in state 3.
TEST_F(PyrovantDlgSimTest, RefusingCameraLeavesTheWindowEnabled) {
    m_sim->Stop();
    pv::test::RefusingPort refusing(m_entry.port);
    NoDevices devices;
    MakeWindow(kModelBlackbodyOnly, devices);
    ASSERT_TRUE(WaitFor([&] { return m_window->GetLiveView().m_nFeverState == 5; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return m_window->IsWindowEnabled(); }, 5000));
    uint32_t colour = 0;
    EXPECT_TRUE(HasEvent("Thermal camera 127.0.0.1: connection failed.", &colour));
    // Red, since the lowest byte holds it.
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(m_window->GetLiveView().m_nViewState, 3);
    m_window->DestroyWindow();
    EXPECT_TRUE(m_window->AreThreadsStopped());
}

// The camera drops and comes back without answering the request for its
// matching points: the reconnect waits on it. Closing the window then ends
// every thread; the time it took is reported.
TEST_F(PyrovantDlgSimTest, ExitDuringAReconnectEndsEveryThread) {
    NoDevices devices;  // the visible side fails at once; the thermal side needs its points
    MakeWindow(kModelBoth, devices);
    ASSERT_TRUE(WaitConnected()) << m_trace.All();
    camsim::Faults silent;
    silent.silentEeprom = true;
    // The fault is set before the connections drop; the other way round, the reconnect could get
    // its points and finish before the camera fell silent.
    m_sim->SetFaults(silent);
    m_sim->DropConnections();
    ASSERT_TRUE(
        WaitFor([&] { return m_trace.Contains("FeverCamera Reconnect Try. [ 1 / 3 ]"); }, 10000));
    // The first connection and the reconnect's make two, so the camera has accepted the new one by
    // now.
    ASSERT_TRUE(m_sim->WaitForConnections(2, 5000));
    WaitFor([] { return false; }, 300);  // the reconnect now waits for the points
    // Still 0 means the reconnect has not finished, so the shutdown below really interrupts it.
    ASSERT_TRUE(m_window->GetFeverReconnectCount() == 0);
    const auto start = std::chrono::steady_clock::now();
    m_window->DestroyWindow();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The time is printed and not checked, so a slow machine does not fail the test.
    std::printf("shutdown during a reconnect took %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(m_window->AreThreadsStopped());
    EXPECT_FALSE(m_trace.Contains("did not end within")) << m_trace.All();
    // These lines show that the reconnect loop left on the stop signal, the stream thread closed
    // and OnDestroy ran to its end.
    for (const char* line : {"- [ FT ] FeverCam RetryConnectLoop Stop Signal. Break.",
                             "* [ RT ] StreamThread Close.", "[ CPyrovantDlg::OnDestroy ] End."})
        EXPECT_TRUE(m_trace.Has(line)) << line;
}

}  // namespace
