// The camera manager's connection and set-up against the simulated camera
// over loopback: every connect outcome, the wire order, the step log lines,
// the digital outputs, Disconnect in any state, and repeated failures
// without leaks. The command wrappers and status texts on their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "camera/DetectFace.h"
#include "core/config/AppContext.h"
#include "core/config/Isotherm.h"
#include "sim/camsim.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/support/loopback.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using cmtest::kWaitMs;

using cmtest::kModelPlain;
using cmtest::kModelRealCam;

// Counts the entries of /proc/self/fd, so it works on Linux only. The iterator has a descriptor of
// its own open while it walks, which adds one to every result; compare two results and don't read
// one as an absolute number.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A loopback port that nobody listens on.
std::vector<uint16_t> TypesWithout(const std::vector<camsim::ReceivedMessage>& messages,
                                   uint16_t skipped) {
    // Order and repeats are kept, so callers can index the result by position on the wire or
    // compare positions within it. Keep-alives are what the tests leave out: a timer sends them,
    // and they may land between any two messages.
    std::vector<uint16_t> out;
    for (const auto& m : messages) {
        if (m.type != skipped)
            out.push_back(m.type);
    }
    return out;
}

// The 48-byte configuration message 0x27 as the camera receives it.
std::vector<uint8_t> ConfigMessage(uint16_t item, uint16_t index, uint32_t value) {
    // Both numbers go in lowest byte first: item 0x411 becomes 11 04 at offset 0, and value
    // 0x01000500 becomes 00 05 00 01 at offset 4. Bytes 8 to 31 stay zero. The tests compare whole
    // messages, so a stray byte there fails them too.
    std::vector<uint8_t> payload(32, 0);
    payload[0] = static_cast<uint8_t>(item);
    payload[1] = static_cast<uint8_t>(item >> 8);
    payload[2] = static_cast<uint8_t>(index);
    payload[3] = static_cast<uint8_t>(index >> 8);
    for (int i = 0; i < 4; ++i)
        payload[4 + i] = static_cast<uint8_t>(value >> (8 * i));
    return camsim::BuildMessage(camsim::kTypeCameraConfig, payload);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
// GoogleTest builds a new fixture object for each test, but the CAppContext singleton outlives
// them, so a test that depends on the model type sets it before connecting.
class CameraConnectTest : public cmtest::CameraFixture {};

// The context owns the program's face detector but cannot build it: the
// first manager without a detector of its own builds it and hands it over.
TEST(CameraManagerDetectorTest, FirstManagerHandsTheContextItsDetector) {
    // The context is a process-wide singleton, so a detector from an earlier manager may still be
    // there. It is cleared first; otherwise the first manager below would have nothing to hand
    // over.
    CAppContext& context = CAppContext::GetInstance();
    context.SetDetectFace(nullptr);
    auto first = std::make_unique<CCameraManager>();
    CDetectFace* const detector = context.GetDetectFace();
    ASSERT_NE(detector, nullptr);
    // The first manager is destroyed before the second is built, so the last check also shows that
    // the detector belongs to the context and doesn't go away with the manager that built it.
    first.reset();
    CCameraManager second;
    EXPECT_EQ(context.GetDetectFace(), detector);  // kept, not rebuilt
}

// Follows one link from connect to disconnect and then opens a second one on the same manager. The
// log is the witness for the order of the inner steps, the simulator's message list for the order
// on the wire.
TEST_F(CameraConnectTest, ConnectsSetsUpInStepOrderAndStreamsUntilDisconnected) {
    CAppContext::GetInstance().SetModelType(kModelRealCam);
    StartCamera();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(m_manager->m_nState, CAMERA_NOTIFY_CONNECTED);
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECTED});
    EXPECT_EQ(m_manager->m_nRetryCount, 0u);
    EXPECT_EQ(m_record.viewFever.nImageWidth, 640);
    EXPECT_EQ(m_record.viewFever.nImageHeight, 480);

    // The camera hears the information request first, then the EEPROM
    // request, then stream start (keep-alives aside).
    // Stream start gets no reply: the camera may read it after Connect returns.
    pv::test::WaitUntil(
        [&] { return TypesWithout(m_sim->Messages(), camsim::kTypeKeepAlive).size() >= 3; },
        kWaitMs);
    const auto types = TypesWithout(m_sim->Messages(), camsim::kTypeKeepAlive);
    // Stops the test here if the wait above ran out, since the next three lines index the list.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], camsim::kTypeInfoRequest);
    EXPECT_EQ(types[1], camsim::kTypeEepromRequest);
    EXPECT_EQ(types[2], camsim::kTypeStreamStart);

    // The homography of the default matching points carries thermal (64, 48)
    // to visible (384, 108).
    cv::Point2f mapped;
    // Set-up must have stored the homography in the context by the time Connect returns; the
    // mapping is asked of the context and not of the manager.
    ASSERT_TRUE(CAppContext::GetInstance().MapFeverToRealImage(64, 48, mapped));
    EXPECT_NEAR(mapped.x, 384.0f, 0.01f);
    EXPECT_NEAR(mapped.y, 108.0f, 0.01f);

    // The texts must appear in this order, but other lines may stand between them. Each is matched
    // as a part of a line, so ports and other changing values are left out.
    const char* steps[] = {
        "- [ FT ] ConnectThread Start. [ 127.0.0.1 ][ ",
        "- [ FT ] Fever Camera Connect Success.",
        "- [ FT ][ GetMatchingPoint ] EEPROM Get Matching Info Start.",
        "- [ FT ][ GetMatchingPoint ] EEPROM Get Matching Info End.",
        "- [ FT ] < 1. SystemInformation > Run.",
        "- [ FT ] < 2. FeverCamera Image Size    Width[640], Height[480]",
        "- [ FT ] < 2. MeasurementInformation > Run.",
        "- [ FT ] < 3. SystemCorrInfo > Run.",
        "- [ FT ] < 4. SystemConfig > Run.",
        "- [ FT ] < 5. ISP Setting Info. SDKType[CPU], Platform[Intel], DeviceType[CPU], "
        "CameraTempMode[Normal]",
        "- [ FT ] < 6. DORIZUD_CreateObject > OK.",
        "- [ FT ] < 7. Database Load Data >",
        "- [ FT ] < 8. SetDefaultROI > FrameROI OK.",
        "- [ FT ] < 9. SetDefaultPalette > OK.",
        "- [ FT ] < 10. Request Stream Start >",
        "- [ FT ] < 11. Alarm Digital Config Setting >",
    };
    // Position of the last step found; each search starts there. A result below it means the step
    // did not come in order. The maximum then keeps the old position, so one absent step is
    // reported by its own text and the later ones are still checked from the right place.
    int at = 0;
    for (const char* step : steps) {
        const int found = m_lines.Find(step, at);
        EXPECT_GE(found, at) << step;
        at = std::max(at, found);
    }

    // The whole-image ROI went to the camera as x 0, y 0, 640 x 480.
    const STRUCT_ROI_ITEM* frameRoi = m_slots.FindSlot(kFrameRoiSlot);
    // Right and bottom are inclusive in this rectangle: 0 to 639 is 640 columns and 0 to 479 is
    // 480 rows.
    EXPECT_EQ(frameRoi->m_bUsed, 1);
    EXPECT_EQ(frameRoi->m_rcImage, (pv::Rect{0, 0, 639, 479}));

    ASSERT_TRUE(m_observer.WaitForFrames(5));
    const uint32_t processed = m_manager->m_nFrameCount;
    EXPECT_GE(processed, 5u);

    // Empties the log so that the closing lines can only come from the Disconnect below.
    m_lines.Clear();
    EXPECT_TRUE(m_manager->Disconnect());
    const char* closing[] = {
        "- [ FT ][ Disconnect ] Disconnect Start.",
        "- [ FT ][ Disconnect ] IRImageThread StopEvent.",
        "- [ FT ][ Disconnect ] StreamThread StopEvent.",
        "- [ FT ][ Disconnect ] IRImageThraed WaitForClose. OK",
        "- [ FT ][ Disconnect ] StreamThread WaitForClose. OK",
        "- [ FT ][ Disconnect ] Network Handle Close.",
        "- [ FT ][ Disconnect ] ISP SDK Delete Obejct.",
        "- [ FT ][ Disconnect ] Disconnect End.",
    };
    at = 0;
    for (const char* line : closing) {
        const int found = m_lines.Find(line, at);
        EXPECT_GE(found, at) << line;
        at = std::max(at, found);
    }
    // These two lines are looked up without a position. They are the threads' own closing lines,
    // and their place among the lines of Disconnect is not part of what is checked.
    EXPECT_TRUE(m_lines.Contains("- [ FT-IR ] GetIRThread Close."));
    EXPECT_TRUE(m_lines.Contains("- [ FT-STRM ] StreamThread Close."));
    EXPECT_FALSE(m_lines.Contains("GetIRImage Fail"));
    // A disconnect that was asked for must not be reported as a link failure: the list still holds
    // just the connect, although both threads were stopped in the middle of a stream.
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECTED});
    EXPECT_TRUE(WaitForNoConnection());

    // The same manager connects again.
    ASSERT_TRUE(Connect());
    // The observer was not cleared, so its count still includes the first link. Waiting for three
    // more than that count makes sure the frames come from the new link.
    const int before = m_observer.Frames();
    EXPECT_TRUE(m_observer.WaitForFrames(before + 3));
}

// Runs one manager through six cameras that must be refused. Each must give exactly one
// notification and its own log line, finish Disconnect, never be asked to stream, and leave no
// open connection, so that the next case starts from a closed link.
TEST_F(CameraConnectTest, EachRefusedCameraEndsWithItsNotificationAndAClosedLink) {
    struct Case {
        const char* name;
        // Changes a default Settings object, so each case states only what makes its camera
        // unacceptable.
        std::function<void(camsim::Settings&)> settings;
        int model;
        bool erasedEeprom;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"older information version", [](camsim::Settings& s) { s.infoVersion = 0x20; },
         kModelPlain, false, CAMERA_NOTIFY_INIT_FAIL,
         ">>> [E] [ FT ] This is RZ Model. Only Ondra models are supported."},
        {"unsupported sensor", [](camsim::Settings& s) { s.sensor = 0x22; }, kModelPlain, false,
         CAMERA_NOTIFY_CONNECT_FAIL,
         ">>> [ E ] [ FT ] Fever Camera Connect Fail. Msg[ INvalid Model Type. ]"},
        {"erased EEPROM", [](camsim::Settings&) {}, kModelRealCam, true,
         CAMERA_NOTIFY_NO_MATCHING_INFO, "Matching Info < Fever3 > -1, -1   < Real3 > -1, -1"},
        {"matching point outside the image",
         [](camsim::Settings& s) {
             // The image is 640 pixels wide, so x 700 lies outside it while y 48 is still inside.
             s.matching.thermal[1] = {700, 48};
         },
         kModelRealCam, false, CAMERA_NOTIFY_NO_MATCHING_INFO,
         "EEPROM_MATCHING_INFO is Invalid! Points outside"},
        {"three matching points on one line",
         [](camsim::Settings& s) {
             // Puts a third thermal point on the row y = 48. A homography solved from four point
             // pairs needs four points of which no three share a line, so every point is inside
             // the image here and the set-up still has to refuse.
             s.matching.thermal[2] = {320, 48};
         },
         kModelRealCam, false, CAMERA_NOTIFY_NO_MATCHING_INFO, "No homography solves the points."},
        {"temperature mode without range, blackbody in use",
         [](camsim::Settings& s) {
             // The same two values connect in the test without a blackbody below. Here the
             // blackbody model turns the same log line into a refusal.
             s.tempMode = 1;
             s.rangeMask = 0x1;
         },
         cmtest::kModelBlackbody, false, CAMERA_NOTIFY_INIT_FAIL,
         ">>> [E] [ FT ] < 5. CameraTempMode[1] has no temperature range. RangeMask[0x1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppContext::GetInstance().SetModelType(c.model);
        camsim::Settings settings;
        c.settings(settings);
        StartCamera(settings);
        // The EEPROM is overwritten once the simulator exists and before Connect reads it. Bytes
        // of 0xFF read as signed numbers give -1, which is what the expected log line shows for
        // both points.
        if (c.erasedEeprom)
            m_sim->SetEeprom(std::vector<uint8_t>(camsim::kEepromBytes, 0xFF));
        m_observer.Clear();
        m_lines.Clear();
        // The manager is shared by the cases, so this is whatever the case before left. For the
        // unsupported sensor that is INIT_FAIL from the first case, and it must still be there
        // afterwards.
        const int stateBefore = m_manager->m_nState;

        EXPECT_FALSE(Connect());
        // The whole list is compared, so a second notification, for example one from the clean-up
        // after the failure, would fail the case.
        EXPECT_EQ(m_observer.States(), std::vector<int>{c.code});
        // A failed link is only reported; the failed set-up is also stored.
        EXPECT_EQ(m_manager->m_nState, c.code == CAMERA_NOTIFY_CONNECT_FAIL ? stateBefore : c.code);
        EXPECT_TRUE(m_lines.Contains(c.line));
        EXPECT_TRUE(m_lines.Contains("- [ FT ][ Disconnect ] Disconnect End."));
        EXPECT_TRUE(m_sim->Messages(camsim::kTypeStreamStart).empty());
        // The manager closes its end first and the simulator notices a little later, hence a wait
        // and not a single look. Only then is the simulator stopped and replaced by the next case.
        EXPECT_TRUE(WaitForNoConnection());
        m_sim->Stop();
    }
}

// Counterpart of the last refused case: without a blackbody the absent range is logged with the
// same text, but the link stays up and frames arrive.
TEST_F(CameraConnectTest, WithoutBlackbodyATemperatureModeWithoutRangeStreamsAndIsLogged) {
    camsim::Settings settings;
    settings.tempMode = 1;
    settings.rangeMask = 0x1;
    StartCamera(settings);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(m_lines.Contains(
        ">>> [E] [ FT ] < 5. CameraTempMode[1] has no temperature range. RangeMask[0x1]"));
    EXPECT_TRUE(m_observer.WaitForFrames(3));
}

TEST_F(CameraConnectTest, NoListenerFailsWithinTwoSecondsAndDisconnectLogsOnlyItsEnds) {
    const auto start = Clock::now();
    const pv::test::RefusingPort closed;
    // A port of 0 would make Connect use the default camera port, and the test could then reach a
    // real listener instead of a refusal.
    ASSERT_NE(closed.Port(), 0);
    EXPECT_FALSE(m_manager->Connect(nullptr, "127.0.0.1", closed.Port(), &m_record));
    // The limit is looser than the two seconds in the test's name, to leave room for a busy
    // machine.
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECT_FAIL});
    // The failure is only notified. The state keeps its starting value of -1, just as a refused
    // sensor leaves the state alone.
    EXPECT_EQ(m_manager->m_nState, -1);
    EXPECT_EQ(m_manager->m_bConnected, 0);

    const int fail =
        m_lines.Find(">>> [ E ] [ FT ] Fever Camera Connect Fail. Msg[ Invalid Handle. ]");
    ASSERT_GE(fail, 0);
    const auto lines = m_lines.Lines();
    std::vector<std::string> after;
    // Collects what the manager logged under its own tag after the failure. Exactly two lines may
    // remain, because Disconnect has no threads, handle or image processing object to close here
    // and must not claim that it closed them.
    for (size_t i = static_cast<size_t>(fail) + 1; i < lines.size(); ++i) {
        if (lines[i].find("[ FT ]") != std::string::npos)
            after.push_back(lines[i]);
    }
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find("- [ FT ][ Disconnect ] Disconnect Start."), std::string::npos);
    EXPECT_NE(after[1].find("- [ FT ][ Disconnect ] Disconnect End."), std::string::npos);
}

TEST_F(CameraConnectTest, PortZeroMeansTheCameraPort) {
    // The simulator is made by hand because it has to listen on the fixed default port. Another
    // program may hold that port, so a failed start skips the test and doesn't fail it.
    m_sim = std::make_unique<camsim::CameraSimulator>();
    if (!m_sim->Start(IRF_DEFAULT_PORT))
        GTEST_SKIP() << "port 15001 is taken on this machine";
    EXPECT_TRUE(m_manager->Connect(nullptr, "127.0.0.1", 0, &m_record));
    EXPECT_TRUE(m_lines.Contains("- [ FT ] ConnectThread Start. [ 127.0.0.1 ][ 15001 ]"));
}

// Looks at the outputs twice: how Connect sets them up from the record, and how Disconnect turns
// them off. The record has to be filled before Connect, which reads it during set-up.
TEST_F(CameraConnectTest, DigitalOutputsAreConfiguredAfterStreamStartAndSwitchedOffAtDisconnect) {
    StartCamera();
    m_record.env.DIGITAL1_ENABLE = 1;
    m_record.env.DIGITAL2_ENABLE = 1;
    for (auto* type : {&m_record.env.DIGITAL1_TYPE, &m_record.env.DIGITAL2_TYPE})
        *type = 1;
    for (auto* mode : {&m_record.env.DIGITAL1_MODE, &m_record.env.DIGITAL2_MODE})
        *mode = 0;
    for (auto* duration : {&m_record.env.DIGITAL1_DURATION, &m_record.env.DIGITAL2_DURATION})
        *duration = 5;
    ASSERT_TRUE(Connect());
    // Four messages, two for each output. They get no answer that Connect waits for, so the camera
    // may still be reading them when Connect returns.
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeCameraConfig, 4, kWaitMs));
    const auto configs = m_sim->Messages(camsim::kTypeCameraConfig);
    ASSERT_EQ(configs.size(), 4u);
    // Item 0x411 names the output by its index, 0 or 1, and carries its settings; the duration of
    // 5 sits in bits 8 to 15 of the value. Switching uses an item for each output, 0x401 and
    // 0x404, with index 0 both times. The switch messages here equal those of Disconnect below, so
    // set-up leaves both outputs off.
    EXPECT_EQ(configs[0].bytes, ConfigMessage(0x411, 0, 0x01000500));
    EXPECT_EQ(configs[1].bytes, ConfigMessage(0x401, 0, 0));
    EXPECT_EQ(configs[2].bytes, ConfigMessage(0x411, 1, 0x01000500));
    EXPECT_EQ(configs[3].bytes, ConfigMessage(0x404, 0, 0));
    // If no stream start had been sent, the first search would return the end of the list and the
    // comparison would fail, so its presence is checked along with its order.
    const auto types = TypesWithout(m_sim->Messages(), camsim::kTypeKeepAlive);
    EXPECT_LT(std::find(types.begin(), types.end(), camsim::kTypeStreamStart),
              std::find(types.begin(), types.end(), camsim::kTypeCameraConfig));

    // An alarm left both outputs on: Disconnect switches them off before closing.
    m_manager->m_bDigitalOut1On = 1;
    m_manager->m_bDigitalOut2On = 1;
    // Drops the set-up messages, which contain the same two switch-off messages and would
    // otherwise satisfy the checks below before Disconnect had sent anything.
    m_sim->ClearMessages();
    m_manager->Disconnect();
    EXPECT_EQ(m_manager->m_bDigitalOut1On, 0);
    EXPECT_EQ(m_manager->m_bDigitalOut2On, 0);
    EXPECT_TRUE(m_lines.Contains("[ S ] Alarm Digital Port[0], Enable[0]"));
    EXPECT_TRUE(m_lines.Contains("[ S ] Alarm Digital Port[1], Enable[0]"));
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeCameraConfig, 2, kWaitMs));
    const auto offs = m_sim->Messages(camsim::kTypeCameraConfig);
    EXPECT_EQ(offs[0].bytes, ConfigMessage(0x401, 0, 0));
    EXPECT_EQ(offs[1].bytes, ConfigMessage(0x404, 0, 0));
}

// A receive failure that brings the count to three gives up; a camera that
// stays silent after stream start is reported as no frame.
TEST_F(CameraConnectTest, ThirdReceiveFailureGivesUpAndASilentStreamIsNoFrame) {
    StartCamera();
    ASSERT_TRUE(Connect());
    // A frame must have arrived before the camera falls silent, so the notice below is about a
    // stream that stopped and not about one that never began.
    ASSERT_TRUE(m_observer.WaitForFrames(1));
    camsim::Faults stall;
    stall.stallAt = 0;
    m_sim->SetFaults(stall);
    EXPECT_TRUE(m_observer.WaitForCode(CAMERA_NOTIFY_NO_FRAME));
    m_sim->SetFaults(camsim::Faults{});

    m_manager->m_nRetryCount = 2;  // two failures counted since the connect
    // Dropping the link counts one more receive failure, 2 + 1 = 3, which is the limit. With a
    // lower count the same drop gives RETRY, as the reconnect test shows.
    m_sim->DropConnections();
    ASSERT_TRUE(m_observer.WaitForCode(CAMERA_NOTIFY_GIVE_UP));
    EXPECT_EQ(m_manager->m_nState, CAMERA_NOTIFY_GIVE_UP);
    EXPECT_EQ(m_manager->m_nRetryCount, 3u);
    // The no-frame notice seen above is absent from this list: it reaches the observer but is not
    // a change of state.
    EXPECT_EQ(m_observer.States(),
              (std::vector<int>{CAMERA_NOTIFY_CONNECTED, CAMERA_NOTIFY_GIVE_UP}));
}

// A camera that hangs halfway through its information block is given up,
// not waited for.
TEST_F(CameraConnectTest, HalfAnInformationBlockFailsTheConnectInBoundedTime) {
    StartCamera();
    camsim::Faults half;
    half.halfInfo = true;
    m_sim->SetFaults(half);
    const auto start = Clock::now();
    EXPECT_FALSE(Connect());
    // The time limit is the point of this test. A plain blocking read would wait for the other
    // half for as long as the camera kept the connection open.
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECT_FAIL});
    EXPECT_TRUE(WaitForNoConnection());
}

// A camera that stops sending after stream start, mid-frame or between
// frames: the no-frame notices go on, and after 10 s without a frame the
// link counts as failed, so the main window reconnects.
TEST_F(CameraConnectTest, StalledStreamIsAFailedLinkAfterTenSeconds) {
    for (const bool midFrame : {false, true}) {
        SCOPED_TRACE(midFrame ? "mid-frame" : "between frames");
        StartCamera();
        // The second pass must not be satisfied by the RETRY notification or the log lines of the
        // first.
        m_observer.Clear();
        m_lines.Clear();
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(m_observer.WaitForFrames(3));
        camsim::Faults stall;
        if (midFrame) {
            // The first 1000 bytes of a frame, then nothing for 20 s.
            stall.writePieces = {1000, 1u << 30};
            // 20,000,000 microseconds are 20 s, twice the 10 s limit, so the rest of the frame
            // can't arrive in time. The second piece size, 2 to the power of 30, is far larger
            // than a frame and simply covers everything after the first 1000 bytes.
            stall.pieceGapUs = 20000000;
        } else {
            stall.stallAt = 0;
        }
        m_sim->SetFaults(stall);
        // The clock starts after the fault is set, while the last frame may have come slightly
        // earlier. The wait measured from here can thus be a little under 10 s, which is why the
        // check below asks for more than 9 s.
        const auto stalled = Clock::now();
        ASSERT_TRUE(m_observer.WaitForCode(CAMERA_NOTIFY_RETRY, 15000));
        const auto waited = Clock::now() - stalled;
        EXPECT_GT(waited, 9s);
        EXPECT_TRUE(
            m_lines.Contains(">>> [E] [ FT-STRM ] No Frame For 10000 ms. Camera Link Failed."));
        EXPECT_FALSE(m_lines.Contains("GetIRImage Fail"));
        // A successful connect sets the count back to 0, so each pass sees 1 and not a sum over
        // both.
        EXPECT_EQ(m_manager->m_nRetryCount, 1u);
        // The main window reconnects on RETRY.
        m_sim->SetFaults(camsim::Faults{});
        ASSERT_TRUE(Connect());
        EXPECT_TRUE(m_observer.WaitForFrames(m_observer.Frames() + 3));
        // The manager leaves before the simulator stops; the other way round, the vanishing camera
        // would count as a receive failure.
        m_manager->Disconnect();
        m_sim->Stop();
    }
}

TEST_F(CameraConnectTest, DisconnectReturnsSoonFromACameraThatStoppedAnswering) {
    camsim::Faults faults;
    // The stall comes late enough for the five frames awaited below to get through.
    faults.stallAt = 10;
    StartCamera();
    m_sim->SetFaults(faults);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_observer.WaitForFrames(5));
    std::this_thread::sleep_for(500ms);  // the receive thread blocks on the silent socket
    const auto start = Clock::now();
    // Has to free a thread that is blocked in a receive call with nothing to read. Setting a stop
    // event alone would not wake it before the receive times out.
    EXPECT_TRUE(m_manager->Disconnect());
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECTED});
    EXPECT_TRUE(m_lines.Contains("- [ FT ][ Disconnect ] ISP SDK Delete Obejct."));
}

TEST_F(CameraConnectTest, DisconnectWakesAConnectWaitingForASilentCamera) {
    CAppContext::GetInstance().SetModelType(kModelRealCam);
    camsim::Faults faults;
    faults.silentEeprom = true;
    StartCamera();
    m_sim->SetFaults(faults);
    // Starts as true, so the check at the end passes only if Connect really returned false.
    bool connected = true;
    std::thread connecting([&] { connected = Connect(); });
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeEepromRequest, 1, kWaitMs));
    std::this_thread::sleep_for(100ms);  // the set-up now waits for the EEPROM image
    // Only Disconnect is timed. It is called from this thread while Connect is still running in
    // the other, so it must not wait for Connect to finish by itself.
    const auto start = Clock::now();
    EXPECT_TRUE(m_manager->Disconnect());
    EXPECT_LT(Clock::now() - start, 2s);
    // The thread writes the result through a reference; it may be read only after the join.
    connecting.join();
    EXPECT_FALSE(connected);
    // The interrupted wait is reported like an EEPROM without usable matching points, and by a
    // single notification although two threads were tearing the link down.
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_NO_MATCHING_INFO});
    EXPECT_TRUE(m_lines.Contains(">>> [E] [ FT ][ RecvEEPROM ] Recv EEPROM Fail."));
    EXPECT_TRUE(WaitForNoConnection());
}

TEST_F(CameraConnectTest, FailedReconnectsCountUpAndTheThirdGivesUp) {
    StartCamera();
    ASSERT_TRUE(Connect());
    m_sim->DropConnections();
    ASSERT_TRUE(m_observer.WaitForCode(CAMERA_NOTIFY_RETRY));
    EXPECT_EQ(m_manager->m_nRetryCount, 1u);
    // Read while the simulator is still running; the refusing socket then takes over the same
    // number.
    const uint16_t port = m_sim->Port();
    m_sim->Stop();
    // The camera's port now refuses, and no other test can take it meanwhile.
    const pv::test::RefusingPort gone(port);
    ASSERT_EQ(gone.Port(), port);

    // The main window reconnects while the state stays RETRY.
    const auto reconnect = [&] {
        return m_manager->Connect(nullptr, "127.0.0.1", port, &m_record);
    };
    // The lost stream made the count 1. Two refused reconnects bring it to 2 and 3 while the state
    // stays RETRY; the third brings it to 4 and gives up. A receive failure, by contrast, gives up
    // as soon as it reaches 3.
    EXPECT_FALSE(reconnect());
    EXPECT_FALSE(reconnect());
    EXPECT_EQ(m_manager->m_nState, CAMERA_NOTIFY_RETRY);
    EXPECT_EQ(m_manager->m_nRetryCount, 3u);
    EXPECT_FALSE(reconnect());
    EXPECT_EQ(m_manager->m_nState, CAMERA_NOTIFY_GIVE_UP);
    EXPECT_EQ(m_manager->m_nRetryCount, 4u);
    // The two refused reconnects in between add nothing to the list, not even CONNECT_FAIL, which
    // a first connect that is refused does report.
    EXPECT_EQ(m_observer.States(), (std::vector<int>{CAMERA_NOTIFY_CONNECTED, CAMERA_NOTIFY_RETRY,
                                                     CAMERA_NOTIFY_GIVE_UP}));
}

TEST_F(CameraConnectTest, FortyFailureCyclesLeakNoDescriptorTimerOrSlot) {
    IrvexSetKeepAlivePeriod(20);
    // Taken before the simulator starts, so the matching count at the end is made after both the
    // manager and the simulator have closed everything.
    const int descriptors = OpenDescriptors();
    StartCamera();
    camsim::Settings refused;
    refused.infoVersion = 0x20;  // an older generation: the set-up refuses it
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        // Every fourth cycle, 3, 7 and so on up to 39, fails during set-up; the other thirty fail
        // while streaming. The two kinds of failure release their resources at different stages,
        // so both are repeated.
        if (cycle % 4 == 3) {
            // A camera that fails the set-up, then is fine again.
            m_sim->SetSettings(refused);
            ASSERT_FALSE(Connect());
            m_sim->SetSettings(camsim::Settings{});
            continue;
        }
        // A stream that fails: the main window reconnects on RETRY.
        m_observer.Clear();
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(m_observer.WaitForFrames(1));
        m_sim->DropConnections();
        ASSERT_TRUE(m_observer.WaitForCode(CAMERA_NOTIFY_RETRY));
    }
    // Still a working link: frames flow, so the camera-data slots came back.
    m_observer.Clear();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_observer.WaitForFrames(5));

    // One keep-alive timer for the one link: about 25 keep-alives in 500 ms.
    m_sim->ClearMessages();
    std::this_thread::sleep_for(500ms);
    // At a 20 ms period one timer sends about 500 / 20 = 25. A single timer left over from the
    // forty cycles would add another 25 and pass the upper limit of 40. The lower limit of 10
    // allows for a slow machine.
    const size_t keepAlives = m_sim->Messages(camsim::kTypeKeepAlive).size();
    EXPECT_GE(keepAlives, 10u);
    EXPECT_LE(keepAlives, 40u);

    m_manager->Disconnect();
    m_sim->Stop();
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(CameraConnectTest, IsothermsCountOncePerNumberAndFailuresAreReported) {
    STRUCT_ISOTHERM iso;
    iso.Init(0);
    iso.m_bEnable = 1;
    iso.m_fMinTemp = 30.0f;
    iso.m_fMaxTemp = 40.0f;
    EXPECT_FALSE(m_manager->SetIsoTherm(&iso));  // not connected

    // Gives the manager what the commands need without a camera, so the call that was refused
    // above is now accepted.
    OfflinePipeline offline(*m_manager, m_record);
    CCameraManagerProbe& probe = offline.probe;
    EXPECT_EQ(probe.IsothermCount(), 0);
    EXPECT_TRUE(m_manager->SetIsoTherm(&iso));
    // Setting number 0 again replaces it, so the count stays 1. The same holds in the other
    // direction below: switching it off twice takes away only one, from 2 to 1.
    EXPECT_TRUE(m_manager->SetIsoTherm(&iso));
    EXPECT_EQ(probe.IsothermCount(), 1);
    STRUCT_ISOTHERM second = iso;
    second.m_nIndex = 3;
    EXPECT_TRUE(m_manager->SetIsoTherm(&second));
    EXPECT_EQ(probe.IsothermCount(), 2);
    iso.m_bEnable = 0;
    EXPECT_TRUE(m_manager->SetIsoTherm(&iso));
    iso.m_bEnable = 0;
    EXPECT_TRUE(m_manager->SetIsoTherm(&iso));
    EXPECT_EQ(probe.IsothermCount(), 1);

    STRUCT_ISOTHERM bad = second;
    // The copy is enabled and has a valid range, so the number 7 is the only reason for the
    // refusal. The count must not move when the call fails.
    bad.m_nIndex = 7;
    EXPECT_FALSE(m_manager->SetIsoTherm(&bad));
    EXPECT_EQ(probe.IsothermCount(), 1);
    EXPECT_TRUE(m_lines.Contains(">> [ E ] SetIsoTherm Idx(7) Fail. [ Err : INVALID_PARAM ]"));
}

TEST_F(CameraConnectTest, CommandsFromAnotherThreadRunSafelyAcrossReconnects) {
    StartCamera();
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    // Plays the part of the user interface: it sends commands without pause while the main thread
    // opens and closes the link five times, so commands also fall in the middle of set-up and
    // teardown.
    std::thread ui([&] {
        STRUCT_ISOTHERM iso;
        iso.Init(2);
        iso.m_fMinTemp = 30.0f;
        iso.m_fMaxTemp = 40.0f;
        STRUCT_ROI_ITEM roi;
        roi.m_nIndex = 6;
        roi.m_bUsed = 1;
        roi.m_rcImage = {10, 10, 50, 50};
        // Calls made while there is no link return false, and that is fine; only accepted ones are
        // counted. The final check asks for at least one, so the test can't pass with every
        // command refused.
        while (!done) {
            iso.m_bEnable = !iso.m_bEnable;
            accepted += m_manager->SetIsoTherm(&iso) ? 1 : 0;
            accepted += m_manager->SetConfigROI(&roi) ? 1 : 0;
            accepted += m_manager->SetChangePalette(1) ? 1 : 0;
        }
    });
    for (int cycle = 0; cycle < 5; ++cycle) {
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(m_observer.WaitForFrames(m_observer.Frames() + 2));
        m_manager->Disconnect();
    }
    // The flag ends the loop and the join waits for the last call, so the manager is no longer in
    // use when the fixture is destroyed.
    done = true;
    ui.join();
    EXPECT_GT(accepted.load(), 0);
}

TEST_F(CameraConnectTest, RegionsReachTheImageProcessingObjectWithinItsLimits) {
    OfflinePipeline offline(*m_manager, m_record);
    CCameraManagerProbe& probe = offline.probe;
    STRUCT_ROI_ITEM rect;
    rect.m_nIndex = 4;
    rect.m_bUsed = 1;
    rect.m_nType = 2;
    // The item holds inclusive edges while the object takes a size: 10 to 49 is 49 - 10 + 1 = 40
    // columns, and 20 to 59 is 40 rows.
    rect.m_rcImage = {10, 20, 49, 59};
    ASSERT_TRUE(m_manager->SetConfigROI(&rect));
    __thermal_camera_isp_sdk_roi_config_param__ got{};
    ASSERT_EQ(DIDER_GetROI(probe.IspObject(), &got, 4), ISP_SUCCESS);
    EXPECT_EQ(got.nX, 10);
    EXPECT_EQ(got.nY, 20);
    EXPECT_EQ(got.nWidth, 40);
    EXPECT_EQ(got.nHeight, 40);

    // A polygon whose stored count is beyond the item's 20 points sends 20;
    // a point on the right or bottom edge moves one pixel in.
    STRUCT_ROI_ITEM polygon;
    polygon.m_nIndex = 5;
    polygon.m_bUsed = 1;
    polygon.m_nType = 4;
    // 35 is more than the array holds; used as it stands, it would read past the last point.
    polygon.m_nPointCount = 35;
    for (int i = 0; i < STRUCT_ROI_ITEM::kMaxPoints; ++i)
        polygon.m_pImagePoints[static_cast<size_t>(i)] = {100 + i, 100 + (i % 2) * 50};
    // The image is 640 x 480, so its last pixel is (639, 479). The point (640, 480) is one beyond
    // it in both directions and is pulled in, not refused.
    polygon.m_pImagePoints[3] = {640, 480};
    ASSERT_TRUE(m_manager->SetConfigROI(&polygon));
    ASSERT_EQ(DIDER_GetROI(probe.IspObject(), &got, 5), ISP_SUCCESS);
    EXPECT_EQ(got.nPointCount, STRUCT_ROI_ITEM::kMaxPoints);
    EXPECT_EQ(got.points[3].x, 639);
    EXPECT_EQ(got.points[3].y, 479);

    STRUCT_ROI_ITEM outside = rect;
    // Columns 600 to 700 run past the last column 639, while rows 400 to 470 fit. Unlike a polygon
    // point on the edge, a rectangle that reaches outside is refused and not trimmed.
    outside.m_rcImage = {600, 400, 700, 470};
    EXPECT_FALSE(m_manager->SetConfigROI(&outside));
    EXPECT_TRUE(m_lines.Contains(
        ">>> [E] DORIZUD_SetConfig Fail. IDX[4], TYPE[2], ERRMSG[INVALID_ROI_RANGE]"));
}

TEST_F(CameraConnectTest, PaletteChangesAreKeptInTheRecord) {
    // Without a connection the change is refused; the same index is accepted once the pipeline
    // exists.
    EXPECT_FALSE(m_manager->SetChangePalette(5));
    OfflinePipeline offline(*m_manager, m_record);
    CCameraManagerProbe& probe = offline.probe;
    ASSERT_TRUE(m_manager->SetChangePalette(5));
    EXPECT_EQ(m_record.imageConfig.PALETTE, 5);
    __thermal_camera_isp_sdk_palette_config_param__ palette{};
    ASSERT_EQ(DIDER_GetPalette(probe.IspObject(), &palette), ISP_SUCCESS);
    EXPECT_EQ(palette.nPaletteIndex, 5);
    EXPECT_EQ(palette.nBitsPerPixel, 32);
    // An index the object refuses must leave the record alone: it still holds 5, so the record and
    // the picture keep agreeing.
    EXPECT_FALSE(m_manager->SetChangePalette(40));
    EXPECT_EQ(m_record.imageConfig.PALETTE, 5);
    EXPECT_TRUE(m_lines.Contains(">> [ E ] SetChangePalette SetPaletteInfo Fail."));
}

TEST(CameraManagerTexts, StatusesAndResultsHaveTheirTexts) {
    // Statuses with a text of their own stand beside those without: 1 and -100 give an empty text,
    // while -21, next to the known -20, and the positive 7 fall back to the general one. The
    // spelling is part of what is compared.
    const std::pair<int16_t, const char*> camera[] = {
        {1, ""},
        {-100, ""},
        {-1, "Invalid Handle."},
        {-10, "Connection error from a Camera."},
        {-11, "Disconnected from a Camera."},
        {-20, "Unsupported Packet Type."},
        {-1002, "INvalid Model Type."},
        {-1005, "Error Packet size."},
        {-21, "Unknown Error."},
        {7, "Unknown Error."},
    };
    for (const auto& [status, text] : camera)
        EXPECT_EQ(CCameraManager::GetCameraErrorText(status), text) << status;
    // -12 and -15 lie between codes that have names, and 3 lies just above the highest one listed,
    // so the fallback is checked inside the range as well as beyond it.
    const std::pair<int, const char*> isp[] = {
        {2, "SUCCESS"},
        {1, "CANCEL"},
        {0, "NONE"},
        {-2, "ISP_OBJECT_NOT_FOUND"},
        {-11, "INVALID_TARGET_MODEL"},
        {-12, "UNKOWN ERROR CODE"},
        {-15, "UNKOWN ERROR CODE"},
        {-18, "CL_ERROR"},
        {3, "UNKOWN ERROR CODE"},
    };
    for (const auto& [result, text] : isp)
        EXPECT_EQ(CCameraManager::GetISPErrorText(result), text) << result;
}

}  // namespace
