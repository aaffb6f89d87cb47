// The whole program as a user meets it: scripts/run inside a private network
// and mount namespace (its own dbus and avahi-daemon) runs camsim, then
// Pyrovant under Xvfb from a copy of the program folder, picks the discovered
// camera and confirms it. Checked afterwards: the connection's log lines, and
// the main window's screenshots by regions (the thermal image, a face box).
// Needs root (unshare), as CI has; every process it started has ended when
// the script returns.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The files of the program folder a fresh install has (no database, log or shots).
void CopyProgram(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "Group.db" && name != "Config.ini" &&
            name != "Screenshot.png")
            fs::copy_file(entry.path(), to / name, fs::copy_options::copy_symlinks);
    }
    fs::create_directory(to / "Log");
}

// Runs the command in its own process group; its exit code, or -1 after
// timeoutS (the whole group is killed then).
int RunCommand(std::vector<std::string> args, const std::vector<std::string>& env, int timeoutS) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
        envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (spawned != 0)
        return -2;
    for (int waited = 0; waited < timeoutS * 10; ++waited) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(100000);
    }
    ::kill(-pid, SIGINT);
    ::sleep(5);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

std::string ReadAll(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

// Counts of the colours that tell what the live view shows.
struct Regions {
    int faceBox = 0;  // a face box on the visible picture: pure blue, or pure red in alarm
    int palette = 0;  // thermal palette colours: strongly saturated, not dark
    int warm = 0;     // yellow to white on the thermal image: a person, not the room
};

// The live view of the main window at 1920 x 1080: right of the side panel,
// below the function buttons, above the blackbody and disk panels. Its left
// half is the thermal image; the visible picture beside it is a grey room.
Regions Look(const QImage& shot) {
    Regions r;
    for (int y = 180; y < 960 && y < shot.height(); ++y) {
        for (int x = 440; x < 1910 && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (x >= 1170) {
                if (c.green() == 0 &&
                    ((c.red() == 0 && c.blue() == 255) || (c.red() == 255 && c.blue() == 0)))
                    ++r.faceBox;
                continue;
            }
            if (c.hsvSaturation() > 100 && c.value() > 40)
                ++r.palette;
            const int hue = c.hsvHue();
            if (c.value() > 150 && hue >= 35 && hue <= 70 && c.hsvSaturation() > 100)
                ++r.warm;
        }
    }
    return r;
}

// Names of the processes whose environment holds the entry.
std::vector<std::string> StillRunning(const std::string& entry) {
    std::vector<std::string> out;
    for (const auto& proc : fs::directory_iterator("/proc")) {
        const std::string pid = proc.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in(proc.path() / "environ", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string env = '\0' + s.str();
        if (env.find('\0' + entry + '\0') == std::string::npos)
            continue;
        std::ifstream comm(proc.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out.push_back(name + " " + pid);
    }
    return out;
}

TEST(ProgramEndToEnd, TheDiscoveredCamsimIsConfirmedAndTheMainWindowStreamsWithFaceBoxes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for its private network namespace";
    for (const char* tool : {"Xvfb", "xdotool", "import", "avahi-daemon", "dbus-daemon"}) {
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }
    pv::test::ScratchFolder folder("pyrovant_e2e");
    ASSERT_FALSE(folder.Path().empty());
    CopyProgram(PYROVANT_PROGRAM_DIR, folder.Path());

    const std::string source = PYROVANT_SOURCE_DIR;
    const int code =
        RunCommand({source + "/scripts/dnssd-namespace", source + "/scripts/run", "--here"},
                   {"PYROVANT_RUN_FOLDER=" + folder.Path().string(), "PYROVANT_RUN_HEADLESS=1",
                    "PYROVANT_RUN_SECONDS=35"},
                   240);
    EXPECT_EQ(code, 0);

    const std::string log = ReadAll(folder.Path() / "Log");
    for (const char* line : {
             "- [ F ] Camera Detected. [ 127.0.0.1 : 15001 ] [ Serial : SIM0001 ]",
             "[ PVT ] FeverCam [ 0 ][ 127.0.0.1 ] Select.",
             "[ PVT ] New FeverCam [ 0 ][ 127.0.0.1 ] -> InsertDB CameraID[ CA0000000001 ]",
             "- [ FT ] FeverConn [ CA0000000001 ][ 127.0.0.1 ].",
             "- [ FT ] Fever Camera Connect Success.",
             "[ PVT ] FeverCamera Stream OK.",
             "[ PVT ] RealCamera Stream OK.",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // Faces walk through: at least one screenshot shows a face box on the
    // thermal image; every one shows the thermal image.
    int shots = 0;
    Regions best;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "Screenshots")) {
        QImage shot(QString::fromStdString(entry.path().string()));
        if (shot.isNull())
            continue;
        ++shots;
        EXPECT_EQ(shot.width(), 1920);
        EXPECT_EQ(shot.height(), 1080);
        const Regions r = Look(shot);
        EXPECT_GT(r.palette, 100000) << entry.path();
        // The same moment on both cameras: a person on the thermal image
        // and the face box on the visible picture.
        if (std::min(r.faceBox, r.warm / 50) > std::min(best.faceBox, best.warm / 50))
            best = r;
    }
    EXPECT_GE(shots, 3);
    EXPECT_GE(best.faceBox, 40);
    EXPECT_GE(best.warm, 2000);

    // scripts/run switched the alarm tool on; the demo's feverish faces raise alarms.
    EXPECT_NE(log.find("[ PVT ] AlarmTool On!"), std::string::npos);
    EXPECT_NE(log.find("[ PVT ] Alarm Occurence!"), std::string::npos);
    int alarmPictures = 0;
    if (fs::exists(folder.Path() / "Output" / "Alarm")) {
        for (const auto& entry :
             fs::recursive_directory_iterator(folder.Path() / "Output" / "Alarm"))
            alarmPictures += entry.path().extension() == ".jpg" ? 1 : 0;
    }
    EXPECT_GT(alarmPictures, 0);

    // Nothing it started runs on: every process of the run (the namespace's
    // daemons, Xvfb, camsim, Pyrovant) inherited the folder's variable.
    EXPECT_EQ(StillRunning("PYROVANT_RUN_FOLDER=" + folder.Path().string()),
              std::vector<std::string>{});
}

}  // namespace
