#include "camera/BlackBodyDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/config/AppContext.h"
#include "core/config/RoiItem.h"
#include "core/log/LoggerEx.h"
#include "sim/blackbody_scene.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"
#include "tests/support/trace_capture.h"

namespace {

constexpr int kW = 640, kH = 480;
const camsim::Range kNormal{"NORMAL", -20.0f, 120.0f, 2000, 14000};
constexpr float kRefTemp = 40.8f;  // 40.0 + BB_OFFSET_VALUE

// Slot 2 as the ROI manager keeps it: normalised corners, a send that can fail.
class FakeSlot : public IBlackBodySlot {
public:
    FakeSlot() { m_item.m_nIndex = kBBRoiSlot; }
    STRUCT_ROI_ITEM& GetSlot() override { return m_item; }
    void SetRoiRect(const pv::Rect& c) override {
        const pv::Rect r{std::min(c.left, c.right), std::min(c.top, c.bottom),
                         std::max(c.left, c.right), std::max(c.top, c.bottom)};
        m_item.m_rcCorners = m_item.m_rcImage = r;
    }
    bool SendSlot() override {
        ++m_nSends;
        return m_bSendOk;
    }
    void ResetSlot() override {
        m_item = STRUCT_ROI_ITEM{};
        m_item.m_nIndex = kBBRoiSlot;
        ++m_nResets;
    }

    STRUCT_ROI_ITEM m_item;
    bool m_bSendOk = true;
    int m_nSends = 0;
    int m_nResets = 0;
};

// Raw counts of one frame of a scene, as the camera sends them.
std::vector<uint16_t> RawFrame(const camsim::Scene& scene, int frame, int w = kW, int h = kH) {
    std::vector<float> celsius(static_cast<size_t>(w) * h);
    scene.Render(frame, w, h, celsius.data());
    std::vector<uint16_t> raw(celsius.size());
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = camsim::RawFromCelsius(kNormal, celsius[i]);
    return raw;
}

std::shared_ptr<const camsim::Scene> Disc(int cx, int cy, int diameter = 12, float error = 0.0f) {
    camsim::BlackBody bb;
    bb.cx = cx;
    bb.cy = cy;
    bb.diameter = diameter;
    bb.error = error;
    return camsim::WithBlackBody(camsim::MakeWarmRoom(), bb);
}

// Three people standing in the room, no blackbody.
std::shared_ptr<const camsim::Scene> People() {
    camsim::PeopleFrame f;
    for (int cx : {150, 320, 490}) {
        camsim::Person p;
        p.cx = cx;
        p.top = 120 + cx / 10;
        p.shoulderW = 96;
        f.people.push_back(p);
    }
    f.people[1].face = 38.6f;
    return camsim::MakePeopleScene({f}, 3);
}

int Mean2x2UpLeft(const std::vector<uint16_t>& raw, int x, int y) {
    return (raw[(y - 1) * kW + x - 1] + raw[(y - 1) * kW + x] + raw[y * kW + x - 1] +
            raw[y * kW + x]) /
           4;
}

// Runs the camera manager's blackbody step frame by frame and keeps the
// manager's side of its state, as the pipeline does.
class BlackBodyStep : public ::testing::Test {
protected:
    void SetUp() override {
        CLoggerEx::GetInstance().ClearQueue();
        CLoggerEx::GetInstance().SetEcho(true);
    }
    void TearDown() override {
        CLoggerEx::GetInstance().SetEcho(false);
        CLoggerEx::GetInstance().ClearQueue();
    }

    STRUCT_BB_STEP_RESULT Step(std::vector<uint16_t>& raw, bool automatic = true) {
        STRUCT_BB_STEP_INPUT in;
        in.nWidth = kW;
        in.nHeight = kH;
        in.fMinTemp = m_fMin;
        in.fMaxTemp = m_fMax;
        in.fRefTemp = kRefTemp;
        in.bAuto = automatic;
        in.nFrameCount = ++m_nFrame;
        in.nStatus = m_nStatus;
        in.bAreaSet = m_bAreaSet;
        const STRUCT_BB_STEP_RESULT out = RunBlackBodyStep(m_det, raw.data(), in, m_slot);
        // The step logs synchronously: lines since the last step go to this frame.
        const std::vector<std::string> lines = m_trace.Lines();
        for (size_t i = m_nSeen; i < lines.size(); ++i) {
            if (lines[i].find("BBAD") != std::string::npos)
                m_lines.push_back({m_nFrame, lines[i]});
        }
        m_nSeen = lines.size();
        m_nStatus = out.nStatus;
        m_bAreaSet = out.bAreaSet;
        if (out.bOffsetValid)
            m_nRawOffset = out.nOffset;
        return out;
    }
    STRUCT_BB_STEP_RESULT Step(const camsim::Scene& scene, bool automatic = true) {
        std::vector<uint16_t> raw = RawFrame(scene, m_nFrame);
        return Step(raw, automatic);
    }
    int CountLines(const std::string& text) const {
        return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& l) {
            return l.second.find(text) != std::string::npos;
        }));
    }

    CBlackBodyDetector m_det;
    FakeSlot m_slot;
    float m_fMin = -20.0f, m_fMax = 120.0f;
    uint32_t m_nFrame = 0;
    int m_nStatus = BBAD_DETECTING;
    int m_bAreaSet = 0;
    int m_nRawOffset = 12345;  // the record's nBBRawOffset
    pv::test::TraceCapture m_trace;
    size_t m_nSeen = 0;  // lines of m_trace already looked at
    // The BBAD lines, each with the frame whose step wrote it.
    std::vector<std::pair<uint32_t, std::string>> m_lines;
};

TEST(BlackBodyDistance, CorrectionMatchesTheCalibrationPoints) {
    CBlackBodyDetector det;
    det.SetDistanceCorrection(38, 18, 12, 8, 35.4f, 36.4f, 37.0f, 37.5f);
    const struct {
        int size;
        float correction;
    } cases[] = {{38, 0.6f}, {18, -0.4f}, {12, -1.0f}, {8, -1.5f},
                 {28, 0.1f}, {15, -0.7f}, {0, -2.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(det.GetDistanceCorrection(c.size), c.correction, 1e-5f) << c.size;

    // Equal sizes would divide by zero: the calibration is refused and kept.
    det.SetDistanceCorrection(20, 20, 12, 8, 35.4f, 36.4f, 37.0f, 37.5f);
    EXPECT_NEAR(det.GetDistanceCorrection(38), 0.6f, 1e-5f);

    CBlackBodyDetector fresh;  // construction values
    EXPECT_NEAR(fresh.GetDistanceCorrection(17), 0.038125f * 17 - 1.508125f, 1e-5f);
    EXPECT_NEAR(fresh.GetDistanceCorrection(16), 0.1066667f * 16 - 2.67333f, 1e-5f);
    EXPECT_NEAR(fresh.GetDistanceCorrection(10), 0.26667f * 10 - 4.43333f, 1e-5f);
}

TEST(BlackBodyOffset, FirstTwoCallsApplyNothingAndGapsDropTheirFirstDifference) {
    CBlackBodyDetector det;
    EXPECT_EQ(det.FilterOffset(600, true), 0);
    EXPECT_EQ(det.FilterOffset(600, true), 0);  // the history received the delay line's 0
    EXPECT_EQ(det.FilterOffset(600, true), 2);  // 600 entered: trunc(trunc(600 / 60) x 0.2)
    EXPECT_EQ(det.FilterOffset(600, true), 5);  // trunc(4 + 2 x 0.8)

    // After a gap the first difference never reaches the history.
    CBlackBodyDetector a, b;
    for (int i = 0; i < 10; ++i) {
        a.FilterOffset(100, true);
        b.FilterOffset(100, true);
    }
    EXPECT_EQ(a.FilterOffset(0, false), b.FilterOffset(0, false));
    a.FilterOffset(9999, true);
    b.FilterOffset(100, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.FilterOffset(100, true), b.FilterOffset(100, true)) << i;

    // While nothing is found the offset keeps being applied, moving toward the history mean.
    CBlackBodyDetector c;
    for (int i = 0; i < 80; ++i)
        c.FilterOffset(-300, true);
    const int held = c.GetSmoothedOffset();
    EXPECT_LT(held, -250);
    EXPECT_EQ(c.FilterOffset(0, false), held);
}

TEST(BlackBodyOffset, ExpectedLevelIsTheRangeMappedOntoTwoToFourteenThousand) {
    // Range 20..120, target 40: 4400. A block reading 4300 is 100 short; the
    // filter's truncation leaves it settled 4 counts short of that.
    const struct {
        uint16_t block;
        int settled;
    } cases[] = {{4400, 0}, {4300, 96}, {4500, -96}};
    for (const auto& c : cases) {
        CBlackBodyDetector det;
        std::vector<uint16_t> raw(kW * kH);
        int offset = 0;
        for (int i = 0; i < 200; ++i) {
            std::fill(raw.begin(), raw.end(), 3000);
            raw[99 * kW + 99] = raw[99 * kW + 100] = raw[100 * kW + 99] = raw[100 * kW + 100] =
                c.block;
            offset =
                det.ApplyOffset(raw.data(), kW, kH, {99, 99, 101, 101}, 20.0f, 120.0f, 40.0f, true);
        }
        EXPECT_EQ(offset, c.settled) << c.block;
        EXPECT_EQ(raw[0], 3000 + c.settled);
    }
}

TEST(BlackBodyOffset, CorrectedValuesStayWithinTheRawLevels) {
    // Settle an offset of +96 and one of -96, then check the clamping on a row of values.
    for (int sign : {1, -1}) {
        CBlackBodyDetector det;
        std::vector<uint16_t> raw(kW * kH, 4400 - sign * 100);
        int offset = 0;
        for (int i = 0; i < 200; ++i) {
            std::fill(raw.begin(), raw.end(), 4400 - sign * 100);
            offset = det.ApplyOffset(raw.data(), kW, kH, {0, 0, 2, 2}, 20.0f, 120.0f, 40.0f, true);
        }
        ASSERT_EQ(offset, sign * 96);
        const uint16_t before[] = {0, 1990, 2010, 2050, 7000, 13950, 13990, 14010, 65535};
        std::vector<uint16_t> row(kW * kH, 7000);
        std::copy(std::begin(before), std::end(before), row.begin() + 1000);
        det.ApplyOffset(row.data(), kW, kH, {0, 0, 2, 2}, 20.0f, 120.0f, 40.0f, false);
        for (size_t i = 0; i < std::size(before); ++i) {
            const int expected = std::clamp(before[i] + offset, 2000, 14000);
            EXPECT_EQ(row[1000 + i], expected) << before[i] << " with " << offset;
        }
    }
}

TEST(BlackBodyResize, BilinearSamplesAndLimits) {
    const uint16_t src[] = {0, 100, 200, 300};  // 2 x 2
    uint16_t dst[9];
    ResizeBilinear(src, 2, 2, dst, 3, 3);
    const uint16_t expected[] = {0, 50, 100, 100, 150, 200, 200, 250, 300};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dst[i], expected[i]) << i;

    const uint16_t hot[] = {0x3FFF, 0xFFFF, 0x4000, 0x1000};
    uint16_t same[4];
    ResizeBilinear(hot, 2, 2, same, 2, 2);
    EXPECT_EQ(same[0], 0x3FFF);
    EXPECT_EQ(same[1], 0x3FFF);
    EXPECT_EQ(same[2], 0x3FFF);
    EXPECT_EQ(same[3], 0x1000);

    uint16_t one = 7;
    ResizeBilinear(src, 2, 2, &one, 1, 1);  // a single sample: the first pixel
    EXPECT_EQ(one, 0);
}

TEST_F(BlackBodyStep, DiscIsReportedFromTheSixthFrameOfFullSearch) {
    for (int diameter : {8, 10, 12, 14, 16}) {
        CBlackBodyDetector det;
        const auto scene = Disc(300, 200, diameter);
        for (int frame = 1; frame <= 12; ++frame) {
            std::vector<uint16_t> raw = RawFrame(*scene, frame);
            pv::Rect rc{0, 0, 0, 0};
            int offset = 0;
            const bool found = det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc,
                                          &offset, false, {0, 0, kW, kH});
            ASSERT_EQ(found, frame >= 6) << "diameter " << diameter << " frame " << frame;
            if (found) {
                EXPECT_TRUE(rc.left < 300 && 300 <= rc.right && rc.top < 200 && 200 <= rc.bottom)
                    << diameter;
                EXPECT_LE(std::abs(det.GetCenter().x - 300), 1) << diameter;
                EXPECT_LE(std::abs(det.GetCenter().y - 200), 1) << diameter;
            }
        }
    }

    // Through the pipeline step: one "Detection OK" line, at frame 6, and the slot on the disc.
    const auto scene = Disc(300, 200);
    for (int i = 0; i < 8; ++i)
        Step(*scene);
    EXPECT_EQ(CountLines("Detection OK"), 1);
    ASSERT_FALSE(m_lines.empty());
    EXPECT_EQ(m_lines.back().first, 6u);
    EXPECT_EQ(m_nStatus, BBAD_DETECTED);
    EXPECT_EQ(m_bAreaSet, 1);
    EXPECT_EQ(m_slot.m_item.m_bUsed, 1);
    EXPECT_EQ(m_slot.m_item.m_nType, 2);
    EXPECT_EQ(m_slot.m_item.m_nPointCount, 8);
    EXPECT_EQ(m_slot.m_item.m_clrColor, 0x00FFFFu);
    EXPECT_EQ(m_slot.m_item.m_strName, CAppContext::GetInstance().LoadText(50138));
    const pv::Rect& rc = m_slot.m_item.m_rcImage;
    EXPECT_TRUE(rc.left < 300 && 300 <= rc.right && rc.top < 200 && 200 <= rc.bottom);
    EXPECT_EQ(m_slot.m_nSends, 1);  // the tracked disc stays inside the slot
}

TEST_F(BlackBodyStep, DemoSceneBlackbodyIsKeptWhilePeopleComeAndGo) {
    const auto scene = camsim::MakeDemoScene(camsim::Settings{}, 0, 1);
    for (int frame = 1; frame <= camsim::kPeopleDemoFrames; ++frame) {
        Step(*scene);
        ASSERT_EQ(m_nStatus, frame < 6 ? BBAD_DETECTING : BBAD_DETECTED) << frame;
    }
    EXPECT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(CountLines("Detection OK"), 1);
    const pv::Rect& rc = m_slot.m_item.m_rcImage;
    EXPECT_TRUE(rc.left < 580 && 580 <= rc.right && rc.top < 60 && 60 <= rc.bottom);
    EXPECT_EQ(m_slot.m_nSends, 1);
}

TEST_F(BlackBodyStep, OneFailedFrameStartsTheConfirmationAgain) {
    const auto disc = Disc(300, 200);
    const auto room = camsim::MakeWarmRoom();
    std::vector<bool> found;
    for (int frame = 1; frame <= 12; ++frame) {
        const camsim::Scene& scene = frame == 4 ? *room : *disc;
        std::vector<uint16_t> raw = RawFrame(scene, frame);
        pv::Rect rc;
        int offset;
        found.push_back(m_det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc, &offset,
                                     false, {0, 0, kW, kH}));
    }
    const std::vector<bool> expected = {false, false, false, false, false, false,
                                        false, false, false, true,  true,  true};
    EXPECT_EQ(found, expected);
}

TEST_F(BlackBodyStep, TrackedDiscIsFollowedWhenItMoves) {
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Step(*Disc(300, 200)).nStatus, i < 5 ? BBAD_DETECTING : BBAD_DETECTED);
    ASSERT_TRUE(m_det.IsTracking());
    // Small moves are followed frame by frame by the local match.
    const struct {
        int dx, dy;
    } moves[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {3, 4}, {0, 4}, {-2, 2}, {-4, 0}};
    for (const auto& m : moves) {
        std::vector<uint16_t> raw = RawFrame(*Disc(300 + m.dx, 200 + m.dy), m_nFrame);
        pv::Rect rc;
        int offset;
        ASSERT_TRUE(m_det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc, &offset, false,
                                 {0, 0, kW, kH}))
            << m.dx << "," << m.dy;
        const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
        EXPECT_LE(std::abs(cx - (300 + m.dx)), 2) << m.dx << "," << m.dy;
        EXPECT_LE(std::abs(cy - (200 + m.dy)), 2) << m.dx << "," << m.dy;
        EXPECT_GE(rc.Width(), 12);  // keeps its size away from the locked centre
    }

    // A jump beyond the tracking window loses one frame; the wider search
    // finds it on the next, and the slot follows it without a new line.
    const int sendsBefore = m_slot.m_nSends;
    EXPECT_EQ(Step(*Disc(318, 214)).nStatus, BBAD_DETECTING);  // before frame 50
    EXPECT_FALSE(m_det.IsTracking());
    EXPECT_EQ(Step(*Disc(318, 214)).nStatus, BBAD_DETECTED);
    EXPECT_TRUE(m_det.IsTracking());
    EXPECT_LE(std::abs(m_det.GetCenter().x - 318), 1);
    EXPECT_LE(std::abs(m_det.GetCenter().y - 214), 1);
    EXPECT_EQ(m_slot.m_nSends, sendsBefore + 1);
    const pv::Rect& rc = m_slot.m_item.m_rcImage;
    EXPECT_TRUE(rc.left < 318 && 318 <= rc.right && rc.top < 214 && 214 <= rc.bottom);
    EXPECT_EQ(CountLines("Detection OK"), 1);
    EXPECT_EQ(CountLines("BBAD Status : Detecting..."), 1);
}

TEST_F(BlackBodyStep, NothingInViewGivesTheDefaultAreaOnceAtFrameFifty) {
    const auto scene = People();
    for (int frame = 1; frame <= 49; ++frame) {
        const STRUCT_BB_STEP_RESULT r = Step(*scene);
        ASSERT_EQ(r.nStatus, BBAD_DETECTING) << frame;
        ASSERT_FALSE(r.bOffsetValid) << frame;
    }
    EXPECT_EQ(m_nRawOffset, 12345);  // not written while detecting
    EXPECT_EQ(m_slot.m_nSends, 0);
    for (int frame = 50; frame <= 70; ++frame)
        EXPECT_EQ(Step(*scene).nStatus, BBAD_DEFAULT_AREA) << frame;
    EXPECT_EQ(m_nRawOffset, 0);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].first, 50u);
    EXPECT_EQ(m_lines[0].second,
              "- [ FT-STRM ] BBAD Status : Detection Fail.  Default BBArea Setting. l[20], "
              "t[170], r[40], b[190], w[20], h[20]");
    EXPECT_EQ(m_slot.m_item.m_rcImage, (pv::Rect{20, 170, 40, 190}));
    EXPECT_EQ(m_slot.m_item.m_bUsed, 1);
    EXPECT_EQ(m_slot.m_nSends, 1);
}

TEST_F(BlackBodyStep, FailedSendResetsTheSlotAndTheAreaCountsAsSet) {
    m_slot.m_bSendOk = false;
    const auto scene = camsim::MakeWarmRoom();
    for (int frame = 1; frame <= 55; ++frame)
        Step(*scene);
    EXPECT_EQ(m_slot.m_nResets, 1);
    EXPECT_EQ(m_slot.m_item.m_bUsed, 0);
    EXPECT_EQ(m_slot.m_item.m_nIndex, kBBRoiSlot);
    EXPECT_EQ(m_bAreaSet, 1);
    EXPECT_EQ(m_nStatus, BBAD_DEFAULT_AREA);
    EXPECT_EQ(CountLines("Default BBArea"), 1);
}

TEST_F(BlackBodyStep, ManualAreaIsMeasuredAtItsWarmestPoint) {
    m_slot.SetRoiRect({290, 190, 310, 210});
    m_slot.m_item.m_bUsed = 1;
    const auto scene = Disc(300, 200);
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        const STRUCT_BB_STEP_RESULT r = Step(*scene, false);
        EXPECT_EQ(r.nStatus, BBAD_MANUAL);
        EXPECT_TRUE(r.bOffsetValid);
        offsets.push_back(r.nOffset);
    }
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 0);
    EXPECT_EQ(CountLines("Manual Detection"), 1);
    EXPECT_EQ(m_lines[0].second,
              "- [ FT-STRM ] BBAD Status : Manual Detection.  l[290], t[190], r[310], b[210], "
              "w[20], h[20]");
    const pv::Rect m = m_det.GetMeasureRect();
    EXPECT_LE(std::abs(m.left + 1 - 300), 1);
    EXPECT_LE(std::abs(m.top + 1 - 200), 1);
    EXPECT_EQ(m_slot.m_nSends, 0);  // manual mode leaves the slot to the user
}

TEST_F(BlackBodyStep, RawErrorOfOneHundredCountsIsTakenOut) {
    // No distance correction, so the blackbody should read exactly its own temperature.
    m_det.SetDistanceCorrection(38, 18, 12, 8, 36.0f, 36.0f, 36.0f, 36.0f);
    const auto scene = Disc(300, 200, 12, camsim::RawError(kNormal, 100));
    const int expected = static_cast<int>(12000.0f / 140.0f * (kRefTemp + 20.0f) + 2000.0f);
    std::vector<int> offsets;
    std::vector<uint16_t> raw;
    for (int frame = 0; frame < 240; ++frame) {
        raw = RawFrame(*scene, frame);
        if (frame == 0) {
            EXPECT_GE(Mean2x2UpLeft(raw, 300, 200) - expected, 95);  // the error to take out
        }
        Step(raw);
        offsets.push_back(m_nRawOffset);
    }
    EXPECT_EQ(m_nStatus, BBAD_DETECTED);
    // It moves toward the error steadily and then holds, a few counts short:
    // the filter truncates, and the measuring block sits beside the disc's peak.
    EXPECT_GT(offsets[60], -90);
    EXPECT_LT(offsets[120], -85);
    for (int frame = 180; frame < 240; ++frame) {
        EXPECT_GE(offsets[frame], -100) << frame;
        EXPECT_LE(offsets[frame], -90) << frame;
    }
    const pv::Point c = m_det.GetCenter();
    EXPECT_LE(std::abs(Mean2x2UpLeft(raw, c.x, c.y) - expected), 8);
}

// The grown region's extent times 1.6 is the size the distance correction
// reads: here the correction is 18 - size degrees between sizes 12 and 18.
TEST_F(BlackBodyStep, GrownSizeChoosesTheDistanceCorrection) {
    m_det.SetDistanceCorrection(38, 18, 12, 8, 36.0f, 36.0f, 30.0f, 30.0f);
    const auto scene = Disc(300, 200, 12);
    for (int frame = 0; frame < 240; ++frame)
        Step(*scene);
    ASSERT_EQ(m_nStatus, BBAD_DETECTED);
    // A disc 12 across grows to 11 pixels between its edges: size 17, so the
    // disc should read 1 degree warmer, about 86 counts.
    EXPECT_EQ(m_det.GetSize(), 17);
    EXPECT_NEAR(m_nRawOffset, 12000.0f / 140.0f, 6.0f);
}

TEST_F(BlackBodyStep, RangeWithoutSpanSkipsTheCorrectionWithOneLine) {
    m_fMin = m_fMax = 0.0f;
    const auto scene = Disc(300, 200);
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<uint16_t> raw = RawFrame(*scene, frame);
        const std::vector<uint16_t> before = raw;
        Step(raw);
        EXPECT_EQ(raw, before) << frame;
        EXPECT_EQ(m_det.GetSmoothedOffset(), 0);
    }
    EXPECT_EQ(CountLines("Temperature Range Missing"), 1);
    EXPECT_EQ(m_nStatus, BBAD_DETECTED);  // the search itself goes on
}

TEST_F(BlackBodyStep, BlackbodyAtTheImageEdgesReadsOnlyInsideTheImage) {
    // Discs cut by every corner and edge, and manual areas reaching outside the
    // image or lying wholly outside it; AddressSanitizer checks every read.
    const pv::Point centres[] = {{0, 0},      {3, 3},      {kW - 1, 0},        {kW - 4, kH - 4},
                                 {0, kH - 1}, {kW / 2, 0}, {kW - 2, kH / 2},   {8, 240},
                                 {17, 17},    {20, 100},   {kW - 18, kH - 18}, {300, kH - 17}};
    for (const pv::Point& c : centres) {
        CBlackBodyDetector det;
        const auto scene = Disc(c.x, c.y, 16);
        for (int frame = 0; frame < 8; ++frame) {
            std::vector<uint16_t> raw = RawFrame(*scene, frame);
            pv::Rect rc;
            int offset;
            det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc, &offset, false,
                       {0, 0, kW, kH});
            const pv::Rect areas[] = {{c.x - 10, c.y - 10, c.x + 10, c.y + 10},
                                      {-50, -50, -20, -20},
                                      {kW + 5, kH + 5, kW + 40, kH + 40},
                                      {c.x, c.y, c.x, c.y}};
            for (const pv::Rect& area : areas)
                det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc, &offset, true, area);
        }
    }
    // Smooth warm spots without a rim near the borders: candidates whose edge
    // walks find no edge and run their full length toward the border.
    for (const pv::Point& c :
         {pv::Point{17, 17}, pv::Point{kW - 18, 240}, pv::Point{320, kH - 18}}) {
        CBlackBodyDetector det;
        std::vector<uint16_t> raw(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float d2 = static_cast<float>((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y));
                raw[y * kW + x] = static_cast<uint16_t>(5000 + 2500 * std::exp(-d2 / 72.0f));
            }
        pv::Rect rc;
        int offset;
        for (int frame = 0; frame < 3; ++frame)
            det.Detect(raw.data(), kW, kH, -20.0f, 120.0f, kRefTemp, &rc, &offset, false,
                       {0, 0, kW, kH});
    }
    // A small image: nothing to search, nothing read outside.
    CBlackBodyDetector det;
    std::vector<uint16_t> tiny(20 * 10, 5000);
    pv::Rect rc;
    int offset;
    EXPECT_FALSE(det.Detect(tiny.data(), 20, 10, -20.0f, 120.0f, kRefTemp, &rc, &offset, false,
                            {0, 0, 20, 10}));
    EXPECT_TRUE(det.Detect(tiny.data(), 20, 10, -20.0f, 120.0f, kRefTemp, &rc, &offset, true,
                           {0, 0, 20, 10}));
}

}  // namespace
