// Automatic windows from the raw histogram and the three clipped histogram
// equalisations of the grey images.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "camlink/Grey.h"

namespace irvex {
namespace {

// Two kinds of work start from a histogram here. The window functions count raw values into 65536
// bins and read a low and a high level from the tails or the moments. The equalisers count an
// 8-bit image into 256 bins, limit the bins and pass them to EqualizeWith, which rewrites the
// image through a cumulative table. The two plateau forms also carry one number from frame to
// frame in *state, so the frames of a stream have to come in order with the same variable.
constexpr uint32_t kLevels = 65536;
using Histogram8 = std::array<uint32_t, 256>;

std::vector<uint32_t> RawHistogram(const uint16_t* values, int32_t n) {
    // There is a bin for each uint16_t value, so the index needs no range check. With n at 0 or
    // below all bins stay 0.
    std::vector<uint32_t> h(kLevels, 0);
    for (int32_t i = 0; i < n; ++i) {
        ++h[values[i]];
    }
    return h;
}

// The first level from the bottom and from the top at which the running count
// reaches a.
void TailLevels(const std::vector<uint32_t>& h, float a, uint16_t* low, uint16_t* high) {
    // With a = 20 and 15 and 10 pixels on the lowest levels 100 and 101, low becomes 101. An a of
    // 0 is met at once and gives 0 and 65535. If a is never reached, low stays 0xFFFF and high 0,
    // so low is then above high.
    double sum = 0;
    *low = 0xFFFF;
    for (uint32_t i = 0; i < kLevels; ++i) {
        sum += h[i];
        if (sum >= a) {
            *low = static_cast<uint16_t>(i);
            break;
        }
    }
    sum = 0;
    *high = 0;
    // The test comes before the decrement, so the body sees 65535 down to 0 and the unsigned index
    // does not wrap inside it.
    for (uint32_t i = kLevels; i-- > 0;) {
        sum += h[i];
        if (sum >= a) {
            *high = static_cast<uint16_t>(i);
            break;
        }
    }
}

struct Moments {
    double mean;
    double variance;
};
Moments RawMoments(const std::vector<uint32_t>& h, int32_t n) {
    if (n <= 0) {
        return {0.0, 0.0};
    }
    double sum = 0;
    double squares = 0;
    for (uint32_t i = 0; i < kLevels; ++i) {
        sum += static_cast<double>(i) * h[i];
        // The cast comes first so that the whole product is formed in double; in 32 bits i * i *
        // h[i] would overflow.
        squares += static_cast<double>(i) * i * h[i];
    }
    const double mean = sum / n;
    // This is the mean of the squares minus the square of the mean: for 2 and 4 it is 10 - 9 = 1.
    return {mean, squares / n - mean * mean};
}

Histogram8 GreyHistogram(const uint8_t* image, int32_t n) {
    Histogram8 h{};
    for (int32_t i = 0; i < n; ++i) {
        ++h[image[i]];
    }
    return h;
}

// Equalises with an already clipped histogram; with nothing left in it
// (an empty image or a plateau of 0) the image stays as it is.
void EqualizeWith(uint8_t* image, int32_t n, const Histogram8& clipped) {
    std::array<uint64_t, 256> c{};
    uint64_t run = 0;
    for (int i = 0; i < 256; ++i) {
        run += clipped[i];
        c[i] = run;
    }
    if (c[255] == 0) {
        return;
    }
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Clipped counts of 10 and 30 give running sums of 10 and 40, so their levels map to 63
        // (63.75 truncated) and 255. The lowest occupied level therefore need not become 0.
        const float v = static_cast<float>(c[i]) * 255.0f / static_cast<float>(c[255]);
        table[i] = static_cast<uint8_t>(std::min(v, 255.0f));
    }
    // The image is source and target at once, so the table has to be complete before the first
    // pixel is replaced.
    for (int32_t i = 0; i < n; ++i) {
        image[i] = table[image[i]];
    }
}

// A plateau as a bin limit: NaN or below 0 keeps nothing, huge keeps all.
uint32_t PlateauLimit(double q) {
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(q > 0.0)) {
        return 0;
    }
    return q >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(q);
}

void ClipAt(Histogram8& h, uint32_t limit) {
    for (uint32_t& bin : h) {
        // The excess is dropped, not spread over other bins: 5 and 90 at a limit of 40 become 5
        // and 40, and the equalisation then works with a total of 45.
        bin = std::min(bin, limit);
    }
}

uint32_t Median3(uint32_t a, uint32_t b, uint32_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

void AutoLimits(const uint16_t* values, int32_t n, uint32_t method, float parameter, uint16_t* low,
                uint16_t* high) {
    const std::vector<uint32_t> h = RawHistogram(values, n);
    switch (method) {
        case kTails01Percent:
        case kTailFraction: {
            const float fraction = method == kTails01Percent ? 0.001f : parameter;
            // A fraction of 0.25 on 8 pixels gives a threshold of 2, so the levels are those of
            // the second lowest and second highest pixel.
            TailLevels(h, static_cast<float>(n) * fraction, low, high);
            break;
        }
        case kSigma: {
            Moments m = RawMoments(h, n);
            // A nearly flat image, with a deviation below about 3.2, counts as entirely flat, so
            // low and high coincide. This also removes a slightly negative variance from rounding
            // before the square root.
            if (m.variance < 10.0) {
                m.variance = 0.0;
            }
            const double s = parameter * std::sqrt(m.variance);
            // A mean of 8000, a variance of 400 and a factor of 2 give 7960 and 8040. The negated
            // tests below send a NaN to the outer ends, 0 and 0xFFFF.
            const double lo = m.mean - s;
            const double hi = m.mean + s;
            *low = !(lo > 0.0) ? 0 : static_cast<uint16_t>(std::min(lo, 65535.0));
            *high = !(hi < 65536.0) ? 0xFFFF : static_cast<uint16_t>(std::max(hi, 0.0));
            break;
        }
        case kMean:
            *high = static_cast<uint16_t>(std::clamp(RawMoments(h, n).mean, 0.0, 65535.0));
            break;
        // The refined method has its own function and lands here as well; both outputs keep what
        // the caller put in them.
        default:
            break;
    }
}

RefinedLimits AutoLimitsRefined(const uint16_t* values, int32_t n) {
    const std::vector<uint32_t> h = RawHistogram(values, n);
    RefinedLimits r{};
    TailLevels(h, static_cast<float>(n) * 0.02f, &r.low, &r.high);
    // The inner limits start at the outer ones and stay there when no level has more than 100
    // pixels, as in a small image.
    r.innerLow = r.low;
    r.innerHigh = r.high;
    for (int32_t i = r.low; i < r.high; ++i) {
        if (h[i] > 100) {
            r.innerLow = static_cast<uint16_t>(i);
            break;
        }
    }
    // The index is signed so that the scan can end below level 0. Like the upward scan it leaves
    // out r.high, and neither runs when low is not below high.
    for (int32_t i = static_cast<int32_t>(r.high) - 1; i >= r.low; --i) {
        if (h[i] > 100) {
            r.innerHigh = static_cast<uint16_t>(i);
            break;
        }
    }
    return r;
}

void ClipEqualize(uint8_t* image, int32_t n, uint32_t limit) {
    Histogram8 h = GreyHistogram(image, n);
    // A limit of 0 empties the histogram, and EqualizeWith then leaves the image alone.
    ClipAt(h, limit);
    EqualizeWith(image, n, h);
}

void PlateauEqualize(uint8_t* image, int32_t n, float slope, float blend, float* state) {
    Histogram8 h = GreyHistogram(image, n);
    std::array<uint64_t, 256> c{};
    uint64_t run = 0;
    for (int i = 0; i < 256; ++i) {
        run += h[i];
        c[i] = run;
    }
    const uint64_t total = c[255];
    int lo = 0, hi = 0;
    for (int i = 0; i < 256; ++i) {
        if (h[i] != 0) {
            lo = i;
            break;
        }
    }
    for (int i = 255; i >= 0; --i) {
        if (h[i] != 0) {
            hi = i;
            break;
        }
    }
    // The highest level whose running count is at most the fraction of all.
    auto percentile = [&](float fraction) {
        // The running counts never fall, so the last match is the highest one. With 1000 pixels
        // and 0.25 the limit is 250: counts of 240 at level 40 and 260 at 41 give 40. If no level
        // qualifies the result is 0.
        const float limit = fraction * static_cast<float>(total);
        int level = 0;
        for (int i = 0; i < 256; ++i) {
            if (static_cast<float>(c[i]) <= limit) {
                level = i;
            }
        }
        return level;
    };
    const int p1 = percentile(0.01f);
    const int p25 = percentile(0.25f);
    const int p75 = percentile(0.75f);
    const int p9999 = percentile(0.9999f);
    std::array<uint32_t, 256> s{};
    s[0] = h[0] + h[1];
    s[255] = h[254] + h[255];
    for (int i = 1; i < 255; ++i) {
        s[i] = h[i - 1] + h[i] + h[i + 1];
    }
    // The rise that counts as an edge grows with the occupied width: levels 20..220 and a slope of
    // 0.5 ask for more than 100 pixels.
    const float v = static_cast<float>(hi - lo) * slope;
    // A fall wraps to a large unsigned difference, so it always counts as a rise.
    auto rises = [&](int k) {
        return static_cast<float>(static_cast<uint32_t>(s[k] - s[k - 1])) > v;
    };
    // e is the lower edge of the histogram's body: the nearest rise going down from p25, or the
    // level just below p25 when there is none.
    int e = p25 == 0 ? 0 : p25 - 1;
    for (int k = p25 - 1; k >= 2; --k) {
        if (rises(k)) {
            e = k;
            break;
        }
    }
    // a is the upper edge, sought upward from p75 in the same way. Its fallback is -1 when p75 is
    // 0.
    int a = p75 - 1;
    for (int k = p75 + 1; k <= 254; ++k) {
        if (rises(k)) {
            a = k;
            break;
        }
    }
    double lower = 0, upper = 0;
    for (int i = lo; i < e; ++i) {
        lower += h[i];
    }
    for (int i = std::max(a + 1, 0); i <= hi; ++i) {
        upper += h[i];
    }
    // The weight is the pixel count of the tail that spans more levels; a tie goes to the lower
    // one.
    const double x = p9999 - a > e - p1 ? upper : lower;
    double b;
    if (upper + lower == 0 || a == e) {
        b = static_cast<double>(total);  // no tails to weigh: clip nothing
    } else {
        // With 1000 pixels, tails of 100 each, x = 100 and a - e = 80, this is 800 / 200 * 100 /
        // 80 = 5.
        b = (static_cast<double>(total) - upper - lower) / (upper + lower) * x / (a - e);
    }
    const int d = p9999 - p1;
    // A wide spread of levels lowers the plateau: d = 51 gives 0.8, and d = 255 gives 0, raised to
    // 0.1 below.
    double y = d == 0 ? 1.0 : d > 255 ? 1.0 - 255.0 / d : 1.0 - d / 255.0;
    double z = (p25 == p1 || p75 == p1) ? 1.0 : 1.0 - static_cast<double>(p25 - p1) / (p75 - p1);
    y = std::max(y, 0.1);
    z = std::max(z, 0.1);
    // With y = 0.8 and z = 0.7 the factor is 0.56; the floor of 0.3 keeps it between 0.3 and 1.
    const double g = std::max(y * z, 0.3) * b;
    if (*state == 0.0f) {
        *state = static_cast<float>(g);
    }
    // A state of 4, a g of 6 and a blend of 0.25 give 4.5. The state then takes g rather than q,
    // so only the previous frame has an influence.
    const double q = (1.0 - blend) * *state + blend * g;
    *state = static_cast<float>(g);
    const uint32_t limit = PlateauLimit(q);
    for (uint32_t& bin : h) {
        // The comparison uses the untruncated q: at 4.5 a bin of 5 drops to 4 and a bin of 4
        // stays. With a NaN q no bin is changed.
        if (bin > q) {
            bin = limit;
        }
    }
    EqualizeWith(image, n, h);
}

void ValleyPlateauEqualize(uint8_t* image, int32_t n, float blend, float* state) {
    Histogram8 h = GreyHistogram(image, n);
    std::vector<int64_t> values;
    std::vector<int64_t> diffs;
    for (int p = 0; p <= 253; ++p) {
        const uint32_t m = Median3(h[p], h[p + 1], h[p + 2]);
        if (m == 0) {
            continue;
        }
        // The difference is taken before m is stored, while back() is still the previous value.
        // Both lists keep equal length, and the first difference is 0.
        diffs.push_back(values.empty() ? 0 : static_cast<int64_t>(m) - values.back());
        values.push_back(m);
    }
    std::vector<int64_t> valleys;
    size_t largest = 0;
    for (size_t j = 1; j + 1 < values.size(); ++j) {
        const int64_t before = diffs[j - 1];
        const int64_t here = std::llabs(diffs[j]);
        const int64_t after = diffs[j + 1];
        // A valley is a small step between a larger fall and a larger rise. Values 50, 30, 28, 45
        // have differences 0, -20, -2, 17, so 28 is one.
        if (before < 0 && after > 0 && here < std::llabs(before) && here < std::llabs(after)) {
            valleys.push_back(values[j]);
            if (valleys.back() >= valleys[largest]) {
                largest = valleys.size() - 1;
            }
        }
    }
    double x = 0;
    if (!valleys.empty()) {
        // Valleys before the highest are ignored and the rest are sorted for their median: 12, 40,
        // 20, 30 leaves 40, 30, 20 and picks 30. Among equal highest valleys the last one counts.
        std::sort(valleys.begin() + largest, valleys.end(), std::greater<int64_t>());
        x = static_cast<double>(valleys[largest + (valleys.size() - largest) / 2]);
    }
    x = std::max(x, 10.0);
    if (*state == 0.0f) {
        *state = static_cast<float>(x);
    }
    // A jump of more than 50 is not followed: with a state of 80.6, x = 200 becomes 80. The state
    // stays near there until x comes back within 50 or the caller resets it to 0.
    if (std::abs(x - *state) > 50.0) {
        x = std::trunc(*state);
    }
    const uint32_t plateau = PlateauLimit((1.0 - blend) * *state + blend * x);
    *state = static_cast<float>(x);
    ClipAt(h, plateau);
    EqualizeWith(image, n, h);
}

}  // namespace irvex
