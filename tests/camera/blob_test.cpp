#include "camera/BlobEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kW = 64, kH = 48;

class BlobEx : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_blob.Alloc());
        ASSERT_TRUE(m_blob.Setup(kW, kH, 1, {0, 0, kW, kH}));
    }
    // Fills an inclusive rectangle with 255.
    void Fill(int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                m_img[y * kW + x] = 255;
    }
    int Run() { return m_blob.Run(m_img.data(), {0, 0, kW, kH}); }

    CBlobEx m_blob;
    std::vector<uint8_t> m_img = std::vector<uint8_t>(kW * kH, 0);
};

TEST_F(BlobEx, LargestOfOneAndOfTwoRegions) {
    Fill(10, 10, 19, 21);  // 120 pixels
    ASSERT_EQ(Run(), 1);
    pv::Rect r{};
    ASSERT_TRUE(m_blob.GetLargest(r));
    EXPECT_EQ(r, (pv::Rect{10, 10, 19, 21}));  // right and bottom inclusive

    Fill(30, 5, 49, 24);  // 400 pixels, labelled second
    ASSERT_EQ(Run(), 2);
    pv::Rect rects[kMaxBlobs];
    m_blob.GetRects(rects);
    EXPECT_EQ(rects[0], (pv::Rect{30, 5, 49, 24}));  // label order: first pixel met row by row
    ASSERT_TRUE(m_blob.GetLargest(r));
    EXPECT_EQ(r, (pv::Rect{30, 5, 49, 24}));

    std::fill(m_img.begin(), m_img.end(), 0);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(m_blob.GetLargest(r));
}

TEST_F(BlobEx, RectsByCentreX) {
    // The right region starts higher, so it is labelled first.
    Fill(50, 2, 60, 10);
    Fill(5, 20, 15, 30);
    ASSERT_EQ(Run(), 2);
    pv::Rect rects[kMaxBlobs];
    m_blob.GetRectsByX(rects);
    EXPECT_EQ(rects[0].left, 5);
    EXPECT_EQ(rects[1].left, 50);
}

TEST_F(BlobEx, MaskOfCollectedRegionHasExactlyItsPixels) {
    Fill(5, 5, 11, 12);        // 7 x 8 = 56
    m_img[13 * kW + 8] = 255;  // 57th pixel hangs below
    Fill(30, 30, 40, 40);
    ASSERT_EQ(Run(), 2);
    m_blob.Collect();
    ASSERT_EQ(m_blob.GetBlobCount(), 2);
    EXPECT_EQ(m_blob.GetBlob(0).count, 121);  // largest first
    ASSERT_EQ(m_blob.GetBlob(1).count, 57);
    std::vector<uint8_t> mask(kW * kH, 7);
    ASSERT_TRUE(m_blob.GetMask(1, kW, kH, mask.data()));
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 57);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), kW * kH - 57);
    EXPECT_EQ(mask[13 * kW + 8], 255);
    EXPECT_FALSE(m_blob.GetMask(2, kW, kH, mask.data()));  // not collected
}

TEST_F(BlobEx, DrawMaskAddsOnlyItsRegionAndReportsWhereItWrote) {
    Fill(5, 5, 11, 12);
    m_img[13 * kW + 8] = 255;
    Fill(30, 30, 40, 40);
    ASSERT_EQ(Run(), 2);
    m_blob.Collect();
    std::vector<uint8_t> mask(kW * kH, 0), whole(kW * kH, 0);
    mask[0] = 9;  // not the region's: stays
    pv::Rect touched{};
    ASSERT_TRUE(m_blob.DrawMask(1, kW, kH, mask.data(), &touched));
    EXPECT_EQ(touched, (pv::Rect{5, 5, 12, 14}));  // right and bottom exclusive
    EXPECT_EQ(mask[0], 9);
    mask[0] = 0;
    ASSERT_TRUE(m_blob.GetMask(1, kW, kH, whole.data()));
    EXPECT_EQ(mask, whole);
    // A second region grows the rectangle over both.
    ASSERT_TRUE(m_blob.DrawMask(0, kW, kH, mask.data(), &touched));
    EXPECT_EQ(touched, (pv::Rect{5, 5, 41, 41}));
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 57 + 121);
    EXPECT_FALSE(m_blob.DrawMask(2, kW, kH, mask.data(), &touched));
}

TEST_F(BlobEx, SearchRectangleStaysInsideTheImageBorder) {
    // The set-up rectangle is kept one pixel inside the image; a run's own
    // rectangle may reach the edge.
    Fill(0, 0, 3, 3);
    ASSERT_TRUE(m_blob.Setup(kW, kH, 1, {0, 0, kW, kH}));
    EXPECT_EQ(Run(), 1);
    pv::Rect r{};
    m_blob.GetLargest(r);
    EXPECT_EQ(r.left, 0);
}

TEST_F(BlobEx, SizeFilterPersistsAndCountIsCapped) {
    // 36 single pixels on a grid: more than one run hands on.
    for (int i = 0; i < 36; ++i)
        m_img[(4 + (i / 9) * 4) * kW + 4 + (i % 9) * 4] = 255;
    Fill(50, 30, 59, 39);  // 100 pixels
    EXPECT_EQ(Run(), kMaxBlobs);
    ASSERT_TRUE(m_blob.SetSizeFilter(100));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Run(), 1);  // the filter stays
    m_blob.Free();
    EXPECT_FALSE(m_blob.HasHandle());
    EXPECT_EQ(m_blob.GetCount(), 0);
    EXPECT_EQ(Run(), 0);  // no handle: nothing found, no crash
}

}  // namespace
