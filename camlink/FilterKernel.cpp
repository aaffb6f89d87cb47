// Fixed 3x3 smoothing and sharpening kernels for grey and colour images, and
// the 16-bit histogram counter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"

namespace {

// The nine taps run row by row, so taps[4] is the centre pixel. In each kernel of the table below
// they add up to the divisor (eight 1s and a 5 make 13, for example), which keeps the value of a
// flat area. A new kernel needs the same balance or it will brighten or darken the image.
struct Kernel3x3 {
    int32_t taps[9];
    float divisor;
};

// Type 2 is the first table entry, so the index is type - 2. The table is static, so the pointer
// stays valid after the return. Null marks an unknown type, and both callers turn it into
// IRF_ERR_FILTER_TYPE.
const Kernel3x3* KernelForType(int32_t type) {
    static const Kernel3x3 kKernels[] = {
        {{1, 1, 1, 1, 5, 1, 1, 1, 1}, 13.0f},     // 2: light smoothing
        {{1, 1, 1, 1, 10, 1, 1, 1, 1}, 18.0f},    // 3: lighter smoothing
        {{0, -1, 0, -1, 8, -1, 0, -1, 0}, 4.0f},  // 4: mild sharpening
        {{0, -1, 0, -1, 6, -1, 0, -1, 0}, 2.0f},  // 5: strong sharpening
    };
    if (type < 2 || type > 5) {
        return nullptr;
    }
    return &kKernels[type - 2];
}

// Filters one plane in place; a neighbour outside the image counts as the centre.
void FilterPlane(uint8_t* plane, int32_t width, int32_t height, const Kernel3x3& kernel) {
    // Results overwrite the plane, so neighbours are read from this copy; otherwise later pixels
    // would mix in values that are already filtered.
    const std::vector<uint8_t> copy(plane, plane + static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t centre = copy[static_cast<size_t>(y) * width + x];
            int32_t sum = 0;
            for (int32_t i = -1; i <= 1; ++i) {
                for (int32_t j = -1; j <= 1; ++j) {
                    const int32_t row = y + i;
                    const int32_t col = x + j;
                    const bool inside = row >= 0 && row < height && col >= 0 && col < width;
                    // Using the centre for a missing neighbour keeps the full tap weight, so the
                    // same divisor holds at edges and corners.
                    const int32_t v =
                        inside ? copy[static_cast<size_t>(row) * width + col] : centre;
                    sum += kernel.taps[(i + 1) * 3 + (j + 1)] * v;
                }
            }
            // The quotient is cut toward zero, then clamped, because sharpening can leave the byte
            // range. With type 5, a centre of 200 among neighbours of 100 gives (1200 - 400) / 2 =
            // 400, stored as 255; a bare cast would wrap it to 144.
            const int32_t v = static_cast<int32_t>(static_cast<float>(sum) / kernel.divisor);
            plane[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

}  // namespace

int16_t ApplyImageFilter(uint8_t* image, uint16_t width, uint16_t height, int32_t type) {
    if (image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const Kernel3x3* kernel = KernelForType(type);
    if (kernel == nullptr) {
        return IRF_ERR_FILTER_TYPE;
    }
    FilterPlane(image, width, height, *kernel);
    return IRF_OK;
}

// Splits the pixels into three planes, filters each on its own and packs them back. Pixels are
// taken as contiguous, with no padding between rows.
int16_t ApplyColorImageFilter(void* image, uint16_t width, uint16_t height, int32_t type,
                              int32_t bitsPerPixel) {
    if (image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const Kernel3x3* kernel = KernelForType(type);
    if (kernel == nullptr || (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16)) {
        return IRF_ERR_FILTER_TYPE;
    }
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<uint8_t> planes[3];
    for (auto& p : planes) {
        p.resize(n);
    }
    uint8_t* bytes = static_cast<uint8_t*>(image);
    if (bitsPerPixel == 16) {
        for (size_t i = 0; i < n; ++i) {
            uint16_t p;
            // memcpy avoids assuming that the buffer is aligned for 16-bit access.
            std::memcpy(&p, bytes + 2 * i, 2);
            // Each field is moved to the top of its byte, so 31 becomes 248. The clamp to 255 then
            // still fits the field when it is shifted back down.
            planes[0][i] = static_cast<uint8_t>((p >> 11) << 3);
            planes[1][i] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
            planes[2][i] = static_cast<uint8_t>((p & 0x1F) << 3);
        }
    } else {
        const size_t step = bitsPerPixel / 8;
        for (size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                planes[c][i] = bytes[i * step + c];
            }
        }
    }
    for (auto& p : planes) {
        FilterPlane(p.data(), width, height, *kernel);
    }
    if (bitsPerPixel == 16) {
        // Packed back the way it was read: red 5, green 6, blue 5 bits.
        for (size_t i = 0; i < n; ++i) {
            const uint16_t p = static_cast<uint16_t>(
                ((planes[0][i] >> 3) << 11) | ((planes[1][i] >> 2) << 5) | (planes[2][i] >> 3));
            std::memcpy(bytes + 2 * i, &p, 2);
        }
    } else {
        const size_t step = bitsPerPixel / 8;
        for (size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                bytes[i * step + c] = planes[c][i];
            }
            // The fourth byte is not filtered, and whatever it held is replaced by 0.
            if (step == 4) {
                bytes[i * step + 3] = 0;
            }
        }
    }
    return IRF_OK;
}

// Counts are added to what the array already holds, so a fresh histogram needs a zeroed array. It
// must reach the largest value present: 65536 entries cover every input. A count of 0 or less
// changes nothing.
int16_t GetIRHistogram(int32_t* histogram, const uint16_t* values, int32_t count) {
    if (histogram == nullptr || values == nullptr) {
        return IRF_ERR_BUFFER;
    }
    for (int32_t i = 0; i < count; ++i) {
        ++histogram[values[i]];
    }
    return IRF_OK;
}
