// The lenient receiver GetIRImages: older camera generations streamed from
// the simulated camera, the older information layout, frame sizes by
// generation, images too small for a frame, and the mean frame of current
// cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/debug.h"
#include "platform/os/format.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/trace_capture.h"

namespace {

using camsim::wire::GetU16;
using link_test::CamRecord;
using pv::test::LoopbackPair;
using Bytes = std::vector<uint8_t>;

// Every message the tests send by hand is framed here. The magic is a parameter so that
// SmallMessagesAndRefusals can send a header the receiver must refuse.
Bytes Message(uint16_t type, const Bytes& payload, uint32_t magic = IRF_MAGIC) {
    return camsim::BuildMessage(type, payload, magic);
}

// The i / 251 term stops the bytes from repeating every 256. With seed 0, byte 0 is 0 but byte 256
// is 1792 + 1 = 1 modulo 256, so data stored a whole block out of place does not compare equal.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return b;
}

// Views the information structure as raw bytes, so its contents can be checked by offset. The
// pointer lasts only as long as the structure.
const uint8_t* Bytes0(const IRF_IR_CAM_INFO_T& info) {
    return reinterpret_cast<const uint8_t*>(&info);
}

// Gives each test one loopback connection and one record that live through the whole test. The
// information held in the record, whether received or set by SetGeneration, decides how the next
// frame is judged, so the order of the messages matters.
class Lenient : public ::testing::Test {
protected:
    // A long period keeps keep-alive traffic out of the exchange; SmallMessagesAndRefusals expects
    // the next command from the client to be the refusal of a bad header.
    void SetUp() override { IrvexSetKeepAlivePeriod(60000); }
    // Runs even when an assertion has ended the test early. The period is set without naming a
    // connection, so it would carry over into later tests if it were not set again here.
    void TearDown() override {
        DIDER_Disconnect(&pair.client, &timer);
        IrvexSetKeepAlivePeriod(0);
    }
    int16_t Get() { return GetIRImages(pair.client, &timer, &record.data); }
    // The pause gives the bytes time to cross the loopback before Get is called. A failed
    // assertion leaves only this helper, not the calling test.
    void Send(const Bytes& bytes) {
        ASSERT_TRUE(pair.Send(bytes));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Writes straight into the held information, so a test can choose a generation without sending
    // an information message.
    void SetGeneration(uint8_t version, uint8_t sensor, uint8_t resolution = 0) {
        record.data.camInfo.infoVersion = version;
        record.data.camInfo.sensorCode = sensor;
        record.data.camInfo.resolutionCode = resolution;
    }
    // An acknowledgement after a message shows that message was read whole.
    void ExpectNextMessageReads() {
        Send(Message(IRF_PKT_ACK, {0x42, 0, 0, 0}));
        EXPECT_EQ(Get(), IRF_OK);
        EXPECT_EQ(record.data.ackValue1, 0x42);
    }

    LoopbackPair pair;
    IRF_TIMER_T timer = nullptr;
    CamRecord record;
};

TEST_F(Lenient, SmallMessagesAndRefusals) {
    Bytes system(64, 0);
    // The value is read from payload bytes 6 to 9, low byte first: 44 00 00 11 gives 0x11000044.
    system[6] = 0x44;
    system[9] = 0x11;
    Send(Message(IRF_PKT_SYSTEM_DATA, system));
    EXPECT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.msgKind, IRF_KIND_SYSTEM_DATA);
    EXPECT_EQ(record.data.sysDataValue, 0x11000044u);
    // A refusal from the camera is reported through the return value, yet the message is still
    // decoded: the kind and the first value are filled in.
    Send(Message(IRF_PKT_NAK, {0x23, 0, 1, 0}));
    EXPECT_EQ(Get(), IRF_NAK);
    EXPECT_EQ(record.data.msgKind, IRF_KIND_NAK);
    EXPECT_EQ(record.data.ackValue1, 0x23);

    struct Case {
        uint16_t type;
        size_t payload;
        int16_t status;
    };
    // The acknowledgement must be exactly four bytes, so one byte less and one byte more are both
    // refused. System data passes at 64 bytes above and fails here at 65.
    const Case refused[] = {
        {IRF_PKT_ACK, 3, IRF_ERR_LENGTH},           {IRF_PKT_ACK, 5, IRF_ERR_LENGTH},
        {IRF_PKT_SYSTEM_DATA, 65, IRF_ERR_LENGTH},  {IRF_PKT_XA2, 23, IRF_ERR_LENGTH},
        {IRF_PKT_CAMERA_INFO, 513, IRF_ERR_LENGTH}, {0x7777, 4, IRF_ERR_UNSUPPORTED},
    };
    pv::test::TraceCapture debug;
    for (const Case& c : refused) {
        Send(Message(c.type, Bytes(c.payload, 0xAB)));
        EXPECT_EQ(Get(), c.status) << std::hex << c.type;
        EXPECT_EQ(record.data.recvPending, c.payload) << std::hex << c.type;  // left unread
        // The record outlives the case, so both counters are cleared by hand; otherwise the next
        // case would start with this one's pending count.
        record.data.recvPending = 0;
        record.data.recvOffset = 0;
    }
    EXPECT_TRUE(debug.Contains("Not support packet type [7777]\r\n"));

    // The payload is a valid acknowledgement, so only the header's magic can cause the error. The
    // receiver also answers the camera, which is why the test reads a command from the other end.
    Send(Message(IRF_PKT_ACK, {1, 0, 2, 0}, 0x01010101));
    EXPECT_EQ(Get(), IRF_ERR_MAGIC);
    auto nak = pair.ReadCommand();
    ASSERT_TRUE(nak);
    EXPECT_EQ(nak->bytes, Message(IRF_PKT_NAK, {0x23, 0x00, 0x01, 0x00}));

    // Nothing is sent for these calls: they must be refused on their arguments alone.
    EXPECT_EQ(GetIRImages(pair.client, nullptr, &record.data), IRF_ERR_ARGUMENT);
    EXPECT_EQ(GetIRImages(pair.client, &timer, nullptr), IRF_ERR_ARGUMENT);
    CamRecord noImage;
    noImage.data.image = nullptr;
    EXPECT_EQ(GetIRImages(pair.client, &timer, &noImage.data), IRF_ERR_BUFFER);
    EXPECT_EQ(noImage.data.msgKind, IRF_KIND_NONE);
}

TEST_F(Lenient, OlderInformationLayout) {
    // Every byte of the older block tells where it came from.
    Bytes older(IRF_CAM_INFO_BYTES);
    // Multiplying by 5 gives 256 different values before any repeats, and the bytes that move come
    // from offsets below 70. Offset 11 holds 56, for example, so 56 must turn up at offset 6.
    for (size_t i = 0; i < older.size(); ++i)
        older[i] = static_cast<uint8_t>(i * 5 + 1);
    struct Moved {
        int to, from, width;
    };
    // Each row gives the new offset, the old offset and the width in bytes. With the widened
    // values and the single checks of bytes 4, 5, 7 and 30, the rows account for bytes 0 to 79.
    const Moved moved[] = {
        {0, 0, 4},    {6, 11, 1},  {8, 5, 1},   {9, 6, 1},   {10, 7, 2},  {12, 9, 2},
        {14, 12, 12}, {26, 24, 1}, {27, 25, 1}, {28, 26, 2}, {31, 28, 4}, {35, 32, 4},
        {39, 36, 4},  {43, 40, 4}, {47, 44, 1}, {48, 45, 1}, {49, 46, 2}, {51, 48, 1},
        {52, 49, 1},  {53, 50, 2}, {55, 53, 8}, {71, 65, 1},
    };
    // Pairs of new and old offsets for values that grow from one byte to two. Old byte 61 holds
    // 50, so the 16-bit value at 63 must be 50, which also requires its upper byte to be cleared.
    const int widened[][2] = {{63, 61}, {65, 62}, {67, 63}, {69, 64},
                              {72, 66}, {74, 67}, {76, 68}, {78, 69}};
    // The versions lie on both sides of the change after 10. They share one record, so each
    // conversion must also replace what the previous one left.
    for (const uint8_t version : {8, 10, 11, 0x10}) {
        SCOPED_TRACE(int(version));
        older[4] = version;
        Send(Message(IRF_PKT_CAMERA_INFO, older));
        ASSERT_EQ(Get(), IRF_OK);
        EXPECT_EQ(record.data.msgKind, IRF_KIND_CAMERA_INFO);
        const uint8_t* b = Bytes0(record.data.camInfo);
        EXPECT_EQ(b[4], version);
        EXPECT_EQ(b[5], 0);
        // Old byte 52 holds 5 and is carried over only from version 11 on; up to version 10 the
        // receiver puts 0 here.
        EXPECT_EQ(b[7], version <= 10 ? 0 : older[52]);
        for (const Moved& m : moved)
            EXPECT_EQ(std::memcmp(b + m.to, &older[m.from], m.width), 0) << m.to;
        for (const auto& w : widened)
            EXPECT_EQ(GetU16(b + w[0]), older[w[1]]) << w[0];
        EXPECT_EQ(b[30], older[30]);  // not moved: as received
        for (int i = 80; i < IRF_CAM_INFO_BYTES; ++i) {
            if (i == 128 || i == 129)
                continue;
            ASSERT_EQ(b[i], older[i]) << i;
        }
        // Up to version 10 the receiver fills in these two bytes itself: they arrive as 129 and
        // 134 and must come out as 0 and 1.
        if (version <= 10) {
            EXPECT_EQ(b[128], 0x00);
            EXPECT_EQ(b[129], 0x01);
        } else {
            EXPECT_EQ(b[128], older[128]);
            EXPECT_EQ(b[129], older[129]);
        }
        EXPECT_EQ(record.data.slot, nullptr);
        EXPECT_EQ(record.data.slotIndex, -1);
    }
}

// Follows one record through three information blocks: a current one binds a slot, an older one
// releases it, and a short one that changes the version back binds again.
TEST_F(Lenient, InformationBindsOnlyCurrentGenerations) {
    camsim::Settings current;
    current.rangeMask = 0b101;
    Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(current)));
    ASSERT_EQ(Get(), IRF_OK);
    EXPECT_GE(record.data.slotIndex, 0);
    EXPECT_NE(record.data.meanFrame, nullptr);
    EXPECT_EQ(record.data.rangeMask, 0b101u);
    // A block of an older generation leaves the socket with no slot.
    camsim::Settings older;
    older.infoVersion = 0x20;
    Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(older)));
    ASSERT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.slotIndex, -1);
    EXPECT_EQ(record.data.slot, nullptr);
    EXPECT_EQ(record.data.meanFrame, nullptr);
    // A short block fills the start of the one held.
    const uint8_t tempModeBefore = record.data.camInfo.tempMode;
    // Six bytes reach just far enough to replace the version at offset 4 and the sensor at offset
    // 5; everything after them must survive from the block before.
    Send(Message(IRF_PKT_CAMERA_INFO, {0, 0, 0, 0, 0x21, 0x21}));
    ASSERT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.camInfo.infoVersion, 0x21);
    EXPECT_EQ(record.data.camInfo.tempMode, tempModeBefore);
    EXPECT_GE(record.data.slotIndex, 0);
}

// The held version decides which sensors and frame types are accepted; sensor or resolution then
// sets the largest payload. That size is an upper limit, at two bytes a pixel for plain frames and
// one for 8-bit frames.
TEST_F(Lenient, FrameSizesByGeneration) {
    struct Case {
        uint8_t version, sensor, resolution;
        uint16_t type;
        size_t payload;
        int16_t status;
    };
    // The sensor refusals use a payload of only 100 bytes, so length cannot be what fails.
    // Resolution 2 has a limit of zero: an empty frame passes and a single pixel is too long.
    const Case cases[] = {
        {0x10, 0, 0, IRF_PKT_FRAME, 2 * IRF_FRAME_PIXELS_320, IRF_OK},  // 16 + 153600 bytes
        {0x10, 0, 1, IRF_PKT_FRAME, 2 * IRF_FRAME_PIXELS_384, IRF_OK},
        {0x08, 0, 0, IRF_PKT_FRAME, 1000, IRF_OK},  // loose: shorter is taken
        {0x10, 0, 2, IRF_PKT_FRAME, 0, IRF_OK},     // an unknown resolution has no pixels
        {0x10, 0, 2, IRF_PKT_FRAME, 2, IRF_ERR_LENGTH},
        {0x10, 0, 0, IRF_PKT_FRAME, 2 * IRF_FRAME_PIXELS_320 + 1, IRF_ERR_LENGTH},
        {0x10, 1, 0, IRF_PKT_FRAME, 100, IRF_ERR_SENSOR},
        {0x15, 1, 0, IRF_PKT_FRAME, 2 * IRF_FRAME_WORDS_640, IRF_OK},
        {0x15, 1, 0, IRF_PKT_FRAME, 2 * IRF_FRAME_WORDS_640 + 2, IRF_ERR_LENGTH},
        {0x15, 0x21, 0, IRF_PKT_FRAME, 100, IRF_ERR_SENSOR},
        {0x20, 0x20, 0, IRF_PKT_FRAME, 2 * IRF_FRAME_WORDS_384, IRF_OK},
        {0x20, 0x22, 0, IRF_PKT_FRAME, 100, IRF_ERR_SENSOR},
        {0x10, 0, 0, IRF_PKT_FRAME8, IRF_FRAME_PIXELS_320, IRF_OK},
        {0x10, 0, 0, IRF_PKT_FRAME8, IRF_FRAME_PIXELS_320 + 1, IRF_ERR_LENGTH},
        {0x1F, 1, 0, IRF_PKT_FRAME8, IRF_FRAME_WORDS_640, IRF_OK},
        {0x1F, 2, 0, IRF_PKT_FRAME8, 100, IRF_ERR_SENSOR},
        {0x20, 0x21, 0, IRF_PKT_FRAME8, 100, IRF_ERR_UNSUPPORTED},
        {0x21, 0x21, 0, IRF_PKT_FRAME8, 100, IRF_ERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int(c.version) << "/" << int(c.sensor) << "/"
                     << int(c.resolution) << " " << c.type << " " << std::dec << c.payload);
        // A new connection and record for each case keep an unread payload or old information from
        // affecting the next one.
        LoopbackPair p;
        CamRecord r;
        r.data.camInfo.infoVersion = c.version;
        r.data.camInfo.sensorCode = c.sensor;
        r.data.camInfo.resolutionCode = c.resolution;
        const Bytes payload = Pattern(c.payload, c.version);
        ASSERT_TRUE(p.Send(Message(c.type, payload)));
        IRF_TIMER_T t = nullptr;
        EXPECT_EQ(GetIRImages(p.client, &t, &r.data), c.status);
        if (c.status == IRF_OK) {
            EXPECT_EQ(r.data.msgKind, c.type == IRF_PKT_FRAME ? IRF_KIND_FRAME : IRF_KIND_FRAME8);
            // Compared as bytes because an 8-bit frame packs two pixels into each image word.
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(),
                                   reinterpret_cast<const uint8_t*>(r.image.data())));
        } else {
            EXPECT_EQ(r.data.msgKind, IRF_KIND_NONE);
        }
    }
}

TEST_F(Lenient, ImagesTooSmallForTheFrame) {
    // 1000 words of image inside a larger buffer whose tail must stay untouched.
    constexpr uint32_t kWords = 1000;
    // The real buffer is larger than the size the receiver is told, so a write past the limit
    // lands on these marker words and is detected instead of damaging other memory.
    std::fill(record.image.begin(), record.image.end(), 0xABCD);
    record.data.imageWords = kWords;
    auto tailUntouched = [&] {
        return std::all_of(record.image.begin() + kWords, record.image.end(),
                           [](uint16_t w) { return w == 0xABCD; });
    };
    pv::test::TraceCapture debug;

    // This generation's full frame has 76800 pixels, so its length is valid and only the 1000-word
    // image is too small. Such a frame must still be read off the connection, or the next header
    // would be taken from pixel data.
    SetGeneration(0x10, 0, 0);
    Send(Message(IRF_PKT_FRAME, Pattern(2 * IRF_FRAME_PIXELS_320, 1)));
    EXPECT_EQ(Get(), IRF_ERR_IMAGE_TOO_SMALL);
    EXPECT_TRUE(tailUntouched());
    ExpectNextMessageReads();
    EXPECT_TRUE(debug.Contains(
        pv::StrFormat("Invalid raw data buffer size [%u:%d]\r\n", kWords, IRF_FRAME_PIXELS_320)));
    // A short frame that fits is taken, though the image is below the frame size.
    const Bytes fits = Pattern(2 * kWords, 2);
    // Exactly 2000 bytes for 1000 words: the payload's real size is held against the image, not
    // the nominal frame size.
    Send(Message(IRF_PKT_FRAME, fits));
    EXPECT_EQ(Get(), IRF_OK);
    EXPECT_EQ(std::memcmp(record.image.data(), fits.data(), fits.size()), 0);
    EXPECT_TRUE(tailUntouched());

    // 2001 bytes against room for 2000, one byte too many, while still well within the 8-bit frame
    // limit.
    Send(Message(IRF_PKT_FRAME8, Pattern(2 * kWords + 1, 3)));
    EXPECT_EQ(Get(), IRF_ERR_IMAGE_TOO_SMALL);
    EXPECT_TRUE(tailUntouched());
    ExpectNextMessageReads();

    // Repeats the refusal with a slot bound, where a received frame also feeds the mean frame.
    camsim::Settings current;
    Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(current)));
    ASSERT_EQ(Get(), IRF_OK);
    Send(Message(IRF_PKT_FRAME, Pattern(2 * IRF_FRAME_WORDS_640, 4)));
    EXPECT_EQ(Get(), IRF_ERR_IMAGE_TOO_SMALL);
    EXPECT_TRUE(tailUntouched());
    ExpectNextMessageReads();
}

// Sends one bright pixel on an even frame and reads it back through the point temperature, which
// shows the 3 x 3 mean while the image keeps the pixel unchanged.
TEST_F(Lenient, CurrentFramesKeepTheirMeanFrame) {
    camsim::Settings s;
    s.sensor = 0x20;
    Send(Message(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(s)));
    ASSERT_EQ(Get(), IRF_OK);
    ASSERT_NE(record.data.slot, nullptr);
    std::vector<uint16_t> words(IRF_FRAME_WORDS_384, 5000);
    // The mean around this pixel is (8 x 5000 + 5900) / 9 = 5100.
    words[100 * 384 + 100] = 5900;
    Bytes payload(2 * words.size());
    std::memcpy(payload.data(), words.data(), payload.size());
    // A 3 x 3 median would remove the single bright pixel and give 5000, so a result of 5100 shows
    // that the mode was ignored.
    record.data.filterMode = IRF_FILTER_MEDIAN3X3;  // not used by this receiver
    Send(Message(IRF_PKT_FRAME, payload));
    ASSERT_EQ(Get(), IRF_OK);
    EXPECT_EQ(record.data.msgKind, IRF_KIND_FRAME);
    EXPECT_EQ(record.image[100 * 384 + 100], 5900);
    const IRF_CORRECTION_T neutral{0.95f, 20.0f, 1.0f, 0.0f};
    struct Point {
        uint16_t x, y, raw;
    };
    // The first two points have the bright pixel in their 3 x 3 neighbourhood; (102, 100) is two
    // columns away and the corner is far off, so both stay at 5000.
    const Point points[] = {{100, 100, 5100}, {101, 99, 5100}, {102, 100, 5000}, {0, 0, 5000}};
    for (const Point& p : points) {
        // The row is passed before the column. The expected side uses the same conversion, so only
        // the raw value behind the point is under test.
        EXPECT_FLOAT_EQ(GetPointTempCG(&record.data, p.y, neutral, p.x, 384),
                        ConvertRawToTempCG(&record.data, neutral, p.raw))
            << p.x << "," << p.y;
    }
}

// Runs the whole path against the simulator: connect, ask for the information, start the stream
// and read three frames. The information must come first, because the receiver sizes and accepts
// frames by it.
TEST(LenientStream, OlderGenerationsFromTheSimulatedCamera) {
    struct Case {
        const char* what;
        uint8_t version, sensor, resolution, tempMode;
        bool eightBit;
        uint16_t width, height;
        uint32_t bytes;      // payload of one frame
        uint16_t low, high;  // of every image pixel of the warm room (22..26 degrees)
    };
    // The bounds leave a margin around the computed values. At 12000 / 140 raw steps a degree, 22
    // to 26 degrees is about 5600 to 5943, held within 5400..6100; on the high range in grey it is
    // about 8.6 to 10.2, held within 7..12.
    const Case cases[] = {
        // Raw over -20..120 degrees on 2000..14000.
        {"0x10, 320 x 240", 0x10, 0, 0, 0, false, 320, 240, 2 * IRF_FRAME_PIXELS_320, 5400, 6100},
        // Grey over -20..120 degrees: 76..84.
        {"version 8, 384 x 288, 8-bit", 8, 0, 1, 0, true, 384, 288, IRF_FRAME_PIXELS_384, 72, 88},
        // v x 0.01 - 30 degrees.
        {"0x15, sensor 1", 0x15, 1, 0, 0, false, 640, 480, 2 * IRF_FRAME_WORDS_640, 5100, 5700},
        // Grey over the high range 0..650 degrees.
        {"0x1F, sensor 1, 8-bit", 0x1F, 1, 0, 1, true, 640, 480, IRF_FRAME_WORDS_640, 7, 12},
        {"0x20, 384 x 288", 0x20, 0x20, 0, 0, false, 384, 288, 2 * IRF_FRAME_WORDS_384, 5400, 6100},
    };
    IrvexSetKeepAlivePeriod(60000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camsim::Settings s;
        s.infoVersion = c.version;
        s.sensor = c.sensor;
        s.resolutionCode = c.resolution;
        s.tempMode = c.tempMode;
        s.eightBitFrames = c.eightBit;
        s.frameRate = 200;
        // Port 0 lets the system choose a free port, so the real one is asked for after the start.
        camsim::CameraSimulator sim(s);
        ASSERT_TRUE(sim.Start(0));
        CamRecord record;
        IRF_SOCKET_T sock = -1;
        IRF_TIMER_T timer = nullptr;
        const std::string port = std::to_string(sim.Port());
        ASSERT_EQ(
            OpenConnect(&sock, &timer, "127.0.0.1", port.c_str(), IRF_AF_INET, IRF_SOCK_STREAM),
            IRF_OK);
        ASSERT_EQ(DIDER_SendCommand(sock, &timer, IR_CMD_CAMERA_INFO), IRF_OK);
        ASSERT_EQ(GetIRImages(sock, &timer, &record.data), IRF_OK);
        const IRF_IR_CAM_INFO_T& info = record.data.camInfo;
        EXPECT_EQ(info.infoVersion, c.version);
        EXPECT_EQ(info.sensorCode, c.sensor);
        EXPECT_EQ(info.resolutionCode, c.resolution);
        EXPECT_EQ(info.tempMode, c.version <= 10 ? 0 : c.tempMode);
        EXPECT_EQ(record.data.slot, nullptr);

        ASSERT_EQ(DIDER_SendCommand(sock, &timer, IR_CMD_STREAM_START), IRF_OK);
        for (int frame = 0; frame < 3; ++frame) {
            // Cleared before each frame so that pixels left from the previous one cannot pass for
            // new ones, and so that the bytes beyond the frame can be checked for zero.
            std::fill(record.image.begin(), record.image.end(), 0);
            ASSERT_EQ(GetIRImages(sock, &timer, &record.data), IRF_OK);
            EXPECT_EQ(record.data.msgKind, c.eightBit ? IRF_KIND_FRAME8 : IRF_KIND_FRAME);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.image.data());
            // Counting the pixels out of range gives one failure per frame instead of one for each
            // pixel.
            uint32_t outside = 0;
            for (uint32_t i = 0; i < uint32_t{c.width} * c.height; ++i) {
                const uint16_t v = c.eightBit ? bytes[i] : record.image[i];
                outside += v < c.low || v > c.high;
            }
            EXPECT_EQ(outside, 0u) << "frame " << frame;
            // Nothing beyond the frame's own bytes.
            EXPECT_TRUE(std::all_of(bytes + c.bytes, bytes + 2 * record.image.size(),
                                    [](uint8_t b) { return b == 0; }));
        }
        DIDER_Disconnect(&sock, &timer);
    }
    // This test has no fixture to do it, so it resets the shared keep-alive period itself.
    IrvexSetKeepAlivePeriod(0);
}

}  // namespace
