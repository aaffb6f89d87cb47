// The application object's start-up and exit in-process: the order of the
// services, the OpenCL contexts through fake device calls, the start dialog
// driven as a user would, and the log it leaves. Each test builds the one
// kit application of its process.
#include "app/PyrovantApp.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/ServiceDNSMan.h"
#include "core/config/TextLibrary.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "platform/os/module.h"
#include "tests/app/start_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait.h"

namespace {

using start_test::Boxes;
using start_test::Driver;
using start_test::FakeDevices;

// The fake library's devices: platform and device type of each, and which
// context calls fail; every call is recorded.
struct FakeIsp {
    std::vector<std::pair<int32_t, int32_t>> devices;
    // Indexed by the order of the init calls, not by platform; a call past its end succeeds.
    std::vector<bool> initFails;
    // Holds init and destroy calls in one sequence, so their order against each other can be
    // checked as well.
    std::vector<std::string> calls;
};
FakeIsp g_isp;

// The lambdas capture nothing and work on g_isp, so a test fills g_isp before the application uses
// the calls and reads the record from it afterwards.
STRUCT_ISP_DEVICE_CALLS FakeCalls() {
    STRUCT_ISP_DEVICE_CALLS c;
    c.getCount = [](int32_t* count) {
        *count = static_cast<int32_t>(g_isp.devices.size());
        return ISP_SUCCESS;
    };
    c.getList = [](__thermal_camera_isp_cl_device_information__* list, int32_t* count) {
        // Writes one entry per fake device, so the caller's list needs room for the number
        // getCount reports.
        for (size_t i = 0; i < g_isp.devices.size(); ++i) {
            list[i].nPlatformType = g_isp.devices[i].first;
            list[i].nDeviceType = g_isp.devices[i].second;
        }
        *count = static_cast<int32_t>(g_isp.devices.size());
        return ISP_SUCCESS;
    };
    c.init = [](const __thermal_camera_isp_cl_context_configuration__* config) {
        // The number of calls recorded so far serves as this call's index, which works while the
        // inits come before any destroy. With initFails {true, false} the first init gets 0 and
        // fails, the second gets 1 and succeeds. A failed call is recorded too.
        const size_t i = g_isp.calls.size();
        g_isp.calls.push_back("init " + std::to_string(config->nPlatformType));
        return i < g_isp.initFails.size() && g_isp.initFails[i] ? ISP_ERROR : ISP_SUCCESS;
    };
    c.destroy = [](const __thermal_camera_isp_cl_context_configuration__* config) {
        g_isp.calls.push_back("destroy " + std::to_string(config->nPlatformType));
        return ISP_SUCCESS;
    };
    return c;
}

// The text library beside the scratch program, which also is the current folder.
void Prepare(const std::filesystem::path& dir) {
    // The two parts are joined without a separator, so PYROVANT_PROGRAM_DIR has to end with one.
    std::filesystem::copy_file(std::string(PYROVANT_PROGRAM_DIR) + CTextLibrary::kFileName,
                               dir / CTextLibrary::kFileName);
    // Applies to the whole process: relative names such as "Group.db" now land in the scratch
    // folder.
    std::filesystem::current_path(dir);
}

// Gives an empty list when the file can't be opened, so a caller can poll before the log exists.
std::vector<std::string> LogLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed, so a carriage return before it would stay and spoil
        // the comparisons.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Cuts through the first space. A line without one is kept whole, because npos + 1 wraps
        // to 0.
        lines.push_back(line.substr(line.find(' ') + 1));  // without the time stamp
    }
    return lines;
}

// Runs the start dialog with a driver that clicks its Exit button.
class ExitingApp : public CPyrovantApp {
public:
    using CPyrovantApp::CPyrovantApp;
    // Keeps the dialog's result for the test, since InitInstance returns only a bool.
    int startResult = 0;

protected:
    int RunStartDialog(CStartDlg& dialog) override {
        Boxes boxes;  // Yes to the exit question
        Driver driver;
        // If the steps don't finish in time, the dialog is asked to close, so that the modal run
        // can end instead of hanging the test.
        driver.onTimeout = [&] { dialog.PostMessage(pv::kit::kWmClose, 0, 0); };
        driver.steps = {[&] {
            // Rectangle and window are fetched inside the step, not before the dialog runs:
            // windowHandle() is null until the native window exists.
            const pv::Rect r = dialog.GetExitRect();
            const QPoint pt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            QWindow* window = dialog.Widget()->windowHandle();
            QTest::mouseMove(window, pt);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pt);
            return true;
        }};
        // The dialog runs within this call, so boxes and driver have to stay alive until it
        // returns.
        startResult = CPyrovantApp::RunStartDialog(dialog);
        return startResult;
    }
};

TEST(PyrovantApp, ExitConfirmedEndsWithoutMainWindowAndTheEndBannerIsLoggedLast) {
    pv::test::ScratchProgramFolder folder("pyrovant_app");
    const std::filesystem::path& dir = folder.Path();
    Prepare(dir);
    // Two devices, of which the first fails its init and the second succeeds.
    g_isp = FakeIsp{{{1, 1}, {0, 0}}, {true, false}, {}};
    // A stored model type opens the camera page, where Exit is.
    ASSERT_TRUE(CQueryManager::GetInstance().OpenDatabase("Group.db"));
    CQueryManager::GetInstance().SetModelTypeSeq(2);
    std::filesystem::create_directory("SplashLogo.bmp");  // a folder: no splash

    // These locals come before app and so outlive it; a Qt application needs its argc and argv for
    // as long as it exists.
    int argc = 1;
    char name[] = "Pyrovant";
    char* argv[] = {name, nullptr};
    CServiceDNSMan discovery{start_test::DnssdDouble::Path()};
    FakeDevices devices({"USB 3.0-Cam"});
    bool mainWindow = false;
    STRUCT_APP_ENV env;
    // Takes the place of the main window, so a wrong start would only set the flag.
    env.runMainWindow = [&] { mainWindow = true; };
    env.startDialog = STRUCT_START_DLG_ENV{&discovery, &devices};
    env.isp = FakeCalls();
    ExitingApp app(argc, argv, env);
    // False means there is no main loop to run, and the test calls ExitInstance itself.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.startResult, pv::kit::kIdCancel);
    EXPECT_FALSE(mainWindow);
    // One working context is enough: the failed first device doesn't make the whole configuration
    // count as missing.
    EXPECT_TRUE(app.IsISPConfigured());
    EXPECT_EQ(app.GetLogFolder(), (dir / "Log").string() + "/");
    app.ExitInstance();
    discovery.Stop();
    // Both contexts are tried although the first fails, and destroyed in list order.
    EXPECT_EQ(g_isp.calls,
              (std::vector<std::string>{"init 1", "init 0", "destroy 1", "destroy 0"}));

    const std::string file = CLoggerEx::GetInstance().GetLogFile();
    // The lines may reach the file after ExitInstance has returned, so it is read again until the
    // end banner is the last line.
    ASSERT_TRUE(pv::test::WaitUntil([&] {
        const auto lines = LogLines(file);
        return !lines.empty() && lines.back() == "##### Pyrovant End! #####";
    })) << file;
    const std::vector<std::string> lines = LogLines(file);
    std::vector<std::string> expected = {
        "##### Pyrovant Ver[1.0.5.5] Start! #####",
        "[ PVT ] InitISPConfig Start.",
        ">>> [E] [ PVT ] DIDER_InitOpenCLConText Fail. PlatformType[ NVIDIA ], DeviceType[ GPU ]",
        "[ PVT ] DIDER_InitOpenCLConText OK. PlatformType[ Intel ], DeviceType[ CPU ]",
        "[ PVT ] InitISPConfig End.",
        "[ InitMainUI ] Initialize Pyrovant."};
    // Guards the iterator arithmetic below: six lines are enough for the start and for the five of
    // the tail. What lies between the two is not compared.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    const std::vector<std::string> tail = {
        "[ PVT ] DestroyISPConfig Start.",
        "[ PVT ] DIDER_DestroyOpenCLContext Success. PlatformType[ NVIDIA ], DevciceType[ GPU ]",
        "[ PVT ] DIDER_DestroyOpenCLContext Success. PlatformType[ Intel ], DevciceType[ CPU ]",
        "[ PVT ] DestroyISPConfig End.", "##### Pyrovant End! #####"};
    EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
}

TEST(PyrovantApp, WithoutDevicesOrTextLibraryNoContextIsMadeAndTheBannersHaveNoName) {
    pv::test::ScratchProgramFolder folder("pyrovant_app");
    const std::filesystem::path& dir = folder.Path();
    std::filesystem::current_path(dir);
    // No devices, so getCount reports 0 and neither an init nor a destroy may be recorded.
    g_isp = FakeIsp{};
    int argc = 1;
    char name[] = "Pyrovant";
    char* argv[] = {name, nullptr};
    STRUCT_APP_ENV env;
    env.isp = FakeCalls();
    CPyrovantApp app(argc, argv, env);
    // Called directly instead of through InitInstance, so no dialog runs and the log holds no
    // start banner. The log folder and thread then have to be set up by hand.
    app.InitISPConfig();
    EXPECT_FALSE(app.IsISPConfigured());
    CLoggerEx::GetInstance().SetLogFolder((dir / "Log").string() + "/");
    // Started only after InitISPConfig has logged, yet its lines are expected in the file: the
    // logger keeps them until its thread runs.
    CLoggerEx::GetInstance().StartThread();
    app.ExitInstance();
    EXPECT_TRUE(g_isp.calls.empty());
    const std::string file = CLoggerEx::GetInstance().GetLogFile();
    ASSERT_TRUE(pv::test::WaitUntil([&] {
        const auto lines = LogLines(file);
        return !lines.empty() && lines.back() == "#####  End! #####";
    }));
    // The whole log is compared. There are no DestroyISPConfig lines because nothing was
    // configured, and the missing name leaves two spaces in the end banner.
    EXPECT_EQ(LogLines(file), (std::vector<std::string>{"[ PVT ] InitISPConfig Start.",
                                                        "[ PVT ] DeviceCount[0] InitISPConfig End.",
                                                        "#####  End! #####"}));
}

}  // namespace
