// The simulated camera seen by a bare TCP peer: its replies, its frame stream
// and each fault switch, byte for byte.
#include "sim/camsim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "sim/blackbody_scene.h"
#include "tests/support/loopback.h"

namespace {

using camsim::CameraSimulator;
using camsim::Faults;
using camsim::Settings;
using Message = pv::test::WireMessage;
using RawClient = pv::test::LoopbackPeer;
using camsim::wire::GetU16;
using camsim::wire::GetU32;

// StatsOnceSent uses this as a number of one-millisecond sleeps, so it gives up after five seconds
// or a little more.
constexpr int kWait = 5000;

// Two bytes make one word, and an odd last byte is left out.
std::vector<uint16_t> Words(const std::vector<uint8_t>& payload) {
    std::vector<uint16_t> words(payload.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = GetU16(&payload[2 * i]);
    }
    return words;
}

// The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678. The cast keeps the shift
// unsigned, since a uint16_t would be promoted to int and could reach the sign bit.
uint32_t Word32(const std::vector<uint16_t>& row, size_t at) {
    return row[at] | (static_cast<uint32_t>(row[at + 1]) << 16);
}

// Holds one simulator at a time. The clients are locals of the test bodies, so they are gone
// before the fixture destroys the simulator.
class CamsimTest : public ::testing::Test {
protected:
    // May be called again within a test, which replaces the simulator. The faults are set before
    // Start so that they already apply to the first connection, and port 0 lets the system pick a
    // free port that Connect then asks for.
    void StartCamera(Settings settings = {}, Faults faults = {}) {
        sim = std::make_unique<CameraSimulator>(std::move(settings));
        sim->SetFaults(std::move(faults));
        ASSERT_TRUE(sim->Start(0)) << sim->Error();
        ASSERT_NE(sim->Port(), 0);
    }
    std::unique_ptr<RawClient> Connect() {
        auto client = std::make_unique<RawClient>(sim->Port());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(client->Connected());
        return client;
    }
    // Connects and starts the stream.
    std::unique_ptr<RawClient> Stream() {
        auto client = Connect();
        EXPECT_TRUE(client->SendCommand(camsim::kTypeStreamStart));
        return client;
    }

    // The counts follow each completed write, so a peer may read the bytes
    // before they are counted: wait for them.
    camsim::Stats StatsOnceSent(uint64_t messages) {
        camsim::Stats stats = sim->GetStats();
        // On a timeout the last counts are returned as they are, and the caller's own expectation
        // reports the shortfall.
        for (int i = 0; i < kWait && stats.messagesSent < messages; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stats = sim->GetStats();
        }
        return stats;
    }

    std::unique_ptr<CameraSimulator> sim;
};

TEST_F(CamsimTest, InformationBlockCarriesVersionSensorRangesMaskAndOffset) {
    struct Case {
        const char* what;
        uint8_t sensor, version, tempMode;
        int16_t offset;
        uint16_t mask;
    };
    // The mask decides how many range entries are filled: 0x0003 and 0x0005 both have two bits set
    // and give two entries, 0x0001 gives one.
    const Case cases[] = {
        {"defaults", 0x21, 0x21, 0, 0, 0x0003},
        {"small sensor, negative offset, high range", 0x20, 0x21, 1, -15, 0x0003},
        {"mask 0b101: second range is bit 2", 0x21, 0x22, 2, 7, 0x0005},
        {"one range only", 0x21, 0x21, 0, 0, 0x0001},
        {"old version", 0x21, 0x1F, 0, 0, 0x0003},
        {"unsupported sensor", 0x22, 0x21, 0, 0, 0x0003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.sensor = c.sensor;
        s.infoVersion = c.version;
        s.tempMode = c.tempMode;
        s.tempOffset = c.offset;
        s.rangeMask = c.mask;
        StartCamera(s);
        auto client = Connect();
        ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
        auto m = client->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->magic, camsim::kMagic);
        // 16 header bytes and a block of 512.
        EXPECT_EQ(m->length, 528u);
        EXPECT_EQ(m->type, camsim::kTypeInfo);
        const std::vector<uint8_t>& b = m->payload;
        ASSERT_EQ(b.size(), 512u);
        EXPECT_EQ(b[4], c.version);
        EXPECT_EQ(b[5], c.sensor);
        EXPECT_EQ(b[7], c.tempMode);
        // The cast brings back the sign: an offset of -15 is read as 0xFFF1.
        EXPECT_EQ(static_cast<int16_t>(GetU16(&b[118])), c.offset);
        EXPECT_EQ(GetU16(&b[339]), c.mask);
        // The block is checked for two entries, so the bit count is capped at two.
        const int present = std::min(__builtin_popcount(c.mask), 2);
        // The limits are in tenths of a degree: -200 to 1200 is -20 to 120 degrees.
        const int16_t low[] = {-200, 0}, high[] = {1200, 6500};
        const char* names[] = {"NORMAL", "HIGH"};
        for (int j = 0; j < 2; ++j) {
            const bool here = j < present;
            // Each field is an array over the ranges. Low and high limits alternate from byte 347
            // and the raw limits from 355, so a range steps by 4 bytes, while the names from 363
            // step by 10. An absent range must read as zeros and an empty name.
            EXPECT_EQ(static_cast<int16_t>(GetU16(&b[347 + 4 * j])), here ? low[j] : 0) << j;
            EXPECT_EQ(static_cast<int16_t>(GetU16(&b[349 + 4 * j])), here ? high[j] : 0) << j;
            EXPECT_EQ(GetU16(&b[355 + 4 * j]), here ? 2000 : 0) << j;
            EXPECT_EQ(GetU16(&b[357 + 4 * j]), here ? 14000 : 0) << j;
            // One byte more than the field, so that a name filling all ten bytes would still be
            // terminated.
            char name[11] = {};
            std::memcpy(name, &b[363 + 10 * j], 10);
            EXPECT_STREQ(name, here ? names[j] : "") << j;
        }
        sim->Stop();
    }
}

TEST_F(CamsimTest, EepromReplyHoldsMatchingPointsAndAWriteReplacesIt) {
    StartCamera();
    auto client = Connect();
    ASSERT_TRUE(client->SendCommand(camsim::kTypeEepromRequest));
    auto m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->length, 8210u);
    EXPECT_EQ(m->type, camsim::kTypeEeprom);
    ASSERT_EQ(m->payload.size(), 8194u);
    const camsim::MatchingPoints& p = Settings{}.matching;
    for (int k = 0; k < 4; ++k) {
        // A point is two 32-bit numbers, 8 bytes. The four thermal points take 32 bytes from 4098
        // and the four visible ones follow, hence the +32, so the whole table ends before 4098 +
        // 64.
        const uint8_t* at = &m->payload[4098 + 8 * k];
        EXPECT_EQ(static_cast<int32_t>(GetU32(at)), p.thermal[k][0]);
        EXPECT_EQ(static_cast<int32_t>(GetU32(at + 4)), p.thermal[k][1]);
        EXPECT_EQ(static_cast<int32_t>(GetU32(at + 32)), p.visible[k][0]);
        EXPECT_EQ(static_cast<int32_t>(GetU32(at + 36)), p.visible[k][1]);
    }
    EXPECT_EQ(m->payload[4097], 0xFF);  // erased around the points
    EXPECT_EQ(m->payload[4098 + 64], 0xFF);

    // New matching points patch the image in place.
    Settings moved;
    // The last visible point lies at 4098 + 32 + 3 * 8, which is 4098 + 56. The other settings
    // keep their defaults, so nothing else in the image has a reason to change.
    moved.matching.visible[3] = {-5, 1000};
    sim->SetSettings(moved);
    ASSERT_TRUE(client->SendCommand(camsim::kTypeEepromRequest));
    auto patched = client->ReadMessage();
    ASSERT_TRUE(patched);
    EXPECT_EQ(static_cast<int32_t>(GetU32(&patched->payload[4098 + 56])), -5);
    EXPECT_EQ(static_cast<int32_t>(GetU32(&patched->payload[4098 + 60])), 1000);
    // Puts the old 8 bytes back into the patched copy, so that one comparison covers the rest of
    // the image.
    std::copy_n(&m->payload[4098 + 56], 8, &patched->payload[4098 + 56]);  // nothing else moved
    EXPECT_EQ(patched->payload, m->payload);

    std::vector<uint8_t> image(8194);
    for (size_t i = 0; i < image.size(); ++i) {
        // Neighbouring bytes differ under this pattern, so an image stored one byte off would not
        // compare equal.
        image[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_TRUE(client->Send(camsim::BuildMessage(camsim::kTypeEepromWrite, image)));
    // The test expects no reply to a write, so it learns of the arrival from the simulator's own
    // record.
    ASSERT_TRUE(sim->WaitForMessages(camsim::kTypeEepromWrite, 1, kWait));
    ASSERT_TRUE(client->SendCommand(camsim::kTypeEepromRequest));
    m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, image);
}

TEST_F(CamsimTest, FramesCarryTheWarmRoomAndATelemetryRowOfEitherLayout) {
    struct Case {
        uint8_t sensor;
        uint32_t layout;
        int width, height;
    };
    const Case cases[] = {{0x21, camsim::kTelemetryLayout2, 640, 480},
                          {0x20, camsim::kTelemetryLayout2, 384, 288},
                          {0x21, camsim::kTelemetryLayout3, 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Settings s;
        s.sensor = c.sensor;
        s.telemetryMagic = c.layout;
        s.frameRate = 0;
        StartCamera(s);
        auto client = Stream();
        for (int frame = 0; frame < 3; ++frame) {
            auto m = client->ReadMessage();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->magic, camsim::kMagic);
            EXPECT_EQ(m->type, camsim::kTypeRawFrame);
            // One row more than the picture: the telemetry row follows the pixels and is just as
            // wide. For 640 x 480 that is 640 * 481 = 307840 words.
            const size_t words = static_cast<size_t>(c.width) * (c.height + 1);
            ASSERT_EQ(m->length, 16 + 2 * words);
            const std::vector<uint16_t> w = Words(m->payload);
            const size_t pixels = static_cast<size_t>(c.width) * c.height;
            // Stops before the telemetry row, whose words are not temperatures and would spoil the
            // limits.
            const auto [lo, hi] = std::minmax_element(w.begin(), w.begin() + pixels);
            // NORMAL -20..120 over 2000..14000: 22..26 degrees are 5600..5943.
            EXPECT_GE(*lo, 5600);
            // 26 degrees is 2000 + 46 / 140 * 12000 = 5942.86, rounded to 5943; 22 degrees falls
            // on 5600 exactly.
            EXPECT_LE(*hi, 5943);
            uint64_t sum = 0;
            for (size_t i = 0; i < pixels; ++i) {
                sum += w[i];
            }

            const std::vector<uint16_t> row(w.begin() + pixels, w.end());
            // The third layout has the fields checked here 22 words further on, so one shift
            // serves them all. The layout word itself stays at 0.
            const size_t s3 = c.layout == camsim::kTelemetryLayout3 ? 22 : 0;
            EXPECT_EQ(Word32(row, 0), c.layout);
            EXPECT_EQ(row[74 + s3], *lo);
            EXPECT_EQ(row[75 + s3], *hi);
            // The 32-bit field is wide enough: 307200 pixels of at most 5943 add up to about 1.83
            // billion, so the cast drops nothing.
            EXPECT_EQ(Word32(row, 96 + s3), static_cast<uint32_t>(sum));
            EXPECT_EQ(Word32(row, 118 + s3), pixels);
            // Adding half the divisor rounds the mean to the nearest whole number: a sum of 10
            // over 4 pixels gives 12 / 4 = 3, where plain division gives 2.
            EXPECT_EQ(row[120 + s3], (sum + pixels / 2) / pixels);
            uint64_t bandSum = 0, bandCount = 0;
            // The pixels are split into ten bands. Band k has its lowest and highest value at 54 +
            // 2k and 55 + 2k, its 32-bit sum at 76 + 2k and its 32-bit count at 98 + 2k. Added up,
            // the bands must give the sum and count of the whole frame, which fails if pixels are
            // left out or counted twice.
            for (size_t k = 0; k < 10; ++k) {
                EXPECT_LE(row[54 + s3 + 2 * k], row[55 + s3 + 2 * k]);
                EXPECT_GE(row[54 + s3 + 2 * k], *lo);
                bandSum += Word32(row, 76 + s3 + 2 * k);
                bandCount += Word32(row, 98 + s3 + 2 * k);
            }
            EXPECT_EQ(bandSum, sum);
            EXPECT_EQ(bandCount, pixels);
        }
        const camsim::Stats stats = StatsOnceSent(3);
        // The stream runs on until Stop, so more than three frames may have been sent by now.
        EXPECT_GE(stats.framesSent, 3u);
        EXPECT_EQ(stats.sendCalls, stats.messagesSent);  // one send per frame
        sim->Stop();
    }
}

// A scene that picks its frame by time, here always the third.
class HeldScene : public camsim::Scene {
public:
    int CycleFrames() const override { return 4; }
    void Render(int frame, int width, int height, float* celsius) const override {
        std::fill(celsius, celsius + width * height, 24.0f + frame);
    }
    // Ignores the slot, which sets the frame apart from a plain count of the frames sent.
    int FrameForSlot(int64_t) const override { return 2; }
};

TEST_F(CamsimTest, TheVisiblePictureFollowsTheFrameATimedSceneSends) {
    Settings s;
    s.frameRate = 0;
    // Also behind the blackbody, which the demo puts in front of every scene.
    s.scene = camsim::WithBlackBody(std::make_shared<HeldScene>(), camsim::BlackBody{});
    StartCamera(s);
    // No frame has been sent yet, and -1 cannot be mistaken for frame 0.
    EXPECT_EQ(sim->LastSceneFrame(), -1);
    auto client = Stream();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(client->ReadMessage());
        // Counting slots would give 0, 1, 2 here. A steady 2 shows that the scene's own choice is
        // reported, and that the blackbody wrapper passes it on.
        EXPECT_EQ(sim->LastSceneFrame(), 2);
    }
    sim->Stop();
}

TEST_F(CamsimTest, RecordsEverythingAndAnswersNoKeepAliveOrConfiguration) {
    StartCamera();
    auto client = Connect();
    std::vector<uint8_t> config(32, 0);
    config[0] = 0x01;
    config[1] = 0x04;
    config[4] = 1;
    const std::vector<uint8_t> configMessage =
        camsim::BuildMessage(camsim::kTypeCameraConfig, config);
    ASSERT_TRUE(client->SendCommand(camsim::kTypeKeepAlive));
    ASSERT_TRUE(client->Send(configMessage));
    // A value of the caller in place of the magic is recorded as it came.
    ASSERT_TRUE(client->Send(camsim::BuildMessage(0x29, {}, 0x12345678)));
    // This message was sent last on the same connection, so once it is recorded the two before it
    // are recorded too.
    ASSERT_TRUE(sim->WaitForMessages(0x29, 1, kWait));
    EXPECT_TRUE(client->QuietFor(300));

    const auto all = sim->Messages();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].type, camsim::kTypeKeepAlive);
    EXPECT_EQ(all[0].length, 16u);
    EXPECT_EQ(all[0].bytes, camsim::BuildMessage(camsim::kTypeKeepAlive, {}));
    EXPECT_EQ(all[1].type, camsim::kTypeCameraConfig);
    EXPECT_EQ(all[1].length, 48u);
    EXPECT_EQ(all[1].bytes, configMessage);
    EXPECT_EQ(all[2].magic, 0x12345678u);
    EXPECT_EQ(all[2].connection, 0);
    EXPECT_EQ(sim->Messages(camsim::kTypeCameraConfig).size(), 1u);

    // A header whose length cannot be a message is recorded, then the camera hangs up.
    std::vector<uint8_t> broken = camsim::BuildMessage(0x22, {});
    // Byte 4 is the low byte of the length, which turns 16 into 3, less than the header alone
    // needs.
    broken[4] = 3;
    ASSERT_TRUE(client->Send(broken));
    ASSERT_TRUE(sim->WaitForMessages(0x22, 1, kWait));
    EXPECT_EQ(sim->Messages(0x22)[0].length, 3u);
    EXPECT_TRUE(client->EndsWithin(kWait));
}

TEST_F(CamsimTest, MalformedRequestsAreRecordedButNeverAnswered) {
    StartCamera();
    auto client = Connect();
    const std::vector<uint8_t> erased = sim->GetEeprom();
    // Each entry has either a first word other than the magic or a payload of the wrong size. The
    // last one is an image a single byte short of 8194.
    const std::vector<std::vector<uint8_t>> malformed = {
        camsim::BuildMessage(camsim::kTypeInfoRequest, {}, 0x56595203),
        camsim::BuildMessage(camsim::kTypeInfoRequest, {0, 0, 0, 0}),
        camsim::BuildMessage(camsim::kTypeEepromRequest, {}, 0),
        camsim::BuildMessage(camsim::kTypeStreamStart, {1}),
        camsim::BuildMessage(camsim::kTypeSystemDataRequest, {0, 0}),
        camsim::BuildMessage(camsim::kTypeFpgaRegister, {0, 0, 0, 0}),
        camsim::BuildMessage(camsim::kTypeUpdate, std::vector<uint8_t>(100)),
        camsim::BuildMessage(camsim::kTypeEepromWrite, std::vector<uint8_t>(8194, 0x11), 7),
        camsim::BuildMessage(camsim::kTypeEepromWrite, std::vector<uint8_t>(8193, 0x22)),
    };
    for (const auto& m : malformed) {
        ASSERT_TRUE(client->Send(m));
    }
    // The two image writes close the list, so when the second is recorded all nine have been read,
    // and the silence checked below is not just a late arrival.
    ASSERT_TRUE(sim->WaitForMessages(camsim::kTypeEepromWrite, 2, kWait));
    EXPECT_EQ(sim->Messages().size(), malformed.size());
    EXPECT_TRUE(client->QuietFor(300));  // no reply, no frame
    EXPECT_EQ(sim->GetEeprom(), erased);

    // A register request carries the caller's first word and is still answered.
    std::vector<uint8_t> fpga(8, 0);
    ASSERT_TRUE(client->Send(camsim::BuildMessage(camsim::kTypeFpgaRegister, fpga, 0x99)));
    auto m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, camsim::kTypeFpgaRegister);
    // Shows that the connection has outlived the malformed requests.
    ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
    m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, camsim::kTypeInfo);
}

TEST_F(CamsimTest, MessageFaultsTouchOnlyTheirScope) {
    Faults f;
    f.scope = Faults::kInfoReply;
    f.wrongMagic = 0xDEADBEEF;
    f.lengthDelta = 4;
    StartCamera({}, f);
    auto client = Connect();
    ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
    auto m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->magic, 0xDEADBEEFu);
    EXPECT_EQ(m->length, 532u);
    // The extra 4 bytes are really sent and not only announced: otherwise the next reply would be
    // read from the wrong place and its magic would not match.
    EXPECT_EQ(m->payload.size(), 516u);
    EXPECT_EQ(m->payload[4], 0x21);
    ASSERT_TRUE(client->SendCommand(camsim::kTypeEepromRequest));
    m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->magic, camsim::kMagic);
    EXPECT_EQ(m->length, 8210u);

    // The new faults take effect on the open connection, without a restart.
    f.scope = Faults::kFrames;
    f.wrongMagic = 0;
    f.lengthDelta = -6;
    sim->SetFaults(f);
    ASSERT_TRUE(client->SendCommand(camsim::kTypeStreamStart));
    m = client->ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, camsim::kTypeRawFrame);
    // A full frame less 6 bytes: 16 + 615680 - 6 = 615690.
    EXPECT_EQ(m->length, 16u + 2 * 307840 - 6);
}

TEST_F(CamsimTest, FrameFaultsStrikeAtTheirFrame) {
    // A negative acknowledgement in every second slot.
    {
        Faults f;
        f.nakEvery = 2;
        Settings s;
        s.frameRate = 0;
        StartCamera(s, f);
        auto client = Stream();
        for (int slot = 0; slot < 4; ++slot) {
            auto m = client->ReadMessage();
            ASSERT_TRUE(m);
            // Slots count from 0, so with nakEvery at 2 the frames come in slots 0 and 2 and the
            // refusals in 1 and 3.
            if (slot % 2 == 0) {
                EXPECT_EQ(m->type, camsim::kTypeRawFrame);
            } else {
                EXPECT_EQ(m->type, camsim::kTypeNak);
                EXPECT_EQ(m->length, 20u);
                EXPECT_EQ(GetU16(&m->payload[0]), 0x23);
                EXPECT_EQ(GetU16(&m->payload[2]), 1);
            }
        }
        sim->Stop();
    }
    // End of stream in the middle of frame 1.
    {
        Faults f;
        f.endMidFrameAt = 1;
        StartCamera({}, f);
        auto client = Stream();
        auto m = client->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, camsim::kTypeRawFrame);
        auto header = client->Read(16);
        ASSERT_TRUE(header);
        // The header still announces the full 615680-byte payload, although only 307840 bytes of
        // it follow.
        EXPECT_EQ(GetU32(header->data() + 4), 16u + 2 * 307840);
        EXPECT_TRUE(client->Read(307840));  // half the payload
        EXPECT_FALSE(client->Read(1));
        EXPECT_TRUE(client->EndsWithin(kWait));
        sim->Stop();
    }
    // A dropped connection in place of frame 2.
    {
        Faults f;
        f.dropAt = 2;
        StartCamera({}, f);
        auto client = Stream();
        // Frames 0 and 1 arrive whole before the drop.
        EXPECT_TRUE(client->ReadMessage());
        EXPECT_TRUE(client->ReadMessage());
        EXPECT_TRUE(client->EndsWithin(kWait));
        // The camera still reads what the peer sends after its side ended.
        ASSERT_TRUE(client->SendCommand(camsim::kTypeKeepAlive));
        EXPECT_TRUE(sim->WaitForMessages(camsim::kTypeKeepAlive, 1, kWait));
        sim->Stop();
    }
    // A stall from frame 2 that answers nothing, then resumes when cleared.
    {
        Faults f;
        f.stallAt = 2;
        StartCamera({}, f);
        auto client = Stream();
        EXPECT_TRUE(client->ReadMessage());
        EXPECT_TRUE(client->ReadMessage());
        ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
        EXPECT_TRUE(client->QuietFor(300));
        sim->SetFaults({});
        // The stream goes on first: the request sent during the stall is not answered ahead of the
        // next frame.
        auto m = client->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, camsim::kTypeRawFrame);
        sim->Stop();
    }
}

TEST_F(CamsimTest, AStallFromTheStartLeavesTheInformationRequestUnanswered) {
    Faults f;
    f.stallAt = 0;
    StartCamera({}, f);
    auto client = Connect();
    ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
    // Waiting for the record first proves that the request arrived, so the silence after it is the
    // stall's doing.
    ASSERT_TRUE(sim->WaitForMessages(camsim::kTypeInfoRequest, 1, kWait));
    EXPECT_TRUE(client->QuietFor(300));
}

TEST_F(CamsimTest, WriteFaultsShapeTheSends) {
    struct Case {
        const char* what;
        bool oneByte;
        std::vector<size_t> pieces;
        uint64_t sends;
    };
    // One piece of 20, a hundred of 1 and one larger than the message, which takes the remaining
    // 408 of 528 bytes: 102 sends.
    std::vector<size_t> issuePattern = {20};
    issuePattern.insert(issuePattern.end(), 100, 1);
    issuePattern.push_back(1u << 30);
    // With pieces of 100 the last size repeats, so 528 bytes go out as five full pieces and one of
    // 28, six sends.
    const Case cases[] = {
        {"one byte per send", true, {}, 528},
        {"20 bytes, 100 single bytes, the rest", false, issuePattern, 102},
        {"pieces of 100, the last one repeating", false, {100}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Faults f;
        f.oneByteWrites = c.oneByte;
        f.writePieces = c.pieces;
        StartCamera({}, f);
        auto client = Connect();
        ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
        auto m = client->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->length, 528u);
        // However the bytes are cut up, the reply must be the same block as without faults.
        EXPECT_EQ(m->payload, camsim::BuildInfoBlock(Settings{}));
        EXPECT_EQ(StatsOnceSent(1).sendCalls, c.sends);
        sim->Stop();
    }
}

TEST_F(CamsimTest, CoalescedWritesSendTwoMessagesAtOnceAndALoneOneLater) {
    Faults f;
    f.coalescedWrites = true;
    StartCamera({}, f);
    auto client = Connect();
    ASSERT_TRUE(client->SendCommand(camsim::kTypeInfoRequest));
    auto m = client->ReadMessage();  // alone, after the hold
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, camsim::kTypeInfo);
    EXPECT_EQ(StatsOnceSent(1).sendCalls, 1u);

    ASSERT_TRUE(client->SendCommand(camsim::kTypeStreamStart));
    for (int i = 0; i < 4; ++i) {
        m = client->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, camsim::kTypeRawFrame);
    }
    const camsim::Stats stats = StatsOnceSent(5);
    EXPECT_GE(stats.messagesSent, 5u);
    // The information reply went out alone in one send and the frames go in pairs: five messages
    // make 1 + 4 / 2 = 3 sends.
    EXPECT_EQ(stats.sendCalls, 1 + (stats.messagesSent - 1) / 2);
}

TEST_F(CamsimTest, InjectedBytesAndDroppedConnections) {
    StartCamera();
    auto first = Connect();
    auto second = Connect();
    // Inject names a connection by its number, so both must have been accepted before number 1 is
    // used.
    ASSERT_TRUE(sim->WaitForConnections(2, kWait));
    EXPECT_EQ(sim->OpenConnections(), 2);

    std::vector<uint8_t> acks = camsim::BuildMessage(camsim::kTypeAck, {1, 0, 2, 0});
    const std::vector<uint8_t> nak = camsim::BuildMessage(camsim::kTypeNak, {3, 0, 4, 0});
    // Two messages of 20 bytes are joined into one run, which the second client reads back as 40
    // bytes.
    acks.insert(acks.end(), nak.begin(), nak.end());
    ASSERT_TRUE(sim->Inject(1, acks));
    EXPECT_FALSE(sim->Inject(7, acks));
    EXPECT_EQ(second->Read(40), acks);
    EXPECT_TRUE(first->QuietFor(100));

    sim->DropConnections();
    EXPECT_TRUE(first->EndsWithin(kWait));
    EXPECT_TRUE(second->EndsWithin(kWait));
    EXPECT_EQ(sim->OpenConnections(), 0);
    // Number 0 was open a moment ago; after the drop it is refused like the unknown number 7.
    EXPECT_FALSE(sim->Inject(0, acks));
}

TEST_F(CamsimTest, SlowReaderStillReceivesALargeMessageWhole) {
    Faults f;
    // The 8210-byte message needs at least 129 reads of 64 bytes, so it has to be put together
    // from many parts.
    f.readPiece = 64;
    f.readGapUs = 200;
    StartCamera({}, f);
    auto client = Connect();
    std::vector<uint8_t> image(8194);
    for (size_t i = 0; i < image.size(); ++i) {
        // A plain i would repeat every 256 bytes. Mixing in the block number makes the blocks
        // differ (byte 0 is 0, byte 256 is 1), so swapped or repeated blocks show up.
        image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    const std::vector<uint8_t> message = camsim::BuildMessage(camsim::kTypeEepromWrite, image);
    ASSERT_TRUE(client->Send(message));
    ASSERT_TRUE(sim->WaitForMessages(camsim::kTypeEepromWrite, 1, kWait));
    EXPECT_EQ(sim->Messages(camsim::kTypeEepromWrite)[0].bytes, message);
    EXPECT_EQ(sim->GetEeprom(), image);
}

TEST_F(CamsimTest, ServesThirtyThreeConnectionsAtOnce) {
    StartCamera();
    std::vector<std::unique_ptr<RawClient>> clients;
    // All the requests go out before a reply is read, and the vector keeps the clients alive, so
    // the 33 connections really are open together.
    for (int i = 0; i < 33; ++i) {
        clients.push_back(Connect());
        ASSERT_TRUE(clients.back()->SendCommand(camsim::kTypeInfoRequest));
    }
    for (auto& c : clients) {
        auto m = c->ReadMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, camsim::kTypeInfo);
    }
    EXPECT_EQ(sim->OpenConnections(), 33);
    EXPECT_EQ(sim->Messages(camsim::kTypeInfoRequest).size(), 33u);
}

TEST_F(CamsimTest, StartRefusesABusyPortAndStopsCleanly) {
    StartCamera();
    CameraSimulator other;
    // The first simulator still holds this port, so the second must fail and say why in Error.
    EXPECT_FALSE(other.Start(sim->Port()));
    EXPECT_FALSE(other.Error().empty());
    EXPECT_FALSE(sim->Start(0));  // already running
    auto client = Stream();
    ASSERT_TRUE(client->ReadMessage());
    // Stopped while a client is still streaming, which must end that client's connection and leave
    // the simulator fit for another Start.
    sim->Stop();
    EXPECT_FALSE(sim->Running());
    EXPECT_TRUE(client->EndsWithin(kWait));
    ASSERT_TRUE(sim->Start(0));  // and runs again
    auto again = Connect();
    ASSERT_TRUE(again->SendCommand(camsim::kTypeInfoRequest));
    EXPECT_TRUE(again->ReadMessage());
}

}  // namespace
