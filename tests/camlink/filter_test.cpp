// 8-bit image filters and the 16-bit histogram.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camlink/irvex.h"

namespace {

using Image = std::vector<uint8_t>;

// Runs the in-place 8-bit filters and blurs on tiny images whose results can be worked out by
// hand. A filter overwrites the buffer it is given, so expected pixels come from a separate image.
// Flat images recur because weights that add up to the divisor must leave them unchanged. Refusals
// differ by code: -1000 for a null buffer, -19 for an unknown type or pixel depth, -15 for a bad
// radius.
Image Constant(int w, int h, uint8_t v) {
    return Image(static_cast<size_t>(w) * h, v);
}

// 3x3 image of 10 with a bright centre of 50.
Image BrightCentre() {
    Image img = Constant(3, 3, 10);
    img[4] = 50;
    return img;
}

// Types 4 and 5 look only at the four side neighbours, so a corner does not see the bright centre:
// (80 - 40) / 4 = 10 for type 4 and (60 - 40) / 2 = 10 for type 5.
TEST(ImageFilter, KernelsOnFixedImages) {
    struct Case {
        int type;
        Image expected;  // of BrightCentre()
    };
    // Neighbours outside the image count as the centre pixel.
    const Case cases[] = {
        // Every border pixel sees the centre once: (12 * 10 + 50) / 13; centre (80 + 250) / 13.
        {2, {13, 13, 13, 13, 25, 13, 13, 13, 13}},
        {3, {12, 12, 12, 12, 32, 12, 12, 12, 12}},
        // Edge: 8*10 - 10 - 10 - 10 - 50 = 0; centre: (400 - 40) / 4.
        {4, {10, 0, 10, 0, 90, 0, 10, 0, 10}},
        // Edge goes negative and is clamped to 0; centre (300 - 40) / 2.
        {5, {10, 0, 10, 0, 130, 0, 10, 0, 10}},
    };
    for (const Case& c : cases) {
        Image img = BrightCentre();
        EXPECT_EQ(ApplyImageFilter(img.data(), 3, 3, c.type), 1);
        EXPECT_EQ(img, c.expected) << "type " << c.type;
        Image flat = Constant(7, 5, 77);
        EXPECT_EQ(ApplyImageFilter(flat.data(), 7, 5, c.type), 1);
        EXPECT_EQ(flat, Constant(7, 5, 77)) << "type " << c.type;
    }
}

// A refused type must leave the pixels as they were, so the buffer is compared with a new image.
TEST(ImageFilter, RefusesUnknownTypesAndMissingImage) {
    for (int type : {0, 1, 6, -3}) {
        Image img = BrightCentre();
        EXPECT_EQ(ApplyImageFilter(img.data(), 3, 3, type), -19);
        EXPECT_EQ(img, BrightCentre());
    }
    EXPECT_EQ(ApplyImageFilter(nullptr, 3, 3, 2), -1000);
    uint8_t pixel = 0;
    EXPECT_EQ(ApplyColorImageFilter(nullptr, 1, 1, 2, 32), -1000);
    EXPECT_EQ(ApplyColorImageFilter(&pixel, 1, 1, 7, 32), -19);
    EXPECT_EQ(ApplyColorImageFilter(&pixel, 1, 1, 2, 8), -19);
}

TEST(ColorImageFilter, KeepsEveryPixelFormatOfAFlatImage) {
    // 32 bits: three channels kept, the fourth byte cleared.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 12; ++i) {
        rgba.insert(rgba.end(), {200, 100, 50, 255});
    }
    EXPECT_EQ(ApplyColorImageFilter(rgba.data(), 4, 3, 2, 32), 1);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        EXPECT_EQ(rgba[i], 200);
        EXPECT_EQ(rgba[i + 1], 100);
        EXPECT_EQ(rgba[i + 2], 50);
        EXPECT_EQ(rgba[i + 3], 0);
    }
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 12; ++i) {
        rgb.insert(rgb.end(), {1, 2, 3});
    }
    const std::vector<uint8_t> rgbBefore = rgb;
    EXPECT_EQ(ApplyColorImageFilter(rgb.data(), 4, 3, 3, 24), 1);
    EXPECT_EQ(rgb, rgbBefore);
    // 16 bits: red 5, green 6, blue 5 bits, written back in the same packing.
    const uint16_t p565 = (21u << 11) | (42u << 5) | 9u;
    std::vector<uint16_t> rgb16(12, p565);
    EXPECT_EQ(ApplyColorImageFilter(rgb16.data(), 4, 3, 2, 16), 1);
    EXPECT_EQ(rgb16, std::vector<uint16_t>(12, p565));
}

// Channel 0 carries the image, channel 1 its half and channel 2 zeros. Type 4 turns their centres
// into 90, 45 and 0, so values leaking between channels would show.
TEST(ColorImageFilter, FiltersEachChannelLikeTheGreyFilter) {
    Image grey = BrightCentre();
    ApplyImageFilter(grey.data(), 3, 3, 4);
    std::vector<uint8_t> bgr;
    for (uint8_t v : BrightCentre()) {
        bgr.insert(bgr.end(), {v, static_cast<uint8_t>(v / 2), 0});
    }
    EXPECT_EQ(ApplyColorImageFilter(bgr.data(), 3, 3, 4, 24), 1);
    Image half = BrightCentre();
    for (auto& v : half) {
        v /= 2;
    }
    ApplyImageFilter(half.data(), 3, 3, 4);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(bgr[3 * i], grey[i]);
        EXPECT_EQ(bgr[3 * i + 1], half[i]);
        EXPECT_EQ(bgr[3 * i + 2], 0);
    }
}

TEST(BoxBlur, RadiusZeroLeavesEveryPixel) {
    Image img(20);
    for (size_t i = 0; i < img.size(); ++i) {
        img[i] = static_cast<uint8_t>(i * 13);
    }
    const Image before = img;
    EXPECT_EQ(BoxBlur(img.data(), 5, 4, 0), 1);
    EXPECT_EQ(img, before);
    EXPECT_EQ(BoxBlur(img.data(), 5, 4, -1), -15);
    EXPECT_EQ(BoxBlur(nullptr, 5, 4, 1), -1000);
}

TEST(BoxBlur, KeepsTheFullDivisorAtTheBorders) {
    Image img = Constant(3, 3, 90);
    EXPECT_EQ(BoxBlur(img.data(), 3, 3, 1), 1);
    // Corners see 4 pixels, edges 6, the centre 9, always divided by 9.
    EXPECT_EQ(img, (Image{40, 60, 40, 60, 90, 60, 40, 60, 40}));
    Image impulse = Constant(5, 5, 0);
    impulse[12] = 90;
    BoxBlur(impulse.data(), 5, 5, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(impulse[y * 5 + x], near ? 10 : 0) << x << "," << y;
        }
    }
}

// The window side 2r + 1 is 4294967295, too big for a signed 32-bit number, and its square needs
// 64 unsigned bits. The whole image adds up to only 12 * 255 = 3060, so the quotient is 0.
TEST(BoxBlur, HugeRadiusDarkensEverythingWithoutOverflow) {
    Image img = Constant(4, 3, 255);
    EXPECT_EQ(BoxBlur(img.data(), 4, 3, INT32_MAX), 1);
    EXPECT_EQ(img, Constant(4, 3, 0));
}

// Radius 1 weighs pixels 1, 2, 1 over 4. In the edge image the border pixel also stands in for its
// missing neighbour: (100 + 200 + 0) / 4 = 75. Unlike BoxBlur, this blur refuses radius 0.
TEST(StackBlur, TriangleWeightsWithRepeatedBorders) {
    Image line = {0, 0, 100, 0, 0};
    EXPECT_EQ(FastStackBlur(line.data(), 5, 1, 1), 1);
    EXPECT_EQ(line, (Image{0, 25, 50, 25, 0}));
    Image edge = {100, 0, 0, 0, 0};
    FastStackBlur(edge.data(), 5, 1, 1);
    EXPECT_EQ(edge, (Image{75, 25, 0, 0, 0}));
    // Both passes: a column behaves like a row.
    Image column = {0, 0, 100, 0, 0};
    FastStackBlur(column.data(), 1, 5, 1);
    EXPECT_EQ(column, (Image{0, 25, 50, 25, 0}));
    Image flat = Constant(9, 7, 123);
    FastStackBlur(flat.data(), 9, 7, 5);
    EXPECT_EQ(flat, Constant(9, 7, 123));
    EXPECT_EQ(FastStackBlur(flat.data(), 9, 7, 0), -15);
}

// Weight k is the square of r - |k - r|. The table holds 256 products per weight at k * 256 +
// value, so entry 2 * 256 + 10 is 4 * 10 = 40. The result is the largest product, 255 * r * r.
// Filling with -7 shows that the zero ends are really written.
TEST(GaussianKernel, TriangleSquaredWithZeroEnds) {
    std::vector<int32_t> kernel(5, -7);
    std::vector<int32_t> table(5 * 256, -7);
    EXPECT_EQ(GetGaussianKernel(kernel.data(), table.data(), 2), 255 * 2 * 2);
    EXPECT_EQ(kernel, (std::vector<int32_t>{0, 1, 4, 1, 0}));
    EXPECT_EQ(table[2 * 256 + 10], 40);
    EXPECT_EQ(table[1 * 256 + 255], 255);
    EXPECT_EQ(table[0 * 256 + 200], 0);

    // Radius 300 is cut to 248. These arrays hold exactly 2 * 248 + 1 = 497 weights, so an uncut
    // radius would write past them.
    std::vector<int32_t> big(2 * 248 + 1);
    std::vector<int32_t> bigTable(big.size() * 256);
    EXPECT_EQ(GetGaussianKernel(big.data(), bigTable.data(), 300), 255 * 248 * 248);
    EXPECT_EQ(big[248], 248 * 248);
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[496], 0);
}

// The weights add up to 6, giving 400 / 6 = 66 in the middle and 100 / 6 = 16 beside it.
// Vertically only the centre tap lies inside a single row, so 4 * 16 / 4 stays 16, where a fixed
// divisor of 6 would give 10.
TEST(GaussianBlur, BlursWithTheKernelsOwnWeights) {
    std::vector<int32_t> kernel(5);
    std::vector<int32_t> table(5 * 256);
    GetGaussianKernel(kernel.data(), table.data(), 2);
    // Taps outside the row drop out of both the sum and the weight.
    Image line = {0, 0, 100, 0, 0};
    EXPECT_EQ(FastGaussianBlur(line.data(), 5, 1, kernel.data(), table.data(), 2), 1);
    EXPECT_EQ(line, (Image{0, 16, 66, 16, 0}));
    Image flat = Constant(6, 6, 200);
    FastGaussianBlur(flat.data(), 6, 6, kernel.data(), table.data(), 2);
    EXPECT_EQ(flat, Constant(6, 6, 200));
    EXPECT_EQ(FastGaussianBlur(flat.data(), 6, 6, kernel.data(), table.data(), 0), -15);
    EXPECT_EQ(FastGaussianBlur(flat.data(), 6, 6, nullptr, table.data(), 2), -1000);
}

TEST(Bilateral, SmoothsNoiseButKeepsEdges) {
    Image flat = Constant(6, 4, 80);
    BilateralFilter(flat.data(), 6, 4, 2.0f, 20.0f, 2);
    EXPECT_EQ(flat, Constant(6, 4, 80));
    // A narrow range weight keeps a step edge.
    Image step = {0, 0, 200, 200, 0, 0, 200, 200};
    const Image stepBefore = step;
    BilateralFilter(step.data(), 4, 2, 2.0f, 5.0f, 2);
    EXPECT_EQ(step, stepBefore);
    // A wide one averages a single-row image like a plain weighted blur.
    Image line = {0, 0, 90, 0, 0};
    BilateralFilter(line.data(), 5, 1, 1000.0f, 1e6f, 1);
    EXPECT_EQ(line, (Image{0, 29, 30, 29, 0}));
    BilateralFilter(nullptr, 5, 1, 1.0f, 1.0f, 1);
    BilateralFilter(line.data(), 5, 1, 0.0f, 0.0f, 1);
    EXPECT_EQ(line, (Image{0, 29, 30, 29, 0}));
}

// Counts from both calls add up, so a caller who wants one frame alone must clear all 65536
// counters first.
TEST(IrHistogram, AddsToTheCallersCounts) {
    std::vector<int32_t> hist(65536, 0);
    const uint16_t values[] = {0, 7, 7, 65535};
    EXPECT_EQ(GetIRHistogram(hist.data(), values, 4), 1);
    EXPECT_EQ(GetIRHistogram(hist.data(), values, 4), 1);
    EXPECT_EQ(hist[0], 2);
    EXPECT_EQ(hist[7], 4);
    EXPECT_EQ(hist[65535], 2);
    EXPECT_EQ(GetIRHistogram(nullptr, values, 4), -1000);
    EXPECT_EQ(GetIRHistogram(hist.data(), nullptr, 4), -1000);
}

}  // namespace
