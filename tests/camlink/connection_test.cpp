// Connecting to the simulated camera: the handshake, ranges and slot
// binding, the frame stream with its faults, refused and unanswered
// connects, the 33rd connection, and the network log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/clock.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/clock.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace {

using link_test::CamRecord;

// One client connection with the record it fills. The destructor also runs after a failed connect
// or an explicit disconnect, so DIDER_Disconnect is then called with handles already set to -1.
// Its body finishes before the members are destroyed, so the record still exists while the
// connection is torn down.
struct Link {
    CamRecord record;
    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    ~Link() { DIDER_Disconnect(&sock, &timer); }
    int16_t Connect(uint16_t port) {
        return DIDER_Connect2(&sock, &timer, "127.0.0.1", port, &record.data);
    }
    int16_t Get() { return DIDER_GetIRImages(sock, &timer, &record.data); }
};

// Port 0 asks for a free port, which the tests read back through Port(). The check is an EXPECT
// because gtest's ASSERT macros need a function returning void.
camsim::CameraSimulator& StartedSim(camsim::CameraSimulator& sim) {
    EXPECT_TRUE(sim.Start(0));
    return sim;
}

// A frame as the simulator renders it: plausible raw values and the
// telemetry row's first word right after the image rows.
bool LooksLikeAFrame(const CamRecord& r, uint32_t width, uint32_t height) {
    // 97 shares no factor with either image width, so the samples wander over the columns instead
    // of staying in a few. A 640x480 image gets 3168 samples, the last one on its final pixel,
    // 307199.
    for (uint32_t i = 0; i < width * height; i += 97) {
        if (r.image[i] < 2000 || r.image[i] > 14000)
            return false;
    }
    const uint16_t* telemetry = r.image.data() + width * height;
    // The 32-bit word is stored as two 16-bit halves, low half first.
    return (telemetry[0] | (static_cast<uint32_t>(telemetry[1]) << 16)) ==
           camsim::kTelemetryLayout2;
}

TEST(Connect, HandshakeRangesAndSlot) {
    camsim::CameraSimulator sim;
    StartedSim(sim);
    Link link;
    ASSERT_EQ(link.Connect(sim.Port()), IRF_OK);
    EXPECT_GE(link.sock, 0);
    EXPECT_NE(link.timer, nullptr);
    const IRF_IR_CAM_DATA_T& d = link.record.data;
    EXPECT_EQ(d.msgKind, IRF_KIND_CAMERA_INFO);
    EXPECT_EQ(d.camInfo.infoVersion, 0x21);
    EXPECT_EQ(d.camInfo.sensorCode, 0x21);
    EXPECT_GE(d.slotIndex, 0);
    EXPECT_NE(d.slot, nullptr);
    EXPECT_NE(d.meanFrame, nullptr);
    // Bits 0 and 1 set: both the normal and the high range are available.
    EXPECT_EQ(d.rangeMask, 3u);
    // Room for frames, and never less than the system gives a new socket by itself.
    const int fresh = socket(AF_INET, SOCK_STREAM, 0);
    for (int option : {SO_RCVBUF, SO_SNDBUF}) {
        int size = 0, initial = 0;
        socklen_t len = sizeof size;
        ASSERT_EQ(getsockopt(link.sock, SOL_SOCKET, option, &size, &len), 0);
        // The untouched socket supplies the system's default size, so the second comparison below
        // catches a request that would shrink a larger default buffer.
        ASSERT_EQ(getsockopt(fresh, SOL_SOCKET, option, &initial, &len), 0);
        EXPECT_GE(size, 0x20000) << option;
        EXPECT_GE(size, initial) << option;
    }
    close(fresh);

    struct Range {
        IRF_DYNAMIC_RANGE_T n;
        float lo, hi;
    };
    // Both ranges span the same raw values, 2000 to 14000; only the temperatures at the two ends
    // differ.
    for (const Range& r : {Range{IRF_DYNAMIC_RANGE_NORMAL, -20.0f, 120.0f},
                           Range{IRF_DYNAMIC_RANGE_HIGH, 0.0f, 650.0f}}) {
        float lo = 0, hi = 0;
        uint16_t rawMin = 0, rawMax = 0;
        ASSERT_EQ(DIDER_GetTempRangeValue(&link.record.data, r.n, &lo, &hi, &rawMin, &rawMax),
                  IRF_OK);
        EXPECT_FLOAT_EQ(lo, r.lo);
        EXPECT_FLOAT_EQ(hi, r.hi);
        EXPECT_EQ(rawMin, 2000);
        EXPECT_EQ(rawMax, 14000);
        short slo = 0, shi = 0;
        ASSERT_EQ(GetTempRangeValueCG(&link.record.data, r.n, &slo, &shi), IRF_OK);
        EXPECT_EQ(slo, static_cast<short>(r.lo));
        EXPECT_EQ(shi, static_cast<short>(r.hi));
    }
    // The camera saw the information request and keep-alives; the timer that
    // the connect starts may fire before the request goes out.
    ASSERT_TRUE(sim.WaitForMessages(IRF_PKT_KEEP_ALIVE, 1, 3000));
    auto all = sim.Messages();
    ASSERT_GE(all.size(), 2u);
    size_t first = 0;
    // Skips leading keep-alives. The bound keeps the index on the last message if there is nothing
    // else, and the type check below then fails instead of reading past the end.
    while (first + 1 < all.size() && all[first].type == IRF_PKT_KEEP_ALIVE)
        ++first;
    EXPECT_EQ(all[first].type, IRF_PKT_CAMERA_INFO_REQ);
    // The request is a bare 16-byte header without a payload.
    EXPECT_EQ(all[first].length, 16u);

    ASSERT_EQ(DIDER_Disconnect(&link.sock, &link.timer), IRF_OK);
    EXPECT_EQ(link.sock, -1);
    // A closed timer handle is -1, not the null that a Link starts with, so a null test alone does
    // not tell whether a timer is running.
    EXPECT_EQ(reinterpret_cast<intptr_t>(link.timer), -1);
}

// From version 0x21 the mask comes from the block; older cameras have both ranges.
TEST(Connect, RangeMaskOfTheInformationBlock) {
    struct Case {
        uint8_t version;
        uint16_t mask;
        uint32_t expected;
    };
    // The first case keeps bit 2 as sent, so the mask is passed on unfiltered. In the last one the
    // block says 0b001 but version 0x20 is below 0x21, so the result is 0b011.
    for (const Case& c :
         {Case{0x21, 0b101, 0b101}, Case{0x22, 0b001, 0b001}, Case{0x20, 0b001, 0b011}}) {
        SCOPED_TRACE(c.version);
        camsim::Settings s;
        s.infoVersion = c.version;
        s.rangeMask = c.mask;
        camsim::CameraSimulator sim(s);
        StartedSim(sim);
        Link link;
        ASSERT_EQ(link.Connect(sim.Port()), IRF_OK);
        EXPECT_EQ(link.record.data.rangeMask, c.expected);
    }
}

TEST(Connect, CamerasTheLibraryDoesNotServe) {
    struct Case {
        uint8_t version;
        uint8_t sensor;
        int16_t status;
    };
    // Each refused case has just one unacceptable value, so its status has a single cause: version
    // 0x1F lies just below the accepted 0x20, and sensor 0x22 comes with an accepted version. The
    // last case is an accepted pair.
    const Case cases[] = {
        {0x1F, 0x21, IRF_ERR_CAMERA_TOO_OLD}, {0x21, 0x22, IRF_ERR_SENSOR}, {0x20, 0x20, IRF_OK}};
    for (const Case& c : cases) {
        camsim::Settings s;
        s.infoVersion = c.version;
        s.sensor = c.sensor;
        camsim::CameraSimulator sim(s);
        StartedSim(sim);
        Link link;
        EXPECT_EQ(link.Connect(sim.Port()), c.status) << int(c.version) << "/" << int(c.sensor);
        if (c.status != IRF_OK) {
            EXPECT_EQ(link.sock, -1);
            EXPECT_EQ(reinterpret_cast<intptr_t>(link.timer), -1);
            EXPECT_EQ(link.record.data.slot, nullptr);
            // The connection was closed: the camera sees its end.
            EXPECT_TRUE(sim.WaitForConnections(1, 1000));
        }
    }
}

TEST(Connect, StreamOfFramesWithTheirFaults) {
    struct Case {
        const char* name;
        camsim::Faults faults;
        uint8_t sensor;
    };
    camsim::Faults pieces;
    // Piece sizes: 20 bytes, then a hundred single bytes, then one piece larger than any frame to
    // take the rest. The reader therefore has to put together the first 120 bytes from many short
    // reads.
    pieces.writePieces = {20};
    for (int i = 0; i < 100; ++i)
        pieces.writePieces.push_back(1);
    pieces.writePieces.push_back(1u << 30);
    pieces.pieceGapUs = 100;
    camsim::Faults coalesced;
    coalesced.coalescedWrites = true;
    const Case cases[] = {{"plain 640", {}, 0x21},
                          {"plain 384", {}, 0x20},
                          {"pieces", pieces, 0x21},
                          {"coalesced", coalesced, 0x21}};
    for (const Case& c : cases) {
        camsim::Settings s;
        s.sensor = c.sensor;
        s.frameRate = 0;
        camsim::CameraSimulator sim(s);
        StartedSim(sim);
        Link link;
        ASSERT_EQ(link.Connect(sim.Port()), IRF_OK) << c.name;
        // Set only after the connect, so the handshake runs undisturbed and the faults meet the
        // stream alone.
        sim.SetFaults(c.faults);
        ASSERT_EQ(DIDER_SendCommand(link.sock, &link.timer, IR_CMD_STREAM_START), IRF_OK);
        const uint32_t width = c.sensor == 0x21 ? 640 : 384, height = c.sensor == 0x21 ? 480 : 288;
        // Several frames in a row show that each read ends exactly at the frame's boundary; a byte
        // too many or too few would spoil the next one.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(link.Get(), IRF_OK) << c.name << " frame " << i;
            EXPECT_EQ(link.record.data.msgKind, IRF_KIND_FRAME) << c.name;
            EXPECT_TRUE(LooksLikeAFrame(link.record, width, height)) << c.name << " frame " << i;
        }
    }
}

TEST(Connect, NegativeAcknowledgementsAndWrongMagic) {
    camsim::Settings s;
    s.frameRate = 200;
    camsim::CameraSimulator sim(s);
    StartedSim(sim);
    Link link;
    ASSERT_EQ(link.Connect(sim.Port()), IRF_OK);
    camsim::Faults nak;
    nak.nakEvery = 2;
    sim.SetFaults(nak);
    ASSERT_EQ(DIDER_SendCommand(link.sock, &link.timer, IR_CMD_STREAM_START), IRF_OK);
    int naks = 0, frames = 0;
    // Replies and frames arrive mixed, and one call to Get returns one of either. The lower limits
    // of 2 after the loop hold whichever kind comes first.
    for (int i = 0; i < 6; ++i) {
        const int16_t status = link.Get();
        if (status == IRF_NAK) {
            ++naks;
            EXPECT_EQ(link.record.data.msgKind, IRF_KIND_NAK);
            // The same pair, 0x23 and 1, is what the library itself sends when it refuses a frame
            // further down.
            EXPECT_EQ(link.record.data.ackValue1, 0x23);
            EXPECT_EQ(link.record.data.ackValue2, 1);
        } else {
            ASSERT_EQ(status, IRF_OK);
            ++frames;
        }
    }
    EXPECT_GE(naks, 2);
    EXPECT_GE(frames, 2);

    camsim::Faults magic;
    // Limits the fault to frames, leaving other messages with their proper magic.
    magic.scope = camsim::Faults::kFrames;
    magic.wrongMagic = 0xDEADBEEF;
    sim.SetFaults(magic);
    // Frames already under way may still come right; then the magic is wrong.
    int16_t status = IRF_OK;
    // Any other status is passed over, up to ten reads, so frames or refusals sent before the
    // change do not fail the test.
    for (int i = 0; i < 10 && status != IRF_ERR_MAGIC; ++i)
        status = link.Get();
    EXPECT_EQ(status, IRF_ERR_MAGIC);
    auto answer = sim.WaitForMessage(
        [](const camsim::ReceivedMessage& m) { return m.type == IRF_PKT_NAK; }, 3000);
    ASSERT_TRUE(answer);
    // 16 header bytes plus two 16-bit values, low byte first: 23 00 is 0x23 and 01 00 is 1.
    EXPECT_EQ(answer->length, 20u);
    EXPECT_EQ(std::vector<uint8_t>(answer->bytes.begin() + 16, answer->bytes.end()),
              (std::vector<uint8_t>{0x23, 0x00, 0x01, 0x00}));
}

TEST(Connect, CameraDropsOrEndsMidFrame) {
    for (bool midFrame : {false, true}) {
        camsim::Settings s;
        s.frameRate = 0;
        camsim::CameraSimulator sim(s);
        StartedSim(sim);
        Link link;
        ASSERT_EQ(link.Connect(sim.Port()), IRF_OK);
        // The conditional below picks which of the two members is set to 1. Frames count from 0
        // here, so the first Get succeeds and the second meets the fault.
        camsim::Faults f;
        (midFrame ? f.endMidFrameAt : f.dropAt) = 1;
        sim.SetFaults(f);
        ASSERT_EQ(DIDER_SendCommand(link.sock, &link.timer, IR_CMD_STREAM_START), IRF_OK);
        EXPECT_EQ(link.Get(), IRF_OK);
        // A frame cut off halfway gives the same status as a connection closed between frames; the
        // partial image is not reported as a frame.
        EXPECT_EQ(link.Get(), IRF_ERR_CAMERA_CLOSED) << midFrame;
    }
}

TEST(Connect, RefusedOrUnansweredConnectFails) {
    // Has to exist before the first connect, because the log entry checked below is read from this
    // folder.
    pv::test::ScratchProgramFolder folder;
    // A port nobody listens on: refused at once.
    const pv::test::RefusingPort closed;
    ASSERT_NE(closed.Port(), 0);
    Link refused;
    EXPECT_EQ(refused.Connect(closed.Port()), IRF_ERR_HANDLE);
    EXPECT_EQ(refused.sock, -1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(refused.timer), -1);
    EXPECT_NE(folder.LogText().find("\tconnect\t"), std::string::npos);

    // A listener whose backlog is full never answers: about 2 s, then -1.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind chooses a free one and getsockname reads it back into the same
    // structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // On Linux a backlog of 0 still holds one finished connection. This socket takes that place
    // and nothing accepts it, so it must stay open until the timed connect is over.
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    Link unanswered;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(unanswered.Connect(ntohs(a.sin_port)), IRF_ERR_HANDLE);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The lower limit proves that the connect really waited rather than being refused at once; the
    // upper one leaves a slow machine room above the 2 s.
    EXPECT_GE(took.count(), 1500);
    EXPECT_LE(took.count(), 5000);
    ::close(filler);
    ::close(listener);

    // A host name that resolves, and one that is no address at all.
    camsim::CameraSimulator sim;
    StartedSim(sim);
    Link byName;
    EXPECT_EQ(
        DIDER_Connect2(&byName.sock, &byName.timer, "localhost", sim.Port(), &byName.record.data),
        IRF_OK);
    // As a number this address has all bits set, the same value as INADDR_NONE, which inet_addr
    // returns for text it cannot parse.
    Link broadcast;
    EXPECT_EQ(DIDER_Connect2(&broadcast.sock, &broadcast.timer, "255.255.255.255", sim.Port(),
                             &broadcast.record.data),
              IRF_ERR_HANDLE);
}

TEST(Connect, CameraThatNeverAnswersTheInformationRequestFails) {
    pv::test::ScratchProgramFolder folder;
    camsim::CameraSimulator sim;
    camsim::Faults silent;
    silent.stallAt = 0;  // accepts the connection, then says nothing
    // Set before Start, unlike the stream faults, because this one has to hit the handshake
    // itself.
    sim.SetFaults(silent);
    ASSERT_TRUE(sim.Start(0));
    Link link;
    EXPECT_EQ(link.Connect(sim.Port()), IRF_ERR_HANDLE);
    EXPECT_EQ(link.sock, -1);
    EXPECT_EQ(link.record.data.slotIndex, -1);
    // A refused connect returns the same status, so only the log text tells the two causes apart.
    EXPECT_NE(folder.LogText().find("did not answer the information request"), std::string::npos);
}

// A camera that hangs halfway through its information block: the connect
// gives up within the information reply's 5 s instead of waiting for ever.
TEST(Connect, CameraThatSendsHalfItsInformationFailsInBoundedTime) {
    pv::test::ScratchProgramFolder folder;
    camsim::CameraSimulator sim;
    camsim::Faults half;
    half.halfInfo = true;
    sim.SetFaults(half);
    ASSERT_TRUE(sim.Start(0));
    Link link;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Connect(sim.Port()), IRF_ERR_HANDLE);
    // The 5 s limit plus some slack; a read without a time limit would hang here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(link.sock, -1);
    EXPECT_EQ(link.record.data.slotIndex, -1);
    EXPECT_NE(folder.LogText().find("sent only part of its information"), std::string::npos);
}

// Slots belong to the whole process, not to one simulator, so this count of 32 relies on earlier
// tests having disconnected all their links.
TEST(Connect, ThirtyThirdConnectionGetsNoSlot) {
    camsim::CameraSimulator sim;
    StartedSim(sim);
    // Held by pointer so that a growing vector moves only the pointers. Moving Link objects
    // themselves would run their destructors and disconnect live connections.
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < 32; ++i) {
        links.push_back(std::make_unique<Link>());
        ASSERT_EQ(links.back()->Connect(sim.Port()), IRF_OK) << i;
        EXPECT_GE(links.back()->record.data.slotIndex, 0) << i;
    }
    Link last;
    ASSERT_EQ(last.Connect(sim.Port()), IRF_OK);  // the information was read
    EXPECT_EQ(last.record.data.slotIndex, -1);
    EXPECT_EQ(last.record.data.slot, nullptr);
    EXPECT_EQ(last.record.data.meanFrame, nullptr);
    // Commands need only the socket, so this succeeds without a slot; only reading the frame
    // fails.
    ASSERT_EQ(DIDER_SendCommand(last.sock, &last.timer, IR_CMD_STREAM_START), IRF_OK);
    EXPECT_EQ(last.Get(), IRF_ERR_HANDLE);  // a frame needs a slot

    // A disconnect frees its slot for the next connection.
    const int freed = links[7]->record.data.slotIndex;
    // Destroying the Link disconnects it, which is why the slot number is read beforehand. The 32
    // links held every slot, so this is now the only free one and the next connect must get it,
    // whatever the search order.
    links[7].reset();
    Link again;
    ASSERT_EQ(again.Connect(sim.Port()), IRF_OK);
    EXPECT_EQ(again.record.data.slotIndex, freed);
}

TEST(NetLog, EntryFormatAndDailyFile) {
    pv::test::ScratchProgramFolder folder;
    {
        // The fourth value, 5, is the day, giving 2024/03/05 07:08:09. The clock is declared
        // before the Link, so it is still in force when the Link's destructor disconnects.
        const pv::test::ManualClock clock(pv::LocalTime{2024, 3, 0, 5, 7, 8, 9, 0});
        Link refused;
        EXPECT_EQ(
            DIDER_Connect2(&refused.sock, &refused.timer, "127.0.0.1", 1, &refused.record.data),
            IRF_ERR_HANDLE);
    }
    const std::string text = folder.LogText();
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Log" / "net_20240305.log"));
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("[2024/03/05 07:08:09]\tconnect\t", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Without a Log folder nothing is written and none is made.
    std::filesystem::remove_all(folder.Path() / "Log");
    // The connect fails with the same status as before, so a missing log folder does not change
    // the result for the caller.
    Link again;
    EXPECT_EQ(DIDER_Connect2(&again.sock, &again.timer, "127.0.0.1", 1, &again.record.data),
              IRF_ERR_HANDLE);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Log"));
}

}  // namespace
