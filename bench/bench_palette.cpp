// Per-frame image work at 640 x 480: the camera link's grey-to-palette
// conversion and the ISP library's frame calls, each beside the plain OpenCV
// call that does the same job, on one core. The BM_Ratio_ programs time a
// call and its OpenCV composition alternately and report the ratio; the ones
// whose inner loop was rewritten first check it against the former loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "camlink/irvex.h"
#include "extern/velquin/velquin.h"

namespace {

constexpr int kW = 640, kH = 480, kN = kW * kH;

// Grey images over 22..38 degrees.
__thermal_camera_isp_sdk_agc_config_param__ Agc(int32_t mode) {
    // Fields not set here stay zero, among them fPlateau, which means no limit when equalising.
    // The window spans 16 degrees, so each of the 256 grey levels covers 0.0625 degree. The OpenCV
    // calls below repeat the same window as numbers and must change with it.
    __thermal_camera_isp_sdk_agc_config_param__ agc;
    std::memset(&agc, 0, sizeof agc);
    agc.nMode = mode;
    agc.fLowest = 22.0f;
    agc.fHighest = 38.0f;
    agc.nMinSpan = 1;
    return agc;
}

// A warm scene: background near 24 degrees, a face near 36, noise on top.
struct Scene {
    std::vector<uint16_t> raw = std::vector<uint16_t>(kN);
    std::vector<float> temps = std::vector<float>(kN);
    std::vector<uint8_t> grey = std::vector<uint8_t>(kN);
    std::vector<uint32_t> colour = std::vector<uint32_t>(kN);
    uint8_t table[768];
    void* isp = nullptr;

    // Fills the buffers in a chain, each library call reading what the one before wrote: raw to
    // temperatures, temperatures to grey, grey to colour. The regions and isotherms set afterwards
    // stay in the isp object for the benchmarks. OpenCV is held to one thread here, so a benchmark
    // has to call S() before its timed loop.
    Scene() {
        cv::setNumThreads(1);
        // A fixed seed gives the same noise on every run.
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const float dx = x - 320.0f, dy = y - 200.0f;
                float t = 24.0f + 0.004f * y + noise(rng);
                // The face is a disc of radius 60 around (320, 200). Outside it the background
                // rises from 24 degrees in the top row to about 25.9 in the bottom one.
                if (dx * dx + dy * dy < 60.0f * 60.0f) {
                    t = 36.0f + noise(rng);
                }
                // Maps -20..120 degrees linearly onto raw 2000..14000, so 36 degrees gives about
                // 6800. The OpenCV conversions below are the inverse of this line.
                raw[y * kW + x] = uint16_t(2000 + (t + 20.0f) * 12000.0f / 140.0f);
            }
        }
        __thermal_camera_isp_initial_configuration__ cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.nImageWidth = kW;
        cfg.nImageHeight = kH;
        IspResult err;
        isp = DORIZUD_CreateObject(&cfg, &err);
        DORIZUD_Raw2Temp(isp, temps.data(), raw.data(), ISP_TEMP_MODE_NORMAL);
        __thermal_camera_isp_sdk_agc_config_param__ agc = Agc(ISP_AGC_LINEAR);
        float levels[257];
        DORIZUD_GetGreyImage(isp, grey.data(), levels, temps.data(), &agc);
        DORIZUD_GetPalettedImage(isp, colour.data(), grey.data());
        __thermal_camera_isp_sdk_roi_config_param__ roi;
        // nX and nY stay zero, so region 0 is the whole frame. The struct is then reused for
        // region 1, a square around the face whose corners still hold background.
        // BM_Ratio_ROIStats repeats both rectangles.
        std::memset(&roi, 0, sizeof roi);
        roi.bEnable = 1;
        roi.nType = ISP_ROI_RECTANGLE;
        roi.nWidth = kW;
        roi.nHeight = kH;
        DORIZUD_SetROI(isp, &roi, 0);
        roi.nX = 270;
        roi.nY = 150;
        roi.nWidth = 100;
        roi.nHeight = 100;
        DORIZUD_SetROI(isp, &roi, 1);
        // The limits and colours are written out again in BM_Ratio_IsoImage and must match there:
        // 0xFF is red and 0xFF00 green. The face lies at 36 degrees with a deviation of 0.3, so
        // the second band covers most of it, while 37.5 is five deviations away and is hardly ever
        // reached.
        __thermal_camera_isp_sdk_isotherm_config_param__ fever{1, 1, 37.5f, 120.0f, 0, 0, 0xFF};
        __thermal_camera_isp_sdk_isotherm_config_param__ band{1, 1, 35.0f, 36.5f, 0, 0, 0xFF00};
        DORIZUD_SetIsotherm(isp, &fever, 0);
        DORIZUD_SetIsotherm(isp, &band, 1);
        // Three bytes per grey level, one after another: level 200 gives 200, 55, 100.
        for (int v = 0; v < 256; ++v) {
            table[v * 3] = uint8_t(v);
            table[v * 3 + 1] = uint8_t(255 - v);
            table[v * 3 + 2] = uint8_t(v / 2);
        }
    }
    // The three Mat helpers are headers over the vectors' memory and copy nothing, so they hold
    // only while the vectors keep their size.
    cv::Mat RawMat() { return cv::Mat(kH, kW, CV_16U, raw.data()); }
    cv::Mat TempMat() { return cv::Mat(kH, kW, CV_32F, temps.data()); }
    cv::Mat GreyMat() { return cv::Mat(kH, kW, CV_8U, grey.data()); }
};

// Built once, on the first call, and shared by the benchmarks below. They call it ahead of their
// loops, so the set-up is never timed, and they write to buffers of their own to leave the scene
// unchanged for the next one.
Scene& S() {
    static Scene scene;
    return scene;
}

// --- The camera link's grey-to-palette conversion -----------------------------

void BM_GetGrayToPaletteImage(benchmark::State& state) {
    Scene& s = S();
    const int bpp = int(state.range(0));
    // Sized for the widest format, 32 bits per pixel; the 24 and 16 bit runs use the same buffer.
    std::vector<uint8_t> out(kN * 4);
    for (auto _ : state) {
        GetGrayToPaletteImage(s.grey.data(), out.data(), kW, kH, s.table, bpp, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GetGrayToPaletteImage)->Arg(32)->Arg(24)->Arg(16);

// The 32 bit conversion again with the last two arguments set, to be read against the plain run
// with argument 32.
void BM_GetGrayToPaletteImage_MirrorFlip(benchmark::State& state) {
    Scene& s = S();
    std::vector<uint32_t> out(kN);
    for (auto _ : state) {
        GetGrayToPaletteImage(s.grey.data(), out.data(), kW, kH, s.table, 32, 1, 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GetGrayToPaletteImage_MirrorFlip);

// OpenCV: the grey image through a 256-entry colour table into BGR.
void BM_OpenCV_LUT_Colour(benchmark::State& state) {
    Scene& s = S();
    cv::Mat lut(1, 256, CV_8UC3, s.table), grey3, out;
    cv::cvtColor(s.GreyMat(), grey3, cv::COLOR_GRAY2BGR);
    for (auto _ : state) {
        // cv::LUT with a three-channel table needs a three-channel source, so widening the grey
        // image is part of the job and is timed. The call before the loop has already allocated
        // grey3.
        cv::cvtColor(s.GreyMat(), grey3, cv::COLOR_GRAY2BGR);
        cv::LUT(grey3, lut, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCV_LUT_Colour);

// --- The ISP library's frame calls ----------------------------------------------

void BM_OpenCV_Raw2Temp_LUT(benchmark::State& state) {
    // A raw-to-temperature table as cv::LUT would need it: 16-bit input is
    // not served, so the table lookup runs over the frame by index.
    Scene& s = S();
    // One entry for each 16-bit value, so the loop needs no range check. Raw values outside
    // 2000..14000 are clamped when the table is built: 1000 gives -20, 6800 gives 36 and 20000
    // gives 120.
    std::vector<float> table(65536);
    for (int r = 0; r < 65536; ++r) {
        table[r] = -20.0f + (std::clamp(r, 2000, 14000) - 2000) * 140.0f / 12000.0f;
    }
    std::vector<float> t(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) {
            t[i] = table[s.raw[i]];
        }
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_OpenCV_Raw2Temp_LUT);

void BM_Isp_GetGreyImage(benchmark::State& state) {
    Scene& s = S();
    std::vector<uint8_t> grey(kN);
    float levels[257];
    __thermal_camera_isp_sdk_agc_config_param__ agc = Agc(int32_t(state.range(0)));
    for (auto _ : state) {
        DORIZUD_GetGreyImage(s.isp, grey.data(), levels, s.temps.data(), &agc);
        benchmark::DoNotOptimize(grey.data());
    }
}
BENCHMARK(BM_Isp_GetGreyImage)
    ->Arg(ISP_AGC_LINEAR)
    ->Arg(ISP_AGC_FRAME_RANGE)
    ->Arg(ISP_AGC_EQUALIZE);

void BM_OpenCV_Grey_ConvertTo(benchmark::State& state) {
    Scene& s = S();
    cv::Mat grey;
    for (auto _ : state) {
        // 16 grey levels per degree with an offset of -352: 30 degrees gives 480 - 352 = 128.
        // Values outside the window saturate at 0 or 255.
        s.TempMat().convertTo(grey, CV_8U, 256.0 / 16.0, -22.0 * 256.0 / 16.0);
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_OpenCV_Grey_ConvertTo);

void BM_OpenCV_Grey_Normalize(benchmark::State& state) {
    Scene& s = S();
    cv::Mat grey;
    for (auto _ : state) {
        // Searches the frame for its minimum and maximum before scaling, so the window follows the
        // frame instead of being fixed at 22..38.
        cv::normalize(s.TempMat(), grey, 0, 255, cv::NORM_MINMAX, CV_8U);
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_OpenCV_Grey_Normalize);

// Two isotherms painted over the colour image, against inRange + setTo twice.
void BM_Ratio_IsoImage(benchmark::State& state) {
    Scene& s = S();
    std::vector<uint32_t> iso(kN);
    cv::Mat colour(kH, kW, CV_8UC4, s.colour.data()), out, mask;
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_GetIsoImage(s.isp, iso.data(), s.colour.data(), s.temps.data(), s.grey.data());
            benchmark::DoNotOptimize(iso.data());
        },
        [&] {
            // setTo paints in place, so each round starts from a fresh copy of the colour image.
            // inRange includes both limits. The two bands do not overlap, so the order of painting
            // does not change the result.
            colour.copyTo(out);
            cv::inRange(s.TempMat(), 37.5f, 120.0f, mask);
            out.setTo(cv::Scalar(0, 0, 255, 255), mask);
            cv::inRange(s.TempMat(), 35.0f, 36.5f, mask);
            out.setTo(cv::Scalar(0, 255, 0, 255), mask);
            benchmark::DoNotOptimize(out.data);
        });
}
BENCHMARK(BM_Ratio_IsoImage);

// --- Ratios to the OpenCV compositions, from one run ---------------------------

void BM_Ratio_Raw2Temp(benchmark::State& state) {
    Scene& s = S();
    std::vector<float> t(kN);
    cv::Mat base;
    // Degrees per raw step. The offset -20 - 2000 * k moves raw 2000 to -20 degrees, and 6800
    // gives 36. Unlike the table above, this conversion does not clamp.
    const double k = 140.0 / 12000.0;
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_Raw2Temp(s.isp, t.data(), s.raw.data(), ISP_TEMP_MODE_NORMAL);
            benchmark::DoNotOptimize(t.data());
        },
        [&] {
            s.RawMat().convertTo(base, CV_32F, k, -20.0 - 2000.0 * k);
            benchmark::DoNotOptimize(base.data);
        });
}
BENCHMARK(BM_Ratio_Raw2Temp);

void BM_Ratio_PalettedImage(benchmark::State& state) {
    Scene& s = S();
    std::vector<uint32_t> colour(kN);
    cv::Mat base;
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_GetPalettedImage(s.isp, colour.data(), s.grey.data());
            benchmark::DoNotOptimize(colour.data());
        },
        [&] {
            // Only the time is compared: the OpenCV result has three bytes per pixel where the
            // library's has four, and the colours are not checked against each other.
            cv::applyColorMap(s.GreyMat(), base, cv::COLORMAP_INFERNO);
            benchmark::DoNotOptimize(base.data);
        });
}
BENCHMARK(BM_Ratio_PalettedImage);

void BM_Ratio_Histogram(benchmark::State& state) {
    Scene& s = S();
    __thermal_camera_isp_sdk_roi_statistics__ st;
    // The whole frame's extremes are fetched once, before timing, and give both sides the same
    // histogram range.
    DORIZUD_GetROIStats(s.isp, &st, s.temps.data(), 0);
    __thermal_camera_isp_sdk_histogram_config__ cfg{0, 1, st.fMin, st.fMax};
    int32_t counts[256];
    float edges[257];
    const int bins = 256, channel = 0;
    // calcHist leaves out the upper end of a range, so the end is moved to the next float above
    // the maximum; otherwise the hottest pixel would not be counted.
    const float range[] = {st.fMin, std::nextafter(st.fMax, 1e9f)};
    const float* ranges[] = {range};
    cv::Mat temps = s.TempMat(), hist;
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_GetHistogram(s.isp, counts, edges, s.temps.data(), &cfg);
            benchmark::DoNotOptimize(counts);
        },
        [&] {
            cv::calcHist(&temps, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
            benchmark::DoNotOptimize(hist.data);
        });
}
BENCHMARK(BM_Ratio_Histogram);

// The former way to the extremes' places: a second pass in row order over the
// region for the first pixel holding each extreme.
bool SameAsFormerStats(const Scene& s, const cv::Rect& r,
                       const __thermal_camera_isp_sdk_roi_statistics__& st) {
    // Starts from the region's first pixel, so the region must not be empty.
    float mn = s.temps[r.y * kW + r.x], mx = mn;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            mn = std::min(mn, s.temps[y * kW + x]);
            mx = std::max(mx, s.temps[y * kW + x]);
        }
    // -1 means not found yet, so with equal values the first pixel in row order keeps the place.
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            // Exact comparison of floats is right here, because mn and mx were copied from pixels
            // of this same region.
            if (minX < 0 && s.temps[y * kW + x] == mn)
                minX = x, minY = y;
            if (maxX < 0 && s.temps[y * kW + x] == mx)
                maxX = x, maxY = y;
        }
    return st.fMin == mn && st.fMax == mx && st.nMinX == minX && st.nMinY == minY &&
           st.nMaxX == maxX && st.nMaxY == maxY && st.nPixelCount == r.area();
}

// 0: the whole frame, 1: a 100 x 100 rectangle; against minMaxLoc + mean.
void BM_Ratio_ROIStats(benchmark::State& state) {
    Scene& s = S();
    const int32_t roi = int32_t(state.range(0));
    // Has to repeat the rectangles given to DORIZUD_SetROI in the scene, or the check below
    // compares two different regions.
    const cv::Rect r = roi == 0 ? cv::Rect(0, 0, kW, kH) : cv::Rect(270, 150, 100, 100);
    __thermal_camera_isp_sdk_roi_statistics__ st;
    DORIZUD_GetROIStats(s.isp, &st, s.temps.data(), roi);
    // Checked once before timing; if the results differ, an error is reported in place of a ratio.
    if (!SameAsFormerStats(s, r, st)) {
        state.SkipWithError("the statistics differ from the former pass");
        return;
    }
    // A window into the temperatures without a copy. For the small rectangle its rows still lie
    // 640 pixels apart in memory.
    cv::Mat area = s.TempMat()(r);
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_GetROIStats(s.isp, &st, s.temps.data(), roi);
            benchmark::DoNotOptimize(st);
        },
        [&] {
            double mn, mx;
            cv::Point pmn, pmx;
            cv::minMaxLoc(area, &mn, &mx, &pmn, &pmx);
            const cv::Scalar mean = cv::mean(area);
            benchmark::DoNotOptimize(mn + mx + mean[0] + pmn.x + pmx.x);
        });
}
BENCHMARK(BM_Ratio_ROIStats)->Arg(0)->Arg(1);

// The former equalisation: one histogram of doubles over the window's bins
// (the linear mode's grey image), plateau, running share, table.
bool SameAsFormerEqualise(Scene& s, const __thermal_camera_isp_sdk_agc_config_param__& agc) {
    std::vector<uint8_t> fast(kN), bins(kN);
    float fastLevels[257], levels[257];
    // The same window in linear mode turns each pixel into its bin number, and the outer levels
    // give the window's ends. With 22..38 degrees the step is 0.0625.
    __thermal_camera_isp_sdk_agc_config_param__ linear = agc;
    linear.nMode = ISP_AGC_LINEAR;
    DORIZUD_GetGreyImage(s.isp, fast.data(), fastLevels, s.temps.data(), &agc);
    DORIZUD_GetGreyImage(s.isp, bins.data(), levels, s.temps.data(), &linear);
    const float lo = levels[0], hi = levels[256], step = (hi - lo) / 256.0f;
    double hist[256] = {};
    for (uint8_t b : bins)
        hist[b] += 1.0;
    const double plateau = agc.fPlateau > 0.0f ? double(agc.fPlateau) : 0.0;
    double total = 0.0;
    for (double& h : hist) {
        // The total is summed after the cut, so the shares still reach 1. With a plateau of 2000,
        // a bin of 5000 pixels counts as 2000.
        if (plateau > 0.0 && h > plateau)
            h = plateau;
        total += h;
    }
    uint8_t map[256];
    double running = 0.0;
    for (int b = 0; b < 256; ++b) {
        running += hist[b];
        // Cut off, not rounded: a bin at exactly half the total gets 127. The test for zero avoids
        // a division by an empty histogram.
        map[b] = total > 0.0 ? uint8_t(std::min(255.0, 255.0 * running / total)) : 0;
    }
    // From here on bins holds grey values instead of bin numbers, so this must come after the
    // counting.
    for (uint8_t& b : bins)
        b = map[b];
    int b = 0;
    for (int g = 0; g <= 256; ++g) {
        // Finds the first bin whose grey value is at least g; its lower edge becomes the level,
        // for instance 28.25 degrees for bin 100. The map never falls, so b can carry on from the
        // last g. Past the highest grey value reached, and at g = 256 in any case, b runs to 256
        // and the level is the window's upper end.
        while (b < 256 && map[b] < g)
            ++b;
        levels[g] = b < 256 ? lo + step * float(b) : hi;
    }
    levels[0] = lo;
    levels[256] = hi;
    // The levels are compared byte by byte, so the library has to arrive at the very same floats,
    // not merely close ones.
    return bins == fast && std::memcmp(levels, fastLevels, sizeof levels) == 0;
}

// The equalised grey image against convertTo + calcHist + LUT of the same window.
void BM_Ratio_EqualisedGrey(benchmark::State& state) {
    Scene& s = S();
    __thermal_camera_isp_sdk_agc_config_param__ agc = Agc(ISP_AGC_EQUALIZE);
    agc.fPlateau = float(state.range(0));
    if (!SameAsFormerEqualise(s, agc)) {
        state.SkipWithError("the equalised image differs from the former histogram");
        return;
    }
    std::vector<uint8_t> grey(kN);
    float levels[257];
    cv::Mat bins, hist, lut(1, 256, CV_8U), out;
    const int channel = 0, size = 256;
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    bench::Paired(
        state, "isp",
        [&] {
            DORIZUD_GetGreyImage(s.isp, grey.data(), levels, s.temps.data(), &agc);
            benchmark::DoNotOptimize(grey.data());
        },
        [&] {
            // The composition has no plateau step, so the OpenCV side does the same work for both
            // arguments, and only the library side changes between them.
            s.TempMat().convertTo(bins, CV_8U, 256.0 / 16.0, -22.0 * 256.0 / 16.0);
            cv::calcHist(&bins, 1, &channel, cv::Mat(), hist, 1, &size, ranges);
            float running = 0.0f;
            for (int i = 0; i < 256; ++i) {
                running += hist.at<float>(i);
                // The running count stays at or below 307200, which a float holds exactly.
                // saturate_cast rounds where the check above cuts off, so the two images may
                // differ by a level.
                lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(255.0f * running / kN);
            }
            cv::LUT(bins, lut, out);
            benchmark::DoNotOptimize(out.data);
        });
}
// Plateau 0 (no limit) and 2000 pixels per grey level.
BENCHMARK(BM_Ratio_EqualisedGrey)->Arg(0)->Arg(2000);

}  // namespace
