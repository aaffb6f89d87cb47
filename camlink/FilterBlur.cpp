// Blurs of 8-bit grey images, in place: box, stack, precomputed-kernel and
// bilateral.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"

namespace {

// Stack blur's classic upper radius; it bounds the per-line work and keeps
// every running sum far inside 32 bits.
constexpr int32_t kMaxStackRadius = 254;
constexpr int32_t kMaxGaussianRadius = 248;

// Summed-area table with 32-bit sums. The sums may wrap on very large images;
// box differences are still exact in unsigned arithmetic because each box total
// fits 32 bits.
void BuildSummedArea(const uint8_t* image, int32_t width, int32_t height,
                     std::vector<uint32_t>& table) {
    table.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t row = 0;
        const uint8_t* src = image + static_cast<size_t>(y) * width;
        uint32_t* dst = table.data() + static_cast<size_t>(y) * width;
        const uint32_t* above = y > 0 ? dst - width : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            row += src[x];
            dst[x] = row + (above ? above[x] : 0u);
        }
    }
}

// One line of a stack blur: weights r + 1 - |k|, border pixels repeated.
// S(x + 1) = S(x) + In(x) - Out(x), with In the r + 1 pixels after x and Out
// the r + 1 pixels up to x.
void StackBlurLine(uint8_t* line, int32_t length, ptrdiff_t stride, int32_t r,
                   std::vector<uint8_t>& copy) {
    copy.resize(length);
    for (int32_t i = 0; i < length; ++i) {
        copy[i] = line[i * stride];
    }
    auto at = [&](int32_t i) -> uint32_t { return copy[std::clamp(i, 0, length - 1)]; };
    const uint32_t divisor = static_cast<uint32_t>(r + 1) * (r + 1);
    uint32_t sum = 0;
    uint32_t in = 0;
    uint32_t out = 0;
    for (int32_t k = -r; k <= r; ++k) {
        sum += static_cast<uint32_t>(r + 1 - std::abs(k)) * at(k);
    }
    for (int32_t j = 1; j <= r + 1; ++j) {
        in += at(j);
    }
    for (int32_t j = -r; j <= 0; ++j) {
        out += at(j);
    }
    for (int32_t x = 0; x < length; ++x) {
        line[x * stride] = static_cast<uint8_t>(sum / divisor);
        sum += in - out;
        in += at(x + r + 2) - at(x + 1);
        out += at(x + 1) - at(x - r);
    }
}

// Weighted means are truncated; this absorbs the rounding of the sums, so a
// flat area keeps its value instead of dropping by one.
constexpr double kTruncationSlack = 1e-9;

// Weight exp(-0.5 d^2 / sigma^2); a sigma of 0 or less keeps only d = 0.
double Gauss(double d, double sigma) {
    if (!(sigma > 0.0)) {
        return d == 0.0 ? 1.0 : 0.0;
    }
    return std::exp(-0.5 * d * d / (sigma * sigma));
}

}  // namespace

int16_t BoxBlur(uint8_t* image, int32_t width, int32_t height, int32_t radius) {
    if (radius < 0) {
        return IRF_ERR_FILTER_WINDOW;
    }
    if (image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (width <= 0 || height <= 0) {
        return IRF_OK;
    }
    std::vector<uint32_t> s;
    BuildSummedArea(image, width, height, s);
    // The area before the first row or column sums to 0.
    auto at = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0) {
            return 0;
        }
        return s[static_cast<size_t>(std::min(y, height - 1)) * width + std::min(x, width - 1)];
    };
    // In double: (2r + 1)^2 of a radius near 2^31 does not fit 64 bits.
    const double side = 2.0 * radius + 1.0;
    const float scale = static_cast<float>(1.0 / (side * side));
    // Clamp the far offsets once so x + r cannot overflow for huge radii.
    const int32_t r = static_cast<int32_t>(std::min<int64_t>(radius, int64_t{width} + height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = std::max(x - r - 1, -1);
            const int32_t y0 = std::max(y - r - 1, -1);
            const int32_t x1 = std::min(x + r, width - 1);
            const int32_t y1 = std::min(y + r, height - 1);
            const uint32_t box = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
            const float v = static_cast<float>(box) * scale;
            image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::min(v, 255.0f));
        }
    }
    return IRF_OK;
}

int16_t FastStackBlur(uint8_t* image, int32_t width, int32_t height, int32_t radius) {
    if (radius < 1 || radius > kMaxStackRadius) {
        return IRF_ERR_FILTER_WINDOW;
    }
    if (image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (width <= 0 || height <= 0) {
        return IRF_OK;
    }
    std::vector<uint8_t> copy;
    for (int32_t y = 0; y < height; ++y) {
        StackBlurLine(image + static_cast<size_t>(y) * width, width, 1, radius, copy);
    }
    for (int32_t x = 0; x < width; ++x) {
        StackBlurLine(image + x, height, width, radius, copy);
    }
    return IRF_OK;
}

int32_t GetGaussianKernel(int32_t* kernel, int32_t* table, int32_t radius) {
    if (kernel == nullptr || table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const int32_t a = std::clamp(radius, 1, kMaxGaussianRadius);
    for (int32_t k = -a; k <= a; ++k) {
        const int32_t d = a - std::abs(k);
        kernel[a + k] = d * d;  // the two end taps come out as 0
    }
    for (int32_t row = 0; row <= 2 * a; ++row) {
        for (int32_t v = 0; v < 256; ++v) {
            table[row * 256 + v] = kernel[row] * v;
        }
    }
    return 255 * a * a;
}

int16_t FastGaussianBlur(uint8_t* image, int32_t width, int32_t height, const int32_t* kernel,
                         const int32_t* table, int32_t radius) {
    // Kernels come from GetGaussianKernel, which stops at its largest radius.
    if (radius <= 0 || radius > kMaxGaussianRadius) {
        return IRF_ERR_FILTER_WINDOW;
    }
    if (kernel == nullptr || table == nullptr || image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (width <= 0 || height <= 0) {
        return IRF_OK;
    }
    const int32_t taps = 2 * radius + 1;
    // Table columns are pixel values; a caller's table that yields more than
    // 255 must not index past its row.
    auto column = [](uint32_t v) { return std::min<uint32_t>(v, 255); };
    std::vector<uint32_t> horizontal(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = image + static_cast<size_t>(y) * width;
        uint32_t* dst = horizontal.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            int64_t sum = 0;
            int64_t weight = 0;
            for (int32_t l = 0; l < taps; ++l) {
                const int32_t c = x - radius + l;
                if (c >= 0 && c < width) {
                    sum += table[l * 256 + src[c]];
                    weight += kernel[l];
                }
            }
            dst[x] =
                weight > 0 ? static_cast<uint32_t>(std::max<int64_t>(sum / weight, 0)) : src[x];
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int64_t sum = 0;
            int64_t weight = 0;
            for (int32_t l = 0; l < taps; ++l) {
                const int32_t r = y - radius + l;
                if (r >= 0 && r < height) {
                    sum += table[l * 256 + column(horizontal[static_cast<size_t>(r) * width + x])];
                    weight += kernel[l];
                }
            }
            const uint32_t centre = column(horizontal[static_cast<size_t>(y) * width + x]);
            const uint32_t v =
                weight > 0 ? static_cast<uint32_t>(std::max<int64_t>(sum / weight, 0)) : centre;
            image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::min(v, 255u));
        }
    }
    return IRF_OK;
}

void BilateralFilter(uint8_t* image, uint16_t width, uint16_t height, float spatialSigma,
                     float rangeSigma, int32_t radius) {
    if (image == nullptr || radius < 0 || width == 0 || height == 0) {
        return;
    }
    // Offsets beyond the image are skipped anyway.
    const int32_t r = std::min<int32_t>(radius, std::max(width, height));
    std::vector<double> spatial(2 * r + 1);
    for (int32_t i = -r; i <= r; ++i) {
        spatial[i + r] = Gauss(i, spatialSigma);
    }
    std::vector<double> range(511);
    for (int32_t d = -255; d <= 255; ++d) {
        range[d + 255] = Gauss(d, rangeSigma);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = image + static_cast<size_t>(y) * width;
        uint8_t* dst = buffer.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            double sum = 0.0;
            double weight = 0.0;
            for (int32_t i = std::max(-r, -x); i <= std::min(r, width - 1 - x); ++i) {
                const double w = spatial[i + r] * range[src[x + i] - src[x] + 255];
                sum += w * src[x + i];
                weight += w;
            }
            dst[x] = weight > 0.0
                         ? static_cast<uint8_t>(std::min(sum / weight + kTruncationSlack, 255.0))
                         : src[x];
        }
    }
    // The vertical pass weighs every row with the centre's spatial weight.
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            const int32_t centre = buffer[static_cast<size_t>(y) * width + x];
            double sum = 0.0;
            double weight = 0.0;
            for (int32_t i = std::max(-r, -y); i <= std::min(r, height - 1 - y); ++i) {
                const int32_t v = buffer[static_cast<size_t>(y + i) * width + x];
                const double w = spatial[r] * range[v - centre + 255];
                sum += w * v;
                weight += w;
            }
            const double v = weight > 0.0 ? sum / weight + kTruncationSlack : centre;
            image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::min(v, 255.0));
        }
    }
}
