// Regions of interest: their pixels, statistics, mask and histogram.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "extern/velquin/kernels.h"
#include "extern/velquin/object.h"

namespace velquin {
namespace {

// ceil(num / den) for den > 0.
int64_t CeilDiv(int64_t num, int64_t den) {
    // C++ division truncates toward zero, which already is the ceiling for a negative quotient: -7
    // / 2 gives -3. A positive quotient with a remainder must be raised by one: 7 / 2 gives 3 and
    // becomes 4.
    int64_t q = num / den;
    if (num % den != 0 && num > 0) {
        ++q;
    }
    return q;
}

// Pixels of a polygon with integer vertices: those whose centre lies inside it
// (even-odd rule) and those its edges pass through exactly, so a one- or
// two-point polygon still covers its points.
std::vector<Span> RasterisePolygon(const __thermal_camera_isp_sdk_roi_point__* pts, int n) {
    // Needs n >= 1, as pts[0] is read straight away. Two passes fill one bucket of half-open [x0,
    // x1) ranges per row: the first adds the pixels lying exactly on edges, the second the
    // interior. A last pass merges the buckets into spans.
    int32_t top = pts[0].y, bottom = pts[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    std::vector<std::vector<std::pair<int32_t, int32_t>>> rows(bottom - top + 1);
    for (int i = 0; i < n; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        int32_t dx = b.x - a.x, dy = b.y - a.y;
        // The gcd is the number of equal whole-pixel steps along the edge. From (0,0) to (6,4) it
        // is 2, the step is (3,2), and (0,0), (3,2) and (6,4) are recorded. A horizontal edge
        // yields all its pixels. When both ends coincide, as with n == 1, the gcd is 0 and the
        // loop runs once for the point itself.
        int32_t g = std::gcd(std::abs(dx), std::abs(dy));
        int32_t steps = g == 0 ? 0 : g;
        int32_t sx = g == 0 ? 0 : dx / g, sy = g == 0 ? 0 : dy / g;
        for (int32_t k = 0; k <= steps; ++k) {
            int32_t x = a.x + k * sx, y = a.y + k * sy;
            rows[y - top].emplace_back(x, x + 1);
        }
    }
    std::vector<int64_t> cross;
    for (int32_t y = top; y <= bottom; ++y) {
        cross.clear();
        for (int i = 0; i < n; ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % n];
            // An edge counts for rows from its upper end up to, but not including, its lower end.
            // A vertex where the outline carries on downwards is thus counted once, and one at a
            // peak twice or not at all, which keeps the crossings of a row even in number.
            // Horizontal edges are skipped here, so den below is not zero.
            if ((a.y > y) == (b.y > y)) {
                continue;
            }
            int64_t den = b.y - a.y;
            // The crossing is a.x + (y - a.y) * (b.x - a.x) / den, kept as one exact fraction in
            // 64 bits. Both signs are flipped for an upward edge because CeilDiv needs a positive
            // denominator.
            int64_t num = int64_t(a.x) * den + int64_t(y - a.y) * (b.x - a.x);
            if (den < 0) {
                den = -den;
                num = -num;
            }
            // The rounded-up crossing serves as first pixel on a left edge and as exclusive end on
            // a right edge. Crossings at 4/3 and 5 give [2, 5), pixels 2 to 4; pixel 5 lies
            // exactly on the edge and comes from the first pass.
            cross.push_back(CeilDiv(num, den));
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2) {
            // Both crossings round to the same pixel when no pixel centre lies between them, or
            // only one exactly on the right edge; there is no interior to add.
            if (cross[k] < cross[k + 1]) {
                rows[y - top].emplace_back(int32_t(cross[k]), int32_t(cross[k + 1]));
            }
        }
    }
    std::vector<Span> spans;
    for (int32_t y = top; y <= bottom; ++y) {
        auto& r = rows[y - top];
        // Sorting by start lets one look at the last span decide each merge: [2,3), [3,5), [4,6)
        // become [2,6). The result is in row order, left to right and without overlap, which the
        // pixel count and the first-pixel search in the statistics rely on.
        std::sort(r.begin(), r.end());
        for (const auto& [x0, x1] : r) {
            if (!spans.empty() && spans.back().y == y && x0 <= spans.back().x1) {
                spans.back().x1 = std::max(spans.back().x1, x1);
            } else {
                spans.push_back({y, x0, x1});
            }
        }
    }
    return spans;
}

std::vector<Span> RectangleSpans(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<Span> spans;
    spans.reserve(h);
    for (int32_t row = y; row < y + h; ++row) {
        spans.push_back({row, x, x + w});
    }
    return spans;
}

// The pixels of an enabled ROI, or null after setting *result.
std::shared_ptr<const RoiShape> EnabledRoi(const IspObject& o, int32_t roi, IspResult* result) {
    if (roi < 0 || roi >= kIspMaxRois) {
        *result = ISP_INVALID_PARAM;
        return nullptr;
    }
    auto shape = o.Roi(roi);
    // An enabled ROI of type ISP_ROI_NONE has no spans. Refusing it here lets the statistics read
    // spans.front() and divide by the pixel count.
    if (!shape || !shape->config.bEnable || shape->pixelCount == 0) {
        *result = ISP_INVALID_ROI_RANGE;
        return nullptr;
    }
    return shape;
}

}  // namespace

// Checks a configuration and turns it into spans lying wholly inside the image, so the measuring
// calls can index pixels without bounds checks. *shape is written on success only.
IspResult MakeRoi(const __thermal_camera_isp_sdk_roi_config_param__& config, int32_t width,
                  int32_t height, std::shared_ptr<const RoiShape>* shape) {
    if (config.nType < ISP_ROI_NONE || config.nType > ISP_ROI_POLYGON) {
        return ISP_INVALID_ROI_TYPE;
    }
    auto s = std::make_shared<RoiShape>();
    s->config = config;
    // For a disabled ROI just the type is checked; its geometry is stored unchecked and it gets no
    // spans.
    if (config.bEnable) {
        switch (config.nType) {
            case ISP_ROI_FRAME:
                s->spans = RectangleSpans(0, 0, width, height);
                break;
            case ISP_ROI_RECTANGLE:
            case ISP_ROI_BOX:
                // The sums are formed in 64 bits, since a large nX plus nWidth could overflow 32
                // bits and slip past the limit.
                if (config.nX < 0 || config.nY < 0 || config.nWidth < 1 || config.nHeight < 1 ||
                    int64_t(config.nX) + config.nWidth > width ||
                    int64_t(config.nY) + config.nHeight > height) {
                    return ISP_INVALID_ROI_RANGE;
                }
                s->spans = RectangleSpans(config.nX, config.nY, config.nWidth, config.nHeight);
                break;
            case ISP_ROI_POLYGON:
                if (config.nPointCount < 1 || config.nPointCount > kIspMaxPolygonPoints) {
                    return ISP_INVALID_ROI_RANGE;
                }
                // Checking the vertices is enough: every covered pixel lies within their bounding
                // box. It also bounds the row buckets and keeps the coordinate differences in
                // RasterisePolygon from overflowing.
                for (int i = 0; i < config.nPointCount; ++i) {
                    const auto& p = config.points[i];
                    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
                        return ISP_INVALID_ROI_RANGE;
                    }
                }
                s->spans = RasterisePolygon(config.points, config.nPointCount);
                break;
            default:
                break;
        }
    }
    for (const Span& sp : s->spans) {
        s->pixelCount += sp.x1 - sp.x0;
    }
    *shape = std::move(s);
    return ISP_SUCCESS;
}

}  // namespace velquin

using namespace velquin;

VELQUIN_API IspResult DORIZUD_GetROIStats(void* obj,
                                          __thermal_camera_isp_sdk_roi_statistics__* stats,
                                          const float* temperatures, int32_t roi) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!stats || !temperatures) {
        return ISP_INVALID_PARAM;
    }
    IspResult result = ISP_SUCCESS;
    auto shape = EnabledRoi(*o, roi, &result);
    if (!shape) {
        return result;
    }

    const int32_t w = o->width;
    const Span& first = shape->spans.front();
    // Sums of differences from one pixel of the region keep the variance exact
    // enough in single precision within a span; spans add up in double.
    const float ref = temperatures[size_t(first.y) * w + first.x0];
    float mn = std::numeric_limits<float>::infinity();
    float mx = -std::numeric_limits<float>::infinity();
    double s1 = 0.0, s2 = 0.0;
    // Each span's own extremes say which span holds the first pixel of each
    // region extreme, so only those two spans are read again.
    size_t minSpan = shape->spans.size(), maxSpan = shape->spans.size();
    for (size_t k = 0; k < shape->spans.size(); ++k) {
        const Span& sp = shape->spans[k];
        const float* p = temperatures + size_t(sp.y) * w + sp.x0;
        const int32_t n = sp.x1 - sp.x0;
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        float a1 = 0.0f, a2 = 0.0f;
        Moments(p, size_t(n), ref, &lo, &hi, &a1, &a2);
        s1 += a1;
        s2 += a2;
        // The strict comparison keeps the earlier span on equal minima, so the reported position
        // is the first in row order. The maximum works the same way.
        if (lo < mn) {
            mn = lo;
            minSpan = k;
        }
        if (hi > mx) {
            mx = hi;
            maxSpan = k;
        }
    }
    // First pixel in row order holding each extreme. Spans before the chosen
    // one hold no pixel equal to it; without one (no ordered value at all)
    // every span is looked at.
    auto firstOf = [&](size_t k, float v, int32_t* x, int32_t* y) {
        for (k = k < shape->spans.size() ? k : 0; k < shape->spans.size(); ++k) {
            const Span& sp = shape->spans[k];
            const float* p = temperatures + size_t(sp.y) * w;
            for (int32_t i = sp.x0; i < sp.x1; ++i) {
                if (p[i] == v) {
                    *x = i;
                    *y = sp.y;
                    return;
                }
            }
        }
    };
    // The first pixel of the region stands as the position if the search finds no match, as when
    // all values are NaN.
    int32_t minX = first.x0, minY = first.y, maxX = first.x0, maxY = first.y;
    firstOf(minSpan, mn, &minX, &minY);
    firstOf(maxSpan, mx, &maxX, &maxY);
    const double n = shape->pixelCount;
    // Shifting by ref does not alter the variance. For 20, 21, 23 with ref 20, s1 = 4 and s2 = 10,
    // giving (10 - 16/3) / 2 = 2.33 and a mean of 20 + 4/3. A single pixel would divide by zero,
    // hence the 0.
    double var = n > 1 ? (s2 - s1 * s1 / n) / (n - 1) : 0.0;
    std::memset(stats, 0, sizeof *stats);
    stats->fMin = mn;
    stats->nMinX = minX;
    stats->nMinY = minY;
    stats->fMax = mx;
    stats->nMaxX = maxX;
    stats->nMaxY = maxY;
    stats->fAvg = float(ref + s1 / n);
    // Rounding can leave a tiny negative variance for nearly equal pixels, whose square root would
    // be NaN.
    stats->fStdDev = float(std::sqrt(std::max(var, 0.0)));
    stats->nPixelCount = shape->pixelCount;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetROIMask(void* obj, uint32_t* mask) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!mask) {
        return ISP_INVALID_PARAM;
    }
    decltype(o->rois) rois;
    {
        // The lock covers just the copy of the pointers, so the whole mask shows the ROIs of one
        // moment while the slower painting runs unlocked.
        std::lock_guard<std::mutex> guard(o->lock);
        rois = o->rois;
    }
    std::memset(mask, 0, o->PixelCount() * sizeof *mask);
    for (int32_t n = 0; n < kIspMaxRois; ++n) {
        if (!rois[n] || !rois[n]->config.bEnable) {
            continue;
        }
        // The constant is unsigned because n reaches 31, the top bit. Overlapping ROIs combine: a
        // pixel in ROIs 0 and 3 reads 9.
        const uint32_t bit = 1u << n;
        for (const Span& sp : rois[n]->spans) {
            uint32_t* row = mask + size_t(sp.y) * o->width;
            for (int32_t x = sp.x0; x < sp.x1; ++x) {
                row[x] |= bit;
            }
        }
    }
    return ISP_SUCCESS;
}

VELQUIN_API IspResult
DORIZUD_GetHistogram(void* obj, int32_t* counts, float* edges, const float* temperatures,
                     const __thermal_camera_isp_sdk_histogram_config__* config) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!counts || !edges || !temperatures || !config) {
        return ISP_INVALID_PARAM;
    }
    const float lo = config->fLowest, hi = config->fHighest;
    // This must precede the order test, since a NaN limit makes lo > hi false and would pass it.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return ISP_INVALID_PARAM;
    }
    if (lo > hi) {
        return ISP_INVALID_SPAN;
    }
    IspResult result = ISP_SUCCESS;
    auto shape = EnabledRoi(*o, config->nRoiIndex, &result);
    if (!shape) {
        return result;
    }

    std::memset(counts, 0, 256 * sizeof *counts);
    for (int i = 0; i <= 256; ++i) {
        edges[i] = lo + (hi - lo) * (float(i) / 256.0f);
    }
    // Set outright so that rounding in the formula cannot leave the last edge beside the upper
    // limit.
    edges[256] = hi;
    const int32_t w = o->width;
    // Handled apart because the scale below would divide by zero.
    if (lo == hi) {
        // A zero-width range: every bin edge is the one value; its pixels go to bin 0.
        for (const Span& sp : shape->spans) {
            const float* p = temperatures + size_t(sp.y) * w;
            for (int32_t x = sp.x0; x < sp.x1; ++x) {
                counts[0] += p[x] == lo;
            }
        }
        return ISP_SUCCESS;
    }
    // Bins come out of a vector loop; four part histograms (and a spill bin for
    // pixels outside the limits) keep equal bins in a row from waiting on each other.
    int32_t part[4][257] = {};
    uint16_t bins[1024];
    // Bins per unit of temperature: limits 20 and 36 give 16, so 25 lies 80 bins above the lower
    // limit.
    const float scale = 256.0f / (hi - lo);
    for (const Span& sp : shape->spans) {
        const float* p = temperatures + size_t(sp.y) * w + sp.x0;
        for (int32_t done = 0, n = sp.x1 - sp.x0; done < n;) {
            // A span longer than the bins buffer is taken in pieces of at most 1024 pixels.
            const int32_t chunk = std::min<int32_t>(n - done, 1024);
            HistogramBins(p + done, size_t(chunk), lo, hi, scale, bins);
            int32_t i = 0;
            for (; i + 4 <= chunk; i += 4) {
                part[0][bins[i]]++;
                part[1][bins[i + 1]]++;
                part[2][bins[i + 2]]++;
                part[3][bins[i + 3]]++;
            }
            // The last one to three pixels of a piece go to part 0; which part takes them does not
            // matter, as the four are summed.
            for (; i < chunk; ++i) {
                part[0][bins[i]]++;
            }
            done += chunk;
        }
    }
    // Stops before index 256, so the spill bin is left out of the counts.
    for (int b = 0; b < 256; ++b) {
        counts[b] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
    }
    return ISP_SUCCESS;
}
