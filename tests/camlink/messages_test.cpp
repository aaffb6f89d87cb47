// The senders: exact bytes of every message, the keep-alive after each
// command and then every period, failure statuses, and whole messages while
// keep-alives run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace {

using pv::test::LoopbackPair;
using Bytes = std::vector<uint8_t>;

// Builds the expected header byte by byte with shifts, so the result is little-endian whatever the
// host's byte order. The first word is at 0, the length at 4 and the type at 8; bytes 10 to 15
// stay zero. The length counts the header too: a MAC message is 16 + 2 * 16 = 48, so its header
// starts 07 00 00 00 30 00 00 00 32 00.
Bytes Header(uint32_t first, uint32_t length, uint16_t type) {
    Bytes b(16, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(first >> (8 * i));
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    b[8] = static_cast<uint8_t>(type);
    b[9] = static_cast<uint8_t>(type >> 8);
    return b;
}

// The left operand is taken by value and extended, so calls can be nested to append several parts
// without changing the caller's blocks.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Successive bytes differ by 7 modulo 256, and as 7 is odd the run repeats only after 256 bytes,
// so a shifted or dropped piece shows up in a comparison. The seed tells blocks apart: seed 3
// gives 3, 10, 17 and seed 4 gives 4, 11, 18, which would expose swapped MAC blocks.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

class Senders : public ::testing::Test {
protected:
    void TearDown() override {
        // Stops the keep-alive before the pair closes the socket.
        if (timer != nullptr)
            CloseConnect(&pair.client, timer);
        // The period is set without naming a socket, so it outlasts the test. Resetting it keeps a
        // 20 ms or 500 ms period from carrying over into the next test.
        IrvexSetKeepAlivePeriod(0);
    }
    LoopbackPair pair;
    // Null means there is no keep-alive to close. A test that disconnects by itself must put null
    // back here, because DIDER_Disconnect leaves -1 and TearDown would hand that to CloseConnect.
    IRF_TIMER_T timer = nullptr;
};

TEST_F(Senders, ExactBytesOfEveryMessage) {
    struct Case {
        const char* name;
        // A std::function holds both the plain lambdas and those that capture the blocks below by
        // reference, so the blocks must outlive the table.
        std::function<int16_t(int, IRF_TIMER_T*)> send;
        Bytes expected;
    };
    IRF_PALETTE_BLOCK_T palette;
    Bytes paletteBytes = Pattern(IRF_PALETTE_BLOCK_BYTES, 1);
    std::memcpy(palette.bytes, paletteBytes.data(), paletteBytes.size());
    IRF_FIRMWARE_BLOCK_T firmware;
    Bytes firmwareBytes = Pattern(IRF_FIRMWARE_BLOCK_BYTES, 2);
    std::memcpy(firmware.bytes, firmwareBytes.data(), firmwareBytes.size());
    IRF_MAC_BLOCK_T mac1, mac2;
    Bytes mac1Bytes = Pattern(16, 3), mac2Bytes = Pattern(16, 4);
    std::memcpy(mac1.bytes, mac1Bytes.data(), 16);
    std::memcpy(mac2.bytes, mac2Bytes.data(), 16);
    IRF_TEMP_OFFSET_TABLE_T offsets;
    Bytes offsetBytes = Pattern(IRF_TEMP_OFFSET_TABLE_BYTES, 5);
    std::memcpy(offsets.bytes, offsetBytes.data(), offsetBytes.size());
    Bytes update = Pattern(IRF_UPDATE_BLOCK_BYTES, 6);
    Bytes eeprom = Pattern(IRF_EEPROM_BYTES, 7);
    // Each register goes out low byte first, 0x11223344 as 44 33 22 11, and two of them make the
    // length 16 + 2 * 4 = 24.
    const uint32_t fpga[2] = {0x11223344, 0xA0B0C0D0};

    // Several rows pass arguments that their command does not send: 0xA1 gets 1 and 2 yet is a
    // bare header, and ACK drops its three 9s. For 0x29 the second value picks the first header
    // word: 0 gives the magic, 1 gives the 0x12345678 passed after it.
    const Case cases[] = {
        {"command 3",
         [](int s, IRF_TIMER_T* t) { return DIDER_SendCommand(s, t, IR_CMD_STREAM_START); },
         Header(IRF_MAGIC, 16, 0x21)},
        {"config 0x401",
         [](int s, IRF_TIMER_T* t) { return DIDER_SendCameraConfig(s, t, 0x401, 0, 1, 0, 0); },
         Join(Header(IRF_MAGIC, 48, 0x27),
              Join({0x01, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
                   Bytes(16, 0)))},
        {"config values",
         [](int s, IRF_TIMER_T* t) {
             // Distinct values show the width and place of each field: two 16-bit values, three
             // 32-bit ones, then 16 zero bytes. That is 32 bytes of body, so the length is 48.
             return DIDER_SendCameraConfig(s, t, 0x411, 1, 0x01020304, 5, 0xFFFFFFFF);
         },
         Join(Header(IRF_MAGIC, 48, 0x27), Join({0x11, 0x04, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01, 5,
                                                 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                                                Bytes(16, 0)))},
        {"NAK 0x23/1",
         [](int s, IRF_TIMER_T* t) { return SendCameraMessage(s, t, IR_CMD_NAK, 0x23, 1); },
         Join(Header(IRF_MAGIC, 20, 0x15), {0x23, 0x00, 0x01, 0x00})},
        {"ACK",
         [](int s,
            IRF_TIMER_T* t) { return SendMessageToCamera(s, t, IR_CMD_ACK, 0xBEEF, 2, 9, 9, 9); },
         Join(Header(IRF_MAGIC, 20, 0x06), {0xEF, 0xBE, 0x02, 0x00})},
        {"0x29 value2 0",
         [](int s, IRF_TIMER_T*
                       t) { return SendMessageToCamera(s, t, IR_CMD_X29, 0, 0, 0x12345678, 0, 0); },
         Header(IRF_MAGIC, 16, 0x29)},
        {"0x29 value2 1",
         [](int s, IRF_TIMER_T*
                       t) { return SendMessageToCamera(s, t, IR_CMD_X29, 0, 1, 0x12345678, 0, 0); },
         Header(0x12345678, 16, 0x29)},
        {"info request",
         [](int s, IRF_TIMER_T* t) { return DIDER_SendCommand(s, t, IR_CMD_CAMERA_INFO); },
         Header(IRF_MAGIC, 16, 0x24)},
        {"0xA1", [](int s, IRF_TIMER_T* t) { return SendCameraMessage(s, t, IR_CMD_XA1, 1, 2); },
         Header(IRF_MAGIC, 16, 0xA1)},
        {"0x25 via MessageToCamera",
         [](int s, IRF_TIMER_T* t) { return SendMessageToCamera(s, t, IR_CMD_X25, 1, 2, 3, 4, 5); },
         Header(IRF_MAGIC, 16, 0x25)},
        {"EEPROM read", [](int s, IRF_TIMER_T* t) { return SendGetEEPROM(s, t); },
         Header(IRF_MAGIC, 16, 0xC2)},
        {"palette", [&](int s, IRF_TIMER_T* t) { return SendPaletteMessage(s, t, palette); },
         Join(Header(IRF_MAGIC, 9244, 0x28), paletteBytes)},
        {"firmware",
         [&](int s, IRF_TIMER_T* t) { return SendFirmwareMessage(s, t, 0xCAFEF00D, firmware); },
         Join(Header(0xCAFEF00D, 1052, 0x31), firmwareBytes)},
        {"MAC", [&](int s, IRF_TIMER_T* t) { return SendMacMessage(s, t, 7, mac1, mac2); },
         Join(Join(Header(7, 48, 0x32), mac1Bytes), mac2Bytes)},
        {"offset table",
         [&](int s, IRF_TIMER_T* t) { return SendTempOffsetTableMessage(s, t, offsets); },
         Join(Header(IRF_MAGIC, 2072, 0x38), offsetBytes)},
        {"update",
         [&](int s, IRF_TIMER_T* t) { return SendUpdateMessage(s, t, 0x81818181, update.data()); },
         Join(Header(0x81818181, 2084, 0x81), update)},
        {"FPGA", [&](int s, IRF_TIMER_T* t) { return SendFpgaRegMessage(s, t, 3, fpga); },
         Join(Header(3, 24, 0x91), {0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0})},
        {"EEPROM write", [&](int s, IRF_TIMER_T* t) { return SendSetEEPROM(s, t, eeprom.data()); },
         Join(Header(IRF_MAGIC, 8210, 0xC1), eeprom)},
    };
    for (const Case& c : cases) {
        // One socket and one timer serve the whole table, so each send after the first also has to
        // take over from the keep-alive of the one before.
        EXPECT_EQ(c.send(pair.client, &timer), IRF_OK) << c.name;
        auto m = pair.ReadCommand();
        // Must be an ASSERT, since the next line dereferences the message.
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->bytes, c.expected) << c.name;
    }
}

TEST_F(Senders, CommandsWithoutAWireMessageSendNothing) {
    struct Case {
        // Picks the sender under test. The two senders refuse different commands, so each has its
        // own rows.
        bool messageToCamera;
        int command;
    };
    const Case cases[] = {{false, 5}, {false, 8}, {false, 10}, {false, 12}, {false, 26},
                          {true, 11}, {true, 14}, {true, 22},  {true, 25},  {true, -1}};
    for (const Case& c : cases) {
        const auto type = static_cast<eIR_COMMAND_TYPE>(c.command);
        const int16_t status = c.messageToCamera
                                   ? SendMessageToCamera(pair.client, &timer, type, 0, 0, 0, 0, 0)
                                   : SendCameraMessage(pair.client, &timer, type, 0, 0);
        EXPECT_EQ(status, IRF_ERR_UNSUPPORTED) << c.command;
    }
    // A refused command must not start a keep-alive either; one would also turn up in the 200 ms
    // read that follows.
    EXPECT_EQ(timer, nullptr);
    EXPECT_FALSE(pair.ReadMessage(200));
}

TEST_F(Senders, FailuresAreReported) {
    // Has to exist before the sends that fail, because the last check looks for their entry in
    // this folder's log.
    pv::test::ScratchProgramFolder folder;
    // A separate handle, so the null check after the bad socket concerns that call alone and not
    // the fixture's timer.
    IRF_TIMER_T none = nullptr;
    EXPECT_EQ(DIDER_SendCommand(-1, &none, IR_CMD_STREAM_START), IRF_ERR_HANDLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DIDER_SendCommand(pair.client, nullptr, IR_CMD_STREAM_START), IRF_ERR_ARGUMENT);
    EXPECT_EQ(SendSetEEPROM(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(SendUpdateMessage(pair.client, &timer, 0, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(SendFpgaRegMessage(pair.client, &timer, 0, nullptr), IRF_ERR_ARGUMENT);

    // A vanished camera: a socket error, not success, and no SIGPIPE.
    pair.Close();
    int16_t status = IRF_OK;
    // The first sends after the peer has closed can still succeed, since the kernel accepts bytes
    // until the reset comes back. Hence up to 50 tries 10 ms apart, about half a second, stopping
    // at the first failure.
    for (int i = 0; i < 50 && status == IRF_OK; ++i) {
        status = DIDER_SendCommand(pair.client, &timer, IR_CMD_X22);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status, IRF_ERR_SOCKET);
    EXPECT_NE(folder.LogText().find("\tsend\t"), std::string::npos) << folder.LogText();
}

TEST_F(Senders, KeepAliveAtOnceAfterACommandAndThenEveryPeriod) {
    constexpr int kPeriodMs = 500;
    IrvexSetKeepAlivePeriod(kPeriodMs);
    ASSERT_EQ(DIDER_SendCommand(pair.client, &timer, IR_CMD_STREAM_START), IRF_OK);
    const auto sent = std::chrono::steady_clock::now();
    auto command = pair.ReadMessage();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->type, 0x21);

    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (int i = 0; i < 3; ++i) {
        // Waits up to five periods, 2500 ms, so a slow machine delays the test instead of failing
        // it.
        auto m = pair.ReadMessage(5 * kPeriodMs);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->bytes, Header(IRF_MAGIC, 16, 0x20));
        arrivals.push_back(std::chrono::steady_clock::now());
    }
    auto ms = [](auto d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // The first keep-alive does not wait for a period; the next ones do.
    EXPECT_LT(ms(arrivals[0] - sent), kPeriodMs * 2 / 3);
    // The mean of two gaps evens out scheduling jitter. It has to lie between 250 and 1000 ms for
    // a period of 500.
    const auto spacing = ms(arrivals[2] - arrivals[0]) / 2;
    EXPECT_GT(spacing, kPeriodMs / 2);
    EXPECT_LT(spacing, kPeriodMs * 2);

    // A new command replaces the timer: still one keep-alive per period.
    ASSERT_EQ(DIDER_SendCommand(pair.client, &timer, IR_CMD_X22), IRF_OK);
    ASSERT_EQ(DIDER_SendCommand(pair.client, &timer, IR_CMD_X22), IRF_OK);
    // Three and a half periods, 1750 ms, end midway between two ticks, so a little jitter does not
    // change how many have fired.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs * 3 + kPeriodMs / 2));
    int keepAlives = 0;
    // The 50 ms limit is far below the period, so the loop ends in the gap before the next
    // keep-alive. The two commands are read here as well but add 0.
    while (auto m = pair.ReadMessage(50))
        keepAlives += m->type == 0x20;
    EXPECT_GE(keepAlives, 3);
    // Two immediate keep-alives and three periodic ones make 5, with room for one straggler. A
    // replaced timer that kept running would add about three more and break the limit.
    EXPECT_LE(keepAlives, 6);
}

TEST_F(Senders, DisconnectStopsTheKeepAlive) {
    IrvexSetKeepAlivePeriod(20);
    ASSERT_EQ(DIDER_SendCommand(pair.client, &timer, IR_CMD_STREAM_START), IRF_OK);
    ASSERT_TRUE(pair.ReadCommand());
    ASSERT_TRUE(pair.ReadMessage());  // keep-alives run
    ASSERT_EQ(DIDER_Disconnect(&pair.client, &timer), IRF_OK);
    EXPECT_EQ(pair.client, -1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(timer), -1);
    // Keeps TearDown from closing the -1 that the disconnect left.
    timer = nullptr;
    // Whatever was under way arrives; then the stream ends with nothing more.
    while (pair.ReadMessage(200)) {
    }
    uint8_t byte;
    // Zero from recv means an orderly end of stream. A byte still waiting would give 1, and an
    // open but idle socket -1, without blocking because of MSG_DONTWAIT.
    EXPECT_EQ(::recv(pair.Fd(), &byte, 1, MSG_DONTWAIT), 0);
}

// A command that comes late, on a socket already disconnected, fails and
// leaves no keep-alive behind that would go on firing at the closed socket.
TEST_F(Senders, FailedSendLeavesNoKeepAlive) {
    pv::test::ScratchProgramFolder folder;
    IrvexSetKeepAlivePeriod(20);
    ASSERT_EQ(DIDER_SendCommand(pair.client, &timer, IR_CMD_STREAM_START), IRF_OK);
    // Copied first because the disconnect overwrites pair.client with -1, and -1 would take the
    // IRF_ERR_HANDLE path instead of failing on a closed socket.
    const int stale = pair.client;
    ASSERT_EQ(DIDER_Disconnect(&pair.client, &timer), IRF_OK);
    // The timer goes in as -1, not null, so the failing send has to clear it itself.
    EXPECT_EQ(DIDER_SendCommand(stale, &timer, IR_CMD_X22), IRF_ERR_SOCKET);
    EXPECT_EQ(timer, nullptr);
    // 300 ms is 15 periods, ample time for a leftover keep-alive to log failures of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = folder.LogText();
    size_t failures = 0;
    for (size_t at = log.find("\tselect:w\t"); at != std::string::npos;
         at = log.find("\tselect:w\t", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 1u) << log;  // the command's own, no keep-alive's
    timer = nullptr;
}

// An EEPROM image to a camera that reads slowly, while keep-alives fire
// often: it arrives as one intact message, keep-alives only around it.
TEST(SendersWithCamsim, LongMessageStaysWholeBesideKeepAlives) {
    camsim::CameraSimulator sim;
    camsim::Faults faults;
    // In pieces of 97 bytes an 8210-byte message takes about 85 reads, some 17 ms with the gaps,
    // so several 2 ms keep-alives fall due during each image.
    faults.readPiece = 97;
    faults.readGapUs = 200;
    sim.SetFaults(faults);
    // Port 0 lets the system choose a free port; sim.Port() then supplies it for the connection.
    ASSERT_TRUE(sim.Start(0));
    IrvexSetKeepAlivePeriod(2);

    link_test::CamRecord record;
    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    ASSERT_EQ(DIDER_Connect2(&sock, &timer, "127.0.0.1", sim.Port(), &record.data), IRF_OK);
    Bytes image = Pattern(IRF_EEPROM_BYTES, 9);
    for (int i = 0; i < 3; ++i) {
        // Numbering the first byte makes the three images differ, so a lost, repeated or reordered
        // write is noticed when the same numbers are set again below.
        image[0] = static_cast<uint8_t>(i);
        EXPECT_EQ(SendSetEEPROM(sock, &timer, image.data()), IRF_OK);
    }
    // Both waits come before the disconnect, as the slow reader may still be working through data
    // already sent. Ten keep-alives prove that the two kinds of message really shared the stream.
    EXPECT_TRUE(sim.WaitForMessages(IRF_PKT_SET_EEPROM, 3, 10000));
    EXPECT_TRUE(sim.WaitForMessages(IRF_PKT_KEEP_ALIVE, 10, 10000));
    DIDER_Disconnect(&sock, &timer);
    // No fixture cleans up here, so the test resets the period itself.
    IrvexSetKeepAlivePeriod(0);

    auto writes = sim.Messages(IRF_PKT_SET_EEPROM);
    ASSERT_EQ(writes.size(), 3u);
    for (size_t i = 0; i < writes.size(); ++i) {
        image[0] = static_cast<uint8_t>(i);
        EXPECT_EQ(writes[i].bytes, Join(Header(IRF_MAGIC, 8210, 0xC1), image)) << i;
    }
    // Every message the camera saw was well-formed: nothing cut into another.
    for (const auto& m : sim.Messages()) {
        // A keep-alive inserted into an image would shift the bytes after it, and the next header
        // would be read from the wrong place with a wrong magic or length.
        EXPECT_EQ(m.magic, IRF_MAGIC);
        EXPECT_EQ(m.length, m.bytes.size());
    }
}

}  // namespace
