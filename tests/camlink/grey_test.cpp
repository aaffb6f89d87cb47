// Grey images: windows, mappings and the equalisations with their carried state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"

namespace {

const IRF_CORRECTION_T kNeutral = {0.95f, 20.0f, 1.0f, 0.0f};

struct Frame {
    Frame(uint8_t version, uint8_t tempMode, std::vector<uint16_t> pixels)
        : image(std::move(pixels)), out(image.size(), 0xEE) {
        data.image = image.data();
        data.imageWords = static_cast<uint32_t>(image.size());
        data.camInfo.infoVersion = version;
        data.camInfo.sensorCode = version >= 0x20 ? 0x21 : 1;
        data.camInfo.tempMode = tempMode;
    }
    int32_t n() const { return static_cast<int32_t>(image.size()); }
    IRF_IR_CAM_DATA_T data = {};
    std::vector<uint16_t> image;
    std::vector<uint8_t> out;
};

GainControlSettings Manual(uint32_t mapping = 0, uint8_t floor = 0) {
    GainControlSettings s = {};
    s.manual = 1;
    s.mapping = mapping;
    s.floor = floor;
    return s;
}

GainControlSettings Automatic(uint32_t method, uint32_t mapping = 0) {
    GainControlSettings s = {};
    s.method = method;
    s.mapping = mapping;
    return s;
}

// Raw values of temperatures on the built-in NORMAL table (generation 0x20).
uint16_t NormalRaw(float t) {
    IRF_IR_CAM_DATA_T d = {};
    d.camInfo.infoVersion = 0x20;
    return static_cast<uint16_t>(ConvertTempToRawCG(&d, kNeutral, t));
}

TEST(GreyImage, ManualWindowWithFloorAndShortSpan) {
    const uint16_t low = NormalRaw(48.0f);
    const uint16_t high = NormalRaw(52.0f);
    Frame f(0x20, 0, {low, high, static_cast<uint16_t>((low + high) / 2), 1000, 60000});
    GainControlSettings s = Manual(0, 40);
    float centre = 50.0f, span = 4.0f;
    ASSERT_EQ(GetImageCG(f.out.data(), &f.data, f.n(), &centre, &span, &s), 1);
    // The window used span 4; 6 is written back, the centre stays.
    EXPECT_EQ(f.out[0], 40);
    EXPECT_EQ(f.out[1], 255);
    EXPECT_NEAR(f.out[2], 40 + 215 / 2, 1);
    EXPECT_EQ(f.out[3], 0);
    EXPECT_EQ(f.out[4], 255);
    EXPECT_EQ(centre, 50.0f);
    EXPECT_EQ(span, 6.0f);
}

// A window of no width: the pixel at the window stays at the low end (the
// floor of mapping 0), the others go to the ends of the scale, and the
// equalising mappings still carry their state.
TEST(GreyImage, WindowOfNoWidthSplitsAtTheWindowAndKeepsTheState) {
    Frame f(0x20, 0, {NormalRaw(30.0f), 2000, 14000});
    for (uint32_t mapping : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(mapping);
        GainControlSettings s = Manual(mapping, 17);
        s.exponent = 1.0f;
        s.clipLimit = 1000;
        float centre = 30.0f, span = 0.0f;
        ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
        EXPECT_EQ(span, 6.0f);
        if (mapping <= 1) {
            EXPECT_EQ(f.out,
                      (std::vector<uint8_t>{mapping == 0 ? uint8_t{17} : uint8_t{0}, 0, 255}));
        } else {
            EXPECT_LT(f.out[1], f.out[2]);
        }
        if (mapping >= 3) {
            EXPECT_NE(s.state, 0.0f);
        }
    }
}

TEST(GreyImage, PowerCurve) {
    const uint16_t low = NormalRaw(40.0f);
    const uint16_t high = NormalRaw(60.0f);
    Frame f(
        0x20, 0,
        {low, high, static_cast<uint16_t>(low + (high - low) / 2), static_cast<uint16_t>(low - 5)});
    GainControlSettings s = Manual(1);
    s.exponent = 2.0f;
    float centre = 50.0f, span = 20.0f;
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(f.out[0], 0);
    EXPECT_EQ(f.out[1], 255);
    EXPECT_NEAR(f.out[2], 63, 1);  // a quarter at half way
    EXPECT_EQ(f.out[3], 0);
}

TEST(GreyImage, UniformColdFrameTakesTheRangeBottom) {
    Frame f(0x20, 0, std::vector<uint16_t>(100, 1000));
    GainControlSettings s = Automatic(0);
    float centre = 0.0f, span = 10.0f;
    ASSERT_EQ(GetImageCG(f.out.data(), &f.data, f.n(), &centre, &span, &s), 1);
    // Low is 2000 below -30; high is R(-31 + 5); both rewritten from the window.
    const uint16_t high = NormalRaw(-26.0f);
    EXPECT_EQ(f.out, std::vector<uint8_t>(100, 0));
    EXPECT_NEAR(centre, -30.0f + (high - 2000) * 0.013333334f / 2, 1e-3);
    EXPECT_EQ(span, 6.0f);  // 4 degrees, raised to 6
}

TEST(GreyImage, MeanMethodCentresOnTheMeanRawValue) {
    std::vector<uint16_t> pixels(100, 5000);
    std::fill(pixels.begin() + 50, pixels.end(), 11000);
    Frame f(0x20, 0, pixels);
    GainControlSettings s = Automatic(3);
    float centre = 0.0f, span = 10.0f;
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    // Mean 8000 is 50 degrees: window 45..55, rewritten from its raw limits.
    EXPECT_NEAR(centre, 50.0f, 0.02f);
    EXPECT_NEAR(span, 10.0f, 0.03f);
    EXPECT_EQ(f.out[0], 0);
    EXPECT_EQ(f.out[99], 255);
}

// The tail and sigma windows seen through the linear mapping (generation
// 0x15: raw maps one to one onto the window).
TEST(GreyImage, TailFractionAndSigmaWindows) {
    std::vector<uint16_t> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.push_back(static_cast<uint16_t>(1000 + i));
    auto pairs = [](uint16_t a, uint16_t b) {
        std::vector<uint16_t> v(50, a);
        v.insert(v.end(), 50, b);
        return v;
    };
    struct Case {
        const char* name;
        uint32_t method;
        float parameter;
        std::vector<uint16_t> pixels;
        std::vector<std::pair<size_t, int>> grey;  // pixel index, expected grey
    };
    const Case cases[] = {
        // Tails of 10 %: 1009..1090.
        {"tail fraction", 1, 0.1f, ramp, {{8, 0}, {9, 0}, {50, 129}, {90, 255}}},
        // Mean 1010, sigma 10, factor 2: 990..1030.
        {"sigma", 2, 2.0f, pairs(1000, 1020), {{0, 63}, {50, 191}}},
        // Variance 4 counts as 0: equal limits, so the window is the caller's
        // span of 2 degrees about 1002 (about 902..1102).
        {"sigma below variance 10", 2, 2.0f, pairs(1000, 1004), {{0, 125}, {50, 130}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f(0x15, 0, c.pixels);
        GainControlSettings s = Automatic(c.method);
        s.tailFraction = c.method == 1 ? c.parameter : 0.0f;
        s.sigmaFactor = c.method == 2 ? c.parameter : 0.0f;
        float centre = 0, span = 2.0f;
        ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
        for (const auto& [index, grey] : c.grey)
            EXPECT_NEAR(f.out[index], grey, 1) << "pixel " << index;
    }
}

TEST(GreyImage, LinearGenerationLimits) {
    // tempMode 0: both limits (t + 30) x 100; the high one held at 15000.
    Frame f(0x15, 0, {8000, 15000, 11500, 16000});
    GainControlSettings s = Manual();
    float centre = 100.0f, span = 100.0f;
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(f.out, (std::vector<uint8_t>{0, 255, 127, 255}));
    EXPECT_EQ(span, 100.0f);

    std::vector<uint16_t> pixels(1000, 9000);
    std::fill(pixels.begin() + 500, pixels.end(), 12000);
    Frame a(0x15, 0, pixels);
    GainControlSettings automatic = Automatic(0);
    ASSERT_EQ(GetImage(a.out.data(), &a.data, a.n(), nullptr, &centre, &span, &automatic), 1);
    EXPECT_NEAR(span, 30.0f, 1e-4);
    EXPECT_NEAR(centre, 9000 * 0.01f - 30 + 15, 1e-4);
    EXPECT_EQ(a.out[0], 0);
    EXPECT_EQ(a.out[999], 255);
}

TEST(GreyImage, ClipLimitEqualisation) {
    // Raw 1000..1255 maps one to one onto grey 0..255.
    struct Case {
        uint32_t limit;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {1000000, {127, 127, 191, 255}},  // above every bin: plain equalisation
        {1, {85, 85, 170, 255}},
    };
    for (const Case& c : cases) {
        Frame f(0x15, 0, {1000, 1000, 1100, 1255});
        GainControlSettings s = Automatic(0, 2);
        s.clipLimit = c.limit;
        float centre = 0, span = 0;
        ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
        EXPECT_EQ(f.out, c.expected) << "limit " << c.limit;
    }
}

TEST(GreyImage, PlateauEqualisationOfAFlatHistogram) {
    // Ten pixels on each of the 256 grey levels.
    std::vector<uint16_t> pixels;
    for (int level = 0; level < 256; ++level) {
        pixels.insert(pixels.end(), 10, static_cast<uint16_t>(1000 + level));
    }
    Frame f(0x15, 0, pixels);
    GainControlSettings s = Automatic(0, 3);
    s.slope = 0.1f;
    s.blend = 0.5f;
    float centre = 0, span = 0;
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    // No step rises above the slope, so the tails end at p25 - 1 = 62 and
    // p75 - 1 = 190; the plateau then is 0.3 x B.
    const double b = (2560.0 - 650 - 620) / 1270 * 650 / 128;
    EXPECT_NEAR(s.state, 0.3 * b, 1e-4);
    // Every bin is clipped to 1: grey i becomes (i + 1) x 255 / 256.
    for (int level : {0, 1, 127, 200, 255}) {
        EXPECT_EQ(f.out[level * 10], (level + 1) * 255 / 256) << "level " << level;
    }
}

// Twenty pixels on grey levels 0..29 and ten on 30..255: the only steps
// below p25 are falls, which count as rises.
TEST(GreyImage, PlateauEqualisationBlendsTheCarriedState) {
    std::vector<uint16_t> pixels;
    for (int level = 0; level < 256; ++level) {
        pixels.insert(pixels.end(), level < 30 ? 20 : 10, static_cast<uint16_t>(1000 + level));
    }
    GainControlSettings s = Automatic(0, 3);
    s.slope = 0.1f;
    s.blend = 0.25f;
    float centre = 0, span = 0;
    // First call: e = 31 (the fall at 31/32), A = 182, so G = 1.6452; every
    // bin is clipped to 1.
    Frame first(0x15, 0, pixels);
    ASSERT_EQ(GetImage(first.out.data(), &first.data, first.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_NEAR(s.state, 1.6452f, 1e-4);
    EXPECT_EQ(first.out[29 * 20], 29);
    // A carried state of 20: the plateau 0.75 x 20 + 0.25 x G = 15.4 clips
    // only the 20-pixel bins; the state becomes G again.
    s.state = 20.0f;
    Frame next(0x15, 0, pixels);
    ASSERT_EQ(GetImage(next.out.data(), &next.data, next.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(next.out[29 * 20], 450 * 255 / 2710);
    EXPECT_NEAR(s.state, 1.6452f, 1e-4);
}

// Grey histogram with one valley: levels 0..5 with these counts (times
// `scale`), and `top` pixels at 255 so that the window spans raw 1000..1255.
Frame ValleyFrame(double scale, size_t top = 10) {
    std::vector<uint16_t> pixels;
    const int counts[] = {400, 400, 300, 295, 400, 400};
    for (int level = 0; level < 6; ++level) {
        pixels.insert(pixels.end(), static_cast<size_t>(counts[level] * scale),
                      static_cast<uint16_t>(1000 + level));
    }
    pixels.insert(pixels.end(), top, 1255);
    return Frame(0x15, 0, pixels);
}

TEST(GreyImage, ValleyPlateauCarriesItsState) {
    GainControlSettings s = Automatic(0, 4);
    s.blend = 0.5f;
    float centre = 0, span = 0;
    // First call: the valley at the second 300-median; the state becomes it.
    Frame first = ValleyFrame(1.0);
    ASSERT_EQ(GetImage(first.out.data(), &first.data, first.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(s.state, 300.0f);
    // Clipped at 300 the six lowest bins are nearly equal: even steps.
    EXPECT_LT(first.out[0], first.out[400]);
    // A valley that jumps by more than 50 is replaced by the state.
    Frame jump = ValleyFrame(1.0 / 3);
    ASSERT_EQ(GetImage(jump.out.data(), &jump.data, jump.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(s.state, 300.0f);
    // A small move is taken.
    Frame near = ValleyFrame(320.0 / 300);
    ASSERT_EQ(GetImage(near.out.data(), &near.data, near.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(s.state, 320.0f);
}

TEST(GreyImage, ValleyPlateauBlendsTheCarriedState) {
    GainControlSettings s = Automatic(0, 4);
    s.blend = 0.25f;
    s.state = 260.0f;
    float centre = 0, span = 0;
    // Valley 300, plateau 0.75 x 260 + 0.25 x 300 = 270: the six low bins
    // are clipped to 270 beside 200 pixels at 255.
    Frame f = ValleyFrame(1.0, 200);
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(s.state, 300.0f);
    EXPECT_EQ(f.out[400 + 400 + 300 + 295], 5 * 270 * 255 / (6 * 270 + 200));
}

TEST(GreyImage, CorrectedFormsWorkOnCorrectedValues) {
    // sensorCode 1, emissivity 0.45: h = 0.5, l = -0.5 x 20; raw 6000 is
    // 30 degrees as measured and (60 - 30 - 10) / 0.5 = 40 corrected.
    Frame f(0x15, 0, {6000});
    const IRF_CORRECTION_T dull = {0.45f, 20.0f, 1.0f, 0.0f};
    GainControlSettings s = Manual();
    float centre = 40.0f, span = 6.0f;
    ASSERT_EQ(GetCorrectedImage(f.out.data(), &f.data, f.n(), nullptr, dull, &centre, &span, &s),
              1);
    EXPECT_EQ(f.out[0], 127);
    ASSERT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, &s), 1);
    EXPECT_EQ(f.out[0], 0);
}

TEST(GreyImage, RefinedWindowWithTheThreeSegmentCurve) {
    // 2 % tails at 5000 and 11000, inner limits at the crowded 7000 and 9000.
    std::vector<uint16_t> pixels;
    for (auto [raw, count] : {std::pair{5000, 30}, {7000, 470}, {9000, 470}, {11000, 30}}) {
        pixels.insert(pixels.end(), count, static_cast<uint16_t>(raw));
    }
    pixels.push_back(8000);
    Frame f(0x20, 0, pixels);
    GainControlSettings s = Automatic(4, 0);
    float centre = 0, span = 0;
    ASSERT_EQ(GetCorrectedImageCG(f.out.data(), &f.data, f.n(), kNeutral, &centre, &span, &s), 1);
    // W = 170, V = 85, D = 2/3: the inner part is widened to 56.7..198.3.
    EXPECT_EQ(f.out[0], 0);
    EXPECT_EQ(f.out[30], 56);
    EXPECT_EQ(f.out[500], 198);
    EXPECT_NEAR(f.out[970], 255, 1);
    EXPECT_EQ(f.out[1000], 127);
    // The plain forms know no method 4: both limits stay 0 and collapse.
    GainControlSettings plain = Automatic(4, 0);
    ASSERT_EQ(GetImageCG(f.out.data(), &f.data, f.n(), &centre, &span, &plain), 1);
    EXPECT_EQ(f.out[0], 255);
}

TEST(GreyImage, RefusesBadCallsWithoutWriting) {
    Frame f(0x1F, 0, {1, 2, 3});
    GainControlSettings s = Manual();
    float centre = 7.0f, span = 1.0f;
    std::vector<float> table(65536, 0.0f);
    EXPECT_EQ(GetImageCG(f.out.data(), &f.data, f.n(), &centre, &span, &s), -1);
    EXPECT_EQ(GetCorrectedImageCG(f.out.data(), &f.data, f.n(), kNeutral, &centre, &span, &s), -1);
    EXPECT_EQ(GetImage(nullptr, &f.data, f.n(), nullptr, &centre, &span, &s), -1000);
    EXPECT_EQ(GetImage(f.out.data(), nullptr, f.n(), nullptr, &centre, &span, &s), -1000);
    EXPECT_EQ(GetImage(f.out.data(), &f.data, f.n(), nullptr, &centre, &span, nullptr), -1001);
    EXPECT_EQ(GetImage(f.out.data(), &f.data, 4, nullptr, &centre, &span, &s), -1004);
    Frame old(0x10, 0, {1, 2, 3});
    EXPECT_EQ(GetImage(old.out.data(), &old.data, old.n(), nullptr, &centre, &span, &s), -1000);
    f.data.image = nullptr;
    EXPECT_EQ(
        GetCorrectedImage(f.out.data(), &f.data, f.n(), table.data(), kNeutral, &centre, &span, &s),
        -1000);
    EXPECT_EQ(f.out, std::vector<uint8_t>(3, 0xEE));
    EXPECT_EQ(centre, 7.0f);
    EXPECT_EQ(span, 1.0f);
    // 0x21 without a slot.
    Frame current(0x21, 0, {1, 2, 3});
    EXPECT_EQ(GetImageCG(current.out.data(), &current.data, current.n(), &centre, &span, &s), -1);
}

// A 640 x 480 frame of 0x21 with its own slot: NORMAL -20..120 over raw 2000..14000.
struct SlotFrame : Frame {
    SlotFrame() : Frame(0x21, 0, std::vector<uint16_t>(640 * 480, 8000)) {
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_MASK, 1);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_LOW_TEMP(0), static_cast<uint16_t>(-200));
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_HIGH_TEMP(0), 1200);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_RAW_MIN(0), 2000);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_RAW_MAX(0), 14000);
        EXPECT_EQ(CreateIRCamDataCG(&data), 1);
        EXPECT_EQ(LoadIRCamDataCG(&data, image.data(), 0), 1);
    }
    ~SlotFrame() { CloseIRCamDataCG(&data); }
};

TEST(GreyImage, CurrentGenerationUsesTheMeanFrameHistogram) {
    SlotFrame f;
    // The mean frame is uniform at 8000 (50 degrees); the image may differ.
    const float step = 140.0f / 12000;
    f.image[0] = static_cast<uint16_t>(2000 + (55 + 20) / step);
    f.image[1] = 1000;
    GainControlSettings s = Automatic(0);
    float centre = 0.0f, span = 10.0f;
    ASSERT_EQ(GetImageCG(f.out.data(), &f.data, f.n(), &centre, &span, &s), 1);
    EXPECT_NEAR(centre, 50.0f, 0.02f);
    EXPECT_NEAR(span, 10.0f, 0.03f);
    EXPECT_GE(f.out[0], 254);
    EXPECT_EQ(f.out[1], 0);
    EXPECT_NEAR(f.out[2], 127, 1);

    // The corrected form moves the window by the emissivity: the raw value of
    // the object's 50 degrees lands in its middle; the centre written back is
    // the object's temperature.
    const IRF_CORRECTION_T dull = {0.6f, 20.0f, 1.0f, 0.0f};
    const int32_t middle = ConvertTempToRawCG(&f.data, dull, 50.0f);
    f.image[3] = static_cast<uint16_t>(middle);
    GainControlSettings manual = Manual();
    centre = 50.0f;
    span = 6.0f;
    ASSERT_EQ(GetCorrectedImageCG(f.out.data(), &f.data, f.n(), dull, &centre, &span, &manual), 1);
    EXPECT_NEAR(f.out[3], 127, 2);
    ASSERT_EQ(GetCorrectedImage(f.out.data(), &f.data, f.n(), nullptr, dull, &centre, &span, &s),
              1);
    EXPECT_NEAR(centre, ConvertRawToTempCG(&f.data, dull, 8000), 0.1f);
}

}  // namespace
