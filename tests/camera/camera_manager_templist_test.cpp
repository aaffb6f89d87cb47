// The temperature list and the pixel-count compensation on frames of the
// test's own: which faces are listed, the list's caps and ageing, the shift
// with and without a blackbody, and the compensation offsets.
#include <cmath>
#include <limits>

#include "tests/camera/camera_manager_probe.h"
#include "tests/camera/camera_manager_support.h"

namespace {

using cmtest::kStepHeight;
using cmtest::kStepWidth;

constexpr pv::Rect kCentral{200, 150, 240, 200};  // well inside the image

// Fixture for the list tests. StepFixture supplies a manager with no camera, a 640 x 480 frame and
// a clock that stands still unless a test moves m_now, so the age of an item is exact.
class TempListTest : public cmtest::StepFixture {
protected:
    // The base set-up runs first because it creates m_config, the manager and the frame written to
    // below. The manager holds a pointer to this m_config, so a test may still change a limit
    // before it calls an update.
    void SetUp() override {
        StepFixture::SetUp();
        m_config->m_fFixBaseTemp = 34.0f;
        m_config->m_fCutlineMinTemp = 30.0f;
        m_config->m_fCutlineMaxTemp = 42.0f;
        m_config->m_nMaxListCount = 2000;
        m_config->m_nListDelThresholdTime = 600000;
        m_config->m_nListKeepCount = 200;
        // Both temperature planes start at one value, so the shift applied to the frame can be
        // read from a single pixel: 26.5 afterwards means a shift of 1.5.
        Fill(25.0f);
        // The value lies above the frame numbers AddItems gives in these tests, so an item added
        // by the update is recognisable by its nFrame of 500.
        Probe().SetFrameCount(500);
    }
    auto& List() { return Probe().TempList(); }
    // Appends count items behind those already listed, numbered from 0 in nFrame, so the front of
    // the list holds the first ones added. Each new item goes straight into a counted pointer,
    // which owns it from then on. The fields not set here keep their initial values, and later
    // checks for 0 rely on that.
    void AddItems(int count, float temp, uint32_t tick) {
        for (int i = 0; i < count; ++i) {
            auto* item = new STRUCT_TEMP_ITEM;
            item->nFrame = i;
            item->fTemp = temp;
            item->dwTick = tick;
            List().emplace_back(item);
        }
    }
};

// Of the five faces, the first starts too near the left edge and the second too near the top. The
// third, at 43.0, is above the upper cut of 42. The fourth, at 28.0, is below the lower cut of 30
// but is raised to it instead of being dropped, and the fifth passes unchanged, which leaves two
// items.
TEST_F(TempListTest, OnlyFacesWellInsideAndBelowTheUpperCutAreListed) {
    m_config->m_fFixBaseTemp = 0.0f;  // nothing moves: the listed values show as they are
    const pv::Rect sideBand{30, 150, 70, 200}, topBand{300, 20, 340, 70};
    const pv::Rect inside1{100, 100, 140, 150}, inside2{400, 100, 440, 150};
    SetTargets({sideBand, topBand, kCentral, inside1, inside2},
               {36.0f, 36.0f, 43.0f, 28.0f, 41.9f});
    m_manager->UpdateTempList();
    // A fatal check, because the lines below index the first two items.
    ASSERT_EQ(List().size(), 2u);
    EXPECT_FLOAT_EQ(List()[0]->fTemp, 30.0f);  // raised to the lower cut
    EXPECT_FLOAT_EQ(List()[1]->fTemp, 41.9f);
    EXPECT_EQ(List()[0]->nFrame, 500);
    EXPECT_EQ(List()[0]->dwTick, m_now);
    EXPECT_EQ(List()[0]->nFlag, 1);
    // The manager's copy took the cut value; the frame kept the measured one.
    EXPECT_FLOAT_EQ(Probe().Targets()[3].fTemp, 30.0f);
    EXPECT_FLOAT_EQ(Frame().targets[3].fTemp, 28.0f);
}

// Nine items at 33 and the new face at 33 give a mean of 33. The base temperature of 34 less this
// mean is a base offset of 1.0, and the zero offset of 0.5 is added to it, so the frame moves by
// 1.5.
TEST_F(TempListTest, WithoutBlackbodyTheFrameMovesToTheBaseTemperature) {
    AddItems(9, 33.0f, m_now);
    m_record.imageConfig.ZERO_OFFSET = 0.5f;
    SetTargets({{30, 150, 70, 200}, kCentral}, {35.0f, 33.0f});  // only the second is listed
    m_manager->UpdateTempList();

    ASSERT_EQ(List().size(), 10u);
    // The mean and the base offset are kept twice, in the manager and in the camera record, and
    // the two have to agree.
    EXPECT_FLOAT_EQ(m_manager->m_fTempMean, 33.0f);
    EXPECT_FLOAT_EQ(m_manager->m_fBaseOffset, 1.0f);
    EXPECT_FLOAT_EQ(m_record.fListMeanTemp, 33.0f);
    EXPECT_FLOAT_EQ(m_record.fBaseOffset, 1.0f);
    EXPECT_EQ(m_manager->m_nTempListCount, 10);
    // Every temperature of the frame rose by 1.5, the face outside the list too.
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[0], 26.5f);
    EXPECT_FLOAT_EQ(Frame().pDisplayTemp[kStepWidth * kStepHeight - 1], 26.5f);
    // This is the first element behind the 640 x 480 image. Fill did not write it, so 0 shows that
    // the shift stops at the image size and not at the end of the buffer.
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[kStepWidth * kStepHeight], 0.0f);
    EXPECT_FLOAT_EQ(Frame().targets[0].fTemp, 36.5f);
    EXPECT_FLOAT_EQ(Frame().targets[1].fTemp, 34.5f);
    EXPECT_FLOAT_EQ(Probe().Targets()[1].fTemp, 34.5f);
    // Only this frame's item gets the frame's values.
    const STRUCT_TEMP_ITEM& added = *List().back();
    EXPECT_FLOAT_EQ(added.fOffset, 1.0f);
    EXPECT_FLOAT_EQ(added.fMean, 33.0f);
    EXPECT_FLOAT_EQ(added.fCorrected, 33.0f + 1.5f);
    // The items listed earlier keep their own values; this one was added without an offset.
    EXPECT_FLOAT_EQ(List().front()->fOffset, 0.0f);
}

TEST_F(TempListTest, AZeroOffsetShownInFahrenheitIsConvertedToCelsius) {
    AddItems(4, 34.0f, m_now);  // mean at the base temperature: no base offset
    m_record.env.TEMPERATURE_FORMAT = 1;
    // An offset is a difference, so only the scale of 1.8 applies and not the 32 degree shift: 1.8
    // / 1.8 is 1.0, and 25 becomes 26.
    m_record.imageConfig.ZERO_OFFSET = 1.8f;
    m_manager->UpdateTempList();
    EXPECT_FLOAT_EQ(m_manager->m_fBaseOffset, 0.0f);
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[1000], 26.0f);
}

TEST_F(TempListTest, ABaseTemperatureOfZeroStoresTheMeanButMovesNothing) {
    m_config->m_fFixBaseTemp = 0.0f;
    m_record.imageConfig.ZERO_OFFSET = 2.0f;
    // A marker value: on this path the update returns without refreshing the count, so 7 must
    // still be there although the list then holds four items.
    m_manager->m_nTempListCount = 7;
    AddItems(3, 33.0f, m_now);
    SetTargets({kCentral}, {36.0f});
    m_manager->UpdateTempList();
    EXPECT_EQ(List().size(), 4u);
    // Three items at 33 and one at 36 give 135 / 4 = 33.75. The base offset is 0 less that mean
    // and is stored, but neither it nor the zero offset of 2.0 reaches the frame.
    EXPECT_FLOAT_EQ(m_manager->m_fTempMean, 33.75f);
    EXPECT_FLOAT_EQ(m_manager->m_fBaseOffset, -33.75f);
    EXPECT_FLOAT_EQ(m_record.fBaseOffset, -33.75f);
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[0], 25.0f);
    EXPECT_FLOAT_EQ(Frame().targets[0].fTemp, 36.0f);
    EXPECT_EQ(m_manager->m_nTempListCount, 7);
    EXPECT_FLOAT_EQ(List().back()->fOffset, 0.0f);
}

TEST_F(TempListTest, TheListKeepsItsCapAndAgesDownToTheKeepCount) {
    // Full list: the new face pushes the oldest item out.
    m_config->m_fFixBaseTemp = 0.0f;
    m_config->m_nMaxListCount = 50;
    AddItems(50, 35.0f, m_now);
    // Marks the oldest item, so that its removal shows as a front value of 35 instead of 31.
    List().front()->fTemp = 31.0f;
    SetTargets({kCentral}, {36.0f});
    m_manager->UpdateTempList();
    ASSERT_EQ(List().size(), 50u);
    EXPECT_FLOAT_EQ(List().front()->fTemp, 35.0f);
    EXPECT_FLOAT_EQ(List().back()->fTemp, 36.0f);

    // 300 items all older than the threshold: the first 100 go.
    List().clear();
    m_config->m_nMaxListCount = 2000;
    AddItems(300, 35.0f, m_now);
    for (int i = 0; i < 300; ++i)
        List()[static_cast<size_t>(i)]->nFrame = i;
    // Clears the face of the first part; otherwise the update would add an item and the count
    // would not come to 200.
    SetTargets({});
    // One tick more than the threshold of 600000, so all 300 items are old enough to go and the
    // keep count of 200 is what ends the removal.
    m_now += 600001;
    m_manager->UpdateTempList();
    ASSERT_EQ(List().size(), 200u);
    EXPECT_EQ(List().front()->nFrame, 100);
    EXPECT_FALSE(m_lines.Contains(" m_vTempList erase idx is Not 0"));

    // An old item behind a young one is removed where it stands, and said so.
    List().clear();
    // One item more than the keep count, so a single removal is allowed.
    AddItems(201, 35.0f, m_now);
    // The clock stands at 605001 here, so the subtraction wraps below zero. In unsigned arithmetic
    // m_now - dwTick still gives an age of 700000.
    List()[1]->dwTick = m_now - 700000;
    m_manager->UpdateTempList();
    EXPECT_EQ(List().size(), 200u);
    EXPECT_TRUE(m_lines.Contains(" m_vTempList erase idx is Not 0"));
}

TEST_F(TempListTest, ValuesThatAreNoNumberLeaveTheList) {
    m_config->m_fFixBaseTemp = 0.0f;
    // With an infinite upper cut, infinity is not greater than the cut, and comparisons with NaN
    // are false, so the cut alone turns neither value away. The unchanged size and the mean of 35
    // show that neither stays in the list.
    m_config->m_fCutlineMaxTemp = std::numeric_limits<float>::infinity();
    AddItems(2, 35.0f, m_now);
    SetTargets({kCentral, {300, 150, 340, 200}},
               {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
    m_manager->UpdateTempList();
    EXPECT_EQ(List().size(), 2u);
    EXPECT_FLOAT_EQ(m_manager->m_fTempMean, 35.0f);
}

TEST_F(TempListTest, WithBlackbodyOnlyTheZeroOffsetMovesTheFrame) {
    m_record.imageConfig.ZERO_OFFSET = 0.5f;
    // A marker in both places. If this path applied the base offset, the pixel would read 34.5
    // instead of 25.5; if it computed one, the 9 would be gone.
    m_record.fBaseOffset = 9.0f;
    m_manager->m_fBaseOffset = 9.0f;
    // An empty list keeps the previous mean.
    m_manager->m_fTempMean = 35.5f;
    m_manager->UpdateTempListEx();
    EXPECT_FLOAT_EQ(m_manager->m_fTempMean, 35.5f);
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[0], 25.5f);
    EXPECT_EQ(m_manager->m_nTempListCount, 0);

    AddItems(1, 33.0f, m_now);
    SetTargets({kCentral}, {36.0f});
    m_manager->UpdateTempListEx();
    // The items at 33 and 36 average 34.5. The frame is not refilled between the two calls, so the
    // zero offset has been added twice by now and the pixel reads 26.0.
    EXPECT_FLOAT_EQ(m_manager->m_fTempMean, 34.5f);
    EXPECT_FLOAT_EQ(m_record.fListMeanTemp, 34.5f);
    EXPECT_FLOAT_EQ(m_manager->m_fBaseOffset, 9.0f);
    EXPECT_FLOAT_EQ(m_record.fBaseOffset, 9.0f);
    EXPECT_FLOAT_EQ(Frame().pMeasuredTemp[0], 26.0f);
    EXPECT_FLOAT_EQ(Frame().targets[0].fTemp, 36.5f);
    EXPECT_EQ(m_manager->m_nTempListCount, 2);
    EXPECT_FLOAT_EQ(List().back()->fCorrected, 0.0f);
    EXPECT_FLOAT_EQ(List().back()->fMean, 0.0f);
}

// Fixture for the compensation tests. Preset 2 gets the pixel counts 50, 100 up to 300 and the
// offsets 0.1 to 0.7, one offset more than there are counts, for faces above the last count.
class CompensationTest : public cmtest::StepFixture {
protected:
    void SetUp() override {
        StepFixture::SetUp();
        m_record.imageConfig.USE_QDX = 1;
        m_record.imageConfig.QDX_TC_SELECT = 2;
        STRUCT_QDX_TC_DATA& p = m_record.qdx.tc[2];
        // The preset has numbered members instead of arrays; the pointer tables let the loops
        // below fill them.
        SharedInt* counts[] = {&p.PIXEL_COUNT1, &p.PIXEL_COUNT2, &p.PIXEL_COUNT3,
                               &p.PIXEL_COUNT4, &p.PIXEL_COUNT5, &p.PIXEL_COUNT6};
        SharedFloat* offsets[] = {&p.OFFSET1, &p.OFFSET2, &p.OFFSET3, &p.OFFSET4,
                                  &p.OFFSET5, &p.OFFSET6, &p.OFFSET7};
        for (int i = 0; i < 6; ++i)
            *counts[i] = 50 * (i + 1);
        for (int i = 0; i < 7; ++i)
            *offsets[i] = 0.1f * static_cast<float>(i + 1);
        m_manager->m_fTempMean = 35.0f;
        m_record.imageConfig.ZERO_OFFSET = 0.5f;  // reference 35.5
        // Every pixel sits at the reference temperature, so the foreground mask alone decides what
        // is counted.
        Fill(35.5f);
    }
    // A face whose counted area (its rows and columns but the last two)
    // holds exactly k foreground pixels.
    float CompensationFor(int k) {
        // The edges are inclusive: columns 100 to 151 are 52 and rows 100 to 121 are 22, which
        // leaves 50 x 20 without the last two of each.
        const pv::Rect face{100, 100, 151, 121};  // counted: 50 x 20 pixels
        // The mask is cleared on each call because the foreground of the previous count would
        // otherwise be counted again.
        std::fill(Frame().pDetect, Frame().pDetect + kStepWidth * kStepHeight, 0);
        // Fills the counted area row by row, 50 pixels to a row: for k = 75, all of row 100 and 25
        // pixels of row 101. The area is full at k = 1000.
        for (int i = 0; i < k; ++i)
            Frame().pDetect[(100 + i / 50) * kStepWidth + 100 + i % 50] = 255;
        SetTargets({face}, {36.0f});
        m_manager->ApplyPixelCountCompensation();
        EXPECT_EQ(Frame().targets[0].nPixelCount, k);
        EXPECT_FLOAT_EQ(Frame().targets[0].fTemp, 36.0f + Frame().targets[0].fCompensation);
        EXPECT_FLOAT_EQ(Probe().Targets()[0].fTemp, 36.0f);  // the manager's copy stays
        return Frame().targets[0].fCompensation;
    }
};

TEST_F(CompensationTest, OffsetsFollowThePixelCountOfTheSelectedPreset) {
    // Up to 50 pixels the first offset holds. Between two counts the offset is interpolated: 75
    // lies halfway from 50 to 100 and gives 0.15, and 299 gives 0.5 + 0.1 * 49 / 50 = 0.598. Above
    // 300 it steps to the last offset, 0.7, without interpolation.
    const std::pair<int, float> cases[] = {{10, 0.1f},    {50, 0.1f},  {75, 0.15f}, {250, 0.5f},
                                           {299, 0.598f}, {300, 0.6f}, {301, 0.7f}, {1000, 0.7f}};
    for (const auto& [k, e] : cases)
        EXPECT_NEAR(CompensationFor(k), e, 1e-5) << k;
}

TEST_F(CompensationTest, OnlyForegroundPixelsNearTheReferenceCount) {
    // Reference 35.5: 32.5 is counted, 38.5 is not; the last two rows and
    // columns of the face are never counted.
    Frame().pMeasuredTemp[100 * kStepWidth + 100] = 32.5f;
    // The band is half open, from 3 below the reference up to but not including 3 above it. This
    // pixel and the one at 32.49 drop out.
    Frame().pMeasuredTemp[100 * kStepWidth + 101] = 38.5f;
    Frame().pMeasuredTemp[100 * kStepWidth + 102] = 32.49f;
    const pv::Rect face{100, 100, 151, 121};
    std::fill(Frame().pDetect, Frame().pDetect + kStepWidth * kStepHeight, 255);
    // Foreground means exactly 255, so this pixel is the third one missing from the 1000 of the
    // area, which leaves 997.
    Frame().pDetect[101 * kStepWidth + 100] = 254;
    SetTargets({face}, {36.0f});
    m_manager->ApplyPixelCountCompensation();
    EXPECT_EQ(Frame().targets[0].nPixelCount, 50 * 20 - 3);
}

TEST_F(CompensationTest, AnAllZeroPresetOrTheStepSwitchedOffChangesNothing) {
    // SetUp fills preset 2 only.
    m_record.imageConfig.QDX_TC_SELECT = 0;  // all zero
    for (int k : {0, 10, 400})
        EXPECT_FLOAT_EQ(CompensationFor(k), 0.0f) << k;
    m_record.imageConfig.USE_QDX = 0;
    SetTargets({{100, 100, 151, 121}}, {36.0f});
    Frame().targets[0].fCompensation = 0.0f;
    m_manager->ApplyPixelCountCompensation();
    EXPECT_FLOAT_EQ(Frame().targets[0].fTemp, 36.0f);
    // The mask still holds the 400 foreground pixels of the last loop pass, so a count of 0 shows
    // that the step did not run at all.
    EXPECT_EQ(Frame().targets[0].nPixelCount, 0);
}

}  // namespace
