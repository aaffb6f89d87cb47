// Per-frame operations: geometry, raw to temperature, correction, filters, and
// the grey, paletted and isotherm images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "extern/velquin/kernels.h"
#include "extern/velquin/object.h"

namespace velquin {
namespace {

// Temperatures at the two ends of the raw scale: low belongs to kIspRawLow and high to
// kIspRawHigh, with a straight line between them.
struct Span2 {
    float low;
    float high;
};

// Temperature span of a mode, or false for a mode this law does not know.
bool ModeSpan(int32_t mode, Span2* span) {
    // The span is written only when the result is true. Callers test the result in the same
    // condition as their pointers, before they use the span.
    switch (mode) {
        case ISP_TEMP_MODE_NORMAL:
            *span = {-20.0f, 120.0f};
            return true;
        case ISP_TEMP_MODE_HIGH:
            *span = {0.0f, 650.0f};
            return true;
        default:
            return false;
    }
}

// Both factors must lie above 0 and at most 1, because Correction divides by their product. A null
// pointer counts as invalid, so callers need no separate test for it.
bool ValidCorrection(const __thermal_camera_isp_sdk_thermal_correction_information__* c) {
    return c && std::isfinite(c->fEmissivity) && c->fEmissivity > 0.0f && c->fEmissivity <= 1.0f &&
           std::isfinite(c->fTransmission) && c->fTransmission > 0.0f && c->fTransmission <= 1.0f &&
           std::isfinite(c->fReflectedTemp) && std::isfinite(c->fAtmosphereTemp);
}

// The camera sees tau (eps T + (1 - eps) Tr) + (1 - tau) Ta; signal and
// temperature are linear in each other, so the balance holds in degrees.
struct Correction {
    float gain;    // 1 / (tau eps)
    float offset;  // -((1 - tau) Ta + tau (1 - eps) Tr) / (tau eps)

    // Solves the balance for T once, leaving one multiplication and one addition per pixel. With
    // emissivity 0.95, transmission 1 and a reflected temperature of 20, gain is about 1.053 and
    // offset about -1.053, so an apparent 36.0 becomes about 36.84.
    explicit Correction(const __thermal_camera_isp_sdk_thermal_correction_information__& c) {
        const float te = c.fTransmission * c.fEmissivity;
        gain = 1.0f / te;
        offset = -((1.0f - c.fTransmission) * c.fAtmosphereTemp +
                   c.fTransmission * (1.0f - c.fEmissivity) * c.fReflectedTemp) /
                 te;
    }
    float Object(float apparent) const { return apparent * gain + offset; }
    // Exact inverse of Object apart from rounding. For a correction that passed ValidCorrection,
    // gain is at least about 1, so the division cannot hit zero.
    float Apparent(float object) const { return (object - offset) / gain; }
};

// Single-value form of the law that DORIZUD_Raw2Temp applies to a whole frame. Counts outside the
// raw range are clamped, so the result never leaves the mode's span.
float RawToTemp(uint16_t raw, const Span2& s) {
    const float k = (s.high - s.low) / float(kIspRawHigh - kIspRawLow);
    uint16_t r = std::clamp(raw, kIspRawLow, kIspRawHigh);
    return s.low + float(r - kIspRawLow) * k;
}

// Colour of a 0x00BBGGRR value in the palette's pixel format.
struct IsoColour {
    // Holds the same colour in three layouts, so one conversion per isotherm serves whichever
    // depth the palette uses.
    uint32_t c32;
    uint8_t c24[3];
    uint16_t c16;
};

// Red sits in the lowest byte of the input. For 0x00FF8040, red is 0x40, green 0x80 and blue 0xFF,
// which gives c32 = 0xFF4080FF, c24 = FF 80 40 and c16 = 0x441F.
IsoColour MakeIsoColour(uint32_t bgr) {
    uint8_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    IsoColour c;
    // The top byte is set to 0xFF so that the pixel is opaque where it is read as alpha.
    c.c32 = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    c.c24[0] = b;
    c.c24[1] = g;
    c.c24[2] = r;
    // Packs 5 bits of red, 6 of green and 5 of blue by dropping the low bits of each channel.
    c.c16 = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return c;
}

// Paints a 24-bit image where inside(i) holds (the 32- and 16-bit images have
// vector kernels).
template <typename Inside>
void Paint24(void* image, size_t n, const IsoColour& c, Inside inside) {
    // Pixels are three bytes each with no padding between rows, so pixel i starts at byte i * 3.
    uint8_t* out = static_cast<uint8_t*>(image);
    for (size_t i = 0; i < n; ++i) {
        if (inside(i)) {
            std::memcpy(out + i * 3, c.c24, 3);
        }
    }
}

}  // namespace
}  // namespace velquin

using namespace velquin;

// Works in place on width x height packed counts. The two options are independent; with both set,
// the image is turned by 180 degrees.
VELQUIN_API IspResult DORIZUD_MirrorFlip(void* obj, uint16_t* raw, int32_t mirror, int32_t flip) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!raw) {
        return ISP_INVALID_PARAM;
    }
    const int32_t w = o->width, h = o->height;
    if (mirror) {
        for (int32_t y = 0; y < h; ++y) {
            // The end pointer is the start of the next row, since std::reverse excludes it.
            // Widening y to size_t first keeps the row offset out of 32-bit arithmetic.
            std::reverse(raw + size_t(y) * w, raw + size_t(y + 1) * w);
        }
    }
    if (flip) {
        // Stopping at half the height matters: going on would swap the rows back. With five rows,
        // 0 trades with 4 and 1 with 3, while row 2 stays.
        for (int32_t y = 0; y < h / 2; ++y) {
            std::swap_ranges(raw + size_t(y) * w, raw + size_t(y + 1) * w,
                             raw + size_t(h - 1 - y) * w);
        }
    }
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_Raw2Temp(void* obj, float* temperatures, const uint16_t* raw,
                                       int32_t mode) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    Span2 s;
    if (!temperatures || !raw || !ModeSpan(mode, &s)) {
        return ISP_INVALID_PARAM;
    }
    const float k = (s.high - s.low) / float(kIspRawHigh - kIspRawLow);
    // Rewrites low + (raw - kIspRawLow) * k as base + raw * k, so the offset is folded into one
    // constant for the whole frame. The results are apparent temperatures; DORIZUD_TempCorr
    // applies the emissivity correction separately.
    const float base = s.low - float(kIspRawLow) * k;
    RawToTemp(raw, temperatures, o->PixelCount(), kIspRawLow, kIspRawHigh, base, k);
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_Raw2TempSingle(
    void* obj, float* temperature, uint16_t raw,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    Span2 s;
    if (!temperature || !ModeSpan(mode, &s)) {
        return ISP_INVALID_PARAM;
    }
    // Tested after the pointer and the mode, so a call with several bad arguments reports
    // ISP_INVALID_PARAM first.
    if (!ValidCorrection(correction)) {
        return ISP_INVALID_CORR_INFO;
    }
    *temperature = Correction(*correction).Object(RawToTemp(raw, s));
    return ISP_SUCCESS;
}

// Runs the steps of DORIZUD_Raw2TempSingle backwards: object temperature to apparent temperature,
// then to the nearest raw count.
VELQUIN_API IspResult DORIZUD_Temp2RawSingle(
    void* obj, uint16_t* raw, float temperature,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    Span2 s;
    // A NaN would pass through the clamp below and have no defined integer value, so it is refused
    // here.
    if (!raw || !ModeSpan(mode, &s) || !std::isfinite(temperature)) {
        return ISP_INVALID_PARAM;
    }
    if (!ValidCorrection(correction)) {
        return ISP_INVALID_CORR_INFO;
    }
    const float apparent = Correction(*correction).Apparent(temperature);
    // An apparent temperature of 50 in normal mode is halfway between -20 and 120, so it lands
    // halfway along the raw range. Values beyond the span are clamped before the narrowing cast,
    // so they saturate at an end instead of wrapping.
    const double counts =
        kIspRawLow + double(apparent - s.low) * (kIspRawHigh - kIspRawLow) / double(s.high - s.low);
    *raw = static_cast<uint16_t>(std::lround(std::clamp<double>(counts, kIspRawLow, kIspRawHigh)));
    return ISP_SUCCESS;
}

// Corrects a frame of apparent temperatures in place, so a second call on the same frame would
// apply the correction twice. The mode is checked but does not enter the arithmetic.
VELQUIN_API IspResult DORIZUD_TempCorr(
    void* obj, float* image,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    Span2 s;
    if (!image || !ModeSpan(mode, &s)) {
        return ISP_INVALID_PARAM;
    }
    if (!ValidCorrection(correction)) {
        return ISP_INVALID_CORR_INFO;
    }
    const Correction c(*correction);
    const size_t n = o->PixelCount();
    for (size_t i = 0; i < n; ++i) {
        image[i] = image[i] * c.gain + c.offset;
    }
    return ISP_SUCCESS;
}

// Averages a square of 2 * radius + 1 pixels a side, in place. Each box sum comes from four table
// entries, so the cost per pixel does not grow with the radius.
VELQUIN_API IspResult DORIZUD_BoxBlur(void* obj, float* image, int32_t radius) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!image || radius < 0) {
        return ISP_INVALID_PARAM;
    }
    if (radius == 0) {
        return ISP_SUCCESS;
    }
    return Guarded([&] {
        const int32_t w = o->width, h = o->height;
        // Wraps the caller's buffer without copying, so rows written through img are the result
        // itself.
        cv::Mat img(h, w, CV_32F, image);
        cv::Mat sum;  // (h + 1) x (w + 1), sum[y][x] = pixels above and left of (x, y)
        // The table is finished before the first pixel is overwritten, so blurred values never
        // feed into later boxes. Doubles are needed because each box is a small difference between
        // large running sums.
        cv::integral(img, sum, CV_64F);
        for (int32_t y = 0; y < h; ++y) {
            // The window is clipped to the image and y1 is one past its last row. With radius 2 at
            // row 0 of a tall enough image, y0 is 0 and y1 is 3, covering rows 0 to 2.
            const int32_t y0 = std::max(y - radius, 0), y1 = std::min(y + radius, h - 1) + 1;
            const double* top = sum.ptr<double>(y0);
            const double* bottom = sum.ptr<double>(y1);
            float* out = img.ptr<float>(y);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t x0 = std::max(x - radius, 0), x1 = std::min(x + radius, w - 1) + 1;
                // Taking away the part left of the box and the part above it removes their shared
                // corner twice, so that corner is added back.
                const double box = bottom[x1] - bottom[x0] - top[x1] + top[x0];
                // Divides by the pixels really covered, so borders do not darken: with radius 1, a
                // corner pixel averages 4 values instead of 9.
                out[x] = float(box / (double(x1 - x0) * (y1 - y0)));
            }
        }
        return ISP_SUCCESS;
    });
}

VELQUIN_API IspResult DORIZUD_SharpeningFilter(void* obj, float* image) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!image) {
        return ISP_INVALID_PARAM;
    }
    return Guarded([&] {
        cv::Mat img(o->height, o->width, CV_32F, image);
        // The weights add up to 1, so flat areas keep their temperature while differences grow: a
        // 10 among four neighbours of 8 becomes 50 - 32 = 18. Results can therefore lie outside
        // the input's range.
        const float k[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
        cv::Mat sharp;
        // Repeating the edge pixels gives border pixels a full set of neighbours without bringing
        // in foreign values. The const_cast only satisfies the Mat constructor; the filter reads
        // the weights.
        cv::filter2D(img, sharp, CV_32F, cv::Mat(3, 3, CV_32F, const_cast<float*>(k)),
                     cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        // The size and type match, so copyTo reuses img's memory and the result reaches the
        // caller's buffer.
        sharp.copyTo(img);
        return ISP_SUCCESS;
    });
}

// Fills grey with one byte per pixel and levels with 257 temperatures, where levels[g] is the
// temperature at which grey level g begins and levels[256] is the top of the window.
VELQUIN_API IspResult DORIZUD_GetGreyImage(void* obj, uint8_t* grey, float* levels,
                                           const float* temperatures,
                                           const __thermal_camera_isp_sdk_agc_config_param__* agc) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!grey || !levels || !temperatures || !agc) {
        return ISP_INVALID_PARAM;
    }
    const size_t n = o->PixelCount();
    float lo, hi;
    switch (agc->nMode) {
        case ISP_AGC_FRAME_RANGE:
            MinMax(temperatures, n, &lo, &hi);
            break;
        case ISP_AGC_EQUALIZE:
        case ISP_AGC_LINEAR:
            lo = agc->fLowest;
            hi = agc->fHighest;
            break;
        default:
            return ISP_INVALID_PARAM;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return ISP_INVALID_PARAM;
    }
    // Equal limits pass this test, since the step below widens them.
    if (lo > hi) {
        return ISP_INVALID_SPAN;
    }
    // A window narrower than the minimum span widens about its centre; one of
    // zero width would have no scale at all.
    const float minSpan = std::max(float(agc->nMinSpan), 0.01f);
    // With limits 30 and 31 and a minimum span of 4, the centre is 30.5 and the window becomes
    // 28.5 to 32.5.
    if (hi - lo < minSpan) {
        const float centre = lo + (hi - lo) * 0.5f;
        lo = centre - minSpan * 0.5f;
        hi = centre + minSpan * 0.5f;
    }
    // Bins per degree, the inverse of step below: a window of 4 degrees gives 64 bins per degree.
    const float scale = 256.0f / (hi - lo);
    // Bin of each pixel in 256 equal steps of the window; the linear modes show it as is.
    TempToGrey(temperatures, grey, n, lo, scale);
    const float step = (hi - lo) / 256.0f;
    if (agc->nMode != ISP_AGC_EQUALIZE) {
        for (int i = 0; i <= 256; ++i) {
            levels[i] = lo + step * float(i);
        }
        // Stores the exact limit in place of the sum, which may be off by rounding.
        levels[256] = hi;
        return ISP_SUCCESS;
    }
    // Equalisation: each bin's share of the pixels (capped at the plateau) sets
    // how many grey levels it spans.
    // Four integer part histograms keep runs of equal bins from waiting on each other.
    uint32_t part[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        part[0][grey[i]]++;
        part[1][grey[i + 1]]++;
        part[2][grey[i + 2]]++;
        part[3][grey[i + 3]]++;
    }
    // The up to three pixels left over go into the first part; the parts are added together
    // anyway.
    for (; i < n; ++i) {
        part[0][grey[i]]++;
    }
    double hist[256];
    for (int b = 0; b < 256; ++b) {
        hist[b] = double(part[0][b]) + double(part[1][b]) + double(part[2][b]) + double(part[3][b]);
    }
    // Zero, negative and NaN plateaus all become 0, which switches the cap off.
    const double plateau = agc->fPlateau > 0.0f ? double(agc->fPlateau) : 0.0;
    double total = 0.0;
    for (double& h : hist) {
        if (plateau > 0.0 && h > plateau) {
            h = plateau;
        }
        // Summed after capping, so the running share still ends at 1 and the brightest bin reaches
        // 255.
        total += h;
    }
    uint8_t map[256];
    double running = 0.0;
    for (int b = 0; b < 256; ++b) {
        running += hist[b];
        // The running sum makes the map non-decreasing, so warmer pixels never turn darker. With
        // half the pixels in bin 10 and half in bin 20, bins 0 to 9 map to 0, 10 to 19 to 127 and
        // 20 upwards to 255.
        map[b] = total > 0.0 ? static_cast<uint8_t>(std::min(255.0, 255.0 * running / total)) : 0;
    }
    // Until here grey holds bin numbers, which the histogram needed; this replaces them with the
    // final levels.
    for (i = 0; i < n; ++i) {
        grey[i] = map[grey[i]];
    }
    // Level g starts at the first bin mapped to g or above.
    int b = 0;
    // Because the map never falls, b only moves forward over the whole loop. In the example of
    // bins 10 and 20, levels 1 to 127 start at bin 10 and levels 128 to 255 at bin 20; no bin
    // reaches 256, so that entry becomes hi.
    for (int g = 0; g <= 256; ++g) {
        while (b < 256 && map[b] < g) {
            ++b;
        }
        levels[g] = b < 256 ? lo + step * float(b) : hi;
    }
    levels[0] = lo;
    levels[256] = hi;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetPalettedImage(void* obj, void* colour, const uint8_t* grey) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!colour || !grey) {
        return ISP_INVALID_PARAM;
    }
    // Fetched once, so the pixel depth and the colour table used below come from the same palette
    // state. That depth also decides how many bytes per pixel the output buffer must hold.
    auto p = o->Palette();
    const size_t n = o->PixelCount();
    switch (p->config.nBitsPerPixel) {
        case 32: {
            Lookup32(grey, p->colour32, static_cast<uint32_t*>(colour), n);
            break;
        }
        case 16: {
            Lookup16(grey, p->colour16, static_cast<uint16_t*>(colour), n);
            break;
        }
        default: {
            uint8_t* out = static_cast<uint8_t*>(colour);
            for (size_t i = 0; i < n; ++i) {
                std::memcpy(out + i * 3, p->colour24[grey[i]], 3);
            }
            break;
        }
    }
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetIsoImage(void* obj, void* colourOut, const void* colourIn,
                                          const float* temperatures, const uint8_t* grey) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!colourOut || !colourIn) {
        return ISP_INVALID_PARAM;
    }
    decltype(o->isotherms) isotherms;
    std::shared_ptr<const PaletteState> p;
    {
        // Isotherms and palette are copied together under the lock, so they match each other.
        // Painting then works on the copies, without holding the lock for the whole frame.
        std::lock_guard<std::mutex> guard(o->lock);
        isotherms = o->isotherms;
        p = o->palette;
    }
    // Runs before anything is written, so a missing plane leaves the output untouched. Disabled
    // isotherms do not demand their plane.
    for (const auto& iso : isotherms) {
        if (iso.bEnable && ((iso.nTrackBy == 1 && !temperatures) || (iso.nTrackBy == 0 && !grey))) {
            return ISP_INVALID_PARAM;
        }
    }
    const int32_t bpp = p->config.nBitsPerPixel;
    const size_t n = o->PixelCount();
    // The same buffer may be passed twice to paint in place. memmove also copes with buffers that
    // partly overlap.
    if (colourOut != colourIn) {
        std::memmove(colourOut, colourIn, n * (bpp / 8));
    }
    // Painted in list order, so where two bands overlap the later isotherm covers the earlier one.
    for (const auto& iso : isotherms) {
        if (!iso.bEnable) {
            continue;
        }
        const IsoColour c = MakeIsoColour(iso.nColor);
        if (iso.nTrackBy == 1) {
            const float lo = iso.fLowestTemp, hi = iso.fHighestTemp;
            if (bpp == 32) {
                PaintBand32(static_cast<uint32_t*>(colourOut), temperatures, n, lo, hi, c.c32);
            } else if (bpp == 16) {
                PaintBand16(static_cast<uint16_t*>(colourOut), temperatures, n, lo, hi, c.c16);
            } else {
                Paint24(colourOut, n, c,
                        [&](size_t i) { return temperatures[i] >= lo && temperatures[i] <= hi; });
            }
        } else {
            // The limits stay 32-bit, so in the 24-bit comparison a limit outside 0 to 255 keeps
            // its meaning instead of wrapping into the byte range.
            const int32_t lo = iso.nLowestLevel, hi = iso.nHighestLevel;
            if (bpp == 32) {
                PaintLevels32(static_cast<uint32_t*>(colourOut), grey, n, lo, hi, c.c32);
            } else if (bpp == 16) {
                PaintLevels16(static_cast<uint16_t*>(colourOut), grey, n, lo, hi, c.c16);
            } else {
                Paint24(colourOut, n, c, [&](size_t i) { return grey[i] >= lo && grey[i] <= hi; });
            }
        }
    }
    return ISP_SUCCESS;
}

// Reads the temperatures along a straight line between two pixels, both ends included, using
// Bresenham's integer line steps.
VELQUIN_API IspResult
DORIZUD_GetProfilePlot(void* obj, float* values, int32_t* count, const float* temperatures,
                       const __thermal_camera_isp_sdk_profile_plot_config__* config) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!values || !count || !temperatures || !config) {
        return ISP_INVALID_PARAM;
    }
    const int32_t w = o->width, h = o->height;
    int32_t x = config->nX0, y = config->nY0;
    const int32_t x1 = config->nX1, y1 = config->nY1;
    // With both ends inside the image, each pixel on the line between them is inside too, so the
    // loop needs no bounds test.
    if (x < 0 || x >= w || x1 < 0 || x1 >= w || y < 0 || y >= h || y1 < 0 || y1 >= h) {
        return ISP_INVALID_ROI_RANGE;
    }
    const int32_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    // One value per step along the longer axis, plus the starting pixel: from (0,0) to (4,2) that
    // makes 5. The count is stored before the capacity test, so a caller whose buffer is too small
    // learns the size needed.
    const int32_t points = std::max(dx, -dy) + 1;
    *count = points;
    if (config->nCapacity < points) {
        return ISP_INVALID_PARAM;
    }
    // dy is kept negative, so one error term serves both axes. From (0,0) to (4,2) it starts at 4
    // - 2 = 2, and the loop visits (0,0), (1,1), (2,1), (3,2) and (4,2).
    int32_t err = dx + dy;
    for (int32_t i = 0; i < points; ++i) {
        values[i] = temperatures[size_t(y) * w + x];
        // Saved before either update so that both tests judge the same error; when both hold, the
        // step is diagonal.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return ISP_SUCCESS;
}
