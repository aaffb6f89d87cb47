// Receiving and dispatching one message at a time through the caller's
// staging buffer, fed by a bare camera-side peer whose bytes the test writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/debug.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace {

using link_test::CamRecord;
using pv::test::LoopbackPair;
using Bytes = std::vector<uint8_t>;

// Leaves the byte layout to the simulator's builder. A test that wants the header refused passes
// another magic.
Bytes Message(uint16_t type, const Bytes& payload, uint32_t magic = IRF_MAGIC) {
    return camsim::BuildMessage(type, payload, magic);
}

// Builds a frame message whose word i is seed + 3 * i, low byte first. With seed 100, word 1 is
// 103 and goes out as 0x67 0x00.
Bytes Frame(uint32_t words, uint16_t seed) {
    Bytes payload(2 * words);
    for (uint32_t i = 0; i < words; ++i) {
        // The cast wraps at 65536, which 3 * i passes well before the end of a 384 x 289 frame
        // (110976 words). ImageHolds has to wrap in the same way or the comparison fails.
        const uint16_t v = static_cast<uint16_t>(seed + i * 3);
        payload[2 * i] = static_cast<uint8_t>(v);
        payload[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return Message(IRF_PKT_FRAME, payload);
}

// Recomputes the words of Frame and stops at the first that differs. The caller keeps words within
// the image the record was built with, as the index is not checked.
bool ImageHolds(const CamRecord& record, uint32_t words, uint16_t seed) {
    for (uint32_t i = 0; i < words; ++i) {
        if (record.image[i] != static_cast<uint16_t>(seed + i * 3))
            return false;
    }
    return true;
}

class Receive : public ::testing::Test {
protected:
    // The call names no connection, so the period would outlast this fixture object; TearDown puts
    // 0 back after each test.
    void SetUp() override { IrvexSetKeepAlivePeriod(60000); }
    void TearDown() override {
        // Takes the addresses of both variables. After the test that closes pair.client itself,
        // this runs with the socket variable already at -1.
        DIDER_Disconnect(&pair.client, &timer);
        IrvexSetKeepAlivePeriod(0);
    }
    // Receives one message into the shared record. Bytes read beyond that message wait in the
    // record's staging buffer, so the following call must use the same record to find them.
    int16_t Get() { return DIDER_GetIRImages(pair.client, &timer, &record.data); }
    // The camera information of a camsim camera with this sensor, read as a
    // connection reads it (binding the socket's slot).
    void ReadInfo(uint8_t sensor = 0x21, uint8_t version = 0x21) {
        camsim::Settings s;
        s.sensor = sensor;
        s.infoVersion = version;
        // A failing ASSERT returns from ReadInfo alone; the calling test body carries on after it.
        ASSERT_TRUE(pair.Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(s))));
        ASSERT_EQ(Get(), IRF_OK);
        ASSERT_EQ(record.data.msgKind, IRF_KIND_CAMERA_INFO);
    }

    LoopbackPair pair;
    IRF_TIMER_T timer = nullptr;
    CamRecord record;
};

TEST_F(Receive, AcknowledgementsAndReplies) {
    struct Case {
        Bytes bytes;
        int16_t status;
        int kind;
    };
    // The value sits at payload offset 6, low byte first, so 78 56 34 12 must come out as
    // 0x12345678.
    Bytes system(64, 0);
    system[6] = 0x78;
    system[7] = 0x56;
    system[8] = 0x34;
    system[9] = 0x12;
    // The first eight bytes hold a 32-bit value and two 16-bit words, low byte first: 04 03 02 01
    // gives 0x01020304, 22 11 gives 0x1122. The 0xEE bytes after them are filler that must not
    // reach those fields.
    Bytes reply(24, 0xEE);
    const uint8_t head[8] = {0x04, 0x03, 0x02, 0x01, 0x22, 0x11, 0x44, 0x33};
    std::memcpy(reply.data(), head, sizeof(head));
    const Case cases[] = {
        {Message(IRF_PKT_ACK, {0x34, 0x12, 0x02, 0x00}), IRF_OK, IRF_KIND_ACK},
        {Message(IRF_PKT_NAK, {0x23, 0x00, 0x01, 0x00}), IRF_NAK, IRF_KIND_NAK},
        {Message(IRF_PKT_SYSTEM_DATA, system), IRF_OK, IRF_KIND_SYSTEM_DATA},
        {Message(IRF_PKT_XA2, reply), IRF_OK, IRF_KIND_REPLY_A2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(pair.Send(c.bytes));
        EXPECT_EQ(Get(), c.status);
        EXPECT_EQ(record.data.msgKind, c.kind);
    }
    // These checks run after the whole loop, so they also show that later messages leave the
    // earlier fields alone: the system data value outlives the reply that follows it.
    EXPECT_EQ(record.data.ackValue1, 0x23);  // from the NAK, the last of the two
    EXPECT_EQ(record.data.ackValue2, 1);
    EXPECT_EQ(record.data.sysDataValue, 0x12345678u);
    EXPECT_EQ(record.data.replyValue, 0x01020304u);
    EXPECT_EQ(record.data.replyWord1, 0x1122);
    EXPECT_EQ(record.data.replyWord2, 0x3344);
}

// A refused message loses its header, while the payload stays staged: recvOffset stands just past
// the 16 header bytes and recvPending counts what follows.
TEST_F(Receive, RefusedMessagesLeaveTheirPayloadInTheStream) {
    struct Case {
        uint16_t type;
        size_t payload;
        int16_t status;
    };
    // The lengths miss the accepted ones on either side: an acknowledgement takes 4 bytes, so 8
    // and 3 fail; system data takes 64, so 80 fails; the 0xA2 reply takes 24, so 16 fails.
    const Case cases[] = {
        {IRF_PKT_ACK, 8, IRF_ERR_LENGTH},           {IRF_PKT_NAK, 3, IRF_ERR_LENGTH},
        {IRF_PKT_CAMERA_INFO, 511, IRF_ERR_LENGTH}, {IRF_PKT_SYSTEM_DATA, 80, IRF_ERR_LENGTH},
        {IRF_PKT_XA2, 16, IRF_ERR_LENGTH},          {IRF_PKT_FRAME8, 4, IRF_ERR_UNSUPPORTED},
        {0x7777, 4, IRF_ERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(pair.Send(Message(c.type, Bytes(c.payload, 0xAB))));
        // Without the pause the receiver might read the header before the payload has arrived, and
        // recvPending would then be smaller than the payload.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // one chunk
        EXPECT_EQ(Get(), c.status) << std::hex << c.type;
        EXPECT_EQ(record.data.recvPending, c.payload) << std::hex << c.type;
        EXPECT_EQ(record.data.recvOffset, 16u) << std::hex << c.type;
        // Drops the staged payload by hand. Otherwise the next call would take the 0xAB bytes for
        // the start of a header.
        record.data.recvPending = 0;
        record.data.recvOffset = 0;
    }
    // A length below the header's own is no length of any type.
    ASSERT_TRUE(pair.Send({0x02, 0x52, 0x59, 0x56, 8, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Get(), IRF_ERR_LENGTH);
}

TEST_F(Receive, WrongMagicIsAnsweredWithANak) {
    ASSERT_TRUE(pair.Send(Message(IRF_PKT_ACK, {1, 0, 2, 0}, 0x11111111)));
    EXPECT_EQ(Get(), IRF_ERR_MAGIC);
    // Reads on the camera side what the client sent back: a NAK with the values 0x23 and 1.
    auto nak = pair.ReadCommand();
    ASSERT_TRUE(nak);
    EXPECT_EQ(nak->bytes, Message(IRF_PKT_NAK, {0x23, 0x00, 0x01, 0x00}));
    // The header was consumed, its payload stays: four bytes, then a message.
    ASSERT_TRUE(pair.Send(Message(IRF_PKT_ACK, {9, 0, 9, 0})));
    // The receiver does not search for the next good header, so the four stale bytes shift
    // everything after them. The magic is now read as 0x00020001.
    EXPECT_EQ(Get(), IRF_ERR_MAGIC);  // 01 00 02 00 + 12 bytes of the next header
}

TEST_F(Receive, TwoMessagesInOneChunkNeedOneRead) {
    Bytes both = Message(IRF_PKT_ACK, {1, 0, 0, 0});
    Bytes second = Message(IRF_PKT_NAK, {2, 0, 0, 0});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(pair.Send(both));
    // Lets both messages reach the socket buffer, so that one read can fetch all 40 bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Get(), IRF_OK);
    // Each message is 16 + 4 bytes: of the 40 bytes read, 20 are used, and the second message
    // starts at offset 20.
    EXPECT_EQ(record.data.recvPending, 20u);
    EXPECT_EQ(record.data.recvOffset, 20u);
    ::shutdown(pair.Fd(), SHUT_WR);  // no further bytes: the second must come from staging
    EXPECT_EQ(Get(), IRF_NAK);
    EXPECT_EQ(record.data.ackValue1, 2);
    EXPECT_EQ(record.data.recvPending, 0u);
    // Staging is empty now, so this call has to go to the socket, where the shutdown shows up as
    // the end of the stream.
    EXPECT_EQ(Get(), IRF_ERR_CAMERA_CLOSED);
}

TEST_F(Receive, FramesInPiecesAndAcrossChunks) {
    ReadInfo(0x21);
    const Bytes frame = Frame(IRF_FRAME_WORDS_640, 100);
    // 20 bytes (header and 4 payload bytes), 100 single bytes, then the rest
    // together with the start of a following acknowledgement.
    Bytes tail(frame.begin() + 120, frame.end());
    // The acknowledgement is 20 bytes long. Ten travel with the frame's tail, so the cut falls
    // inside its header.
    Bytes ack = Message(IRF_PKT_ACK, {7, 0, 0, 0});
    tail.insert(tail.end(), ack.begin(), ack.begin() + 10);
    // Sending from a second thread lets the receiver drain the socket meanwhile; a large frame
    // could otherwise block the sender for want of buffer space.
    std::thread writer([&] {
        pair.Send(Bytes(frame.begin(), frame.begin() + 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (size_t i = 20; i < 120; ++i)
            pair.Send(Bytes{frame[i]});
        pair.Send(tail);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pair.Send(Bytes(ack.begin() + 10, ack.end()));
    });
    EXPECT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.msgKind, IRF_KIND_FRAME);
    EXPECT_TRUE(ImageHolds(record, IRF_FRAME_WORDS_640, 100));
    // Joins the ten staged bytes with the ten that the writer sends after its last pause.
    EXPECT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.ackValue1, 7);
    // The checks above are EXPECTs because an early return would destroy a thread that is still
    // joinable, which ends the whole program.
    writer.join();
}

TEST_F(Receive, FrameSizesFollowTheSensor) {
    ReadInfo(0x20);
    // A 384 x 289 frame must be exactly 16 + 221952 bytes.
    ASSERT_TRUE(pair.Send(Frame(IRF_FRAME_WORDS_384, 5)));
    EXPECT_EQ(Get(), IRF_OK);
    EXPECT_TRUE(ImageHolds(record, IRF_FRAME_WORDS_384, 5));
    // The refused frame leaves its payload unread on this connection, so the part below goes on
    // with a fresh pair.
    ASSERT_TRUE(pair.Send(Frame(IRF_FRAME_WORDS_640, 5)));
    EXPECT_EQ(Get(), IRF_ERR_LENGTH);

    // An image one word short: the frame is consumed, nothing copied.
    CamRecord small(IRF_FRAME_WORDS_384 - 1);
    // Borrowing the camera information and the slot makes this record count as a bound 384 x 289
    // camera without taking a slot of its own. The slot still belongs to the fixture's connection.
    small.data.camInfo = record.data.camInfo;
    small.data.slot = record.data.slot;
    LoopbackPair other;
    IRF_TIMER_T t = nullptr;
    ASSERT_TRUE(other.Send(Frame(IRF_FRAME_WORDS_384, 9)));
    // This acknowledgement can only be received correctly if the whole frame before it has been
    // taken off the stream.
    ASSERT_TRUE(other.Send(Message(IRF_PKT_ACK, {3, 0, 0, 0})));
    EXPECT_EQ(DIDER_GetIRImages(other.client, &t, &small.data), IRF_ERR_IMAGE_TOO_SMALL);
    // The frame's first word is the seed, 9, so a zero here shows that the copy did not begin.
    EXPECT_EQ(small.image[0], 0);
    EXPECT_EQ(DIDER_GetIRImages(other.client, &t, &small.data), IRF_OK);
    EXPECT_EQ(small.data.ackValue1, 3);
}

TEST_F(Receive, FramesTheRecordCannotTake) {
    struct Case {
        uint8_t version;
        uint8_t sensor;
        bool slot;
        int16_t status;
    };
    const Case cases[] = {
        {0x1F, 0x21, true, IRF_ERR_CAMERA_TOO_OLD},
        {0x21, 0x22, true, IRF_ERR_SENSOR},
        {0x21, 0x21, false, IRF_ERR_HANDLE},
    };
    // A record and a connection of its own for each case keep an unread frame from disturbing the
    // next one.
    for (const Case& c : cases) {
        CamRecord r;
        r.data.camInfo.infoVersion = c.version;
        r.data.camInfo.sensorCode = c.sensor;
        LoopbackPair p;
        IRF_TIMER_T t = nullptr;
        if (c.slot) {
            // Binds under version 0x21 first, because an older version gets no slot from this
            // call. The version under test goes in afterwards.
            r.data.camInfo.infoVersion = 0x21;
            ASSERT_EQ(CreateIRCamDataCG(&r.data), IRF_OK);
            r.data.camInfo.infoVersion = c.version;
        }
        ASSERT_TRUE(p.Send(Frame(IRF_FRAME_WORDS_640, 1)));
        EXPECT_EQ(DIDER_GetIRImages(p.client, &t, &r.data), c.status)
            << int(c.version) << "/" << int(c.sensor);
        // Closing sees the same version under which the slot was bound.
        r.data.camInfo.infoVersion = 0x21;
        CloseIRCamDataCG(&r.data);
    }
}

// Nothing is sent here, so each error has to be found before the receiver waits for bytes. Missing
// arguments and missing buffers have separate codes.
TEST_F(Receive, MissingArgumentsAndBuffers) {
    EXPECT_EQ(DIDER_GetIRImages(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    EXPECT_EQ(DIDER_GetIRImages(pair.client, nullptr, &record.data), IRF_ERR_ARGUMENT);
    CamRecord noImage;
    noImage.data.image = nullptr;
    EXPECT_EQ(DIDER_GetIRImages(pair.client, &timer, &noImage.data), IRF_ERR_BUFFER);
    EXPECT_EQ(noImage.data.msgKind, IRF_KIND_NONE);
    CamRecord noStaging;
    noStaging.data.recvBuffer = nullptr;
    EXPECT_EQ(DIDER_GetIRImages(pair.client, &timer, &noStaging.data), IRF_ERR_BUFFER);
}

TEST_F(Receive, NoSocketFailsAtOnce) {
    // A receive thread handed the socket of a failed connect must not wait forever.
    pv::test::ScratchProgramFolder folder;
    EXPECT_EQ(DIDER_GetIRImages(IRF_NO_SOCKET, &timer, &record.data), IRF_ERR_SOCKET);
    EXPECT_EQ(GetIRImages(IRF_NO_SOCKET, &timer, &record.data), IRF_ERR_SOCKET);
    IRF_CAM_SYS_DATA_T sys;
    EXPECT_EQ(GetCamSysData(IRF_NO_SOCKET, &timer, &sys), IRF_ERR_SOCKET);
    std::vector<uint8_t> eeprom(IRF_EEPROM_BYTES);
    EXPECT_EQ(RecvEEPROM(IRF_NO_SOCKET, &timer, eeprom.data()), IRF_ERR_SOCKET);
    // The folder object has to exist before the failing calls, since their log lines are looked up
    // in it.
    EXPECT_NE(folder.LogText().find("\tselect:r\t"), std::string::npos);
}

TEST_F(Receive, InformationBindsAndRebindsTheSocketsSlot) {
    ReadInfo(0x21);
    const int first = record.data.slotIndex;
    ASSERT_GE(first, 0);
    EXPECT_EQ(record.data.rangeMask, 3u);
    float lo = 0, hi = 0;
    uint16_t rawMin = 0, rawMax = 0;
    EXPECT_EQ(
        DIDER_GetTempRangeValue(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi, &rawMin, &rawMax),
        IRF_OK);
    EXPECT_FLOAT_EQ(lo, -20.0f);
    EXPECT_FLOAT_EQ(hi, 120.0f);
    ReadInfo(0x21);  // a second block rebinds: the same first free slot
    EXPECT_EQ(record.data.slotIndex, first);
    ReadInfo(0x21, 0x20);
    EXPECT_EQ(record.data.rangeMask, 3u);  // version 0x20 has both built-in ranges

    // The receive reports the old version as an error.
    camsim::Settings old;
    old.infoVersion = 0x1F;
    ASSERT_TRUE(pair.Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(old))));
    EXPECT_EQ(Get(), IRF_ERR_CAMERA_TOO_OLD);
    EXPECT_EQ(record.data.camInfo.infoVersion, 0x1F);  // the block stays copied
}

TEST_F(Receive, ConnectionEnds) {
    // The camera closes: -10, logged as "recv".
    pv::test::ScratchProgramFolder folder;
    pair.Close();
    EXPECT_EQ(Get(), IRF_ERR_CAMERA_CLOSED);
    EXPECT_NE(folder.LogText().find("\trecv\t"), std::string::npos);
}

// A close from this side must end a receive that is already waiting in another thread.
TEST(ReceiveDisconnect, DisconnectWakesABlockedReceive) {
    camsim::CameraSimulator sim;
    ASSERT_TRUE(sim.Start(0));
    CamRecord record;
    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    ASSERT_EQ(DIDER_Connect2(&sock, &timer, "127.0.0.1", sim.Port(), &record.data), IRF_OK);
    // No stream start: the receive blocks until the disconnect.
    const IRF_SOCKET_T s = sock;
    IRF_TIMER_T* timerVar = &timer;
    // The task refers to record and timer. The future is declared after them and is therefore
    // destroyed first, and its destructor waits for the task to finish.
    auto receive = std::async(std::launch::async,
                              [&] { return DIDER_GetIRImages(s, timerVar, &record.data); });
    // A timeout is the wanted result: the call is still blocked after 200 ms.
    EXPECT_EQ(receive.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    IRF_TIMER_T t = timer;
    IRF_SOCKET_T closing = sock;
    EXPECT_EQ(CloseConnect(&closing, t), IRF_OK);
    ASSERT_EQ(receive.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A local close gives the socket error, unlike the camera-closed error for an end that comes
    // from the other side.
    EXPECT_EQ(receive.get(), IRF_ERR_SOCKET);
}

}  // namespace

namespace {

// A connection whose keep-alive timer could not be made is closed all the same.
TEST_F(Receive, CloseWithoutATimerClosesAndReleases) {
    ReadInfo(0x21);
    const int slot = record.data.slotIndex;
    ASSERT_GE(slot, 0);
    ASSERT_EQ(CloseConnect(&pair.client, nullptr), IRF_OK);
    EXPECT_EQ(pair.client, -1);
    uint8_t byte;
    // recv returns 0 for an orderly end of the stream, so the socket itself was closed and not
    // just the variable cleared.
    EXPECT_EQ(::recv(pair.Fd(), &byte, 1, 0), 0);  // the camera sees the end
    CamRecord other;
    // The copied information is of the current version, so creating the second record really does
    // bind a slot.
    other.data.camInfo = record.data.camInfo;
    ASSERT_EQ(CreateIRCamDataCG(&other.data), IRF_OK);
    EXPECT_EQ(other.data.slotIndex, slot);  // the first free slot again
    CloseIRCamDataCG(&other.data);
}

}  // namespace
