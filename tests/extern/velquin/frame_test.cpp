// Per-frame calls of the ISP library on small synthetic frames.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "tests/extern/velquin/isp_fixture.h"

namespace {

using Correction = __thermal_camera_isp_sdk_thermal_correction_information__;

// Checks the per-frame calls of the ISP library on small synthetic frames whose right answer can
// be worked out by hand or by a slower reference loop. The fixtures open one object per test,
// while the frame buffers belong to the test; what lasts from one call to the next on an object is
// its set-up. That set-up has to be made before the image calls that depend on it: the palette
// call fixes the pixel depth that both the paletted and the isotherm image use. The builders zero
// a whole parameter struct first, so fields they do not name reach the library as zero.
Correction MakeCorrection(float emissivity, float transmission, float reflected, float atmosphere) {
    Correction c;
    std::memset(&c, 0, sizeof c);
    c.fEmissivity = emissivity;
    c.fTransmission = transmission;
    c.fReflectedTemp = reflected;
    c.fAtmosphereTemp = atmosphere;
    return c;
}

// Twenty pixels with unequal sides, so a swap of width and height shows up, and the expected
// values can be written out by hand.
class IspFrame : public IspTest {
protected:
    void SetUp() override { Open(5, 4); }
};

// The same 2000 to 14000 counts span -20 to 120 degrees in normal mode and 0 to 650 in high mode.
// Raw 2600 in normal mode gives -20 + 600 / 12000 x 140 = -13. Counts outside the span take the
// temperature of the nearer end, so 1000 reads -20 and 65535 reads 120.
TEST_F(IspFrame, RawToTemperatureIsLinearOverTheModeSpan) {
    struct Case {
        int32_t mode;
        uint16_t raw;
        float temp;
    } cases[] = {
        {ISP_TEMP_MODE_NORMAL, 2000, -20.0f}, {ISP_TEMP_MODE_NORMAL, 14000, 120.0f},
        {ISP_TEMP_MODE_NORMAL, 8000, 50.0f},  {ISP_TEMP_MODE_NORMAL, 2600, -13.0f},
        {ISP_TEMP_MODE_NORMAL, 1000, -20.0f}, {ISP_TEMP_MODE_NORMAL, 65535, 120.0f},
        {ISP_TEMP_MODE_HIGH, 2000, 0.0f},     {ISP_TEMP_MODE_HIGH, 14000, 650.0f},
        {ISP_TEMP_MODE_HIGH, 8000, 325.0f},   {ISP_TEMP_MODE_HIGH, 0, 0.0f},
    };
    std::vector<uint16_t> raw(20);
    std::vector<float> temps(20);
    for (const Case& c : cases) {
        // The frame holds one value throughout. temps is reused between cases, so a pixel the call
        // skipped would keep the previous case's temperature and fail.
        std::fill(raw.begin(), raw.end(), c.raw);
        ASSERT_EQ(DORIZUD_Raw2Temp(m_obj, temps.data(), raw.data(), c.mode), ISP_SUCCESS);
        for (float t : temps) {
            ASSERT_NEAR(t, c.temp, 1e-3) << c.mode << " " << c.raw;
        }
    }
    EXPECT_EQ(DORIZUD_Raw2Temp(m_obj, temps.data(), raw.data(), 2), ISP_INVALID_PARAM);
    EXPECT_EQ(DORIZUD_Raw2Temp(m_obj, nullptr, raw.data(), 0), ISP_INVALID_PARAM);
}

TEST_F(IspFrame, SingleConversionsAndCorrection) {
    // Emissivity and transmission of 1 leave no share for the surroundings, so this correction
    // changes nothing and the plain linear scale is tested alone.
    const Correction neutral = MakeCorrection(1.0f, 1.0f, 20.0f, 20.0f);
    float t = 0;
    uint16_t r = 0;
    ASSERT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, 8000, &neutral, ISP_TEMP_MODE_NORMAL), ISP_SUCCESS);
    EXPECT_NEAR(t, 50.0f, 1e-4);
    ASSERT_EQ(DORIZUD_Temp2RawSingle(m_obj, &r, 50.0f, &neutral, ISP_TEMP_MODE_NORMAL),
              ISP_SUCCESS);
    EXPECT_EQ(r, 8000);
    // A fraction of a degree is kept, not truncated: 36.6 is 6851 counts, 36.0 is 6800.
    ASSERT_EQ(DORIZUD_Temp2RawSingle(m_obj, &r, 36.6f, &neutral, ISP_TEMP_MODE_NORMAL),
              ISP_SUCCESS);
    EXPECT_EQ(r, 6851);
    // 1000 degrees lies above the normal span and ends at the top count instead of wrapping round
    // the 16-bit result.
    ASSERT_EQ(DORIZUD_Temp2RawSingle(m_obj, &r, 1000.0f, &neutral, ISP_TEMP_MODE_NORMAL),
              ISP_SUCCESS);
    EXPECT_EQ(r, 14000);

    // Emissivity 0.95 in 20-degree surroundings: the object is warmer than it looks.
    const Correction skin = MakeCorrection(0.95f, 1.0f, 20.0f, 20.0f);
    // A surface of emissivity 0.95 shows 0.95 of its own temperature plus 0.05 of the reflected 20
    // degrees. Undoing that for an apparent 50 gives (50 - 1) / 0.95, about 51.58.
    ASSERT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, 8000, &skin, ISP_TEMP_MODE_NORMAL), ISP_SUCCESS);
    EXPECT_NEAR(t, (50.0f - 0.05f * 20.0f) / 0.95f, 1e-3);
    // A corrected temperature may leave the mode's span: raw 14000 is 650 degrees as seen, but
    // (650 - 1) / 0.95, about 683, once corrected. The way back has to apply the correction before
    // it limits to the span, or 14000 would not return. One count is about 0.054 degrees here, and
    // the comparison is exact.
    for (uint16_t raw : {2000, 5000, 6650, 9999, 14000}) {
        ASSERT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, raw, &skin, ISP_TEMP_MODE_HIGH), ISP_SUCCESS);
        ASSERT_EQ(DORIZUD_Temp2RawSingle(m_obj, &r, t, &skin, ISP_TEMP_MODE_HIGH), ISP_SUCCESS);
        EXPECT_EQ(r, raw) << "round trip";
    }

    // Emissivity and transmission both stand in the divisor, so zero is refused for either. An
    // emissivity above 1 and a NaN temperature are refused too, and both directions share these
    // rules.
    const Correction bad[] = {
        MakeCorrection(0.0f, 1.0f, 20, 20), MakeCorrection(1.1f, 1.0f, 20, 20),
        MakeCorrection(0.9f, 0.0f, 20, 20), MakeCorrection(0.9f, 1.0f, NAN, 20)};
    for (const Correction& c : bad) {
        EXPECT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, 8000, &c, 0), ISP_INVALID_CORR_INFO);
        EXPECT_EQ(DORIZUD_Temp2RawSingle(m_obj, &r, 30.0f, &c, 0), ISP_INVALID_CORR_INFO);
    }
    EXPECT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, 8000, nullptr, 0), ISP_INVALID_CORR_INFO);
    EXPECT_EQ(DORIZUD_Raw2TempSingle(m_obj, &t, 8000, &neutral, 7), ISP_INVALID_PARAM);

    // The image call works in place on 20 to 39 degrees. With transmission 0.8 the air adds 0.2 x
    // 10 = 2 and the reflection 0.8 x 0.1 x 25 = 2, so the first pixel becomes (20 - 4) / 0.72,
    // about 22.2.
    std::vector<float> image(20);
    std::iota(image.begin(), image.end(), 20.0f);
    const Correction haze = MakeCorrection(0.9f, 0.8f, 25.0f, 10.0f);
    ASSERT_EQ(DORIZUD_TempCorr(m_obj, image.data(), &haze, ISP_TEMP_MODE_NORMAL), ISP_SUCCESS);
    for (int i = 0; i < 20; ++i) {
        const float seen = 20.0f + i;
        const float expected = (seen - 0.2f * 10.0f - 0.8f * 0.1f * 25.0f) / (0.8f * 0.9f);
        EXPECT_NEAR(image[i], expected, 1e-3) << i;
    }
}

// Mirror reverses each row and flip reverses the order of the rows: the first row 0..4 starts with
// 4 when mirrored, and the last row 15..19 comes first when flipped. The first, last and
// second-row values together tell the four combinations apart.
TEST_F(IspFrame, MirrorAndFlipInPlace) {
    // 5 x 4 values 0..19, telemetry after them untouched.
    struct Case {
        int32_t mirror, flip;
        uint16_t first, last, secondRowFirst;
    } cases[] = {{0, 0, 0, 19, 5}, {1, 0, 4, 15, 9}, {0, 1, 15, 4, 10}, {1, 1, 19, 0, 14}};
    for (const Case& c : cases) {
        std::vector<uint16_t> raw(25);
        std::iota(raw.begin(), raw.end(), 0);
        ASSERT_EQ(DORIZUD_MirrorFlip(m_obj, raw.data(), c.mirror, c.flip), ISP_SUCCESS);
        EXPECT_EQ(raw[0], c.first) << c.mirror << c.flip;
        EXPECT_EQ(raw[19], c.last) << c.mirror << c.flip;
        EXPECT_EQ(raw[5], c.secondRowFirst) << c.mirror << c.flip;
        EXPECT_EQ(raw[20], 20);
        // Sorted, the pixels must be 0..19 again, which shows that none was lost or written twice.
        std::vector<uint16_t> sorted(raw.begin(), raw.begin() + 20);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(sorted[i], i);
        }
    }
}

// The reference averages just the neighbours inside the image, so the divisor shrinks at the
// edges: radius 1 averages 4 values in a corner and 9 inside. Radius 0 must return the image as it
// was. Radius 10 is larger than both sides, so each pixel becomes the average of the whole image.
TEST(IspFilters, BoxBlurMatchesBruteForce) {
    constexpr int32_t w = 9, h = 7;
    void* obj = CreateIsp(w, h);
    ASSERT_NE(obj, nullptr);
    // The fixed seed gives the same image on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(20.0f, 40.0f);
    std::vector<float> src(w * h);
    for (float& v : src) {
        v = dist(rng);
    }
    for (int32_t radius : {0, 1, 2, 10}) {
        std::vector<float> img = src;
        ASSERT_EQ(DORIZUD_BoxBlur(obj, img.data(), radius), ISP_SUCCESS);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double sum = 0;
                int n = 0;
                // n is raised in the inner loop's step, so it counts the values that went into the
                // sum. The sum reads src because img already holds the blurred result.
                for (int32_t yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                    for (int32_t xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius);
                         ++xx, ++n)
                        sum += src[yy * w + xx];
                ASSERT_NEAR(img[y * w + x], sum / n, 1e-4) << radius << " " << x << "," << y;
            }
        }
    }
    std::vector<float> img = src;
    EXPECT_EQ(DORIZUD_BoxBlur(obj, img.data(), -1), ISP_INVALID_PARAM);
    EXPECT_EQ(img, src);
    EXPECT_EQ(DORIZUD_DeleteObject(obj), ISP_SUCCESS);
}

// The expected values are those of a kernel that takes five times the pixel minus its neighbours
// above, below, left and right. A flat 30 gives 150 - 120 = 30 again, and the edges must stay flat
// too.
TEST_F(IspFrame, SharpeningKeepsFlatAreasAndRaisesPeaks) {
    std::vector<float> img(20, 30.0f);
    ASSERT_EQ(DORIZUD_SharpeningFilter(m_obj, img.data()), ISP_SUCCESS);
    for (float v : img) {
        EXPECT_FLOAT_EQ(v, 30.0f);
    }
    img[2 * 5 + 2] = 31.0f;
    // The result has to come from unfiltered neighbours although the image is changed in place.
    // Reading values already rewritten in row order would give 155 - (29 + 29 + 30 + 30) = 37 at
    // the peak.
    ASSERT_EQ(DORIZUD_SharpeningFilter(m_obj, img.data()), ISP_SUCCESS);
    EXPECT_FLOAT_EQ(img[2 * 5 + 2], 35.0f);  // 5 x 31 - 4 x 30
    EXPECT_FLOAT_EQ(img[2 * 5 + 1], 29.0f);  // its neighbour dips
    EXPECT_FLOAT_EQ(img[0], 30.0f);
}

using Agc = __thermal_camera_isp_sdk_agc_config_param__;
// The window is passed on unchecked, which lets the tests hand over reversed or NaN bounds.
Agc MakeAgc(int32_t mode, float lo, float hi, int32_t minSpan = 1, float plateau = 0.0f) {
    Agc a;
    std::memset(&a, 0, sizeof a);
    a.nMode = mode;
    a.fLowest = lo;
    a.fHighest = hi;
    a.nMinSpan = minSpan;
    a.fPlateau = plateau;
    return a;
}

class IspGrey : public IspTest {
protected:
    void SetUp() override {
        Open(32, 16);
        // A ramp from 10 to about 50 degrees with a crowd near 36.
        m_temps.resize(32 * 16);
        // The 512 pixels rise by 40 / 512, about 0.078 degrees each, and end just under 50.
        for (size_t i = 0; i < m_temps.size(); ++i) {
            m_temps[i] = 10.0f + 40.0f * i / m_temps.size();
        }
        // 200 of the 512 pixels are packed between 36.1 and 36.3. They replace the ramp from about
        // 17.8 to 33.4, so those temperatures are absent from the frame.
        for (size_t i = 100; i < 300; ++i) {
            m_temps[i] = 36.0f + 0.001f * i;
        }
    }
    // Grey levels never fall as temperatures rise, and each pixel lies at or
    // above the start of its level (and below the next one inside the window).
    void CheckMonotonic(const std::vector<uint8_t>& grey, const float* levels) {
        // levels has one entry more than there are greys: level g runs from levels[g] to levels[g
        // + 1], and the last entry closes level 255. Equal neighbours are allowed.
        for (int i = 0; i < 256; ++i) {
            ASSERT_LE(levels[i], levels[i + 1]) << i;
        }
        // Sorting indexes instead of temperatures keeps m_temps and grey paired. A failed
        // assertion leaves just this helper; the calling test goes on.
        std::vector<size_t> order(m_temps.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return m_temps[a] < m_temps[b]; });
        for (size_t k = 1; k < order.size(); ++k) {
            ASSERT_LE(grey[order[k - 1]], grey[order[k]]) << m_temps[order[k]];
        }
        for (size_t i = 0; i < m_temps.size(); ++i) {
            const float t = m_temps[i];
            // A pixel outside the window gets the end grey but does not lie in that grey's level:
            // 10 degrees in a window from 20 has grey 0, yet levels[0] is 20. Such pixels are
            // checked for order alone.
            if (t < levels[0] || t >= levels[256]) {
                continue;
            }
            ASSERT_LE(levels[grey[i]], t + 1e-4f) << t;
            ASSERT_GT(levels[grey[i] + 1], t - 1e-4f) << t;
        }
    }
    std::vector<float> m_temps;
};

// 256 greys share 20 degrees, so each level is 0.078125 wide and grey 128 starts at 30 degrees.
TEST_F(IspGrey, LinearWindow) {
    std::vector<uint8_t> grey(m_temps.size());
    float levels[257];
    Agc agc = MakeAgc(ISP_AGC_LINEAR, 20.0f, 40.0f);
    ASSERT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &agc), ISP_SUCCESS);
    for (int i = 0; i <= 256; ++i) {
        ASSERT_NEAR(levels[i], 20.0f + 20.0f * i / 256, 1e-4) << i;
    }
    for (size_t i = 0; i < m_temps.size(); ++i) {
        const float t = m_temps[i];
        // Float rounding can put a temperature near a boundary into the next level, hence the
        // tolerance of one grey. The cap covers a quotient that rounds up to 256 just below 40.
        int expected = t <= 20.0f ? 0 : t >= 40.0f ? 255 : int((t - 20.0f) * 256.0f / 20.0f);
        ASSERT_NEAR(grey[i], std::min(expected, 255), 1) << t;
    }
    CheckMonotonic(grey, levels);
}

TEST_F(IspGrey, FrameRangeAndEqualisation) {
    std::vector<uint8_t> grey(m_temps.size());
    float levels[257];
    // The window is passed as 0 and 0 because this mode takes it from the coldest and hottest
    // pixel. The hottest pixel equals levels[256] and still has to get grey 255, not 256 wrapped
    // to 0.
    Agc frame = MakeAgc(ISP_AGC_FRAME_RANGE, 0, 0);
    ASSERT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &frame),
              ISP_SUCCESS);
    EXPECT_FLOAT_EQ(levels[0], *std::min_element(m_temps.begin(), m_temps.end()));
    EXPECT_FLOAT_EQ(levels[256], *std::max_element(m_temps.begin(), m_temps.end()));
    EXPECT_EQ(*std::min_element(grey.begin(), grey.end()), 0);
    EXPECT_EQ(*std::max_element(grey.begin(), grey.end()), 255);
    CheckMonotonic(grey, levels);

    for (float plateau : {0.0f, 3.0f}) {
        Agc eq = MakeAgc(ISP_AGC_EQUALIZE, 15.0f, 45.0f, 1, plateau);
        ASSERT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &eq),
                  ISP_SUCCESS);
        CheckMonotonic(grey, levels);
        EXPECT_EQ(levels[0], 15.0f);
        EXPECT_EQ(levels[256], 45.0f);
        // The crowd near 36 degrees gets more grey levels than its share of the window.
        int crowdLevels = int(std::upper_bound(levels, levels + 257, 36.3f) -
                              std::lower_bound(levels, levels + 257, 36.0f));
        // By width alone, 0.3 of 30 degrees would earn 2.56 of the 256 levels. The crowd holds 200
        // of the 512 pixels, so equalisation has to give it more with either plateau.
        EXPECT_GT(crowdLevels, 256 * 0.3 / 30) << plateau;
    }
}

TEST_F(IspGrey, WindowEdgeCases) {
    std::vector<uint8_t> grey(m_temps.size());
    float levels[257];
    // A window of zero width widens to the minimum span about its centre.
    Agc flat = MakeAgc(ISP_AGC_LINEAR, 30.0f, 30.0f, 2);
    ASSERT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &flat), ISP_SUCCESS);
    EXPECT_FLOAT_EQ(levels[0], 29.0f);
    EXPECT_FLOAT_EQ(levels[256], 31.0f);
    CheckMonotonic(grey, levels);
    // Even a minimum span of 0 has to yield a window of some width, since a linear mapping divides
    // by it.
    Agc none = MakeAgc(ISP_AGC_LINEAR, 30.0f, 30.0f, 0);
    ASSERT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &none), ISP_SUCCESS);
    EXPECT_LT(levels[0], levels[256]);

    // Reversed bounds are an error; the minimum span of 1 does not widen them into a valid window.
    Agc reversed = MakeAgc(ISP_AGC_LINEAR, 40.0f, 20.0f);
    EXPECT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &reversed),
              ISP_INVALID_SPAN);
    Agc unknown = MakeAgc(3, 20.0f, 40.0f);
    EXPECT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &unknown),
              ISP_INVALID_PARAM);
    // Comparisons with NaN are false, so testing for lowest above highest does not catch it. It is
    // reported as a bad parameter, not as a bad span.
    Agc nan = MakeAgc(ISP_AGC_LINEAR, NAN, 40.0f);
    EXPECT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), levels, m_temps.data(), &nan),
              ISP_INVALID_PARAM);
    Agc ok = MakeAgc(ISP_AGC_LINEAR, 20.0f, 40.0f);
    EXPECT_EQ(DORIZUD_GetGreyImage(m_obj, grey.data(), nullptr, m_temps.data(), &ok),
              ISP_INVALID_PARAM);
}

// The expected pixels are built from the palette read back from the same object, so this checks
// the lookup and the packing, not the colours themselves. SetPalette comes first because it fixes
// both the table and the depth.
TEST_F(IspFrame, PalettedImageInEveryDepth) {
    std::vector<uint8_t> grey = {0, 1, 127, 128, 255, 7, 9, 200, 250, 3,
                                 0, 0, 0,   0,   0,   0, 0, 0,   0,   77};
    for (int32_t bpp : {32, 24, 16}) {
        for (int32_t invert : {0, 1}) {
            __thermal_camera_isp_sdk_palette_config_param__ p{2, invert, bpp};
            ASSERT_EQ(DORIZUD_SetPalette(m_obj, &p), ISP_SUCCESS);
            uint8_t rgb[768];
            ASSERT_EQ(DORIZUD_GetPaletteBuf(m_obj, rgb), ISP_SUCCESS);
            // The buffer has room for the widest depth plus 4 bytes. The image fills 80, 60 or 40
            // of them, and the 0xEE right after it must survive.
            std::vector<uint8_t> out(20 * 4 + 4, 0xEE);
            ASSERT_EQ(DORIZUD_GetPalettedImage(m_obj, out.data(), grey.data()), ISP_SUCCESS);
            for (int i = 0; i < 20; ++i) {
                const uint8_t* c = &rgb[grey[i] * 3];
                if (bpp == 32) {
                    uint32_t px;
                    std::memcpy(&px, &out[i * 4], 4);
                    // The top byte is opaque alpha, followed by red, green and blue; the palette
                    // table stores its colours as red, green, blue.
                    EXPECT_EQ(px, 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2]) << i;
                } else if (bpp == 24) {
                    // 24-bit pixels lie in memory as blue, green, red, the reverse of the palette
                    // table.
                    EXPECT_EQ(out[i * 3 + 0], c[2]) << i;
                    EXPECT_EQ(out[i * 3 + 1], c[1]) << i;
                    EXPECT_EQ(out[i * 3 + 2], c[0]) << i;
                } else {
                    uint16_t px;
                    std::memcpy(&px, &out[i * 2], 2);
                    // 5-6-5 keeps the upper bits of each channel: 255, 255, 255 becomes 31, 63,
                    // 31, which is 0xFFFF.
                    EXPECT_EQ(px, (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3) << i;
                }
            }
            EXPECT_EQ(out[20 * bpp / 8], 0xEE) << "nothing written past the image";
        }
    }
}

// Pixels 15 to 19 are at or above 37.5 degrees, and levels 150 to 180 are pixels 15 to 18. The
// later band covers the earlier one, so 0 to 14 keep their colour, 15 to 18 turn green and just 19
// stays red.
TEST_F(IspFrame, IsothermsPaintInOrder) {
    std::vector<float> temps(20);
    std::vector<uint8_t> grey(20);
    for (int i = 0; i < 20; ++i) {
        temps[i] = 30.0f + i * 0.5f;  // 30.0 .. 39.5
        grey[i] = uint8_t(i * 10);
    }
    std::vector<uint32_t> colour(20, 0xFF101010);
    using Iso = __thermal_camera_isp_sdk_isotherm_config_param__;
    // Isotherm colours hold red in the low byte, while the 32-bit image holds it in bits 16 to 23:
    // 0x000000FF comes out as 0xFFFF0000.
    Iso fever{1, 1, 37.5f, 100.0f, 0, 0, 0x000000FF};  // red
    Iso band{1, 0, 0.0f, 0.0f, 150, 180, 0x0000FF00};  // green over levels 150..180
    // This one covers all the frame's temperatures and has the highest number, so it would paint
    // the whole picture blue if its disabled flag were ignored.
    Iso off{0, 1, 0.0f, 100.0f, 0, 0, 0x00FF0000};
    ASSERT_EQ(DORIZUD_SetIsotherm(m_obj, &fever, 0), ISP_SUCCESS);
    ASSERT_EQ(DORIZUD_SetIsotherm(m_obj, &band, 1), ISP_SUCCESS);
    ASSERT_EQ(DORIZUD_SetIsotherm(m_obj, &off, 2), ISP_SUCCESS);
    std::vector<uint32_t> out(20);
    ASSERT_EQ(DORIZUD_GetIsoImage(m_obj, out.data(), colour.data(), temps.data(), grey.data()),
              ISP_SUCCESS);
    for (int i = 0; i < 20; ++i) {
        uint32_t expected = 0xFF101010;
        if (temps[i] >= 37.5f) {
            expected = 0xFFFF0000;
        }
        if (grey[i] >= 150 && grey[i] <= 180)
            expected = 0xFF00FF00;  // the later isotherm wins
        EXPECT_EQ(out[i], expected) << i;
    }
    EXPECT_EQ(colour[19], 0xFF101010u) << "the input stays as it was";
    // In place gives the same picture.
    ASSERT_EQ(DORIZUD_GetIsoImage(m_obj, colour.data(), colour.data(), temps.data(), grey.data()),
              ISP_SUCCESS);
    EXPECT_EQ(colour, out);
    // A temperature isotherm needs the temperatures.
    EXPECT_EQ(DORIZUD_GetIsoImage(m_obj, out.data(), colour.data(), nullptr, grey.data()),
              ISP_INVALID_PARAM);

    // The isotherms set above stay in force. The new palette matters here for its pixel depth,
    // which tells the call how to read and write the buffers.
    __thermal_camera_isp_sdk_palette_config_param__ p16{1, 0, 16};
    ASSERT_EQ(DORIZUD_SetPalette(m_obj, &p16), ISP_SUCCESS);
    std::vector<uint16_t> c16(20, 0x1234), o16(20);
    ASSERT_EQ(DORIZUD_GetIsoImage(m_obj, o16.data(), c16.data(), temps.data(), grey.data()),
              ISP_SUCCESS);
    EXPECT_EQ(o16[0], 0x1234);
    EXPECT_EQ(o16[19], 0xF800);  // red in 5-6-5
    EXPECT_EQ(o16[16], 0x07E0);  // green, level 160

    __thermal_camera_isp_sdk_palette_config_param__ p24{1, 0, 24};
    ASSERT_EQ(DORIZUD_SetPalette(m_obj, &p24), ISP_SUCCESS);
    std::vector<uint8_t> c24(60, 0x33), o24(60);
    ASSERT_EQ(DORIZUD_GetIsoImage(m_obj, o24.data(), c24.data(), temps.data(), grey.data()),
              ISP_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(o24.begin(), o24.begin() + 3),
              (std::vector<uint8_t>{0x33, 0x33, 0x33}));
    // At three bytes a pixel, byte 57 starts pixel 19 and byte 48 starts pixel 16.
    EXPECT_EQ(std::vector<uint8_t>(o24.begin() + 57, o24.end()),
              (std::vector<uint8_t>{0, 0, 0xFF}));  // B, G, R
    EXPECT_EQ(std::vector<uint8_t>(o24.begin() + 48, o24.begin() + 51),
              (std::vector<uint8_t>{0, 0xFF, 0}));
}

// Each temperature equals y x 5 + x, so the values name the pixels visited. A line gives one value
// per step along its longer side, both ends included: (0,0) to (3,3) gives 0, 6, 12, 18. Its
// direction is kept, and equal ends give one value.
TEST_F(IspFrame, ProfileAlongALine) {
    std::vector<float> temps(20);
    std::iota(temps.begin(), temps.end(), 0.0f);
    using Profile = __thermal_camera_isp_sdk_profile_plot_config__;
    struct Case {
        // The fields are x and y of the start, x and y of the end, and the number of values the
        // output has room for.
        Profile line;
        std::vector<float> expected;
    } cases[] = {
        {{0, 1, 4, 1, 10}, {5, 6, 7, 8, 9}},
        {{4, 3, 0, 3, 10}, {19, 18, 17, 16, 15}},
        {{0, 0, 3, 3, 10}, {0, 6, 12, 18}},
        {{2, 2, 2, 2, 1}, {12}},
    };
    for (const Case& c : cases) {
        std::vector<float> values(10, -1.0f);
        int32_t count = 0;
        ASSERT_EQ(DORIZUD_GetProfilePlot(m_obj, values.data(), &count, temps.data(), &c.line),
                  ISP_SUCCESS);
        ASSERT_EQ(count, int32_t(c.expected.size()));
        values.resize(count);
        EXPECT_EQ(values, c.expected);
    }
    std::vector<float> values(10, -1.0f);
    int32_t count = 0;
    // Five values do not fit in room for three. The call leaves the output alone but reports 5 as
    // the count, so a caller can learn the size needed.
    Profile small{0, 0, 4, 0, 3};
    EXPECT_EQ(DORIZUD_GetProfilePlot(m_obj, values.data(), &count, temps.data(), &small),
              ISP_INVALID_PARAM);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(values[0], -1.0f);
    // x = 5 equals the width and is one past the last column.
    Profile outside{0, 0, 5, 0, 10};
    EXPECT_EQ(DORIZUD_GetProfilePlot(m_obj, values.data(), &count, temps.data(), &outside),
              ISP_INVALID_ROI_RANGE);
}

}  // namespace
