/*
 * Exercises a single-channel image helper on 32x24 buffers: histogram peak, difference and
 * threshold, running background, opening and closing. The fixture gives each of its tests a newly
 * initialised object, so no background carries over between them. Accumulate builds the background
 * inside the object, which AbsDiff then compares against and GetBackground copies out. The last
 * test uses its own object to cover refused and released states.
 */
#include "camera/Kcv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kW = 32, kH = 24;
using Image = std::vector<uint8_t>;

class Kcv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_kcv.Init(kW, kH, 1)); }
    CKcv m_kcv;
};

TEST_F(Kcv, PeakLevelTakesTheLowerOnTiesAndCountsLevel255) {
    Image img(kW * kH, 100);
    // 384 of the 768 pixels hold 100 and 384 hold 101, an exact tie.
    std::fill(img.begin() + kW * kH / 2, img.end(), 101);
    EXPECT_EQ(m_kcv.PeakLevel(img.data()), 100);
    std::fill(img.begin(), img.end(), 255);
    // A search that stopped at level 254 would answer 3 here.
    img[0] = 3;
    EXPECT_EQ(m_kcv.PeakLevel(img.data()), 255);
}

TEST_F(Kcv, DifferenceAndThreshold) {
    Image bg(kW * kH, 100), cur(kW * kH, 100), out(kW * kH, 9);
    m_kcv.Accumulate(bg.data());
    const int diffs[] = {0, 4, 5, 6, 30};
    for (int i = 0; i < 5; ++i)
        cur[i] = static_cast<uint8_t>(100 + diffs[i]);
    cur[5] = 94;  // below the background by 6
    m_kcv.AbsDiff(cur.data(), out.data());
    EXPECT_EQ(out[3], 6);
    EXPECT_EQ(out[5], 6);
    m_kcv.Threshold(out.data(), 5);  // keeps differences of 6 and more
    const uint8_t expected[] = {0, 0, 0, 255, 255, 255, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST_F(Kcv, BackgroundIsTheMeanAndBlendsOnlyOutsideTheMask) {
    Image a(kW * kH, 100), b(kW * kH, 110), out(kW * kH, 0);
    m_kcv.GetBackground(out.data());
    EXPECT_EQ(out[0], 0);  // nothing accumulated yet
    m_kcv.Accumulate(a.data());
    m_kcv.Accumulate(b.data());
    EXPECT_EQ(m_kcv.GetFrames(), 2);
    m_kcv.GetBackground(out.data());
    EXPECT_EQ(out[0], 105);

    m_kcv.Reset();
    m_kcv.Accumulate(a.data());
    Image mask(kW * kH, 0), hot(kW * kH, 200);
    mask[1] = 255;
    // Weight 0.5 gives 0.5 * 200 + 0.5 * 100 = 150 where the mask is 0.
    m_kcv.Accumulate(hot.data(), mask.data(), 0.5);
    m_kcv.GetBackground(out.data());
    EXPECT_EQ(out[0], 150);           // blended
    EXPECT_EQ(out[1], 100);           // under the mask: kept
    EXPECT_EQ(m_kcv.GetFrames(), 1);  // blending counts no frame
}

TEST_F(Kcv, OpenRemovesSpecksAndCloseFillsGaps) {
    Image img(kW * kH, 0), out(kW * kH, 0);
    img[2 * kW + 2] = 255;  // a speck
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 20; ++x)
            img[y * kW + x] = 255;
    m_kcv.Open(img.data(), out.data(), {0, 0, kW, kH});
    EXPECT_EQ(out[2 * kW + 2], 0);
    EXPECT_EQ(out[10 * kW + 10], 255);
    img[12 * kW + 13] = img[12 * kW + 14] = 0;  // a gap inside
    m_kcv.Close(img.data(), out.data(), {0, 0, kW, kH});
    EXPECT_EQ(out[12 * kW + 13], 255);
    // Outside the rectangle nothing changes.
    m_kcv.Open(img.data(), out.data(), {0, 0, 5, 5});
    EXPECT_EQ(out[2 * kW + 2], 0);
    // Close left 255 here, so 0 shows that pixels outside the rectangle are taken from the source,
    // whose gap is 0.
    EXPECT_EQ(out[12 * kW + 13], 0);
}

TEST(KcvInit, OnlyOneChannelAndReleased) {
    CKcv kcv;
    EXPECT_FALSE(kcv.Init(10, 10, 3));
    EXPECT_FALSE(kcv.IsInit());
    ASSERT_TRUE(kcv.Init(10, 10, 1));
    kcv.Release();
    EXPECT_FALSE(kcv.IsInit());
    Image img(100, 5);
    EXPECT_EQ(kcv.PeakLevel(img.data()), 0);  // released: no work done
}

}  // namespace
