/*
 * Checks a C interface that finds connected blobs in an 8-bit image, using a slow flood fill as
 * reference and small pictures with known answers. A handle is allocated, given its settings and
 * run on an image; the run returns the number of blobs, whose details, points and runs are then
 * fetched by labels starting at 1. Settings stay on the handle from run to run, while the results
 * are those of the last run. Misuse comes back as a status code. The sort functions need no handle
 * and work on a plain array of blob records.
 */
#include "extern/glomkit/glomkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Region {
    std::vector<GLK_POINT> points;  // row by row
    GLK_RECT rect;
};

// Reference: 8-connected flood fill over the pixels above 128 inside the
// inclusive rectangle, regions in raster order of their first pixel.
std::vector<Region> FloodFill(const std::vector<uint8_t>& img, int w, int h, GLK_RECT r,
                              int minSize) {
    // Clips the rectangle to the image, since the random test passes ones that reach outside it. A
    // rectangle turned inside out makes the loops below run zero times.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w - 1);
    r.bottom = std::min(r.bottom, h - 1);
    std::vector<int> seen(img.size(), 0);
    std::vector<Region> out;
    // The bounds are tested before the pixel is read, so neighbours outside the image are not
    // indexed. The comparison is strict: a pixel of exactly 128 is background.
    auto inside = [&](int x, int y) {
        return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom && img[y * w + x] > 128;
    };
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            if (!inside(x, y) || seen[y * w + x])
                continue;
            // Starts as the single pixel (x, y) and grows with each pixel taken from the stack.
            // Right and bottom are inclusive.
            Region reg{{}, {x, y, x, y}};
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[y * w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                reg.points.push_back({px, py});
                reg.rect.left = std::min(reg.rect.left, px);
                reg.rect.top = std::min(reg.rect.top, py);
                reg.rect.right = std::max(reg.rect.right, px);
                reg.rect.bottom = std::max(reg.rect.bottom, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (inside(nx, ny) && !seen[ny * w + nx]) {
                            // Marked when pushed, not when popped; otherwise several neighbours
                            // could push the same pixel and it would be counted more than once.
                            seen[ny * w + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
                }
            }
            // The stack yields pixels in no useful order. Sorting by row and then by column allows
            // an index by index comparison with GLK_GetPoint.
            std::sort(reg.points.begin(), reg.points.end(),
                      [](GLK_POINT a, GLK_POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
            // A region of exactly minSize pixels is kept. Smaller ones are left out before
            // numbering, so they use up no label.
            if (static_cast<int>(reg.points.size()) >= minSize)
                out.push_back(std::move(reg));
        }
    }
    return out;
}

GLK_SETTINGS Settings(int w, int h, int minSize, GLK_RECT r) {
    // The rectangle goes in twice because GLK_Set refuses settings whose two copies differ.
    return GLK_SETTINGS{w, h, 1, 1, minSize, r, 128, r};
}

// Takes the settings by value so that a temporary can be passed, although GLK_Set wants an
// address.
int32_t Set(GLK_HANDLE handle, GLK_SETTINGS s) {
    return GLK_Set(handle, &s);
}

// Gives each test a fresh handle with no settings. TearDown also checks that the handle can still
// be freed after whatever the test did with it.
class Glomkit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GLK_Alloc(&m_handle), GLK_OK); }
    void TearDown() override { EXPECT_EQ(GLK_Free(m_handle), GLK_OK); }
    GLK_HANDLE m_handle = 0;
};

TEST_F(Glomkit, MatchesFloodFillOnRandomMasks) {
    // A fixed seed gives the same masks on each run, so a failing round number can be repeated.
    // Plain remainders are used because the standard distributions may give different values from
    // one library to another.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const int w = 3 + static_cast<int>(rng() % 60), h = 3 + static_cast<int>(rng() % 50);
        const int density = 20 + static_cast<int>(rng() % 60);  // percent
        std::vector<uint8_t> img(w * h);
        for (auto& p : img)
            p = (static_cast<int>(rng() % 100) < density) ? 255 : 0;
        // The edges lie up to 2 pixels inside or outside the image. For small images the rectangle
        // can even be reversed: with w = 3, left may be 2 and right 0, and then no region is
        // expected.
        GLK_RECT r{static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2,
                   w - 3 + static_cast<int>(rng() % 5), h - 3 + static_cast<int>(rng() % 5)};
        const int minSize = static_cast<int>(rng() % 6);
        ASSERT_EQ(Set(m_handle, Settings(w, h, minSize, r)), GLK_OK);
        const auto expected = FloodFill(img, w, h, r, minSize);
        // A stride of 0 means that the rows follow each other without padding.
        const int n = GLK_Run(m_handle, img.data(), 0);
        // Has to stop the test on a mismatch, because the loop indexes expected by the blob
        // number.
        ASSERT_EQ(n, static_cast<int>(expected.size())) << "round " << round;
        for (int i = 0; i < n; ++i) {
            GLK_BLOB_INFO info{};
            // Label i + 1 must be region i, so this also checks that labels follow the raster
            // order of each region's first pixel.
            ASSERT_EQ(GLK_Get(m_handle, i + 1, &info), GLK_OK);
            const Region& e = expected[i];
            EXPECT_EQ(info.label, i + 1);
            ASSERT_EQ(info.count, static_cast<int>(e.points.size())) << "round " << round;
            EXPECT_EQ(info.rect.left, e.rect.left);
            EXPECT_EQ(info.rect.top, e.rect.top);
            EXPECT_EQ(info.rect.right, e.rect.right);
            EXPECT_EQ(info.rect.bottom, e.rect.bottom);
            double sx = 0;
            for (auto p : e.points)
                sx += p.x;
            // cx is the mean x of the pixels, not the middle of the rectangle. The tolerance
            // leaves room for rounding.
            EXPECT_NEAR(info.cx, sx / e.points.size(), 1e-3);
            std::vector<GLK_POINT> pts(info.count);
            ASSERT_EQ(GLK_GetPoint(m_handle, info.label, pts.data(), info.count), info.count);
            for (int k = 0; k < info.count; ++k) {
                EXPECT_EQ(pts[k].x, e.points[k].x);
                EXPECT_EQ(pts[k].y, e.points[k].y);
            }
            // The runs cover the same pixels in the same order.
            const int runs = GLK_GetRuns(m_handle, info.label, nullptr, 0);
            std::vector<GLK_RUN> rs(runs);
            ASSERT_EQ(GLK_GetRuns(m_handle, info.label, rs.data(), runs), runs);
            std::vector<GLK_POINT> fromRuns;
            for (const GLK_RUN& run : rs) {
                // Both ends belong to the run, so a single pixel has x0 equal to x1.
                ASSERT_LE(run.x0, run.x1);
                for (int x = run.x0; x <= run.x1; ++x)
                    fromRuns.push_back({x, run.y});
            }
            ASSERT_EQ(fromRuns.size(), pts.size()) << "round " << round;
            for (size_t k = 0; k < pts.size(); ++k) {
                EXPECT_EQ(fromRuns[k].x, pts[k].x);
                EXPECT_EQ(fromRuns[k].y, pts[k].y);
            }
        }
    }
}

TEST_F(Glomkit, DiagonalNeighboursJoin) {
    // Two pixels touching only at a corner, and a U shape whose arms meet late.
    const int w = 8, h = 6;
    std::vector<uint8_t> img(w * h, 0);
    // Pixels (1, 1) and (2, 2), which would be two blobs if just the four direct neighbours
    // counted.
    img[1 * w + 1] = img[2 * w + 2] = 255;
    for (int y = 1; y <= 4; ++y)
        img[y * w + 4] = img[y * w + 6] = 255;
    // Joins the arms at x = 4 and x = 6 on their last row. A scan from the top sees two separate
    // parts until then and must merge them: 4 + 4 + 1 = 9 pixels.
    img[4 * w + 5] = 255;
    ASSERT_EQ(Set(m_handle, Settings(w, h, 0, {0, 0, w - 1, h - 1})), GLK_OK);
    ASSERT_EQ(GLK_Run(m_handle, img.data(), 0), 2);
    GLK_BLOB_INFO a{}, b{};
    GLK_Get(m_handle, 1, &a);
    GLK_Get(m_handle, 2, &b);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(b.count, 9);
    EXPECT_EQ(b.rect.left, 4);
    EXPECT_EQ(b.rect.right, 6);
}

TEST_F(Glomkit, RectangleAndFilterPersistAcrossRuns) {
    const int w = 40, h = 20;
    std::vector<uint8_t> img(w * h, 0);
    auto fill = [&](int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                img[y * w + x] = 255;
    };
    fill(2, 2, 5, 5);    // 16 pixels
    fill(20, 2, 30, 9);  // 88 pixels
    ASSERT_EQ(Set(m_handle, Settings(w, h, 20, {0, 0, w - 1, h - 1})), GLK_OK);
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), 1);  // the small one is filtered
    // Takes effect at the next run, without a new GLK_Set; the 16 pixel block now passes.
    ASSERT_EQ(GLK_SetSizeFilter(m_handle, 1), GLK_OK);
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), 2);
    // Ends at x = 10, so the block that starts at x = 20 is left out.
    GLK_RECT left{0, 0, 10, h - 1};
    ASSERT_EQ(GLK_SetRect(m_handle, &left), GLK_OK);
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), 1);
    ASSERT_EQ(GLK_Reset(m_handle), GLK_OK);  // forgets the run, keeps rectangle and filter
    GLK_BLOB_INFO info{};
    // The results are gone after the reset, so label 1 no longer exists. The run below still finds
    // 1 blob, not 2, because the rectangle is kept.
    EXPECT_EQ(GLK_Get(m_handle, 1, &info), GLK_ERR_INDEX);
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), 1);
    // Left is beyond right and top beyond bottom. This is accepted as an empty area, and the run
    // finds 0 blobs without an error.
    GLK_RECT empty{30, 5, 10, 4};
    ASSERT_EQ(GLK_SetRect(m_handle, &empty), GLK_OK);
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), 0);
}

TEST_F(Glomkit, StrideAndPointCapacity) {
    // Each row takes 16 bytes, of which the first 10 are image. Using the width as the step would
    // read rows from the wrong place.
    const int w = 10, h = 4, stride = 16;
    std::vector<uint8_t> img(stride * h, 0);
    for (int x = 0; x < w; ++x)
        img[1 * stride + x] = 255;
    for (int x = w; x < stride; ++x)
        img[2 * stride + x] = 255;  // beyond the width: ignored
    ASSERT_EQ(Set(m_handle, Settings(w, h, 0, {0, 0, w - 1, h - 1})), GLK_OK);
    ASSERT_EQ(GLK_Run(m_handle, img.data(), stride), 1);
    std::vector<GLK_POINT> pts(4);
    // The blob has 10 pixels and the buffer room for 4, so the first four in raster order are
    // written, ending at x = 3.
    EXPECT_EQ(GLK_GetPoint(m_handle, 1, pts.data(), 4), 4);  // never more than the room given
    EXPECT_EQ(pts[3].x, 3);
    EXPECT_EQ(GLK_GetPoint(m_handle, 2, pts.data(), 4), GLK_ERR_INDEX);
    // A stride of 5 is shorter than the width of 10, so rows would overlap.
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 5), GLK_ERR_ARG);
}

TEST_F(Glomkit, RejectsBadCallsWithStatus) {
    std::vector<uint8_t> img(16, 0);
    // A new handle has no settings yet, so neither a run nor a change of rectangle is possible.
    EXPECT_EQ(GLK_Run(m_handle, img.data(), 0), GLK_ERR_NOT_SET);
    GLK_RECT r{0, 0, 3, 3};
    EXPECT_EQ(GLK_SetRect(m_handle, &r), GLK_ERR_NOT_SET);
    GLK_SETTINGS s = Settings(4, 4, 1, r);
    // Makes the second copy of the rectangle differ from the first, which is enough for a refusal.
    s.rectCopy.right = 2;
    EXPECT_EQ(GLK_Set(m_handle, &s), GLK_ERR_SETTINGS);
    s = Settings(0, 4, 1, r);
    EXPECT_EQ(GLK_Set(m_handle, &s), GLK_ERR_SETTINGS);
    s = Settings(4, 4, 1, r);
    s.channels = 3;
    EXPECT_EQ(GLK_Set(m_handle, &s), GLK_ERR_SETTINGS);
    EXPECT_EQ(GLK_Set(m_handle, nullptr), GLK_ERR_ARG);
    s = Settings(4, 4, 1, r);
    ASSERT_EQ(GLK_Set(m_handle, &s), GLK_OK);
    EXPECT_EQ(GLK_Run(m_handle, nullptr, 0), GLK_ERR_ARG);
    EXPECT_EQ(GLK_SetSizeFilter(m_handle, -1), GLK_ERR_ARG);
    // Index 5 is pixel (1, 1) of the 4 x 4 image, one blob that just meets the minimum size of 1.
    // The calls below need it as label 1.
    img[5] = 255;
    ASSERT_EQ(GLK_Run(m_handle, img.data(), 0), 1);
    GLK_RUN run{};
    // Null is allowed just together with capacity 0, as the request for the count.
    EXPECT_EQ(GLK_GetRuns(m_handle, 1, nullptr, 1), GLK_ERR_ARG);
    EXPECT_EQ(GLK_GetRuns(m_handle, 1, &run, -1), GLK_ERR_ARG);
    EXPECT_EQ(GLK_GetRuns(m_handle, 2, &run, 1), GLK_ERR_INDEX);
    // With a real buffer, capacity 0 means no room and gives 0 runs written, unlike the same call
    // with null, which gives the count.
    EXPECT_EQ(GLK_GetRuns(m_handle, 1, &run, 0), 0);

    GLK_HANDLE gone = 0;
    ASSERT_EQ(GLK_Alloc(&gone), GLK_OK);
    ASSERT_EQ(GLK_Free(gone), GLK_OK);
    // A second free is reported by status, so a freed handle must still be recognised as invalid.
    EXPECT_EQ(GLK_Free(gone), GLK_ERR_HANDLE);
    EXPECT_EQ(GLK_Run(gone, img.data(), 0), GLK_ERR_HANDLE);
    GLK_HANDLE reused = 0;
    ASSERT_EQ(GLK_Alloc(&reused), GLK_OK);
    EXPECT_NE(reused, gone);  // a stale handle never reaches the slot's next owner
    EXPECT_EQ(GLK_Reset(gone), GLK_ERR_HANDLE);
    EXPECT_EQ(GLK_Free(reused), GLK_OK);
    // 0 is refused like a freed handle, which makes it usable as the starting value of a handle
    // variable.
    EXPECT_EQ(GLK_Reset(0), GLK_ERR_HANDLE);
}

TEST(GlomkitSort, ByAreaAndByCentreX) {
    std::vector<GLK_BLOB_INFO> recs(4);
    const int counts[] = {120, 400, 120, 50};
    const float cxs[] = {300.f, 100.f, 200.f, 100.f};
    // Each label records the starting position, so the order of labels after a sort shows how the
    // records moved.
    for (int i = 0; i < 4; ++i) {
        recs[i].label = i + 1;
        recs[i].count = counts[i];
        recs[i].cx = cxs[i];
    }
    auto labels = [&] {
        std::vector<int> l;
        for (auto& r : recs)
            l.push_back(r.label);
        return l;
    };
    auto original = recs;
    // First and last are indexes and both are included: 0 and 3 cover the four records.
    ASSERT_EQ(GLK_SortByArea(recs.data(), 0, 3, GLK_ORDER_DESCENDING), GLK_OK);
    EXPECT_EQ(labels(), (std::vector<int>{2, 1, 3, 4}));  // ties keep their order
    ASSERT_EQ(GLK_SortByArea(recs.data(), 0, 3, GLK_ORDER_ASCENDING), GLK_OK);
    // Sorts the result of the previous call. Labels 1 and 3 both have 120 pixels and stay in that
    // order, so ties are not reversed with the direction.
    EXPECT_EQ(labels(), (std::vector<int>{4, 1, 3, 2}));
    recs = original;
    ASSERT_EQ(GLK_SortByCx(recs.data(), 0, 3, GLK_ORDER_ASCENDING), GLK_OK);
    // Labels 2 and 4 share a cx of 100 and keep their order, followed by 200 and 300.
    EXPECT_EQ(labels(), (std::vector<int>{2, 4, 3, 1}));
    recs = original;
    // Indexes 1 and 2 hold cx 100 and 200, which change places; the records outside the range do
    // not move, though label 4 would belong elsewhere.
    ASSERT_EQ(GLK_SortByCx(recs.data(), 1, 2, GLK_ORDER_DESCENDING), GLK_OK);  // only 2..3
    EXPECT_EQ(labels(), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(GLK_SortByCx(recs.data(), 2, 1, GLK_ORDER_ASCENDING), GLK_OK);  // empty range
    // 7 is neither of the two orders and is refused.
    EXPECT_EQ(GLK_SortByArea(recs.data(), 0, 3, 7), GLK_ERR_ARG);
    EXPECT_EQ(GLK_SortByArea(nullptr, 0, 3, 0), GLK_ERR_ARG);
}

}  // namespace
