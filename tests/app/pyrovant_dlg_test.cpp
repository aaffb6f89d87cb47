// The main window on the offscreen platform against a fake camera manager:
// start-up on the chosen monitor, the camera's codes as the window shows
// them, the blackbody timer, the history list and the shutdown.
#include "app/PyrovantDlg.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/MessageBox.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "core/config/ConfigIni.h"
#include "platform/kit/shell.h"
#include "platform/os/format.h"
#include "tests/app/app_test_support.h"
#include "tests/app/main_window_support.h"
#include "tests/platform/kit/kit_test_util.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace {

using pv::kit::test::WaitFor;
using pv::test::MainWindowFixture;
using pv::test::Monitor;

constexpr int kModelBlackbodyOnly = 1;

std::string TextOf(CPyrovantDlg& dlg, uint32_t id) {
    pv::kit::Window* w = dlg.GetDlgItem(id);
    return w ? w->GetWindowText() : std::string("<none>");
}

class PyrovantDlgTest : public ::testing::Test {
protected:
    void SetUp() override { pv::test::AppTestFolder("app_pyrovant_dlg_test"); }
    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
};

// The stored monitor when it exists, else the primary one; the choice is
// written back either way.
TEST_F(PyrovantDlgTest, OpensOnTheStoredMonitorOrElseThePrimary) {
    const pv::Rect small{0, 0, 1280, 720};
    const pv::Rect big{1280, 0, 3200, 1080};
    struct Case {
        int stored;
        int expected;
    } cases[] = {{-1, 1}, {7, 1}, {2, 1}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MainWindowFixture f(kModelBlackbodyOnly, {Monitor(1, false, small), Monitor(2, true, big)});
        f.storedMonitor = c.stored;
        CPyrovantDlg dlg(nullptr, f.env);
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        EXPECT_EQ(f.context.m_nMonitorSeq, c.expected);
        EXPECT_EQ(f.writtenMonitor, c.expected);
        EXPECT_EQ(f.context.GetMonitorCount(), 2u);
        EXPECT_EQ(f.context.GetMonitors()[1]->strName, "Monitor 2");
        const pv::Rect r = dlg.GetWindowRect();
        const pv::Rect& m = c.expected == 0 ? small : big;
        EXPECT_EQ(r.Width(), m.Width());
        EXPECT_EQ(r.Height(), m.Height());
        dlg.DestroyWindow();
        EXPECT_TRUE(dlg.AreThreadsStopped());
    }
}

// The top buttons and check boxes show their pictures on every monitor: PNG
// ones at 1080, SVG ones drawn at the control's size elsewhere. A control
// without its picture shows only its text on the plain background. Both
// windows are written to PNG files to be looked at.
TEST_F(PyrovantDlgTest, TopButtonsAndCheckBoxesShowTheirPicturesOnEveryMonitor) {
    const pv::Rect monitors[] = {{0, 0, 1920, 1080}, {0, 0, 1024, 600}};
    const uint32_t buttons[] = {IDC_BUTTON_FACE_RESET, IDC_BUTTON_PHOTO, IDC_BUTTON_ALARM,
                                IDC_BUTTON_PALETTE, IDC_BUTTON_FULL_MODE};
    for (const pv::Rect& monitor : monitors) {
        SCOPED_TRACE(monitor.Height());
        MainWindowFixture f(kModelBlackbodyOnly, {Monitor(1, true, monitor)});
        CPyrovantDlg dlg(nullptr, f.env);
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        const QImage shot = dlg.Widget()->grab().toImage();
        const char* dir = std::getenv("TEST_OUTPUT_DIR");
        shot.save(QString::fromStdString(
            (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().c_str()) /
             pv::StrFormat("main_window_%dx%d.png", monitor.Width(), monitor.Height()))
                .string()));
        for (uint32_t id : buttons) {
            SCOPED_TRACE(id);
            pv::kit::Window* control = dlg.GetDlgItem(id);
            ASSERT_NE(control, nullptr);
            const QImage picture = control->Widget()->grab().toImage();
            // Brighter than the grey text can be: the picture's strokes.
            int drawn = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    drawn += std::max({c.red(), c.green(), c.blue()}) > 0xB4;
                }
            EXPECT_GT(drawn, picture.width() * picture.height() / 50)
                << picture.width() << " x " << picture.height();
        }
        // A check box's picture changes with its state (its text is taken
        // away: its colour changes with the state too).
        pv::kit::ImageCheckBox* sound = dlg.Control<pv::kit::ImageCheckBox>(IDC_CHECK_SOUND);
        ASSERT_NE(sound, nullptr);
        sound->SetWindowText("");
        sound->SetCheck(false);
        const QImage unchecked = sound->Widget()->grab().toImage();
        sound->SetCheck(true);
        EXPECT_NE(sound->Widget()->grab().toImage(), unchecked);
        dlg.DestroyWindow();
    }
}

// A camera that connects, then reports the pipeline's codes from its own
// threads: the live view's states, the history rows, the log lines, the
// blackbody timer, and a reconnect started by code 4.
TEST_F(PyrovantDlgTest, CameraCodesThroughTheWindow) {
    MainWindowFixture f(kModelBlackbodyOnly);
    f.camera.script = [](pv::test::FakeFeverCamera& cam) {
        cam.connected = true;
        cam.Raise(CAMERA_NOTIFY_CONNECTED);
        return true;
    };
    CPyrovantDlg dlg(nullptr, f.env);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    CDrawEx& live = dlg.GetLiveView();

    // Enabled a second after the camera is up (the connection's suite sees
    // it disabled meanwhile).
    ASSERT_TRUE(WaitFor([&] { return dlg.IsWindowEnabled() && live.m_nViewState == 1; }, 5000));
    EXPECT_EQ(live.m_nFeverState, 2);
    EXPECT_EQ(live.m_nViewState, 1);
    EXPECT_EQ(dlg.GetCameraRecord().nDisplayType, DISPLAY_THERMAL_ONLY);

    // The timer shows the blackbody state, once per change.
    f.camera.bbStatus = BBAD_DETECTED;
    ASSERT_TRUE(WaitFor(
        [&] { return TextOf(dlg, IDC_STATIC_BB_STATUS) == "- Blackbody : Detected"; }, 3000));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_RESEARCH)->IsWindowEnabled());
    f.camera.bbStatus = BBAD_MANUAL;
    ASSERT_TRUE(
        WaitFor([&] { return dlg.GetDlgItem(IDC_BUTTON_RESEARCH)->IsWindowEnabled(); }, 3000));
    EXPECT_EQ(TextOf(dlg, IDC_STATIC_BB_STATUS), "- Blackbody : Manual");

    // Frames from the receive thread move the frame tick.
    live.m_dwFeverFrameTick = 0;
    std::thread([&] { f.camera.Raise(CAMERA_NOTIFY_FRAME); }).join();
    EXPECT_NE(live.m_dwFeverFrameTick, 0u);

    // Give up: state 3 and the timer stops.
    std::thread([&] { f.camera.Raise(CAMERA_NOTIFY_GIVE_UP); }).join();
    EXPECT_EQ(live.m_nFeverState, 3);
    pv::kit::Application::ProcessEvents();  // the posted steps, the timer's end among them
    f.camera.bbStatus = BBAD_DEFAULT_AREA;
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(TextOf(dlg, IDC_STATIC_BB_STATUS), "- Blackbody : Manual");

    // Retry: the window runs the connect thread again, which reconnects.
    f.camera.retry = 1;
    std::thread([&] { f.camera.Raise(CAMERA_NOTIFY_RETRY); }).join();
    ASSERT_TRUE(WaitFor([&] { return dlg.GetFeverReconnectCount() == 1; }, 3000));
    EXPECT_EQ(f.camera.connects, 2);
    ASSERT_TRUE(WaitFor(
        [&] { return TextOf(dlg, IDC_STATIC_BB_STATUS) == "- Blackbody : Default area"; }, 3000));

    // The history list shows every event of the context, the last selected.
    ASSERT_TRUE(WaitFor(
        [&] {
            return dlg.GetHistoryList().GetItemCount() ==
                   static_cast<int>(f.context.GetEventCount());
        },
        2000));
    std::vector<std::string> rows;
    for (int r = 0; r < dlg.GetHistoryList().GetItemCount(); ++r)
        rows.push_back(dlg.GetHistoryList().GetItemText(r, 2));
    const std::vector<std::string> expected = {
        "Program started.", "Connecting to the thermal camera 127.0.0.1...",
        "Thermal camera 127.0.0.1 connected.", "Connecting to the thermal camera 127.0.0.1...",
        "Alarm tool off."};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(dlg.GetHistoryList().GetItemText(0, 0), "1");
    EXPECT_EQ(dlg.GetHistoryList().GetFirstSelectedItem(), 4);

    dlg.DestroyWindow();
    EXPECT_TRUE(dlg.AreThreadsStopped());
    EXPECT_GE(f.camera.disconnects, 1);
    EXPECT_TRUE(m_trace.Has("[ CPyrovantDlg::OnDestroy ] End."));
    EXPECT_TRUE(m_trace.Has("[ PVT ] Fever Camera OK. -> Progress End, ShadowDlg End"));
}

// A first connect that fails for good leaves the window usable, with the
// failure in red in the history.
TEST_F(PyrovantDlgTest, FailedFirstConnectEnablesTheWindow) {
    for (int model : {1, 3}) {
        SCOPED_TRACE(model);
        MainWindowFixture f(model);
        f.camera.script = [](pv::test::FakeFeverCamera& cam) {
            cam.Raise(CAMERA_NOTIFY_CONNECT_FAIL);
            return false;
        };
        pv::Event never(true);
        f.env.pDevices = nullptr;
        CPyrovantDlg dlg(nullptr, f.env);
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        // With a visible camera the machine has none here: its stream fails
        // at once, which also ends its side of the wait.
        ASSERT_TRUE(WaitFor(
            [&] { return dlg.IsWindowEnabled() && dlg.GetLiveView().m_nViewState >= 1; }, 8000));
        EXPECT_EQ(dlg.GetLiveView().m_nFeverState, 5);
        STRUCT_EVENT_INFO failed;
        bool found = false;
        for (size_t i = 0; i < f.context.GetEventCount(); ++i)
            if (f.context.GetEvent(i, failed) &&
                failed.strText == "Thermal camera 127.0.0.1: connection failed.") {
                found = true;
                EXPECT_EQ(failed.clrText, 0x0000FFu);
            }
        EXPECT_TRUE(found);
        dlg.DestroyWindow();
        EXPECT_TRUE(dlg.AreThreadsStopped());
    }
}

// Counts what the history list asks for while it paints.
class CountingDlg : public CPyrovantDlg {
public:
    using CPyrovantDlg::CPyrovantDlg;
    void OnGetDispInfo(pv::kit::ListDispInfo* info, intptr_t* result) override {
        ++asked;
        maxRow = std::max(maxRow, info->item);
        minRow = std::min(minRow, info->item);
        CPyrovantDlg::OnGetDispInfo(info, result);
    }
    int asked = 0;
    int maxRow = -1;
    int minRow = 1 << 30;
};

TEST_F(PyrovantDlgTest, TenThousandRowsBuildOnlyWhatShows) {
    MainWindowFixture f(kModelBlackbodyOnly);
    f.camera.script = [](pv::test::FakeFeverCamera& cam) {
        cam.Raise(CAMERA_NOTIFY_CONNECT_FAIL);
        return false;
    };
    for (int i = 0; i < 10000; ++i)
        f.context.AddEvent(pv::StrFormat("event %d", i + 1), 0xFFFFFF, 0, "", false);
    CountingDlg dlg(nullptr, f.env);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    CListCtrlEx& list = dlg.GetHistoryList();
    ASSERT_TRUE(WaitFor(
        [&] { return list.GetItemCount() == static_cast<int>(f.context.GetEventCount()); }, 3000));
    const int count = list.GetItemCount();
    ASSERT_GT(count, 10000);
    const int visible = list.GetClientRect().Height() / 25 + 2;

    dlg.asked = 0;
    dlg.maxRow = -1;
    dlg.minRow = 1 << 30;
    list.Widget()->grab();
    EXPECT_GT(dlg.asked, 0);
    EXPECT_LE(dlg.asked, visible * 3);
    EXPECT_EQ(dlg.maxRow, count - 1);  // the last row is shown
    EXPECT_GE(dlg.minRow, count - visible);

    list.EnsureVisible(0);
    dlg.asked = 0;
    dlg.maxRow = -1;
    list.Widget()->grab();
    EXPECT_LE(dlg.asked, visible * 3);
    EXPECT_LT(dlg.maxRow, visible);
    EXPECT_EQ(list.GetItemText(0, 2), "event 1");
    dlg.DestroyWindow();
}

// Icons of a picture's row open the picture or its folder; a missing picture
// warns; plain messages ignore clicks.
TEST_F(PyrovantDlgTest, HistoryIconsOpenThePictureOrItsFolder) {
    MainWindowFixture f(kModelBlackbodyOnly);
    const auto picture =
        std::filesystem::temp_directory_path() / ("history_" + std::to_string(getpid()) + ".jpg");
    std::ofstream(picture) << "jpeg";
    CPyrovantDlg dlg(nullptr, f.env);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    f.context.AddEvent("plain", 0xFFFFFF, 0, "", false);
    const int plain = static_cast<int>(f.context.GetEventCount()) - 1;
    f.context.AddEvent("picture", 0xFFFFFF, 1, picture.string(), false);
    f.context.AddEvent("gone", 0xFFFFFF, 2, "/nonexistent/alarm.jpg", false);
    const int shown = plain + 1;
    const int gone = plain + 2;
    dlg.RefreshHistoryList();

    std::vector<std::string> opened, boxes;
    auto oldOpener = pv::kit::SetFileOpener([&](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    auto oldSeam = SetMessageBoxSeam(
        [&](pv::kit::Window*, const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return IDOK;
        });
    CListCtrlEx& list = dlg.GetHistoryList();
    auto clickAt = [&](int row, int offsetFromRight) {
        const pv::Rect cell = list.GetSubItemRect(row, 2);
        const int y = (cell.top + cell.bottom) / 2;
        dlg.OnLButtonUp(cell.right - offsetFromRight, y, row, 2);
        dlg.OnClickItem(row, 2);
    };
    clickAt(shown, 5);   // right icon: the picture
    clickAt(shown, 30);  // left icon: its folder
    clickAt(shown, 80);  // the text: nothing
    clickAt(plain, 5);   // a plain message: nothing
    clickAt(gone, 5);
    pv::kit::SetFileOpener(oldOpener);
    SetMessageBoxSeam(oldSeam);

    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], picture.string());
    EXPECT_EQ(opened[1], picture.parent_path().string());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], f.context.LoadText(50044));
    dlg.DestroyWindow();
    std::filesystem::remove(picture);
}

// Distance frames of the serial sensor: "YY", the distance in centimetres
// (low byte first), six more bytes; junk before a frame is skipped.
TEST_F(PyrovantDlgTest, SerialDistanceFrames) {
    MainWindowFixture f(kModelBlackbodyOnly);
    CPyrovantDlg dlg(nullptr, f.env);
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    CDrawStaticEx& panel = dlg.GetValuePanel();
    struct Case {
        std::vector<uint8_t> bytes;
        float value;
    } cases[] = {
        {{0x59, 0x59, 250, 0, 1, 2, 3, 4, 5}, 2.5f},
        {{0x10, 0x20, 0x59, 0x59, 0x2C, 0x01, 0, 0, 0, 0, 0}, 3.0f},  // junk first
        {{0x59, 0x59, 0xFF, 0x01, 0, 0, 0, 0, 0}, 0.0f},              // no reading
        {{0x59, 0x59, 0x58, 0x02, 0, 0, 0, 0, 0}, 0.0f},              // 6.0 m: out of range
        {{0x59, 0x59, 0x64, 0x00, 0, 0, 0, 0, 0}, 1.0f},              // 1.0 m: in range
    };
    for (const auto& c : cases) {
        panel.m_fValue = -1.0f;
        panel.m_clrValue = 0;
        dlg.OnSerialReceive(reinterpret_cast<const char*>(c.bytes.data()),
                            static_cast<int>(c.bytes.size()));
        EXPECT_FLOAT_EQ(panel.m_fValue, c.value);
        EXPECT_EQ(panel.m_clrValue, 0xFF0000u);
    }
    // A frame in two pieces counts once it is whole.
    const uint8_t head[] = {0x59, 0x59, 200, 0};
    const uint8_t tail[] = {0, 0, 0, 0, 0};
    panel.m_fValue = -1.0f;
    dlg.OnSerialReceive(reinterpret_cast<const char*>(head), 4);
    EXPECT_FLOAT_EQ(panel.m_fValue, -1.0f);
    dlg.OnSerialReceive(reinterpret_cast<const char*>(tail), 5);
    EXPECT_FLOAT_EQ(panel.m_fValue, 2.0f);
    dlg.DestroyWindow();
}

// The caption bar: the monitor menu, the commands it posts, a press released
// elsewhere, and its end with the window.
class RecordingTarget : public pv::MessageTarget {
public:
    bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        posts.push_back({message, wParam, lParam});
        return true;
    }
    struct Post {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Post> posts;
};

// The bar's mouse handlers, as the kit calls them.
class TestCaptionBar : public CCaptionBarDlg {
public:
    using CCaptionBarDlg::CCaptionBarDlg;
    using CCaptionBarDlg::OnLButtonDown;
    using CCaptionBarDlg::OnLButtonUp;
    using CCaptionBarDlg::OnMouseMove;
};

TEST_F(PyrovantDlgTest, CaptionBarPostsItsCommands) {
    MainWindowFixture f(kModelBlackbodyOnly);
    f.context.EnumMonitors(f.screens);
    f.context.m_nMonitorSeq = 0;
    pv::kit::Dialog host(pv::kit::DialogTemplate{1, 400, 60, pv::kit::kDialogPopup, "", {}});
    ASSERT_TRUE(host.CreateModeless(nullptr));
    RecordingTarget target;
    auto* bar = new TestCaptionBar(&target, &host, &f.context);
    bar->SetAutoDelete(true);
    ASSERT_TRUE(bar->CreateModeless(&host));
    bar->MoveWindow({0, 0, 800, 40});
    pv::kit::Application::ProcessEvents();

    const auto& strip = bar->GetStrip();
    ASSERT_EQ(strip.m_aButtons[0].m_menu.size(), 1u);
    EXPECT_EQ(strip.m_aButtons[0].m_menu[0].id, 50000u);
    EXPECT_TRUE(strip.m_aButtons[0].m_menu[0].checked);
    // Exit sits at the right edge, the monitor button left of settings.
    EXPECT_GT(strip.m_aButtons[2].m_rcButton.left, strip.m_aButtons[1].m_rcButton.left);
    EXPECT_LE(strip.m_aButtons[2].m_rcButton.right, 800);

    auto centre = [&](int i) {
        const pv::Rect& r = strip.m_aButtons[i].m_rcButton;
        return pv::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    auto press = [&](pv::Point down, pv::Point up) {
        bar->OnMouseMove(0, down);
        bar->OnLButtonDown(pv::kit::kMkLButton, down);
        bar->OnMouseMove(pv::kit::kMkLButton, up);
        bar->OnLButtonUp(0, up);
    };
    press(centre(2), centre(2));
    press(centre(1), {100, 20});  // released away from the button: nothing
    press(centre(0), centre(0));
    ASSERT_EQ(target.posts.size(), 2u);
    EXPECT_EQ(target.posts[0].message, UM_CAPTION_COMMAND);
    EXPECT_EQ(target.posts[0].wParam, CAPTION_COMMAND_EXIT);
    EXPECT_EQ(target.posts[1].wParam, CAPTION_COMMAND_MENU);
    EXPECT_EQ(reinterpret_cast<const STRUCT_STRIP_BUTTON*>(target.posts[1].lParam),
              &strip.m_aButtons[0]);

    // The band in the highlight colour carries the title in white.
    const QImage shot = bar->Widget()->grab().toImage();
    const QColor band = shot.pixelColor(20, 15);
    const uint32_t highlight = CConfigIni::GetInstance().m_clrHighlight;
    EXPECT_EQ(band, QColor(highlight & 0xFF, (highlight >> 8) & 0xFF, (highlight >> 16) & 0xFF));
    EXPECT_EQ(shot.pixelColor(20, 38), QColor(0x2B, 0x2B, 0x2B));  // below the band
    int white = 0;
    for (int x = 300; x < 500; ++x)
        for (int y = 5; y < 30; ++y)
            white += shot.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 20);

    bar->SendMessage(pv::kit::kWmClose);
    ASSERT_TRUE(
        WaitFor([&] { return m_trace.Has("[ CCaptionBarDlg::~CCaptionBarDlg ] End."); }, 2000));
    host.DestroyWindow();
}

}  // namespace
