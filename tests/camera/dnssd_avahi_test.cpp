// Discovery against the real DNS-SD library and a real avahi-daemon. Every
// test runs itself again inside a private network and mount namespace made by
// scripts/dnssd-namespace (loopback only, a private /run with its own D-Bus system
// bus and avahi-daemon), so no mDNS traffic leaves it. Needs root, as in CI.
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/ServiceDNSMan.h"
#include "core/config/AppContext.h"
#include "sim/announce.h"
#include "tests/camera/dnssd_support.h"

extern char** environ;

namespace {

using dnssd_test::ExpectAnnounced;
using dnssd_test::FoundRecorder;
using dnssd_test::TraceCapture;
using dnssd_test::WaitUntil;

// The daemon probes a new name for about a second before it answers. Under
// ThreadSanitizer camsim needs about 25 s (3 s otherwise) to render its
// scene's frame cycle before it listens and announces, so the wait is longer.
#if defined(__SANITIZE_THREAD__)
constexpr int kDiscoveryTimeoutMs = 90000;
#else
constexpr int kDiscoveryTimeoutMs = 20000;
#endif

bool InsideNamespace() {
    const char* mark = std::getenv("PYROVANT_DNSSD_NAMESPACE");
    return mark && std::string(mark) == "inside";
}

// The private namespace has loopback and nothing else.
bool OnlyLoopback() {
    struct if_nameindex* names = ::if_nameindex();
    if (!names)
        return false;
    bool onlyLo = true;
    for (const struct if_nameindex* n = names; n->if_index != 0; ++n)
        onlyLo = onlyLo && std::string(n->if_name) == "lo";
    ::if_freenameindex(names);
    return onlyLo;
}

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Exit code of the child, or 128 + the signal that ended it.
int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Outside the namespace: runs the current test inside one and reports.
// Inside: false, and the test goes on.
bool RanInNamespace() {
    if (InsideNamespace()) {
        if (OnlyLoopback())
            return false;
        // Never announce or browse on a real network.
        ADD_FAILURE() << "PYROVANT_DNSSD_NAMESPACE is set, but this is not a private namespace";
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find the test program itself";
        return true;
    }
    const pid_t pid = Spawn({"/bin/sh", DNSSD_NAMESPACE_SCRIPT, self, filter});
    if (pid < 0) {
        ADD_FAILURE() << "cannot run " << DNSSD_NAMESPACE_SCRIPT;
        return true;
    }
    const int code = Wait(pid);
    EXPECT_EQ(code, 0) << (code == 2 ? "the private namespace or its daemons could not be set up "
                                       "(scripts/dnssd-namespace said why above)"
                                     : "the test failed inside the namespace (see above)");
    return true;
}

// The camsim program, announcing itself.
class CamsimProgram {
public:
    CamsimProgram() {
        m_pid = Spawn({CAMSIM_PROGRAM, "--port", "15001", "--fps", "2", "--announce"});
    }
    ~CamsimProgram() { Stop(); }
    bool Started() const { return m_pid > 0; }
    int Stop() {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGTERM);
        const int code = Wait(m_pid);
        m_pid = -1;
        return code;
    }

private:
    pid_t m_pid = -1;
};

class DnsSdAvahi : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedUseRealCam = CAppContext::GetInstance().m_bUseRealCam;
        CAppContext::GetInstance().m_bUseRealCam = true;
    }
    void TearDown() override { CAppContext::GetInstance().m_bUseRealCam = m_savedUseRealCam; }

    bool m_savedUseRealCam = true;
};

TEST_F(DnsSdAvahi, ListsCamsimWithEveryTxtValueAndFindsItAgainAfterARestart) {
    if (RanInNamespace())
        return;
    CamsimProgram camsim;
    ASSERT_TRUE(camsim.Started()) << CAMSIM_PROGRAM;

    TraceCapture trace;
    CServiceDNSMan man;  // the real libdns_sd.so.1
    FoundRecorder found;
    man.Attach(&found, "test");
    man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(man.IsRunning()) << trace.All();
    ASSERT_TRUE(found.WaitFor(1, kDiscoveryTimeoutMs)) << trace.All();

    camsim::Announcement announced;  // camsim's defaults, on the port it was given
    announced.port = 15001;
    ASSERT_EQ(man.GetCameraCount(), 1u);
    ExpectAnnounced(*man.GetCamera(0), announced);
    EXPECT_EQ(man.GetCamera(0).Get(), found.Pointer(0));

    man.Stop();
    EXPECT_FALSE(man.IsRunning());
    EXPECT_EQ(man.GetCameraCount(), 0u);
    EXPECT_TRUE(trace.Has("[ ServiceDNSMan ] ThreadProc Stop Signal. Break."));

    man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(found.WaitFor(2, kDiscoveryTimeoutMs)) << trace.All();
    ASSERT_EQ(man.GetCameraCount(), 1u);
    ExpectAnnounced(*man.GetCamera(0), announced);
    // What the daemon reports more than once (address families, interfaces)
    // stays one camera.
    EXPECT_EQ(found.Count(), 2u);

    man.Stop();
    man.Detach(&found);
    EXPECT_EQ(camsim.Stop(), 0);
}

TEST_F(DnsSdAvahi, EscapedInstanceNamesAndSecondCameras) {
    if (RanInNamespace())
        return;
    // Dots, quotes and a backslash in the instance name come back escaped in
    // the full name; the values keep their own text.
    camsim::Announcement first;
    first.service = "Cam.One \"north\" \\ gate";
    first.ip = "127.0.0.2";
    first.port = 15010;
    first.sn = "SIM0002";
    camsim::Announcement second;
    second.service = "camsim second";
    second.ip = "127.0.0.3";
    second.port = 15011;
    second.sn = "SIM0003";
    second.name = "OTHER";  // refused while the visible camera is in use

    camsim::Announcer a1, a2;
    ASSERT_TRUE(a1.Announce(first)) << a1.Error();
    ASSERT_TRUE(a2.Announce(second)) << a2.Error();
    ASSERT_TRUE(a1.WaitRegistered(kDiscoveryTimeoutMs)) << a1.Error();
    ASSERT_TRUE(a2.WaitRegistered(kDiscoveryTimeoutMs)) << a2.Error();

    TraceCapture trace;
    CServiceDNSMan man;
    FoundRecorder found;
    man.Attach(&found, "test");
    man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(found.WaitFor(1, kDiscoveryTimeoutMs)) << trace.All();
    ExpectAnnounced(found.Copy(0), first);
    man.Stop();

    CAppContext::GetInstance().m_bUseRealCam = false;  // now any name is listed
    man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return man.GetCameraCount() == 2; }, kDiscoveryTimeoutMs))
        << trace.All();
    const std::string ip0 = man.GetCamera(0)->ip;
    ExpectAnnounced(*man.GetCamera(ip0 == first.ip ? 0 : 1), first);
    ExpectAnnounced(*man.GetCamera(ip0 == first.ip ? 1 : 0), second);
    man.Stop();
    man.Detach(&found);
}

}  // namespace
