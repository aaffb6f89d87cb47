// ROI statistics, mask and histogram against brute-force computations.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "tests/extern/velquin/isp_fixture.h"

namespace {

using Point = __thermal_camera_isp_sdk_roi_point__;
using Stats = __thermal_camera_isp_sdk_roi_statistics__;

// Independent of the library's scanlines: a pixel belongs to a polygon when
// its centre is inside (crossing test) or on one of its edges.
bool InPolygon(const std::vector<Point>& pts, int x, int y) {
    // Polygons of one or two points also work. A single point is its own next point, so its one
    // edge has no length and only that pixel passes the edge test.
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        // The cross product is zero when the pixel is on the endless line through a and b, and the
        // range checks then keep it between the two ends. For the edge (3,3) to (9,6), pixel (5,4)
        // gives 6 * 1 - 3 * 2 = 0 and belongs, while (4,4) gives 6 * 1 - 3 * 1 = 3 and does not.
        const long cross = long(b.x - a.x) * (y - a.y) - long(b.y - a.y) * (x - a.x);
        if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) &&
            y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y))
            return true;
    }
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = pts[i];
        const Point& b = pts[j];
        // An edge counts only if its ends lie on different sides of the row, with an end on the
        // row itself taken as not below it. That skips level edges, so the division never meets a
        // zero height, and a corner shared by two edges is not counted twice.
        if ((a.y > y) != (b.y > y) && x < double(b.x - a.x) * (y - a.y) / double(b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// The starting values lose to any finite pixel, so the first one becomes both minimum and maximum.
// Positions stay at -1 if no pixel compares.
struct Expected {
    float min = INFINITY, max = -INFINITY;
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    double sum = 0, sum2 = 0;
    int count = 0;
};

// Walks the image row by row and lets member decide which pixels count. Sums are kept in double so
// that the reference loses less to rounding than the 1e-4 and 1e-3 tolerances used later.
template <typename Member>
Expected BruteForce(const std::vector<float>& t, int w, int h, Member member) {
    Expected e;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!member(x, y)) {
                continue;
            }
            const float v = t[y * w + x];
            // The strict comparison keeps the first of several equal pixels in row order, and the
            // position checks in ExpectStats rely on that for both extremes.
            if (v < e.min) {
                e.min = v, e.minX = x, e.minY = y;
            }
            if (v > e.max) {
                e.max = v, e.maxX = x, e.maxY = y;
            }
            e.sum += v;
            e.sum2 += double(v) * v;
            ++e.count;
        }
    }
    return e;
}

// Extremes are compared exactly because they are copies of input pixels, whereas mean and
// deviation are computed and get a tolerance. The shape must hold at least one pixel, since the
// mean divides by the count.
void ExpectStats(const Stats& s, const Expected& e, const char* what) {
    ASSERT_EQ(s.nPixelCount, e.count) << what;
    EXPECT_EQ(s.fMin, e.min) << what;
    EXPECT_EQ(s.fMax, e.max) << what;
    EXPECT_EQ(s.nMinX, e.minX) << what;
    EXPECT_EQ(s.nMinY, e.minY) << what;
    EXPECT_EQ(s.nMaxX, e.maxX) << what;
    EXPECT_EQ(s.nMaxY, e.maxY) << what;
    const double mean = e.sum / e.count;
    EXPECT_NEAR(s.fAvg, mean, 1e-4) << what;
    // Sample variance, divided by count - 1. Values 20 and 22 give sum 42, mean 21 and squares
    // 884, so (884 - 42 * 21) / 1 = 2. One pixel has a deviation of 0, and rounding that dips
    // below zero is clamped before the root.
    const double var = e.count > 1 ? (e.sum2 - e.sum * mean) / (e.count - 1) : 0.0;
    EXPECT_NEAR(s.fStdDev, std::sqrt(std::max(var, 0.0)), 1e-3) << what;
}

class IspRoi : public IspTest {
protected:
    static constexpr int32_t kW = 40, kH = 30;
    void SetUp() override {
        Open(kW, kH);
        // The fixed seed gives the same image on every run, so a failure can be repeated.
        std::mt19937 rng(11);
        // Quantised so that equal values (and so the first-pixel rule) occur.
        std::uniform_int_distribution<int> dist(0, 400);
        m_temps.resize(kW * kH);
        for (float& v : m_temps) {
            // There are 401 possible values from 20 to 40 for 1200 pixels, so repeats are certain.
            v = 20.0f + dist(rng) * 0.05f;
        }
    }
    std::vector<float> m_temps;
};

TEST_F(IspRoi, RectangleStatistics) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
    } cases[] = {
        {"whole image", 0, 0, kW, kH}, {"inner block", 5, 7, 12, 9}, {"one pixel", 39, 29, 1, 1},
        {"one row", 0, 13, kW, 1},     {"one column", 21, 0, 1, kH},
    };
    for (const Case& c : cases) {
        // Every case reuses slot 3, so each SetROI must fully replace the rectangle before it. The
        // rectangles touch the borders on purpose: the single pixel at (39,29) is the last one of
        // the 40 x 30 image.
        auto roi = RectRoi(c.x, c.y, c.w, c.h);
        ASSERT_EQ(DORIZUD_SetROI(m_obj, &roi, 3), ISP_SUCCESS) << c.what;
        Stats s;
        ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 3), ISP_SUCCESS) << c.what;
        ExpectStats(s,
                    BruteForce(m_temps, kW, kH,
                               [&](int x, int y) {
                                   return x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                               }),
                    c.what);
    }
    __thermal_camera_isp_sdk_roi_config_param__ frame;
    // With all else zeroed, the frame type has no coordinates to go by and must still cover the
    // whole image.
    std::memset(&frame, 0, sizeof frame);
    frame.bEnable = 1;
    frame.nType = ISP_ROI_FRAME;
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &frame, 0), ISP_SUCCESS);
    Stats s;
    ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 0), ISP_SUCCESS);
    ExpectStats(s, BruteForce(m_temps, kW, kH, [](int, int) { return true; }), "frame type");
}

TEST_F(IspRoi, ExtremesWithoutOrderedValuesTakeTheFirstPixelHoldingThem) {
    auto roi = RectRoi(0, 0, kW, kH);
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &roi, 3), ISP_SUCCESS);
    // No comparison with NaN is true, so the extremes keep their infinite starting values. The
    // expected position is the first pixel (0,0), not the -1 that BruteForce would leave, which is
    // why ExpectStats is not used here.
    std::fill(m_temps.begin(), m_temps.end(), NAN);
    Stats s;
    ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 3), ISP_SUCCESS);
    EXPECT_EQ(s.fMin, INFINITY);
    EXPECT_EQ(s.fMax, -INFINITY);
    EXPECT_EQ(std::make_pair(s.nMinX, s.nMinY), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(s.nMaxX, s.nMaxY), std::make_pair(0, 0));
    // The stored value equals the starting minimum, so a strict "less than" would not notice it.
    // The position must still move to (3,5), the first pixel that really holds the reported value.
    m_temps[5 * kW + 3] = INFINITY;  // the only ordered value, in a later row
    ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 3), ISP_SUCCESS);
    EXPECT_EQ(s.fMin, INFINITY);
    EXPECT_EQ(s.fMax, INFINITY);
    EXPECT_EQ(std::make_pair(s.nMinX, s.nMinY), std::make_pair(3, 5));
    EXPECT_EQ(std::make_pair(s.nMaxX, s.nMaxY), std::make_pair(3, 5));
}

// The shapes cover the awkward outlines: a dent, crossing edges, no area at all and borders on the
// last row and column. The sliver holds 42 pixels: the whole of row 1 plus (0,0) and (0,2).
TEST_F(IspRoi, PolygonStatistics) {
    struct Case {
        const char* what;
        std::vector<Point> pts;
    } cases[] = {
        {"triangle", {{2, 2}, {30, 5}, {10, 25}}},
        {"concave arrow", {{5, 5}, {35, 15}, {5, 25}, {15, 15}}},
        {"axis square", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}},
        {"self-crossing bow tie", {{0, 0}, {39, 29}, {39, 0}, {0, 29}}},
        {"whole image corners", {{0, 0}, {39, 0}, {39, 29}, {0, 29}}},
        {"one point", {{17, 3}}},
        {"diagonal line", {{3, 3}, {9, 6}}},
        {"thin sliver", {{0, 0}, {39, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        __thermal_camera_isp_sdk_roi_config_param__ roi;
        // Zeroing first leaves the points past nPointCount at zero instead of stack leftovers.
        std::memset(&roi, 0, sizeof roi);
        roi.bEnable = 1;
        roi.nType = ISP_ROI_POLYGON;
        roi.nPointCount = int32_t(c.pts.size());
        std::copy(c.pts.begin(), c.pts.end(), roi.points);
        ASSERT_EQ(DORIZUD_SetROI(m_obj, &roi, 9), ISP_SUCCESS) << c.what;
        Stats s;
        ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 9), ISP_SUCCESS) << c.what;
        ExpectStats(
            s, BruteForce(m_temps, kW, kH, [&](int x, int y) { return InPolygon(c.pts, x, y); }),
            c.what);
    }
}

TEST_F(IspRoi, UnusableRoisAreRefused) {
    Stats s;
    // This must come before the SetROI below, while slot 4 has not been set in this test.
    EXPECT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 4), ISP_INVALID_ROI_RANGE) << "unset";
    auto off = RectRoi(0, 0, 4, 4);
    off.bEnable = 0;
    // Storing a disabled ROI succeeds; only asking for its statistics fails, with the same code as
    // an unset slot. An index of 40 or missing temperatures is a parameter error instead.
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &off, 4), ISP_SUCCESS);
    EXPECT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 4), ISP_INVALID_ROI_RANGE);
    EXPECT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), 40), ISP_INVALID_PARAM);
    EXPECT_EQ(DORIZUD_GetROIStats(m_obj, &s, nullptr, 4), ISP_INVALID_PARAM);
}

// The slot number is the bit number. Where the two enabled squares overlap, x and y from 5 to 9, a
// pixel holds both bits: 1 | 1 << 19 = 0x80001. The disabled ROI in slot 2 must leave no bit.
TEST_F(IspRoi, MaskHasOneBitPerEnabledRoi) {
    auto a = RectRoi(0, 0, 10, 10);
    auto b = RectRoi(5, 5, 10, 10);
    auto c = RectRoi(20, 20, 5, 5);
    c.bEnable = 0;
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &a, 0), ISP_SUCCESS);
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &b, 19), ISP_SUCCESS);
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &c, 2), ISP_SUCCESS);
    // The non-zero filling shows that pixels outside every ROI are written as 0 and not just left
    // alone.
    std::vector<uint32_t> mask(kW * kH, 0xDEADBEEF);
    ASSERT_EQ(DORIZUD_GetROIMask(m_obj, mask.data()), ISP_SUCCESS);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint32_t expected = 0;
            if (x < 10 && y < 10) {
                expected |= 1u;
            }
            if (x >= 5 && x < 15 && y >= 5 && y < 15) {
                expected |= 1u << 19;
            }
            ASSERT_EQ(mask[y * kW + x], expected) << x << "," << y;
        }
    }
}

TEST_F(IspRoi, HistogramCountsTheRoiBetweenItsLimits) {
    using Hist = __thermal_camera_isp_sdk_histogram_config__;
    std::vector<Point> tri = {{1, 1}, {38, 4}, {12, 28}};
    __thermal_camera_isp_sdk_roi_config_param__ poly;
    std::memset(&poly, 0, sizeof poly);
    poly.bEnable = 1;
    poly.nType = ISP_ROI_POLYGON;
    poly.nPointCount = 3;
    std::copy(tri.begin(), tri.end(), poly.points);
    auto rect = RectRoi(3, 4, 20, 10);
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &rect, 0), ISP_SUCCESS);
    ASSERT_EQ(DORIZUD_SetROI(m_obj, &poly, 1), ISP_SUCCESS);
    for (int32_t roi : {0, 1}) {
        Stats s;
        ASSERT_EQ(DORIZUD_GetROIStats(m_obj, &s, m_temps.data(), roi), ISP_SUCCESS);
        // The limits the main program passes: the ROI's own minimum and maximum.
        Hist cfg{roi, 1, s.fMin, s.fMax};
        int32_t counts[256];
        float edges[257];
        ASSERT_EQ(DORIZUD_GetHistogram(m_obj, counts, edges, m_temps.data(), &cfg), ISP_SUCCESS);
        // With the ROI's own extremes as limits no pixel may drop out, so both limits are
        // inclusive and the maximum falls in the last bin.
        EXPECT_EQ(std::accumulate(counts, counts + 256, 0), s.nPixelCount) << roi;
        EXPECT_EQ(edges[0], s.fMin);
        EXPECT_EQ(edges[256], s.fMax);
        for (int i = 0; i < 256; ++i) {
            // 256 bins have 257 edges, which must rise strictly so that no bin is empty in width.
            ASSERT_LT(edges[i], edges[i + 1]);
        }

        // Narrower limits count only the pixels between them, each in its bin.
        Hist narrow{roi, 1, 25.0f, 35.0f};
        ASSERT_EQ(DORIZUD_GetHistogram(m_obj, counts, edges, m_temps.data(), &narrow), ISP_SUCCESS);
        int32_t expected[256] = {};
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                bool in = roi == 0 ? (x >= 3 && x < 23 && y >= 4 && y < 14) : InPolygon(tri, x, y);
                float v = m_temps[y * kW + x];
                if (!in || v < 25.0f || v > 35.0f) {
                    continue;
                }
                // 256 bins over a span of 10 make 25.6 bins per unit. A value of 30 gives 5 * 25.6
                // = bin 128, and the upper limit 35 gives 256, which is pulled back to bin 255.
                ++expected[std::min(255, int((v - 25.0f) * 25.6f))];
            }
        }
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(counts[i], expected[i]) << roi << " bin " << i;
        }
    }
    int32_t counts[256];
    float edges[257];
    // Equal limits are a valid span of zero width: only pixels of exactly that value count, all in
    // bin 0.
    Hist single{0, 1, 30.0f, 30.0f};
    ASSERT_EQ(DORIZUD_GetHistogram(m_obj, counts, edges, m_temps.data(), &single), ISP_SUCCESS);
    int thirty = 0;
    for (int y = 4; y < 14; ++y)
        for (int x = 3; x < 23; ++x) {
            // The exact comparison works because a draw of 200 gives 20 + 200 * 0.05, which is 30
            // in float too.
            thirty += m_temps[y * kW + x] == 30.0f;
        }
    EXPECT_EQ(counts[0], thirty);
    EXPECT_EQ(std::accumulate(counts, counts + 256, 0), thirty);
    Hist reversed{0, 1, 35.0f, 25.0f};
    EXPECT_EQ(DORIZUD_GetHistogram(m_obj, counts, edges, m_temps.data(), &reversed),
              ISP_INVALID_SPAN);
    // The limits are valid here, so the refusal comes from slot 7, which was not set.
    Hist unset{7, 1, 25.0f, 35.0f};
    EXPECT_EQ(DORIZUD_GetHistogram(m_obj, counts, edges, m_temps.data(), &unset),
              ISP_INVALID_ROI_RANGE);
}

}  // namespace
