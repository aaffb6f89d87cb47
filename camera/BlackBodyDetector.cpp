/*
 * Finds a warm blackbody in a raw camera frame and shifts the whole frame so that the blackbody
 * reads its reference temperature. Detect is the entry: it takes the position from a given area or
 * from Search, then ApplyOffset measures the level there, smooths the correction over past frames
 * and adds it to the raw values in place. Search moves between three states: a full search
 * confirmed over several frames, tracking by a stored pattern, and a wider local search after a
 * loss. These states, the pattern and the offset history live in the object, so frames must arrive
 * in order and once each.
 */
#include "camera/BlackBodyDetector.h"

#include <immintrin.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "camera/CpuFeatures.h"
#include "core/log/LoggerEx.h"

namespace {

constexpr int kRingDrop = 1000;        // box-level drop that marks the blackbody's rim
constexpr int kCandidateSpan = 3000;   // raw span allowed inside a candidate's square
constexpr int kEdgeDrop = 500;         // raw drop that marks an edge in Verify
constexpr int kRegionTolerance = 500;  // raw distance of a region pixel from the reference
// Largest change of the blackbody's mean raw level since the last accepted frame. The reference
// follows each accepted frame, so slow drift passes while a jump of 150 or more counts as a loss.
constexpr int kRefMeanTolerance = 150;
constexpr int kEdgeSteps = 20;
constexpr int kPatch = 32;  // verification window
constexpr float kVerifyScore = 0.85f;
constexpr float kMatchScore = 0.9f;
// Successive full searches that must verify a blackbody before it is locked; one failure starts
// the count again.
constexpr int kConfirmFrames = 6;
constexpr int kMaxMisses = 10;
constexpr int kTrackWindow = 10;
// Wider than the tracking window: 41 x 41 positions around the stored centre instead of 21 x 21.
constexpr int kReacquireWindow = 20;
constexpr int kGrowMargin = 10;
// A tracking code's bit needs its block this much above the neighbour block
// (sums of four raw values, about 0.3 degree), so sensor noise on flat
// surroundings gives no bits and the pattern follows the rim.
constexpr int kCodeMargin = 100;

// Compared entry by entry with the codes Verify takes row by row from its 4 x 4 grid, so the order
// here is tied to that grid and the values to the weights in VerifyCode.
constexpr int kTemplate[16] = {135, 143, 15,  127, 131, 135, 127, 126,
                               129, 243, 124, 126, 241, 240, 120, 124};

bool Inside(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

// When the rectangle lies outside the image the result has right <= left or bottom <= top, and a
// loop over it does nothing.
pv::Rect ClipToImage(const pv::Rect& r, int width, int height) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
            std::min(r.bottom, height)};
}

// Trunc of the 2 x 2 raw mean up-left of (x, y); 0 in row or column 0 or
// outside the image.
int MeanUpLeft(const uint16_t* raw, int width, int height, int x, int y) {
    if (x < 1 || y < 1 || x >= width || y >= height)
        return 0;
    const int sum = raw[(y - 1) * width + x - 1] + raw[(y - 1) * width + x] +
                    raw[y * width + x - 1] + raw[y * width + x];
    return sum / 4;
}

// Normalised cross-correlation of two code lists; 0 when either is all zero.
float Correlate(const int* a, const int* b, int count) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < count; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    // Only lists of zeros have no energy, and this test keeps them from dividing by zero. For
    // codes that are never negative the result lies between 0 and 1 and ignores a common factor:
    // {1, 2} against {2, 4} gives 10 / sqrt(5 * 20) = 1.
    if (aa <= 0.0 || bb <= 0.0)
        return 0.0f;
    return static_cast<float>(ab / std::sqrt(aa * bb));
}

// Verification code of one sample point of a P x P patch; neighbours beyond
// the patch read the edge pixel.
int VerifyCode(const uint16_t* patch, int size, int x, int y) {
    auto at = [&](int px, int py) {
        px = std::clamp(px, 0, size - 1);
        py = std::clamp(py, 0, size - 1);
        return static_cast<int>(patch[py * size + px]);
    };
    const int v = at(x, y);
    // The comparisons are strict, so a flat patch gives 0 and a point above all the neighbours
    // read here gives 254. The weight 2 needs both the upper-left and the upper neighbour to be
    // lower. A point above only its right and lower-right neighbours gives 8 + 112 = 120.
    return 2 * (v > at(x - 1, y - 1)) * (v > at(x, y - 1)) + 4 * (v > at(x + 1, y - 1)) +
           8 * (v > at(x + 1, y)) + 112 * (v > at(x + 1, y + 1)) + 128 * (v > at(x - 1, y));
}

// Tracking code of the sample point (px, py): one bit per neighbouring 2 x 2
// block two pixels away that the point's block exceeds; reads are kept
// inside the image.
int TrackingCode(const uint16_t* raw, int width, int height, int px, int py) {
    auto block = [&](int bx, int by) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
            const int ry = std::clamp(by + dy, 0, height - 1);
            for (int dx = 0; dx < 2; ++dx)
                sum += raw[ry * width + std::clamp(bx + dx, 0, width - 1)];
        }
        return sum;
    };
    // Clockwise from the upper left, so bit 0 is the upper-left block, bit 3 the right one and bit
    // 7 the left one. Stored patterns and fresh codes share this order.
    static constexpr int kNeighbours[8][2] = {{-2, -2}, {0, -2}, {2, -2}, {2, 0},
                                              {2, 2},   {0, 2},  {-2, 2}, {-2, 0}};
    const int v = block(px, py);
    int code = 0;
    for (int k = 0; k < 8; ++k) {
        // The margin applies to sums of four pixels, so it is 25 levels in the mean: a block sum
        // of 40100 against 40000 sets no bit, 40101 does. As only differences count, a uniform
        // shift of the frame leaves the codes unchanged.
        if (v > block(px + kNeighbours[k][0], py + kNeighbours[k][1]) + kCodeMargin)
            code |= 1 << k;
    }
    return code;
}

// raw + offset limited to the raw levels, for every value. Blocks of a fixed
// length in 16-bit arithmetic (a saturating add or subtract, then the limits)
// let the compiler use vector instructions.
void ShiftAndClamp(uint16_t* raw, size_t count, int offset) {
    // A larger step than 0xFFFF could not change the result, since any value would already reach a
    // limit. With an offset of 0 the values are still brought between kBBRawLow and kBBRawHigh.
    const uint16_t step = static_cast<uint16_t>(std::min(std::abs(offset), 0xFFFF));
    const bool up = offset >= 0;
    auto one = [&](uint16_t v) {
        uint16_t s;
        if (up) {
            s = static_cast<uint16_t>(v + step);
            // A wrapped sum is smaller than its input: 60000 + 10000 becomes 4464, which is
            // replaced by 0xFFFF before the upper limit is applied. The subtraction below detects
            // its wrap the other way round.
            s = s < v ? 0xFFFF : s;
        } else {
            s = static_cast<uint16_t>(v - step);
            s = s > v ? 0 : s;
        }
        s = s < kBBRawLow ? static_cast<uint16_t>(kBBRawLow) : s;
        return s > kBBRawHigh ? static_cast<uint16_t>(kBBRawHigh) : s;
    };
    constexpr size_t kBlock = 64;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        uint16_t* p = raw + i;
        for (size_t k = 0; k < kBlock; ++k)
            p[k] = one(p[k]);
    }
    for (; i < count; ++i)
        raw[i] = one(raw[i]);
}

// The full search's size class at centre (x, y) of the box image: the list
// index (-1 none) and the square's half size c.
int RingClass(const uint16_t* box, int width, int x, int y, int* c) {
    const int e = box[y * width + x];
    // Reads without a bounds check: the centre must lie at least 16 pixels inside the image on
    // each side, which the loops in Search ensure.
    auto drop = [&](int px, int py) { return e - box[py * width + px] > kRingDrop; };
    auto points = [&](int up, int left, int down, int right) {
        return drop(x, y - up) && drop(x - left, y) && drop(x, y + down) && drop(x + right, y);
    };
    auto ring = [&](int r) { return points(r, r, r, r); };
    // If the level has dropped at 8 pixels, the smallest of the radii 8, 6 and 4 that still shows
    // the drop decides. A drop at 8 and 6 but not at 4 gives list 1 with half size 6. Ring 4 is
    // asked only after ring 6 holds.
    if (ring(8)) {
        if (!ring(6)) {
            *c = 8;
            return 2;
        }
        if (ring(4)) {
            *c = 4;
            return 0;
        }
        *c = 6;
        return 1;
    }
    // Reached only when ring 8 fails. Each row holds the distances up, left, down and right and
    // then the half size; the first row that holds wins, and row k leads to list 3 + k. Search has
    // eight lists, so another row needs another list.
    const int rest[][5] = {{4, 4, 4, 4, 8},
                           {10, 10, 10, 10, 10},
                           {12, 12, 12, 12, 12},
                           {14, 14, 12, 12, 14},
                           {16, 16, 14, 14, 16}};
    for (int k = 0; k < 5; ++k) {
        if (points(rest[k][0], rest[k][1], rest[k][2], rest[k][3])) {
            *c = rest[k][4];
            return 3 + k;
        }
    }
    return -1;
}

// One row of the box image, 16 values a step: floor((a + b + c + d) / 4) in
// 16 bits as the sum of the quarters plus the quarter of the remainders.
// Returns how many values it did (never the last, which repeats its edge).
__attribute__((target("avx2"))) int BoxRowAvx2(const uint16_t* r0, const uint16_t* r1, int width,
                                               uint16_t* out) {
    const __m256i three = _mm256_set1_epi16(3);
    int x = 0;
    // The loads at x + 1 reach value x + 16, so 17 values must remain. The caller finishes the row
    // with scalar code, which also handles rows too short for one step.
    for (; x + 17 <= width; x += 16) {
        const __m256i v[4] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + x)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + x + 1)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + x)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + x + 1))};
        __m256i quarters = _mm256_setzero_si256(), rests = _mm256_setzero_si256();
        for (const __m256i& w : v) {
            // A plain sum of four 16-bit values could overflow; four quarters are at most 65532
            // and the remainders add at most 3. For 5, 6, 7 and 8 the quarters give 5 and the
            // remainders 6 / 4 = 1, together 6, the same as 26 / 4 in the scalar code.
            quarters = _mm256_add_epi16(quarters, _mm256_srli_epi16(w, 2));
            rests = _mm256_add_epi16(rests, _mm256_and_si256(w, three));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_add_epi16(quarters, _mm256_srli_epi16(rests, 2)));
    }
    return x;
}

// e - b > rim for the 16 values at p, unsigned: b + rim (saturating) below e.
__attribute__((target("avx2"))) __m256i DropsAvx2(const uint16_t* p, __m256i e) {
    // AVX2 has no unsigned 16-bit greater-than, so the test is built from a maximum: max(b, e)
    // equal to b means no drop, and the result is inverted. Where b + rim saturates at 65535, e
    // cannot exceed it, which is right because no such drop fits in 16 bits.
    const __m256i b = _mm256_adds_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                        _mm256_set1_epi16(kRingDrop));
    return _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(b, e), b),
                               _mm256_set1_epi16(-1));
}

// The vector form of the four-point test in RingClass, with the distances in the same order.
// Sixteen centres are tested at once, so all sixteen need room for every distance.
__attribute__((target("avx2"))) __m256i PointsAvx2(const uint16_t* row, int width, __m256i e,
                                                   int up, int left, int down, int right) {
    return _mm256_and_si256(
        _mm256_and_si256(DropsAvx2(row - up * width, e), DropsAvx2(row - left, e)),
        _mm256_and_si256(DropsAvx2(row + down * width, e), DropsAvx2(row + right, e)));
}

// Bit 2k set where centre (x + k, y) may be of a size class: one of the rings
// that lead to a class holds (ring 6 alone leads to none).
__attribute__((target("avx2"))) uint32_t RingHintsAvx2(const uint16_t* box, int width, int x,
                                                       int y) {
    const uint16_t* row = box + y * width + x;
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    // These rings must cover every way RingClass can return a list. A class added there but not
    // here would be found by the scalar loop only, and results would differ between processors.
    __m256i any = _mm256_or_si256(PointsAvx2(row, width, e, 8, 8, 8, 8),
                                  PointsAvx2(row, width, e, 4, 4, 4, 4));
    any = _mm256_or_si256(any, PointsAvx2(row, width, e, 10, 10, 10, 10));
    any = _mm256_or_si256(any, PointsAvx2(row, width, e, 12, 12, 12, 12));
    any = _mm256_or_si256(any, PointsAvx2(row, width, e, 14, 14, 12, 12));
    any = _mm256_or_si256(any, PointsAvx2(row, width, e, 16, 16, 14, 14));
    // The byte mask has two equal bits per 16-bit value; the mask keeps the lower one, so each
    // centre appears once.
    return static_cast<uint32_t>(_mm256_movemask_epi8(any)) & 0x55555555u;
}
}  // namespace

// Maps the first and last source pixels onto the first and last target pixels. From 32 to 16
// pixels the step is 31 / 15 = 2.067, so target pixel 1 mixes source pixels 2 and 3 with weights
// of about 0.933 and 0.067. A target one pixel wide or high reads the first column or row.
void ResizeBilinear(const uint16_t* src, int srcWidth, int srcHeight, uint16_t* dst, int dstWidth,
                    int dstHeight) {
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const float stepX =
        dstWidth > 1 ? static_cast<float>(srcWidth - 1) / static_cast<float>(dstWidth - 1) : 0.0f;
    const float stepY = dstHeight > 1
                            ? static_cast<float>(srcHeight - 1) / static_cast<float>(dstHeight - 1)
                            : 0.0f;
    for (int i = 0; i < dstHeight; ++i) {
        const float sy = static_cast<float>(i) * stepY;
        // Rounding in the float product must not lead past the last row, so the index is limited,
        // and at the last row the second sample repeats the first.
        const int y0 = std::min(static_cast<int>(sy), srcHeight - 1);
        const int y1 = y0 + 1 < srcHeight ? y0 + 1 : y0;
        const float fy = sy - static_cast<float>(y0);
        for (int j = 0; j < dstWidth; ++j) {
            const float sx = static_cast<float>(j) * stepX;
            const int x0 = std::min(static_cast<int>(sx), srcWidth - 1);
            const int x1 = x0 + 1 < srcWidth ? x0 + 1 : x0;
            const float fx = sx - static_cast<float>(x0);
            const float top = src[y0 * srcWidth + x0] * (1.0f - fx) + src[y0 * srcWidth + x1] * fx;
            const float bottom =
                src[y1 * srcWidth + x0] * (1.0f - fx) + src[y1 * srcWidth + x1] * fx;
            const int v = static_cast<int>(top * (1.0f - fy) + bottom * fy);
            dst[i * dstWidth + j] = static_cast<uint16_t>(std::clamp(v, 0, 0x3FFF));
        }
    }
}

CBlackBodyDetector::CBlackBodyDetector() = default;

// Sets three straight lines over the blackbody size that give the correction 36 - t1 at size bb1,
// 36 - t2 at bb2 and so on, so neighbouring lines meet at bb2 and bb3. With bb1 = 40, bb2 = 30, t1
// = 36 and t2 = 35 the slope is -0.1 and the intercept 4: size 40 gives 0, size 30 gives 1. The
// sizes must descend, because GetDistanceCorrection tests the larger limit first.
void CBlackBodyDetector::SetDistanceCorrection(int bb1, int bb2, int bb3, int bb4, float t1,
                                               float t2, float t3, float t4) {
    // Equal neighbouring sizes would divide by zero. The whole set is refused before anything is
    // stored, so the previous lines stay in use.
    if (bb1 == bb2 || bb2 == bb3 || bb3 == bb4) {
        CLoggerEx::GetInstance().Log(
            ">>> [E] [ FT-STRM ] BBAD Distance Correction Refused. BB[%d, %d, %d, %d]", bb1, bb2,
            bb3, bb4);
        return;
    }
    m_nSizeHigh = bb2;
    m_nSizeLow = bb3;
    m_fSlope1 = (t2 - t1) / static_cast<float>(bb1 - bb2);
    m_fIntercept1 = 36.0f - t1 - static_cast<float>(bb1) * m_fSlope1;
    m_fSlope2 = (t3 - t2) / static_cast<float>(bb2 - bb3);
    m_fIntercept2 = 36.0f - t2 - static_cast<float>(bb2) * m_fSlope2;
    m_fSlope3 = (t4 - t3) / static_cast<float>(bb3 - bb4);
    m_fIntercept3 = 36.0f - t3 - static_cast<float>(bb3) * m_fSlope3;
}

// Sizes beyond bb1 or below bb4 are not limited; the outer lines simply continue.
float CBlackBodyDetector::GetDistanceCorrection(int s) const {
    const float size = static_cast<float>(s);
    if (s >= m_nSizeHigh)
        return m_fSlope1 * size + m_fIntercept1;
    if (s >= m_nSizeLow)
        return m_fSlope2 * size + m_fIntercept2;
    return m_fSlope3 * size + m_fIntercept3;
}

// The return value tells whether a blackbody was found in this frame, not whether raw was changed:
// without one, the remembered correction is still applied. Invalid arguments return before offset
// is written.
bool CBlackBodyDetector::Detect(uint16_t* raw, int width, int height, float minTemp, float maxTemp,
                                float refTemp, pv::Rect* rect, int* offset, bool manual,
                                const pv::Rect& area) {
    if (!raw || width <= 0 || height <= 0)
        return false;
    bool found = false;
    int x = 0, y = 0, s = 0;
    if (manual) {
        const pv::Point c = FindManual(raw, width, height, area);
        x = c.x;
        y = c.y;
        if (rect)
            *rect = area;
        found = true;
    } else {
        const Match m = Search(raw, width, height, {0, 0, width, height});
        found = m.found;
        if (found) {
            x = m.x;
            y = m.y;
            s = m.sx;
            // Half the size, rounded, and the rectangle is twice that on each side. A size of 17
            // gives 9 and spans x - 8 to x + 10, with the right edge exclusive.
            const int a = static_cast<int>(m.sx * 0.5 + 0.5);
            const int b = static_cast<int>(m.sy * 0.5 + 0.5);
            if (rect)
                *rect = {x - a + 1, y - b + 1, x + a + 1, y + b + 1};
        }
    }
    float target = refTemp;
    if (found) {
        // The 2 x 2 pixels up-left of the position, the same ones MeanUpLeft reads. The distance
        // correction is added to the target, so it reaches the frame through the offset.
        m_rcMeasure = {x - 1, y - 1, x + 1, y + 1};
        target = refTemp + GetDistanceCorrection(s);
    }
    const int applied =
        ApplyOffset(raw, width, height, m_rcMeasure, minTemp, maxTemp, target, found);
    if (offset)
        *offset = applied;
    return found;
}

int CBlackBodyDetector::ApplyOffset(uint16_t* raw, int width, int height, const pv::Rect& measure,
                                    float minTemp, float maxTemp, float target, bool found) {
    const float span = maxTemp - minTemp;
    // Written as a negation so that NaN is refused as well. The flag limits the log to the first
    // frame of a run without a range. The frame, the offset history and the smoothed offset stay
    // as they are.
    if (!(span > 0.0f) || !std::isfinite(span)) {
        // A range the camera never described: nothing to map the blackbody onto.
        if (!m_bRangeMissing) {
            CLoggerEx::GetInstance().Log(
                ">>> [E] [ FT-STRM ] BBAD Temperature Range Missing. Min[%.1f], Max[%.1f]. Raw "
                "Correction Skipped.",
                minTemp, maxTemp);
        }
        m_bRangeMissing = 1;
        return 0;
    }
    m_bRangeMissing = 0;

    bool measured = false;
    int d = 0;
    const pv::Rect r = ClipToImage(measure, width, height);
    if (found && !r.IsEmpty()) {
        long long sum = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                sum += raw[y * width + x];
        const int count = r.Width() * r.Height();
        const int mean = static_cast<int>(static_cast<float>(sum) / static_cast<float>(count));
        // Linear scale with minTemp at 2000 and maxTemp at 14000. For -20 to 120 and a target of
        // 36 it gives 12000 / 140 * 56 + 2000 = 6800; a measured mean of 6750 then gives d = 50.
        const float level = 12000.0f / span * (target - minTemp) + 2000.0f;
        if (std::isfinite(level)) {
            // Converting a float outside the range of int is undefined, so an extreme target is
            // limited first.
            const float bounded = std::clamp(level, -1.0e9f, 1.0e9f);
            const int expected = static_cast<uint16_t>(static_cast<int>(bounded));
            d = expected - mean;
            measured = true;
        }
    }
    // Called without a measurement too, so that the correction carries on when the blackbody is
    // hidden instead of dropping to zero.
    const int offset = FilterOffset(d, measured);

    // The shift comes after the measurement, so d is the full distance from the uncorrected frame,
    // not a remainder on top of the last offset.
    ShiftAndClamp(raw, static_cast<size_t>(width) * height, offset);
    return offset;
}

// Takes one frame's difference and returns the offset to apply, averaged over the history and then
// smoothed again. Without a measurement in both this frame and the one before, d is ignored and
// the history stays unchanged.
int CBlackBodyDetector::FilterOffset(int d, bool found) {
    if (found && m_bPrevFound) {
        // A difference enters the history one measured frame late. If the blackbody is then lost,
        // the waiting value is dropped, so the last measurement before a loss never counts. After
        // a gap the first d is ignored, and the second enters with the third measured frame.
        m_nDelayOut = m_nDelayIn;
        m_nDelayIn = d;
        std::copy(m_nOffsetHistory + 1, m_nOffsetHistory + kHistoryLength, m_nOffsetHistory);
        m_nOffsetHistory[kHistoryLength - 1] = m_nDelayOut;
    } else {
        m_nDelayIn = m_nDelayOut = m_nOffsetHistory[kHistoryLength - 1];
    }
    m_bPrevFound = found ? 1 : 0;
    long long sum = 0;
    for (int v : m_nOffsetHistory)
        sum += v;
    // The divisor is a fixed 60 and does not follow kHistoryLength, so changing the length alone
    // would scale the offset.
    const int mean = static_cast<int>(static_cast<double>(sum) / 60.0);
    // A fifth of the way to the mean per frame, truncated: from 0 with a mean of 100 the offset
    // goes to 20, 36, 48.
    m_nSmoothedOffset = static_cast<int>(mean * 0.2 + m_nSmoothedOffset * 0.8);
    return m_nSmoothedOffset;
}

// One step of the state machine per frame. The position is returned only when tracked or newly
// locked; the frame in which tracking is lost returns none, and the next search starts with the
// following frame.
CBlackBodyDetector::Match CBlackBodyDetector::Search(const uint16_t* raw, int width, int height,
                                                     const pv::Rect& area) {
    Match none;
    if (m_bTracking) {
        m_nMissCount = 0;
        // Tracking does not move the stored centre, which only Lock sets. A blackbody that wanders
        // more than the tracking window from where it was locked is therefore lost, and the wider
        // search has to lock it again.
        const Match m = LocalMatch(raw, width, height, kTrackWindow);
        if (m.found) {
            const int mean = MeanUpLeft(raw, width, height, m.x, m.y);
            if (std::abs(mean - m_nRefMean) < kRefMeanTolerance) {
                m_nRefMean = mean;
                // Set after a successful tracking step, so a later loss leads to the local search.
                // A lock that fails at its first tracking step goes back to the full search.
                m_bReacquire = 1;
                return m;
            }
        }
        m_bTracking = 0;
        m_nConfirmCount = 0;
        return none;
    }

    if (m_bReacquire) {
        const Match m = LocalMatch(raw, width, height, kReacquireWindow);
        const bool close = m.found && std::abs(MeanUpLeft(raw, width, height, m.x, m.y) -
                                               m_nRefMean) < kRefMeanTolerance;
        if (!close) {
            // The 11th failed frame in a row ends the local search, and the next frame searches
            // the whole area. A success needs no reset here, because tracking clears the count.
            if (++m_nMissCount > kMaxMisses) {
                m_nMissCount = 0;
                m_bReacquire = 0;
            }
            return none;
        }
        m_nRefMean = MeanUpLeft(raw, width, height, m.x, m.y);
        m_bTracking = 1;
        // Cleared before the new lock is tried: if growing or locking fails, both flags are off
        // and the next frame does a full search.
        m_bReacquire = 0;
        Match grown;
        if (!GrowRegion(raw, width, height, m.x, m.y, m_nSizeX, m_nSizeY, m.x, m.y, grown) ||
            !Lock(raw, width, height, grown)) {
            m_bTracking = 0;
            return none;
        }
        grown.found = true;
        return grown;
    }

    // Full search over the box image (2 x 2 means; the last row and column
    // repeat their edge pixels).
    const pv::Rect a = ClipToImage(area, width, height);
    m_box.resize(static_cast<size_t>(width) * height);
    uint16_t* box = m_box.data();
    for (int y = 0; y < height; ++y) {
        const int y1 = y + 1 < height ? y + 1 : y;
        // BoxRowAvx2 reports how far it got and the scalar loop continues from there, so both
        // paths fill the row with the same values.
        int x =
            HasAvx2() ? BoxRowAvx2(raw + y * width, raw + y1 * width, width, box + y * width) : 0;
        for (; x < width; ++x) {
            const int x1 = x + 1 < width ? x + 1 : x;
            box[y * width + x] =
                static_cast<uint16_t>((raw[y * width + x] + raw[y * width + x1] +
                                       raw[y1 * width + x] + raw[y1 * width + x1]) /
                                      4);
        }
    }
    std::vector<Candidate> lists[8];
    auto visit = [&](int x, int y) {
        int c = 0;
        const int list = RingClass(box, width, x, y, &c);
        if (list >= 0)
            AddCandidate(raw, width, height, x, y, c, lists[list]);
    };
    // Keeps the centres 16 to 17 pixels from the borders of the area, as far as the rings reach.
    // An area of 32 rows or fewer has no centres.
    for (int i = a.top; i < a.bottom - 32; ++i) {
        const int y = i + 16;
        int x = a.left + 16;
        const int end = a.right - 16;  // centres x < end
        if (HasAvx2()) {
            // Sixteen centres a step; only those where a ring may hold are classed.
            for (; x + 16 <= end; x += 16) {
                // Clearing the lowest bit each time visits the centres from left to right; bit 10
                // stands for x + 5. This is the order of the scalar loop, which matters because
                // Verify keeps the earlier candidate on equal scores.
                for (uint32_t bits = RingHintsAvx2(box, width, x, y); bits != 0; bits &= bits - 1)
                    visit(x + __builtin_ctz(bits) / 2, y);
            }
        }
        for (; x < end; ++x)
            visit(x, y);
    }

    Match verified;
    // The lists are tried in index order, and the first with a verified candidate ends the search,
    // even if a later list would score higher.
    for (const std::vector<Candidate>& list : lists) {
        if (list.empty())
            continue;
        verified = Verify(raw, width, height, list);
        if (verified.found)
            break;
    }
    // A failed frame resets the count, and the count stops at kConfirmFrames. Five verified frames
    // in a row still return none; the sixth goes on to the lock below.
    if (!verified.found) {
        m_nConfirmCount = 0;
    } else if (m_nConfirmCount < kConfirmFrames) {
        ++m_nConfirmCount;
    }
    m_bTracking = m_nConfirmCount == kConfirmFrames ? 1 : 0;
    if (!m_bTracking)
        return none;
    Match grown;
    if (!GrowRegion(raw, width, height, verified.x, verified.y, verified.sx, verified.sy,
                    verified.x, verified.y, grown) ||
        !Lock(raw, width, height, grown)) {
        // The confirmation count stays full here, so the next verified frame tries to lock again
        // at once.
        m_bTracking = 0;
        return none;
    }
    grown.found = true;
    return grown;
}

void CBlackBodyDetector::AddCandidate(const uint16_t* raw, int width, int height, int x, int y,
                                      int c, std::vector<Candidate>& list) const {
    // The right and bottom edges are exclusive, hence the + 1: a half size of 8 covers 17 x 17
    // pixels.
    const pv::Rect r = ClipToImage({x - c, y - c, x + c + 1, y + c + 1}, width, height);
    int lo = 10000, hi = 0;
    for (int py = r.top; py < r.bottom; ++py) {
        for (int px = r.left; px < r.right; ++px) {
            const int v = raw[py * width + px];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (hi - lo < kCandidateSpan)
        list.push_back({x, y});
}

// Measures each candidate by its edges, then compares the survivors with the template at several
// scales. All candidates compete for one best score; with no survivor that score stays at -1 and
// the result is not found.
CBlackBodyDetector::Match CBlackBodyDetector::Verify(const uint16_t* raw, int width, int height,
                                                     const std::vector<Candidate>& list) const {
    Match best;
    float bestScore = -1.0f;
    uint16_t window[kPatch * kPatch];
    uint16_t patch[kPatch * kPatch];
    for (const Candidate& cand : list) {
        const int x = cand.x, y = cand.y;
        // Steps to the first edge in one direction; 0 when there is none.
        auto walk = [&](int dx, int dy) {
            // Compares pixels two apart, so a rim blurred over two pixels still shows its full
            // drop. Only a fall going outwards counts, and a walk that reaches the image border
            // ends as if there were no edge.
            for (int k = 1; k <= kEdgeSteps; ++k) {
                const int px = x + k * dx, py = y + k * dy;
                const int qx = x + (k + 2) * dx, qy = y + (k + 2) * dy;
                if (!Inside(qx, qy, width, height) || !Inside(px, py, width, height))
                    return 0;
                if (raw[py * width + px] - raw[qy * width + qx] > kEdgeDrop)
                    return k;
            }
            return 0;
        };
        const int kRight = walk(1, 0), kLeft = walk(-1, 0), kDown = walk(0, 1), kUp = walk(0, -1);
        // A side without an edge stays at the candidate itself. Missing both opposite edges gives
        // a width or height of at most 1, which is refused below.
        const int right = kRight ? x + kRight : x;
        const int left = kLeft ? x - kLeft : x;
        const int bottom = kDown ? y + kDown : y;
        const int top = kUp ? y - kUp - 1 : y;
        const int w = right - left, h = bottom - top;
        if (right == left || bottom == top || w <= 1 || h <= 1)
            continue;
        if (static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h)) > 2.0f)
            continue;
        // Diagonal spans: down-right plus up-left, and up-right plus down-left.
        const int diag1 = walk(1, 1) + walk(-1, -1);
        const int diag2 = walk(1, -1) + walk(-1, 1);
        const int larger = std::max(w, h);
        // A diagonal step moves one pixel both across and down, so a compact shape needs no more
        // diagonal steps than its longer side has pixels. Two diagonals that differ by more than 2
        // steps mean a lopsided shape.
        if (diag1 <= 1 || diag2 <= 1 || diag1 > larger || diag2 > larger ||
            std::abs(diag1 - diag2) > 2)
            continue;
        const int cx = left + static_cast<int>(w * 0.5), cy = top + static_cast<int>(h * 0.5);
        if (cx - 16 < 0 || cy - 16 < 0 || cx + 15 >= width || cy + 15 >= height)
            continue;

        for (int row = 0; row < kPatch; ++row)
            std::copy(raw + (cy - 16 + row) * width + (cx - 16),
                      raw + (cy - 16 + row) * width + (cx - 16) + kPatch, window + row * kPatch);
        // The grid has fixed spacing, so the window is shrunk instead, in 12 sizes from 32 down to
        // 10. At 10 the grid is 3, 5, 7, 9; a smaller patch would put its last point outside.
        for (int p = kPatch; p >= 10; p -= 2) {
            ResizeBilinear(window, kPatch, kPatch, patch, p, p);
            const int grid[4] = {p / 2 - 2, p / 2, p / 2 + 2, p / 2 + 4};
            int codes[16];
            for (int gy = 0; gy < 4; ++gy)
                for (int gx = 0; gx < 4; ++gx)
                    codes[gy * 4 + gx] = VerifyCode(patch, p, grid[gx], grid[gy]);
            const float score = Correlate(codes, kTemplate, 16);
            if (score > bestScore) {
                bestScore = score;
                best.x = cx;
                best.y = cy;
                // The less the window had to shrink, the smaller the blackbody: patch 32 gives
                // size 9, 16 gives 18 and 10 gives 28.
                best.sx = best.sy = 288 / p;
            }
        }
    }
    best.found = bestScore > kVerifyScore;
    return best;
}

void CBlackBodyDetector::PatternCodes(const uint16_t* raw, int width, int height, int x, int y,
                                      int size, std::vector<int>& codes) const {
    codes.clear();
    const int half = size / 2;
    // The sampling stops 5 short of the far side because a code reads up to 3 pixels further right
    // and down. Size 16 has half 8 and the offsets -8 to 2 in steps of 2, so 6 x 6 codes. Sizes
    // below 6 give none.
    for (int py = y - half; py <= y + half - 5; py += 2)
        for (int px = x - half; px <= x + half - 5; px += 2)
            codes.push_back(TrackingCode(raw, width, height, px, py));
}

void CBlackBodyDetector::BuildPattern(const uint16_t* raw, int width, int height, int x, int y,
                                      int size) {
    // The old pattern goes first, so a size without sample points leaves no pattern and LocalMatch
    // then finds nothing.
    m_pPattern.reset();
    m_nPatternCount = 0;
    std::vector<int> codes;
    PatternCodes(raw, width, height, x, y, size, codes);
    if (codes.empty())
        return;
    m_pPattern = std::make_unique<int[]>(codes.size());
    std::copy(codes.begin(), codes.end(), m_pPattern.get());
    m_nPatternCount = static_cast<int>(codes.size());
}

// Slides the stored pattern over the window around the stored centre and returns the best
// position. It changes no state; accepting the match is up to Search.
CBlackBodyDetector::Match CBlackBodyDetector::LocalMatch(const uint16_t* raw, int width, int height,
                                                         int window) const {
    Match out;
    const int size = m_nSizeX, half = size / 2;
    const int side = (half * 2 - 5) / 2 + 1;  // sample points per row of the pattern
    // The count per row must agree with the steps in PatternCodes. A pattern of another size is
    // refused, since the loops below would read past its end.
    if (!m_pPattern || half < 3 || side * side != m_nPatternCount)
        return out;
    // Every position's codes come from one grid of codes around the stored
    // centre: a code depends only on where its sample point lies.
    const int gx0 = m_nCenterX - window - half, gy0 = m_nCenterY - window - half;
    // Wide enough for the last sample of the last position: window 10 and half 8 give 32 columns,
    // and the highest index used is 20 + 10 = 30. These 1024 codes replace 36 for each of 441
    // positions.
    const int gw = 2 * window + 2 * half - 4, gh = gw;
    std::vector<int> grid(static_cast<size_t>(gw) * gh);
    for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx)
            grid[gy * gw + gx] = TrackingCode(raw, width, height, gx0 + gx, gy0 + gy);
    double patternEnergy = 0.0;
    for (int i = 0; i < m_nPatternCount; ++i)
        patternEnergy += static_cast<double>(m_pPattern[i]) * m_pPattern[i];

    float best = -1.0f, atCentre = -1.0f;
    int bestX = m_nCenterX, bestY = m_nCenterY;
    for (int y = m_nCenterY - window; y <= m_nCenterY + window; ++y) {
        for (int x = m_nCenterX - window; x <= m_nCenterX + window; ++x) {
            if (x - half < 0 || y - half < 0 || x + half >= width || y + half >= height)
                continue;
            double cross = 0.0, energy = 0.0;
            const int* p = m_pPattern.get();
            for (int j = 0; j < side; ++j) {
                // Consecutive samples lie two pixels apart, so rows advance by 2 * j and columns
                // by 2 * i, in the order PatternCodes stored them.
                const int* row = &grid[(y - half - gy0 + 2 * j) * gw + (x - half - gx0)];
                for (int i = 0; i < side; ++i, ++p) {
                    const int c = row[2 * i];
                    cross += static_cast<double>(c) * *p;
                    energy += static_cast<double>(c) * c;
                }
            }
            // The same measure as Correlate, with the pattern's share computed once. A flat spot
            // has no energy and scores 0.
            const float score = energy > 0.0 && patternEnergy > 0.0
                                    ? static_cast<float>(cross / std::sqrt(energy * patternEnergy))
                                    : 0.0f;
            if (x == m_nCenterX && y == m_nCenterY)
                atCentre = score;
            if (score > best) {
                best = score;
                bestX = x;
                bestY = y;
            }
        }
    }
    if (!(best > kMatchScore))
        return out;
    out.found = true;
    out.x = bestX;
    out.y = bestY;
    // Away from the stored centre the blackbody keeps its stored size: a size
    // of 0 would shrink its area to a point and switch the distance correction.
    out.sx = m_nSizeX;
    out.sy = m_nSizeY;
    Match grown;
    // If the pattern still fits at the stored centre, the position and sx are refined from the
    // warm region in this frame. A failed growth keeps the pattern's match. Only sx is refreshed,
    // and it is the size Detect uses for the distance correction.
    if (atCentre > kMatchScore &&
        GrowRegion(raw, width, height, bestX, bestY, m_nSizeX, m_nSizeY, bestX, bestY, grown)) {
        out.x = grown.x;
        out.y = grown.y;
        out.sx = grown.sx;
        out.sy = m_nSizeY;
    }
    return out;
}

bool CBlackBodyDetector::GrowRegion(const uint16_t* raw, int width, int height, int x, int y,
                                    int nx, int ny, int refX, int refY, Match& out) const {
    const int wx = kGrowMargin + nx / 2, wy = kGrowMargin + ny / 2;
    // The window must lie wholly inside the image. Its far edge is exclusive, so x + wx may equal
    // the width.
    if (x - wx < 0 || y - wy < 0 || x + wx > width || y + wy > height ||
        !Inside(refX, refY, width, height))
        return false;
    const int ref = raw[refY * width + refX];
    long long sumX = 0, sumY = 0;
    int count = 0, minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (int py = y - wy; py < y + wy; ++py) {
        for (int px = x - wx; px < x + wx; ++px) {
            // Pixels count by level alone and need not touch each other, so a second object of
            // similar temperature inside the window pulls the centre and enlarges the size.
            if (std::abs(raw[py * width + px] - ref) >= kRegionTolerance)
                continue;
            sumX += px;
            sumY += py;
            ++count;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    if (count == 0)
        return false;
    out.x = static_cast<int>(sumX / count);
    out.y = static_cast<int>(sumY / count);
    // The larger extent times 1.6, truncated. Extents of 11 and 10 give 17 and 16, so the size is
    // 17; a single pixel gives 0.
    out.sx = out.sy =
        std::max(static_cast<int>((maxY - minY) * 1.6), static_cast<int>((maxX - minX) * 1.6));
    return true;
}

// Stores centre and size before testing the border. After false the pattern still belongs to the
// old lock, so the caller must clear m_bTracking, as both callers do.
bool CBlackBodyDetector::Lock(const uint16_t* raw, int width, int height, const Match& grown) {
    m_nCenterX = grown.x;
    m_nCenterY = grown.y;
    m_nSizeX = m_nSizeY = grown.sx;
    const int half = grown.sx / 2;
    if (grown.x - half < 0 || grown.y - half < 0 || grown.x + half >= width ||
        grown.y + half >= height)
        return false;
    BuildPattern(raw, width, height, grown.x, grown.y, grown.sx);
    // Search runs before the offset is applied, so this level is in uncorrected raw units, like
    // those it is compared with later.
    m_nRefMean = MeanUpLeft(raw, width, height, grown.x, grown.y);
    return true;
}

// Looks for the warmest spot near the middle of the given area and returns the centre of the warm
// pixels around it. It neither uses nor changes the tracking state.
pv::Point CBlackBodyDetector::FindManual(const uint16_t* raw, int width, int height,
                                         const pv::Rect& area) const {
    const pv::Point m{area.left + area.Width() / 2, area.top + area.Height() / 2};
    auto at = [&](int x, int y) { return static_cast<int>(raw[y * width + x]); };
    bool any = false;
    int bestSum = 0;
    pv::Point best = m;
    // Triples are compared by their sums: the same order as their means.
    if (m.x >= 0 && m.x < width) {
        // Up to 11 positions on the vertical line through the middle, limited so that the pixels
        // above and below exist. The horizontal line follows and replaces the result only with a
        // strictly larger sum.
        for (int y = std::max(m.y - 5, 1); y <= std::min(m.y + 5, height - 2); ++y) {
            const int sum = at(m.x, y - 1) + at(m.x, y) + at(m.x, y + 1);
            if (!any || sum > bestSum) {
                any = true;
                bestSum = sum;
                best = {m.x, y};
            }
        }
    }
    if (m.y >= 0 && m.y < height) {
        for (int x = std::max(m.x - 5, 1); x <= std::min(m.x + 5, width - 2); ++x) {
            const int sum = at(x - 1, m.y) + at(x, m.y) + at(x + 1, m.y);
            if (!any || sum > bestSum) {
                any = true;
                bestSum = sum;
                best = {x, m.y};
            }
        }
    }
    // Reached without a triple when the middle lies outside the image or the image is too small;
    // the plain middle is returned then.
    if (!any)
        return m;
    const int ref = MeanUpLeft(raw, width, height, best.x, best.y);
    long long sumX = 0, sumY = 0;
    int count = 0;
    // Averages the positions in up to 9 x 9 pixels, which moves the result from the single warmest
    // spot to the middle of the warm surface.
    for (int y = std::max(best.y - 4, 0); y <= std::min(best.y + 4, height - 1); ++y) {
        for (int x = std::max(best.x - 4, 0); x <= std::min(best.x + 4, width - 1); ++x) {
            if (std::abs(at(x, y) - ref) < kRegionTolerance) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count == 0)
        return best;
    return {static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}
