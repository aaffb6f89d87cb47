// The service receivers: every reply from the simulated camera, the common
// answers (acknowledgements, NAKs, wrong magic, lengths, other types), the
// EEPROM image, and the stream staying on a message boundary after a reply.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace {

using camsim::wire::GetU16;
using camsim::wire::GetU32;
using link_test::CamRecord;
using pv::test::LoopbackPair;
using Bytes = std::vector<uint8_t>;

// Leaves the byte layout to the simulator's builder; the wrong-magic cases replace the default
// magic.
Bytes Message(uint16_t type, const Bytes& payload, uint32_t magic = IRF_MAGIC) {
    return camsim::BuildMessage(type, payload, magic);
}

// Byte i is seed + 13 * i modulo 256. With seed 5 the bytes run 5, 18, 31, and byte 20 is 265 -
// 256 = 9. As 13 is odd, 256 bytes in a row are all different, so shifted or misplaced data shows
// up.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// Puts whole messages back to back, so that a single send can carry several of them.
Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What any of the four record receivers left behind.
struct Result {
    int16_t status;
    int32_t kind;
    // The two values of an acknowledgement or a NAK. Call copies them whatever the status was.
    uint16_t value1;
    uint16_t value2;
    Bytes data;  // the record's reply bytes (for the table: its second half)
};

// One record receiver, uniformly: its awaited (last) reply and a call that
// starts from a record filled with 0xEE and a stale kind.
struct Receiver {
    const char* name;
    // For the temperature table this is the second half, the message that completes the call.
    uint16_t replyType;
    // The largest payload accepted for that type. A shorter one is taken as well, one byte more is
    // refused.
    uint32_t replySize;
    int32_t kindOfReply;
    bool kindsForAcks;  // sets IRF_KIND_ACK / IRF_KIND_NAK
    std::function<Result(IRF_SOCKET_T, IRF_TIMER_T*)> call;
};

// Runs one receiver on a freshly poisoned record and copies the outcome into a Result. The record
// types differ, so the caller names the type and passes a small function that finds its reply
// bytes.
template <typename Record, typename Fn>
Result Call(Fn fn, IRF_SOCKET_T sock, IRF_TIMER_T* timer, uint8_t* (*bytes)(Record&), size_t size) {
    Record r;
    // Bytes the receiver does not write stay 0xEE, which lets the tests tell stored data from
    // untouched data. Filling by memset needs a plain record type.
    std::memset(&r, 0xEE, sizeof(r));
    // 99 stands in for a kind left over from an earlier call. The tests expect it to be gone even
    // where no kind is reported.
    r.kind = 99;
    Result out;
    out.status = fn(sock, timer, &r);
    out.kind = r.kind;
    out.value1 = r.value1;
    out.value2 = r.value2;
    out.data.assign(bytes(r), bytes(r) + size);
    return out;
}

// Builds the table that lets one test body run against all four receivers. Each lambda hides its
// own record type behind the common signature.
std::vector<Receiver> Receivers() {
    return {
        {"GetCamSysData", IRF_PKT_SYSTEM_DATA, IRF_SYS_DATA_BYTES, IRF_KIND_SYSTEM_DATA, false,
         [](IRF_SOCKET_T s, IRF_TIMER_T* t) {
             // The unary plus turns the lambda, which captures nothing, into the plain function
             // pointer that Call takes.
             return Call<IRF_CAM_SYS_DATA_T>(
                 GetCamSysData, s, t, +[](IRF_CAM_SYS_DATA_T& r) { return r.data; },
                 IRF_SYS_DATA_BYTES);
         }},
        {"GetCamTempTable", IRF_PKT_TEMP_TABLE_2, IRF_TEMP_TABLE_HALF_BYTES, IRF_KIND_TEMP_TABLE,
         false,
         [](IRF_SOCKET_T s, IRF_TIMER_T* t) {
             return Call<IRF_CAM_TEMP_TABLE_T>(
                 GetCamTempTable, s, t, +[](IRF_CAM_TEMP_TABLE_T& r) { return r.secondHalf; },
                 IRF_TEMP_TABLE_HALF_BYTES);
         }},
        {"GetUpdateData", IRF_PKT_UPDATE_REPLY, IRF_UPDATE_REPLY_BYTES, IRF_KIND_UPDATE_REPLY, true,
         [](IRF_SOCKET_T s, IRF_TIMER_T* t) {
             return Call<IRF_UPDATE_DATA_T>(
                 GetUpdateData, s, t, +[](IRF_UPDATE_DATA_T& r) { return r.data; },
                 IRF_UPDATE_REPLY_BYTES);
         }},
        {"GetFpgaRegData", IRF_PKT_FPGA_REG, IRF_FPGA_REPLY_BYTES, IRF_KIND_FPGA_REG, false,
         [](IRF_SOCKET_T s, IRF_TIMER_T* t) {
             return Call<IRF_FPGA_REG_DATA_T>(
                 GetFpgaRegData, s, t, +[](IRF_FPGA_REG_DATA_T& r) { return r.data; },
                 IRF_FPGA_REPLY_BYTES);
         }},
    };
}

// Bytes waiting on a socket right now (for payloads left unread).
Bytes Waiting(int sock, size_t n) {
    // Reads at most n bytes and leaves the rest on the socket, so a test can drain one payload and
    // keep what follows it.
    Bytes b(n);
    size_t done = 0;
    while (done < n) {
        pollfd p{sock, POLLIN, 0};
        // Each wait lasts up to a second. If bytes are missing, the loop gives up rather than
        // hanging.
        if (::poll(&p, 1, 1000) <= 0)
            break;
        const ssize_t got = ::recv(sock, b.data() + done, n - done, 0);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Cutting the buffer to what arrived makes a short read fail the caller's comparison by its
    // size.
    b.resize(done);
    return b;
}

class ServicePeer : public ::testing::Test {
protected:
    // The period belongs to no single connection, so TearDown sets it back to 0 for the tests that
    // follow.
    void SetUp() override { IrvexSetKeepAlivePeriod(60000); }
    void TearDown() override {
        DIDER_Disconnect(&pair.client, &timer);
        IrvexSetKeepAlivePeriod(0);
    }
    // Writes the bytes and waits a moment so they arrive as one chunk.
    void Send(const Bytes& bytes) {
        // A fatal failure here returns from Send alone, not from the test that called it.
        ASSERT_TRUE(pair.Send(bytes));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    LoopbackPair pair;
    IRF_TIMER_T timer = nullptr;
};

// Runs every kind of answer through each receiver on one connection. The service receivers have no
// staging buffer in their records, so a refused payload stays in the socket and has to be drained
// before the next message is sent.
TEST_F(ServicePeer, CommonAnswersOfTheRecordReceivers) {
    for (const Receiver& rx : Receivers()) {
        SCOPED_TRACE(rx.name);
        // Despite the name, this is not the 99 that Call puts in: the receiver must have reset the
        // kind even when it reports none.
        const int32_t untouchedKind = IRF_KIND_NONE;
        // Acknowledgement: values stored, the kind tells it from the reply.
        Send(Message(IRF_PKT_ACK, {0x34, 0x12, 0x02, 0x00}));
        Result r = rx.call(pair.client, &timer);
        EXPECT_EQ(r.status, IRF_OK);
        EXPECT_EQ(r.kind, rx.kindsForAcks ? IRF_KIND_ACK : untouchedKind);
        // The payload bytes 34 12 are the low and the high byte of 0x1234.
        EXPECT_EQ(r.value1, 0x1234);
        EXPECT_EQ(r.value2, 2);
        // A NAK is a NAK whatever its magic.
        Send(Message(IRF_PKT_NAK, {0x23, 0x00, 0x01, 0x00}, 0x12345678));
        // The status must be the NAK's and not the magic error, although the header carries
        // 0x12345678.
        r = rx.call(pair.client, &timer);
        EXPECT_EQ(r.status, IRF_NAK);
        EXPECT_EQ(r.kind, rx.kindsForAcks ? IRF_KIND_NAK : untouchedKind);
        EXPECT_EQ(r.value1, 0x23);
        EXPECT_EQ(r.value2, 1);
        // Wrong magic: a NAK goes back.
        Send(Message(rx.replyType, Bytes(rx.replySize, 1), 0x11111111));
        r = rx.call(pair.client, &timer);
        EXPECT_EQ(r.status, IRF_ERR_MAGIC);
        // Takes the answer off the camera side, so that the next round's check does not find this
        // one.
        auto nak = pair.ReadCommand();
        ASSERT_TRUE(nak);
        EXPECT_EQ(nak->bytes, Message(IRF_PKT_NAK, {0x23, 0x00, 0x01, 0x00}));
        // Shows that the payload was left alone, and at the same time removes it so that the next
        // header is read from its true start.
        EXPECT_EQ(Waiting(pair.client, rx.replySize), Bytes(rx.replySize, 1));
        // The reply itself, then a shorter one that fills only the start.
        const Bytes reply = Pattern(rx.replySize, 5);
        Send(Message(rx.replyType, reply));
        r = rx.call(pair.client, &timer);
        EXPECT_EQ(r.status, IRF_OK);
        EXPECT_EQ(r.kind, rx.kindOfReply);
        EXPECT_EQ(r.data, reply);
        // A reply clears the values: 0 here, not the 0xEEEE that the memset left.
        EXPECT_EQ(r.value1, 0);
        Send(Message(rx.replyType, Bytes(reply.begin(), reply.begin() + rx.replySize / 2)));
        r = rx.call(pair.client, &timer);
        EXPECT_EQ(r.status, IRF_OK);
        Bytes half(reply.begin(), reply.begin() + rx.replySize / 2);
        // The second half of the expected bytes is the filler from Call: a short reply overwrites
        // its own length and does not zero the rest.
        half.resize(rx.replySize, 0xEE);
        EXPECT_EQ(r.data, half);
        // Too long a reply, and any other type: refused with the payload unread.
        struct Refused {
            Bytes message;
            int16_t status;
        };
        // The first two rows have a known type with a wrong length, the last two a type that this
        // receiver does not take. The acknowledgement is one byte longer than its four.
        const Refused refused[] = {
            {Message(rx.replyType, Pattern(rx.replySize + 1, 9)), IRF_ERR_LENGTH},
            {Message(IRF_PKT_ACK, Pattern(5, 9)), IRF_ERR_LENGTH},
            {Message(IRF_PKT_FRAME, Pattern(40, 9)), IRF_ERR_UNSUPPORTED},
            {Message(0x7777, Pattern(4, 9)), IRF_ERR_UNSUPPORTED},
        };
        for (const Refused& f : refused) {
            Send(f.message);
            r = rx.call(pair.client, &timer);
            EXPECT_EQ(r.status, f.status);
            EXPECT_NE(r.kind, rx.kindOfReply);
            // Skips the 16 header bytes, which the receiver has already consumed.
            const Bytes payload(f.message.begin() + 16, f.message.end());
            EXPECT_EQ(Waiting(pair.client, payload.size()), payload);
        }
    }
}

TEST_F(ServicePeer, ALostConnectionLeavesTheRecordAsItWas) {
    for (const Receiver& rx : Receivers()) {
        SCOPED_TRACE(rx.name);
        LoopbackPair p;
        Bytes cut = Message(rx.replyType, Pattern(rx.replySize, 3));
        // The header still announces the full payload, but just half of it is sent before the
        // close.
        cut.resize(16 + rx.replySize / 2);
        ASSERT_TRUE(p.Send(cut));
        p.Close();
        IRF_TIMER_T t = nullptr;
        const Result r = rx.call(p.client, &t);
        EXPECT_EQ(r.status, IRF_ERR_CAMERA_CLOSED);
        // The half that did arrive must not show in the record, so the receiver may not store a
        // reply before it is complete.
        EXPECT_EQ(r.data, Bytes(rx.replySize, 0xEE));
    }
}

TEST_F(ServicePeer, TemperatureTableHalves) {
    const Bytes first = Pattern(IRF_TEMP_TABLE_HALF_BYTES, 1);
    const Bytes second = Pattern(IRF_TEMP_TABLE_HALF_BYTES, 2);
    IRF_CAM_TEMP_TABLE_T table;
    std::memset(&table, 0, sizeof(table));
    // One call has to take both messages: it stores the first half and goes on to the second,
    // which ends it.
    Send(Joined({Message(IRF_PKT_TEMP_TABLE_1, first), Message(IRF_PKT_TEMP_TABLE_2, second)}));
    EXPECT_EQ(GetCamTempTable(pair.client, &timer, &table), IRF_OK);
    EXPECT_EQ(table.kind, IRF_KIND_TEMP_TABLE);
    EXPECT_EQ(Bytes(table.firstHalf, table.firstHalf + sizeof(table.firstHalf)), first);
    EXPECT_EQ(Bytes(table.secondHalf, table.secondHalf + sizeof(table.secondHalf)), second);
    // The second half alone fills only the second half.
    std::memset(&table, 0, sizeof(table));
    Send(Message(IRF_PKT_TEMP_TABLE_2, first));
    EXPECT_EQ(GetCamTempTable(pair.client, &timer, &table), IRF_OK);
    EXPECT_EQ(table.kind, IRF_KIND_TEMP_TABLE);
    // The zeros from the memset are still there, so the call neither waits for a first half nor
    // writes to that part.
    EXPECT_EQ(Bytes(table.firstHalf, table.firstHalf + sizeof(table.firstHalf)),
              Bytes(IRF_TEMP_TABLE_HALF_BYTES, 0));
    EXPECT_EQ(Bytes(table.secondHalf, table.secondHalf + sizeof(table.secondHalf)), first);
}

// The image must have exactly the expected size, unlike the record receivers' replies, which may
// be shorter. The buffer changes in the successful case alone.
TEST_F(ServicePeer, EepromImage) {
    const Bytes image = Pattern(IRF_EEPROM_BYTES, 4);
    struct Case {
        const char* what;
        Bytes message;
        int16_t status;
        bool filled;
        size_t leftUnread;
    };
    // The acknowledgement and the unknown type give the same status but differ on the stream: the
    // four bytes of the former are consumed, the eight of the latter stay unread.
    const Case cases[] = {
        {"the image", Message(IRF_PKT_EEPROM, image), IRF_OK, true, 0},
        {"an acknowledgement brings no image", Message(IRF_PKT_ACK, {1, 0, 0, 0}),
         IRF_ERR_UNSUPPORTED, false, 0},
        {"a NAK", Message(IRF_PKT_NAK, {0x23, 0, 1, 0}), IRF_NAK, false, 0},
        {"a short image", Message(IRF_PKT_EEPROM, Bytes(image.begin(), image.begin() + 100)),
         IRF_ERR_LENGTH, false, 100},
        {"a long image", Message(IRF_PKT_EEPROM, Joined({image, {7}})), IRF_ERR_LENGTH, false,
         IRF_EEPROM_BYTES + 1},
        {"another type", Message(IRF_PKT_FPGA_REG, Bytes(8, 1)), IRF_ERR_UNSUPPORTED, false, 8},
        {"wrong magic", Message(IRF_PKT_EEPROM, image, 0x01020304), IRF_ERR_MAGIC, false,
         IRF_EEPROM_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer(IRF_EEPROM_BYTES, 0xEE);
        Send(c.message);
        EXPECT_EQ(RecvEEPROM(pair.client, &timer, buffer.data()), c.status);
        // Filling with 0xEE first shows that a failed call wrote nothing at all, not even part of
        // an image.
        EXPECT_EQ(buffer, c.filled ? image : Bytes(IRF_EEPROM_BYTES, 0xEE));
        if (c.leftUnread > 0) {
            const Bytes payload(c.message.begin() + 16, c.message.end());
            // Draining the refused payload also puts the stream back on a message boundary for the
            // next case.
            EXPECT_EQ(Waiting(pair.client, c.leftUnread), payload);
        }
    }
    // RecvEEPROM answers a wrong magic with nothing.
    EXPECT_FALSE(pair.ReadMessage(200));
    EXPECT_EQ(RecvEEPROM(pair.client, &timer, nullptr), IRF_ERR_BUFFER);
}

TEST_F(ServicePeer, AReplyFollowedAtOnceByAFrameLeavesTheFrameWhole) {
    // A 384 x 289 camera, so frames are small.
    camsim::Settings s;
    s.sensor = 0x20;
    CamRecord record;
    Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(s)));
    // Fills in the camera information and binds the slot; without both, the frames below would be
    // refused by this record.
    ASSERT_EQ(DIDER_GetIRImages(pair.client, &timer, &record.data), IRF_OK);
    Bytes payload(2 * IRF_FRAME_WORDS_384);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    const Bytes frame = Message(IRF_PKT_FRAME, payload);

    struct Case {
        const char* name;
        Bytes replies;
        std::function<int16_t()> receive;
    };
    uint8_t eeprom[IRF_EEPROM_BYTES];
    IRF_CAM_SYS_DATA_T sys;
    IRF_CAM_TEMP_TABLE_T table;
    IRF_UPDATE_DATA_T update;
    IRF_FPGA_REG_DATA_T fpga;
    // Each entry pairs the bytes to send with the call that must consume exactly those bytes. The
    // last one shows that an acknowledgement also ends GetCamSysData with IRF_OK.
    const Case cases[] = {
        {"RecvEEPROM", Message(IRF_PKT_EEPROM, Bytes(IRF_EEPROM_BYTES, 1)),
         [&] { return RecvEEPROM(pair.client, &timer, eeprom); }},
        {"GetCamSysData", Message(IRF_PKT_SYSTEM_DATA, Bytes(IRF_SYS_DATA_BYTES, 2)),
         [&] { return GetCamSysData(pair.client, &timer, &sys); }},
        {"GetCamTempTable",
         Joined({Message(IRF_PKT_TEMP_TABLE_1, Bytes(IRF_TEMP_TABLE_HALF_BYTES, 3)),
                 Message(IRF_PKT_TEMP_TABLE_2, Bytes(IRF_TEMP_TABLE_HALF_BYTES, 4))}),
         [&] { return GetCamTempTable(pair.client, &timer, &table); }},
        {"GetUpdateData", Message(IRF_PKT_UPDATE_REPLY, Bytes(IRF_UPDATE_REPLY_BYTES, 5)),
         [&] { return GetUpdateData(pair.client, &timer, &update); }},
        {"GetFpgaRegData", Message(IRF_PKT_FPGA_REG, Bytes(IRF_FPGA_REPLY_BYTES, 6)),
         [&] { return GetFpgaRegData(pair.client, &timer, &fpga); }},
        {"an acknowledgement", Message(IRF_PKT_ACK, {1, 0, 2, 0}),
         [&] { return GetCamSysData(pair.client, &timer, &sys); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reply and frame arrive together. A receiver that read past its own reply would take the
        // start of the frame with it, and the next receive would no longer begin at a header.
        Send(Joined({c.replies, frame}));
        EXPECT_EQ(c.receive(), IRF_OK);
        // The same frame is sent in every round, so without clearing the image an earlier copy
        // could pass for a new one.
        std::fill(record.image.begin(), record.image.end(), 0);
        ASSERT_EQ(DIDER_GetIRImages(pair.client, &timer, &record.data), IRF_OK);
        EXPECT_EQ(record.data.msgKind, IRF_KIND_FRAME);
        EXPECT_EQ(std::memcmp(record.image.data(), payload.data(), payload.size()), 0);
    }
}

// Nothing is sent, so the errors have to be returned before any wait on the socket.
TEST_F(ServicePeer, MissingArguments) {
    EXPECT_EQ(GetCamSysData(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(GetCamTempTable(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(GetUpdateData(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(GetFpgaRegData(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    IRF_CAM_SYS_DATA_T sys;
    EXPECT_EQ(GetCamSysData(pair.client, nullptr, &sys), IRF_ERR_ARGUMENT);
    char text[8] = "keep";
    // The call succeeds yet leaves the text as it was, while a missing text buffer is an error.
    EXPECT_EQ(GetError(-20, text), IRF_OK);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(GetError(-20, nullptr), IRF_ERR_BUFFER);
}

// Sends each request and receives its answer before the next request goes out. The stream starts
// last, because the service receivers refuse a frame as an unsupported type.
TEST(ServiceReceivers, EveryReplyOfTheSimulatedCamera) {
    IrvexSetKeepAlivePeriod(60000);
    camsim::Settings settings;
    settings.frameRate = 200;
    camsim::CameraSimulator sim(settings);
    ASSERT_TRUE(sim.Start(0));
    CamRecord record;
    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    // The connection's own record is also the one the frame receivers use further down, so it
    // already holds the camera information.
    ASSERT_EQ(DIDER_Connect2(&sock, &timer, "127.0.0.1", sim.Port(), &record.data), IRF_OK);

    ASSERT_EQ(SendCameraMessage(sock, &timer, IR_CMD_X33, 0, 0), IRF_OK);
    IRF_CAM_SYS_DATA_T sys;
    ASSERT_EQ(GetCamSysData(sock, &timer, &sys), IRF_OK);
    EXPECT_EQ(sys.kind, IRF_KIND_SYSTEM_DATA);
    EXPECT_EQ(Bytes(sys.data, sys.data + sizeof(sys.data)),
              Bytes(settings.systemData.begin(), settings.systemData.end()));

    ASSERT_EQ(SendCameraMessage(sock, &timer, IR_CMD_X36, 0, 0), IRF_OK);
    IRF_CAM_TEMP_TABLE_T table;
    ASSERT_EQ(GetCamTempTable(sock, &timer, &table), IRF_OK);
    EXPECT_EQ(table.kind, IRF_KIND_TEMP_TABLE);
    // The camera's table travels as two messages; joined in this order, the halves must give the
    // configured table again.
    Bytes both(table.firstHalf, table.firstHalf + sizeof(table.firstHalf));
    both.insert(both.end(), table.secondHalf, table.secondHalf + sizeof(table.secondHalf));
    EXPECT_EQ(both, settings.tempTable);

    const Bytes block = Pattern(IRF_UPDATE_BLOCK_BYTES, 8);
    ASSERT_EQ(SendUpdateMessage(sock, &timer, 0xCAFE0001, block.data()), IRF_OK);
    IRF_UPDATE_DATA_T update;
    ASSERT_EQ(GetUpdateData(sock, &timer, &update), IRF_OK);
    EXPECT_EQ(update.kind, IRF_KIND_UPDATE_REPLY);
    // The reply carries three 32-bit words: the number sent with the block, the sum of the block's
    // bytes, and the block's length.
    EXPECT_EQ(GetU32(update.data), 0xCAFE0001u);
    // The start value 0u makes the sum unsigned 32-bit, the same width as the word it is compared
    // with.
    EXPECT_EQ(GetU32(update.data + 4), std::accumulate(block.begin(), block.end(), 0u));
    EXPECT_EQ(GetU32(update.data + 8), static_cast<uint32_t>(IRF_UPDATE_BLOCK_BYTES));

    // The first word picks register 4. The reply repeats that number and adds the value configured
    // for it.
    const uint32_t request[2] = {4, 77};
    ASSERT_EQ(SendFpgaRegMessage(sock, &timer, 0x00000001, request), IRF_OK);
    IRF_FPGA_REG_DATA_T fpga;
    ASSERT_EQ(GetFpgaRegData(sock, &timer, &fpga), IRF_OK);
    EXPECT_EQ(fpga.kind, IRF_KIND_FPGA_REG);
    EXPECT_EQ(GetU32(fpga.data), 4u);
    EXPECT_EQ(GetU32(fpga.data + 4), settings.fpgaRegisters.at(4));

    // The 0xA2 reply and system data through both frame receivers.
    for (auto receive : {DIDER_GetIRImages, GetIRImages}) {
        ASSERT_EQ(SendCameraMessage(sock, &timer, IR_CMD_XA1, 0, 0), IRF_OK);
        ASSERT_EQ(receive(sock, &timer, &record.data), IRF_OK);
        EXPECT_EQ(record.data.msgKind, IRF_KIND_REPLY_A2);
        EXPECT_EQ(record.data.replyValue, settings.replyA2.value);
        EXPECT_EQ(record.data.replyWord1, settings.replyA2.word1);
        EXPECT_EQ(record.data.replyWord2, settings.replyA2.word2);
        ASSERT_EQ(SendCameraMessage(sock, &timer, IR_CMD_X33, 0, 0), IRF_OK);
        ASSERT_EQ(receive(sock, &timer, &record.data), IRF_OK);
        EXPECT_EQ(record.data.msgKind, IRF_KIND_SYSTEM_DATA);
        // The value is taken from offset 6 of the system data, low byte first.
        EXPECT_EQ(record.data.sysDataValue, GetU32(settings.systemData.data() + 6));
    }

    ASSERT_EQ(SendGetEEPROM(sock, &timer), IRF_OK);
    Bytes eeprom(IRF_EEPROM_BYTES, 0);
    ASSERT_EQ(RecvEEPROM(sock, &timer, eeprom.data()), IRF_OK);
    EXPECT_EQ(eeprom, sim.GetEeprom());

    // The stream is still on a message boundary: frames follow.
    ASSERT_EQ(DIDER_SendCommand(sock, &timer, IR_CMD_STREAM_START), IRF_OK);
    // More than one frame is read, so the stream has to stay aligned after the first one too.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DIDER_GetIRImages(sock, &timer, &record.data), IRF_OK);
        EXPECT_EQ(record.data.msgKind, IRF_KIND_FRAME);
    }
    // This test has no fixture, so it disconnects and resets the keep-alive period itself.
    DIDER_Disconnect(&sock, &timer);
    IrvexSetKeepAlivePeriod(0);
}

}  // namespace
