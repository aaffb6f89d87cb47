// Discovery against a DNS-SD library double of our own: TXT records, full
// names, the duplicate and model rules, error replies, stop and restart, and a
// missing or incomplete library. The double is loaded through the same dlopen
// path as the real library.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera/ServiceDNSMan.h"
#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"
#include "platform/os/module.h"
#include "sim/announce.h"
#include "tests/camera/dnssd_double/dnssd_double.h"
#include "tests/camera/dnssd_support.h"

namespace {

using dnssd_test::FoundRecorder;
using dnssd_test::TraceCapture;
using dnssd_test::WaitUntil;

// A TXT record of the given entries (each below 256 bytes).
std::vector<unsigned char> Txt(const std::vector<std::string>& entries) {
    // Each entry is a length byte followed by that many bytes without a terminator: "ip=1" becomes
    // 4, 'i', 'p', '=', '1'. An entry of 256 bytes would wrap its length to 0, hence the limit
    // above.
    std::vector<unsigned char> out;
    for (const std::string& e : entries) {
        out.push_back(static_cast<unsigned char>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Starts from a default record, so a field whose key is absent shows its constructed value. The
// length is narrowed to 16 bits, so txt must not exceed 65535 bytes.
STRUCT_CAMERA_INFO Parse(const std::vector<unsigned char>& txt) {
    STRUCT_CAMERA_INFO record;
    CServiceDNSMan::ParseTxtRecord(txt.data(), static_cast<uint16_t>(txt.size()), record);
    return record;
}

// One field of a record as text, by its TXT key.
std::string Field(const STRUCT_CAMERA_INFO& r, const std::string& key) {
    // Integers are turned into decimal text so that one table can hold expectations for both kinds
    // of field. A key found in neither list gives "?", which matches no expected value and so
    // exposes a mistyped key in a table.
    const std::vector<std::pair<std::string, std::string>> texts = {{"model", r.model},
                                                                    {"name", r.name},
                                                                    {"ip", r.ip},
                                                                    {"netmask", r.netmask},
                                                                    {"gw", r.gw},
                                                                    {"mac", r.mac},
                                                                    {"fwver", r.fwver},
                                                                    {"build_date", r.build_date},
                                                                    {"build_time", r.build_time},
                                                                    {"fpgaver", r.fpgaver},
                                                                    {"sn", r.sn}};
    for (const auto& [k, v] : texts) {
        if (k == key)
            return v;
    }
    const std::vector<std::pair<std::string, int32_t>> numbers = {
        {"oem", r.oem},     {"type", r.type}, {"rtemp", r.rtemp}, {"stemp", r.stemp},
        {"ctemp", r.ctemp}, {"dhcp", r.dhcp}, {"port", r.port}};
    for (const auto& [k, v] : numbers) {
        if (k == key)
            return pv::StrFormat("%d", v);
    }
    return "?";
}

TEST(DnsSdTxt, EveryKeyFillsItsField) {
    const STRUCT_CAMERA_INFO r =
        Parse(Txt({"model=ONDRA-640", "name=ONDRA", "oem=3", "type=33", "rtemp=120", "stemp=-5",
                   "ctemp=29", "dhcp=1", "ip=192.168.0.20", "port=15002", "netmask=255.255.255.0",
                   "gw=192.168.0.1", "mac=02:00:5e:10:00:01", "fwver=2.4.1",
                   "build_date=Mar 12 2024", "build_time=14:05:09", "fpgaver=1.7", "sn=SN-001"}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"model", "ONDRA-640"},
        {"name", "ONDRA"},
        {"oem", "3"},
        {"type", "33"},
        {"rtemp", "120"},
        {"stemp", "-5"},
        {"ctemp", "29"},
        {"dhcp", "1"},
        {"ip", "192.168.0.20"},
        {"port", "15002"},
        {"netmask", "255.255.255.0"},
        {"gw", "192.168.0.1"},
        {"mac", "02:00:5e:10:00:01"},
        {"fwver", "2.4.1"},
        {"build_date", "Mar 12 2024"},
        {"build_time", "14:05:09"},
        {"fpgaver", "1.7"},
        {"sn", "SN-001"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Field(r, key), value) << key;
    // Neither field has a TXT key, so even a full record leaves them empty.
    EXPECT_EQ(r.id, "");
    EXPECT_EQ(r.reserved, "");
}

TEST(DnsSdTxt, CaseTable) {
    // With the three bytes of "sn=" this makes exactly 63, the longest entry that is kept whole.
    // One byte more is cut.
    const std::string long60(60, 'x');
    struct Case {
        const char* what;
        std::vector<unsigned char> txt;
        const char* key;
        std::string expected;
    };
    // A missing port stays 0, while a port that is present but outside 1 to 65535, or no number,
    // becomes 15001. Other integers read a leading number, so "7x" gives 7, "x1" gives 0 and a
    // value too large for 32 bits is clamped. The 67-byte sn entry loses its last four bytes and
    // keeps the 60 x's. Quotes and backslashes are dropped before the 63 bytes are counted. A
    // length byte of 40 with six bytes left takes just those six, so the value is "1.2".
    const std::vector<Case> cases = {
        {"missing text key", Txt({"name=A"}), "ip", ""},
        {"missing integer key", Txt({"name=A"}), "oem", "0"},
        {"missing port", Txt({"name=A"}), "port", "0"},
        {"empty record", {}, "name", ""},
        {"empty value", Txt({"name="}), "name", ""},
        {"value holding another =", Txt({"sn=a=b"}), "sn", ""},
        {"no value for sn", Txt({"sn="}), "sn", ""},
        {"backslash and quote dropped", Txt({"name=ON\"D\\RA"}), "name", "ONDRA"},
        {"quotes around the entry", Txt({"\"ip=10.0.0.1\""}), "ip", "10.0.0.1"},
        {"keys are case-sensitive", Txt({"IP=10.0.0.1"}), "ip", ""},
        {"unknown key skipped", Txt({"names=B", "name=A"}), "name", "A"},
        {"later entry wins", Txt({"ip=10.0.0.1", "ip=10.0.0.2"}), "ip", "10.0.0.2"},
        {"integer with blanks and sign", Txt({"oem=  -12"}), "oem", "-12"},
        {"integer with a tail", Txt({"type=7x"}), "type", "7"},
        {"not a number", Txt({"rtemp=x1"}), "rtemp", "0"},
        {"integer beyond 32 bits", Txt({"stemp=99999999999"}), "stemp",
         pv::StrFormat("%d", INT32_MAX)},
        {"port in range", Txt({"port=65535"}), "port", "65535"},
        {"port 1", Txt({"port=1"}), "port", "1"},
        {"port with a blank", Txt({"port= 8080"}), "port", "8080"},
        {"port 0", Txt({"port=0"}), "port", "15001"},
        {"port above 65535", Txt({"port=65536"}), "port", "15001"},
        {"negative port", Txt({"port=-80"}), "port", "15001"},
        {"port not a number", Txt({"port=http"}), "port", "15001"},
        {"port without value", Txt({"port="}), "port", "15001"},
        {"value of 60 bytes kept", Txt({"sn=" + long60}), "sn", long60},
        {"entry cut at 63 bytes", Txt({"sn=" + long60 + "yyyy"}), "sn", long60},
        {"cut counts after dropped quotes", Txt({"sn=" + std::string(10, '"') + long60 + "z"}),
         "sn", long60},
        {"zero byte ends the entry", Txt({std::string("ip=10.0.0.1\0junk", 16)}), "ip", "10.0.0.1"},
        {"zero-length entries skipped", {0, 0, 6, 'n', 'a', 'm', 'e', '=', 'A'}, "name", "A"},
        {"entry longer than the record", {40, 'i', 'p', '=', '1', '.', '2'}, "ip", "1.2"},
        {"record ending in a length byte", {4, 'n', 'a', 'm', 'e', 9}, "name", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Field(Parse(c.txt), c.key), c.expected) << c.what;
}

TEST(DnsSdTxt, OverlongEntriesAndRecordsStayInBounds) {
    // 255-byte entries, a record of 65535 bytes: every field stays within 63 bytes.
    std::vector<unsigned char> txt;
    for (const char* key : {"model=", "netmask=", "mac=", "sn="}) {
        // The filler brings each entry to 255 bytes, the most a length byte can state: "model="
        // gets 249 v's, "sn=" gets 252.
        std::string entry = std::string(key) + std::string(255 - std::strlen(key), 'v');
        txt.push_back(255);
        txt.insert(txt.end(), entry.begin(), entry.end());
    }
    // The four entries take 4 * 256 = 1024 bytes and resize leaves them alone. The other 64511
    // bytes are all 'q', which also reads as a length of 113, so they form 565 entries without a
    // key of interest and a last one that claims 113 bytes where 100 remain. The parser must stop
    // at the record's end there.
    txt.resize(65535, 'q');
    const STRUCT_CAMERA_INFO r = Parse(txt);
    // The 63-byte limit covers the key and the equals sign too, so the longer the key, the shorter
    // the value: 57 bytes for model, 60 for sn.
    EXPECT_EQ(r.model.size(), 63u - 6u);
    EXPECT_EQ(r.netmask.size(), 63u - 8u);
    EXPECT_EQ(r.mac.size(), 63u - 4u);
    EXPECT_EQ(r.sn.size(), 63u - 3u);
    STRUCT_CAMERA_INFO untouched;
    // A null record with a nonzero length must be ignored before any byte is read.
    CServiceDNSMan::ParseTxtRecord(nullptr, 10, untouched);
    EXPECT_EQ(untouched.name, "");
}

TEST(DnsSdFullName, ThreeUnescapedDotsWithinTheBuffer) {
    struct Case {
        std::string name;
        bool valid;
    };
    // A backslash takes the next character with it, so "a\.b.c.d" has only two dots that count.
    // The name ending in a lone backslash checks that the scan does not step over the terminator.
    // The last two rows mark the limit: with 1004 n's the dots sit at 1004, 1006 and 1008, and one
    // more n moves the third to 1009, which is refused.
    const std::vector<Case> cases = {
        {"cam._vyr-cam._tcp.local.", true},
        {"Cam\\.One._vyr-cam._tcp.local.", true},
        {"Cam\\032One._vyr-cam._tcp.local.", true},
        {"cam._vyr-cam._tcp", false},
        {"a\\.b.c.d", false},
        {"a\\\\.b.c.d", true},  // an escaped backslash does not escape the dot
        {"", false},
        {"cam.x\\", false},
        {std::string(1004, 'n') + ".b.c.d", true},  // third dot at byte 1008
        {std::string(1005, 'n') + ".b.c.d", false},
    };
    // The long names are shortened to 40 characters in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(CServiceDNSMan::IsValidFullName(c.name.c_str()), c.valid) << c.name.substr(0, 40);
    EXPECT_FALSE(CServiceDNSMan::IsValidFullName(nullptr));
}

// The double's control functions, reached through the same dlopen handle.
class DoubleControl {
public:
    // Members are initialized in declaration order, so the pointers are null and m_library is open
    // before this body binds them. Opening the same path gives the same loaded library that the
    // service uses, so events scripted here reach it. The pointers are usable only as long as
    // m_library lives.
    explicit DoubleControl(const char* path) : m_library(path) {
        Reset = Bind<DnssdDoubleResetFn>("DnssdDoubleReset");
        BrowseEvent = Bind<DnssdDoubleBrowseEventFn>("DnssdDoubleBrowseEvent");
        ResolveAnswerRaw = Bind<DnssdDoubleResolveAnswerFn>("DnssdDoubleResolveAnswer");
        Fail = Bind<DnssdDoubleFailFn>("DnssdDoubleFail");
        OpenRefs = Bind<DnssdDoubleOpenRefsFn>("DnssdDoubleOpenRefs");
        ResolveCalls = Bind<DnssdDoubleResolveCallsFn>("DnssdDoubleResolveCalls");
    }
    // Tests assert this before the first control call, because calling through a null pointer
    // would crash the test program instead of failing one test.
    bool Ready() const {
        return Reset && BrowseEvent && ResolveAnswerRaw && Fail && OpenRefs && ResolveCalls;
    }
    // A service that answers its resolve with these TXT entries.
    void Service(const std::string& name, const std::vector<unsigned char>& txt,
                 uint32_t interfaceIndex = 1) {
        // The answer is scripted before the browse event, so a worker that is already browsing
        // finds it waiting when it starts the resolve. The full name built here has four dots and
        // so passes the rule of three.
        ResolveAnswer(name, 0, name + "._vyr-cam._tcp.local.", txt);
        BrowseEvent(name.c_str(), interfaceIndex, kDNSServiceFlagsAdd, 0);
    }
    void ResolveAnswer(const std::string& name, int32_t error, const std::string& fullname,
                       const std::vector<unsigned char>& txt) {
        // The length is narrowed to 16 bits, so txt is limited to 65535 bytes.
        ResolveAnswerRaw(name.c_str(), error, fullname.c_str(), txt.data(),
                         static_cast<uint16_t>(txt.size()));
    }

    DnssdDoubleResetFn Reset = nullptr;
    DnssdDoubleBrowseEventFn BrowseEvent = nullptr;
    DnssdDoubleResolveAnswerFn ResolveAnswerRaw = nullptr;
    DnssdDoubleFailFn Fail = nullptr;
    DnssdDoubleOpenRefsFn OpenRefs = nullptr;
    DnssdDoubleResolveCallsFn ResolveCalls = nullptr;

private:
    template <typename Fn>
    Fn Bind(const char* name) {
        // The cast is unchecked: Fn must match the signature the library exports under this name.
        return reinterpret_cast<Fn>(m_library.Symbol(name));
    }
    pv::DynamicLibrary m_library;
};

// Runs the service against the double with a recorder attached. Tests script the double, usually
// before they start discovery, since events are replayed to a browse that starts later. Each test
// ends with a check that no reference leaked.
class DnsSdDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_double.Ready()) << DNSSD_DOUBLE;
        // The double's state belongs to the loaded library, not to this fixture, so scripts and
        // failures of an earlier test could otherwise still be in force.
        m_double.Reset();
        m_savedUseRealCam = CAppContext::GetInstance().m_bUseRealCam;
        // The application context is shared by the whole process. The old value is saved above and
        // put back in TearDown, because this flag switches the model rule on.
        CAppContext::GetInstance().m_bUseRealCam = true;
        // Attached before discovery starts, so the first camera cannot be missed.
        m_man.Attach(&m_found, "test");
    }
    void TearDown() override {
        // Stop comes first: it ends the worker, so nothing can notify the recorder while it is
        // detached and the count of open references below is final.
        m_man.Stop();
        m_man.Detach(&m_found);
        EXPECT_EQ(m_double.OpenRefs(nullptr), 0) << "references left open";
        CAppContext::GetInstance().m_bUseRealCam = m_savedUseRealCam;
    }
    // Every scripted resolve has started and all but `open` have ended.
    bool Settled(int resolves, int open = 0) {
        // Both counts are compared for equality: a resolve too many makes this time out just as
        // one too few does. Calls are counted since the last reset, so resolves from before a
        // restart count as well.
        return WaitUntil(
            [&] {
                return m_double.ResolveCalls() == resolves && m_double.OpenRefs("resolve") == open;
            },
            5000);
    }

    TraceCapture m_trace;  // before the service, so it sees the worker's last lines
    DoubleControl m_double{DNSSD_DOUBLE};
    CServiceDNSMan m_man{DNSSD_DOUBLE};
    // Declared after m_man and therefore destroyed before it; the Detach in TearDown keeps the
    // service from holding a dead observer.
    FoundRecorder m_found;
    bool m_savedUseRealCam = true;
};

TEST_F(DnsSdDiscovery, FindsAnAddedServiceWithEveryValue) {
    m_double.Service(
        "cam1", Txt({"name=ONDRA", "model=M", "ip=10.0.0.5", "port=15009", "sn=S1", "dhcp=1"}));
    int context = 0;
    m_man.CreateServiceDNS(&context);
    ASSERT_TRUE(m_man.IsRunning());
    ASSERT_TRUE(m_found.WaitFor(1));
    // The notification can come before the worker has closed the resolve, so this waits for that
    // too.
    EXPECT_TRUE(Settled(1));
    EXPECT_TRUE(
        m_trace.Has("[ CServiceDNSMan::CreateServiceDNS ] DNSServiceCreateConnection "
                    "Succes. (0)"));

    EXPECT_EQ(m_found.Code(0), static_cast<int>(UM_CAMERA_FOUND));
    EXPECT_EQ(m_found.LParam(0), 0);
    // Observers are called on the worker thread, so an observer must do its own locking.
    EXPECT_NE(m_found.Thread(0), std::this_thread::get_id());
    const STRUCT_CAMERA_INFO c = m_found.Copy(0);
    EXPECT_EQ(c.name, "ONDRA");
    EXPECT_EQ(c.model, "M");
    EXPECT_EQ(c.ip, "10.0.0.5");
    EXPECT_EQ(c.port, 15009);
    EXPECT_EQ(c.sn, "S1");
    EXPECT_EQ(c.dhcp, 1);
    // The notification carries the list's own record.
    ASSERT_EQ(m_man.GetCameraCount(), 1u);
    // The same address, not just equal values: an observer receives the record that the list owns.
    EXPECT_EQ(m_man.GetCamera(0).Get(), m_found.Pointer(0));
    EXPECT_TRUE(m_man.GetCamera(1).IsNull());
    // The resolve is over, but the browse stays open to hear of further cameras.
    EXPECT_EQ(m_double.OpenRefs("browse"), 1);
}

TEST_F(DnsSdDiscovery, AddsEachAddressOnce) {
    const auto same = Txt({"name=ONDRA", "ip=10.0.0.5"});
    m_double.Service("cam1", same, 1);
    m_double.Service("cam1", same, 2);  // the same camera on a second interface
    m_double.Service("cam1-again", same);
    m_double.Service("cam2", Txt({"name=ONDRA", "ip=10.0.0.6"}));
    m_man.CreateServiceDNS(nullptr);
    // Waiting for all four resolves matters: after the second notification alone, a wrong extra
    // entry could still be on its way.
    ASSERT_TRUE(Settled(4));
    ASSERT_TRUE(m_found.WaitFor(2));
    EXPECT_EQ(m_man.GetCameraCount(), 2u);
    EXPECT_EQ(m_found.Count(), 2u);
    EXPECT_EQ(m_trace.Count("[ CServiceDNSMan::AddResolveCamera ] IP already registered. : "
                            "10.0.0.5"),
              2);
}

TEST_F(DnsSdDiscovery, ModelRuleWhileTheVisibleCameraIsInUse) {
    CLoggerEx::GetInstance().SetEcho(true);  // the log line shows on the debugger output
    struct Case {
        bool useRealCam;
        std::string name;
        bool listed;
    };
    // With the flag set only the exact name "ONDRA" is listed, so other case, a trailing blank or
    // an empty name is refused. With it cleared every name here passes.
    const std::vector<Case> cases = {
        {true, "ONDRA", true},   {true, "ondra", false}, {true, "", false},
        {true, "ONDRA ", false}, {false, "ondra", true}, {false, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        CAppContext::GetInstance().m_bUseRealCam = c.useRealCam;
        STRUCT_CAMERA_INFO record;
        record.name = c.name;
        record.ip = pv::StrFormat("10.1.0.%d", ++n);
        record.port = 15001;
        const size_t before = m_man.GetCameraCount();
        // Called directly, without starting discovery, so the result can be checked at once with
        // no waiting.
        m_man.AddResolveCamera(record);
        EXPECT_EQ(m_man.GetCameraCount(), before + (c.listed ? 1 : 0)) << c.name;
        const std::string refused = pv::StrFormat(
            "- [ F ] This is Camera model is not support. [ %s : 15001 ] [ Model : %s ]",
            record.ip.c_str(), c.name.c_str());
        EXPECT_EQ(m_trace.Has(refused), !c.listed) << c.name;
    }
    // The logger is a singleton, so echo and queued lines would otherwise carry over into later
    // tests.
    CLoggerEx::GetInstance().SetEcho(false);
    CLoggerEx::GetInstance().ClearQueue();
    EXPECT_EQ(m_found.Count(), 3u);  // notified on the calling thread here
}

TEST_F(DnsSdDiscovery, SkipsErrorRepliesRemovalsAndUnusableAnswers) {
    const auto good = Txt({"name=ONDRA", "ip=10.0.0.9"});
    // This service and "gone" have good answers on purpose: if either were resolved after all, the
    // number of resolves would exceed five and Settled would fail.
    m_double.ResolveAnswer("failed-browse", 0, "failed-browse._vyr-cam._tcp.local.", good);
    m_double.BrowseEvent("failed-browse", 1, kDNSServiceFlagsAdd, kDNSServiceErr_Unknown);
    m_double.ResolveAnswer("gone", 0, "gone._vyr-cam._tcp.local.", good);
    m_double.BrowseEvent("gone", 1, 0, 0);  // a removal
    m_double.ResolveAnswer("failed-resolve", kDNSServiceErr_NoSuchName,
                           "failed-resolve._vyr-cam._tcp.local.", good);
    m_double.BrowseEvent("failed-resolve", 1, kDNSServiceFlagsAdd, 0);
    m_double.Service("no-ip", Txt({"name=ONDRA", "ip="}));
    m_double.Service("no-ip-2", Txt({"name=ONDRA"}));
    // The full name has fewer than three dots, so the answer is dropped although its TXT data is
    // usable. That path leaves the resolve open, which is why one open reference is expected
    // before Stop.
    m_double.ResolveAnswer("two-dots", 0, "two-dots._vyr-cam", Txt({"name=ONDRA", "ip=10.0.0.8"}));
    m_double.BrowseEvent("two-dots", 1, kDNSServiceFlagsAdd, 0);
    m_double.Service("good", good);

    m_man.CreateServiceDNS(nullptr);
    // Resolves: failed-resolve, no-ip, no-ip-2, two-dots, good; two-dots stays open.
    ASSERT_TRUE(Settled(5, 1));
    ASSERT_TRUE(m_found.WaitFor(1));
    ASSERT_EQ(m_man.GetCameraCount(), 1u);
    EXPECT_EQ(m_man.GetCamera(0)->ip, "10.0.0.9");
    // One line for the empty ip value and one for the missing key: both count as no address.
    EXPECT_EQ(m_trace.Count("[ CServiceDNSMan::AddResolveCamera ] No IP address. : ONDRA"), 2);
    m_man.Stop();
    EXPECT_EQ(m_double.OpenRefs(nullptr), 0);  // Stop ended the open resolve too
}

TEST_F(DnsSdDiscovery, StopEmptiesTheListAndARestartFindsTheCamerasAgain) {
    m_double.Service("cam1", Txt({"name=ONDRA", "ip=10.0.0.5"}));
    m_man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(m_found.WaitFor(1));
    m_man.CreateServiceDNS(nullptr);  // running: only the context is taken
    EXPECT_EQ(m_double.OpenRefs("browse"), 1);
    // A second owner besides the list, used below to show that Stop drops the list's share and not
    // the record.
    CCountedPtr<STRUCT_CAMERA_INFO> held = m_man.GetCamera(0);

    m_man.Stop();
    EXPECT_FALSE(m_man.IsRunning());
    EXPECT_EQ(m_man.GetCameraCount(), 0u);
    EXPECT_EQ(m_double.OpenRefs(nullptr), 0);
    EXPECT_TRUE(m_trace.Has("[ ServiceDNSMan ] ThreadProc Stop Signal. Break."));
    EXPECT_TRUE(m_trace.Has("[ ServiceDNSMan ] ThreadProc Close."));
    EXPECT_EQ(held->ip, "10.0.0.5");  // a held record outlives the list
    m_man.Stop();                     // off: nothing happens

    m_man.CreateServiceDNS(nullptr);
    // The recorder still holds the notification from the first run, so the second find makes two.
    // Nothing is scripted again, because the double replays its events to the new browse.
    ASSERT_TRUE(m_found.WaitFor(2));
    EXPECT_EQ(m_man.GetCameraCount(), 1u);
    EXPECT_EQ(m_man.GetCamera(0)->ip, "10.0.0.5");
    // held keeps the old record alive, so its address cannot have been reused, and a different
    // pointer proves that a new record was made.
    EXPECT_NE(m_man.GetCamera(0).Get(), held.Get());
}

// The UI thread copies and releases entries while the worker appends: an
// append must not touch the count of an entry already listed.
TEST_F(DnsSdDiscovery, ReaderHoldsEntriesWhileCamerasArrive) {
    constexpr int kCameras = 200;
    for (int i = 0; i < kCameras; ++i) {
        m_double.Service(pv::StrFormat("cam%d", i),
                         Txt({"name=ONDRA", pv::StrFormat("ip=10.2.%d.%d", i / 100, i % 100)}));
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // The size may be out of date at once, but until Stop the list only grows, so every
            // index below n stays valid.
            const size_t n = m_man.GetCameraCount();
            for (size_t i = 0; i < n; ++i) {
                const CCountedPtr<STRUCT_CAMERA_INFO> held = m_man.GetCamera(i);
                if (held) {
                    EXPECT_FALSE(held->ip.empty());
                }
            }
        }
    });
    m_man.CreateServiceDNS(nullptr);
    // The result is kept and asserted only after the join. A failed ASSERT returns from the test,
    // and destroying a thread that is still joinable would end the whole program.
    const bool all = m_found.WaitFor(kCameras, 20000);
    done.store(true);
    reader.join();
    ASSERT_TRUE(all) << m_found.Count();
    ASSERT_EQ(m_man.GetCameraCount(), static_cast<size_t>(kCameras));
    // The reader has been joined, so its copies are released. A lost or doubled count change from
    // the race would show here as a number other than 2.
    for (int i = 0; i < kCameras; ++i)
        EXPECT_EQ(m_man.GetCamera(i).UseCount(), 2) << i;  // the list's and this one
}

TEST_F(DnsSdDiscovery, FailedBrowseLeavesDiscoveryOffUntilTheNextStart) {
    m_double.Service("cam1", Txt({"name=ONDRA", "ip=10.0.0.5"}));
    m_double.Fail("DNSServiceBrowse", kDNSServiceErr_Unknown);  // no daemon
    m_man.CreateServiceDNS(nullptr);
    // A failed browse is found out during the call itself, so no waiting is needed. Without a
    // reference there is no socket either, hence the second error line.
    EXPECT_FALSE(m_man.IsRunning());
    EXPECT_TRUE(
        m_trace.Has("[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceBrowse "
                    "(-65537)\r\n"));
    EXPECT_TRUE(m_trace.Has("[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceRefSockFD\r\n"));
    m_man.Stop();

    m_double.Fail("DNSServiceBrowse", 0);
    m_man.CreateServiceDNS(nullptr);
    EXPECT_TRUE(m_man.IsRunning());
    // The service scripted before the failure is still there and reaches the browse that now
    // succeeds.
    EXPECT_TRUE(m_found.WaitFor(1));
}

TEST_F(DnsSdDiscovery, FailedProcessingEndsTheWorkerUntilARestart) {
    // The browse itself succeeds here; the error appears only when the worker processes the first
    // reply, so the lines below have to be waited for.
    m_double.Fail("DNSServiceProcessResult", kDNSServiceErr_BadState);
    m_double.Service("cam1", Txt({"name=ONDRA", "ip=10.0.0.5"}));
    m_man.CreateServiceDNS(nullptr);
    EXPECT_TRUE(m_trace.WaitFor("[ ServiceDNSMan ] ERROR : DNSServiceProcessResult ( -65542 )"));
    EXPECT_TRUE(m_trace.WaitFor("[ ServiceDNSMan ] ThreadProc Close."));
    EXPECT_EQ(m_man.GetCameraCount(), 0u);

    // The double keeps failing until told otherwise, so the error is cleared before the restart,
    // or the new worker would end in the same way.
    m_double.Fail("DNSServiceProcessResult", 0);
    m_man.Stop();
    m_man.CreateServiceDNS(nullptr);
    EXPECT_TRUE(m_found.WaitFor(1));
}

TEST_F(DnsSdDiscovery, FailedResolveStartIsTraced) {
    m_double.Fail("DNSServiceResolve", kDNSServiceErr_NoMemory);
    m_double.Service("cam1", Txt({"name=ONDRA", "ip=10.0.0.5"}));
    m_man.CreateServiceDNS(nullptr);
    // The double counts a refused start as a call too, so this shows that the worker did get as
    // far as resolving.
    ASSERT_TRUE(WaitUntil([&] { return m_double.ResolveCalls() == 1; }, 5000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Searches for the fixed beginning of the line only; what follows "Ori : " is left
            // open.
            return m_trace.All().find("[ERROR] : DNSServiceResolve (-65539)   [ Ori : ") !=
                   std::string::npos;
        },
        5000))
        << m_trace.All();
    EXPECT_EQ(m_man.GetCameraCount(), 0u);
}

TEST(DnsSdLibrary, MissingLibraryLeavesDiscoveryOff) {
    TraceCapture trace;
    CServiceDNSMan man("/nonexistent/libdns_sd.so.1");
    man.CreateServiceDNS(nullptr);
    EXPECT_FALSE(man.IsRunning());
    EXPECT_EQ(man.GetCameraCount(), 0u);
    // With no library every DNS-SD call answers -65537, the value of kDNSServiceErr_Unknown, and
    // the start runs through all its steps, leaving one line for each.
    for (const char* line :
         {"[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceCreateConnection Fail. (-65537)",
          "[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceBrowse (-65537)\r\n",
          "[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceRefSockFD\r\n"})
        EXPECT_TRUE(trace.Has(line)) << line << "\n" << trace.All();
    man.Stop();
    man.CreateServiceDNS(nullptr);  // Refresh tries again
    // One line per start: the first failure does not keep the second from trying.
    EXPECT_EQ(trace.Count("[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceBrowse "
                          "(-65537)\r\n"),
              2);
}

TEST(DnsSdLibrary, MissingFunctionAnswersUnknown) {
    TraceCapture trace;
    // This double has the control functions but not the full DNS-SD interface. Its browse still
    // works and reports cam1; the resolve that follows answers -65537 without a crash.
    DoubleControl control(DNSSD_DOUBLE_PARTIAL);
    ASSERT_TRUE(control.Ready());
    control.Reset();
    control.BrowseEvent("cam1", 1, kDNSServiceFlagsAdd, 0);
    {
        CServiceDNSMan man(DNSSD_DOUBLE_PARTIAL);
        man.CreateServiceDNS(nullptr);
        EXPECT_TRUE(trace.Has(
            "[ CServiceDNSMan::CreateServiceDNS ] [E] DNSServiceCreateConnection Fail. (-65537)"));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return trace.All().find("[ERROR] : DNSServiceResolve (-65537)") !=
                       std::string::npos;
            },
            5000))
            << trace.All();
        EXPECT_EQ(man.GetCameraCount(), 0u);
    }  // the destructor stops discovery
    EXPECT_EQ(control.OpenRefs(nullptr), 0);
}

TEST(DnsSdAnnouncer, CamsimAnnouncementArrivesWithEveryValue) {
    DoubleControl control(DNSSD_DOUBLE);
    ASSERT_TRUE(control.Ready());
    control.Reset();
    // With the flag set the model rule applies, so the test also shows that the announced name
    // passes it.
    CAppContext::GetInstance().m_bUseRealCam = true;
    camsim::Announcement info;
    info.port = 15123;
    camsim::Announcer announcer(DNSSD_DOUBLE);
    ASSERT_TRUE(announcer.Announce(info)) << announcer.Error();
    EXPECT_TRUE(announcer.WaitRegistered(5000));
    // The registration is complete before the service starts browsing, so the camera must be
    // reported to a browse that comes later.
    EXPECT_EQ(control.OpenRefs("register"), 1);

    CServiceDNSMan man(DNSSD_DOUBLE);
    FoundRecorder found;
    man.Attach(&found, "test");
    man.CreateServiceDNS(nullptr);
    ASSERT_TRUE(found.WaitFor(1));
    dnssd_test::ExpectAnnounced(found.Copy(0), info);
    man.Stop();
    man.Detach(&found);

    // Ends the registration, the last reference still open after the service has stopped.
    announcer.Withdraw();
    EXPECT_EQ(control.OpenRefs(nullptr), 0);
}

TEST(DnsSdAnnouncer, SaysWhyItCannotAnnounce) {
    camsim::Announcer missing("/nonexistent/libdns_sd.so.1");
    EXPECT_FALSE(missing.Announce(camsim::Announcement()));
    EXPECT_TRUE(missing.Failed());
    // The text must tell a library that cannot be loaded from a registration that was refused,
    // whose message carries the error code instead.
    EXPECT_NE(missing.Error().find("cannot load"), std::string::npos) << missing.Error();

    DoubleControl control(DNSSD_DOUBLE);
    ASSERT_TRUE(control.Ready());
    control.Reset();
    control.Fail("DNSServiceRegister", kDNSServiceErr_Unknown);
    camsim::Announcer refused(DNSSD_DOUBLE);
    EXPECT_FALSE(refused.Announce(camsim::Announcement()));
    EXPECT_TRUE(refused.Failed());
    EXPECT_NE(refused.Error().find("(-65537)"), std::string::npos) << refused.Error();
    // Clears the scripted failure, which would otherwise outlast this test in the loaded library.
    control.Reset();
}

}  // namespace
