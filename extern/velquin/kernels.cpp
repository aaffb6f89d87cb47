#include "extern/velquin/kernels.h"

#include <immintrin.h>

#include <cstring>

// Loops the compiler vectorises well get an AVX2 clone; the two conversions
// it packs poorly are written out for AVX2 and chosen at run time.
#define VELQUIN_CLONES __attribute__((target_clones("avx2", "default")))

#if defined(__clang__)
// Clang leaves the float min/max reductions scalar and says so; the clang
// builds are the fuzz builds, where speed does not matter.
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

namespace velquin {
namespace {

// Decided while the library loads, before the processor model may be known: ask for it.
const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();

float GreyOf(float t, float lo, float scale) {
    float f = (t - lo) * scale;
    f = f >= 0.0f ? f : 0.0f;  // also takes a NaN to 0
    return f <= 255.0f ? f : 255.0f;
}

__attribute__((target("avx2,fma"))) size_t RawToTempAvx2(const uint16_t* raw, float* out, size_t n,
                                                         uint16_t low, uint16_t high, float base,
                                                         float k) {
    const __m256i vlow = _mm256_set1_epi16(int16_t(low));
    const __m256i vhigh = _mm256_set1_epi16(int16_t(high));
    const __m256 vbase = _mm256_set1_ps(base);
    const __m256 vk = _mm256_set1_ps(k);
    // Stores on whole cache lines: the scalar loop does the few values before.
    size_t i = 0;
    while (i < n && reinterpret_cast<uintptr_t>(out + i) % 32 != 0) {
        const uint16_t r = raw[i] < low ? low : raw[i] > high ? high : raw[i];
        out[i++] = base + float(r) * k;
    }
    for (; i + 16 <= n; i += 16) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        r = _mm256_min_epu16(_mm256_max_epu16(r, vlow), vhigh);
        const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(r));
        const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(r, 1));
        _mm256_store_ps(out + i, _mm256_fmadd_ps(_mm256_cvtepi32_ps(lo), vk, vbase));
        _mm256_store_ps(out + i + 8, _mm256_fmadd_ps(_mm256_cvtepi32_ps(hi), vk, vbase));
    }
    return i;
}

__attribute__((target("avx2"))) __m256i GreyAvx2(const float* t, __m256 lo, __m256 scale) {
    __m256 f = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(t), lo), scale);
    // Only the top needs a clamp: a NaN (kept by this operand order), a negative
    // value and one beyond int32 all convert to negative numbers, which the
    // saturating packs then turn into 0.
    f = _mm256_min_ps(_mm256_set1_ps(255.0f), f);
    return _mm256_cvttps_epi32(f);
}

__attribute__((target("avx2"))) size_t TempToGreyAvx2(const float* t, uint8_t* grey, size_t n,
                                                      float lo, float scale) {
    const __m256 vlo = _mm256_set1_ps(lo);
    const __m256 vscale = _mm256_set1_ps(scale);
    // Packing works within 128-bit lanes; this puts the 32 bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    while (i < n && reinterpret_cast<uintptr_t>(grey + i) % 32 != 0) {
        grey[i] = static_cast<uint8_t>(static_cast<int32_t>(GreyOf(t[i], lo, scale)));
        ++i;
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = GreyAvx2(t + i, vlo, vscale);
        const __m256i b = GreyAvx2(t + i + 8, vlo, vscale);
        const __m256i c = GreyAvx2(t + i + 16, vlo, vscale);
        const __m256i d = GreyAvx2(t + i + 24, vlo, vscale);
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_store_si256(reinterpret_cast<__m256i*>(grey + i),
                           _mm256_permutevar8x32_epi32(bytes, order));
    }
    return i;
}

}  // namespace

void RawToTemp(const uint16_t* raw, float* out, size_t n, uint16_t low, uint16_t high, float base,
               float k) {
    size_t i = kHaveAvx2 ? RawToTempAvx2(raw, out, n, low, high, base, k) : 0;
    for (; i < n; ++i) {
        uint16_t r = raw[i];
        r = r < low ? low : r;
        r = r > high ? high : r;
        out[i] = base + float(r) * k;  // within a rounding of the fused vector loop
    }
}

void TempToGrey(const float* t, uint8_t* grey, size_t n, float lo, float scale) {
    size_t i = kHaveAvx2 ? TempToGreyAvx2(t, grey, n, lo, scale) : 0;
    for (; i < n; ++i) {
        grey[i] = static_cast<uint8_t>(static_cast<int32_t>(GreyOf(t[i], lo, scale)));
    }
}

VELQUIN_CLONES
void MinMax(const float* __restrict t, size_t n, float* lo, float* hi) {
    float a = t[0], b = t[0];
#pragma omp simd reduction(min : a) reduction(max : b)
    for (size_t i = 0; i < n; ++i) {
        const float v = t[i];
        a = v < a ? v : a;
        b = v > b ? v : b;
    }
    *lo = a;
    *hi = b;
}

VELQUIN_CLONES
void Moments(const float* __restrict t, size_t n, float ref, float* lo, float* hi, float* sum,
             float* sum2) {
    float a = *lo, b = *hi, s1 = 0.0f, s2 = 0.0f;
#pragma omp simd reduction(min : a) reduction(max : b) reduction(+ : s1, s2)
    for (size_t i = 0; i < n; ++i) {
        const float v = t[i];
        a = v < a ? v : a;
        b = v > b ? v : b;
        const float d = v - ref;
        s1 += d;
        s2 += d * d;
    }
    *lo = a;
    *hi = b;
    *sum = s1;
    *sum2 = s2;
}

VELQUIN_CLONES
void HistogramBins(const float* __restrict t, size_t n, float lo, float hi, float scale,
                   uint16_t* __restrict bins) {
    for (size_t i = 0; i < n; ++i) {
        const float v = t[i];
        float f = (v - lo) * scale;
        f = f <= 255.0f ? f : 255.0f;
        f = f >= 0.0f ? f : 0.0f;
        const uint16_t b = static_cast<uint16_t>(static_cast<int32_t>(f));
        bins[i] = (v >= lo && v <= hi) ? b : uint16_t(256);
    }
}

// Table lookups: the compiler does not gather, so four independent loads a
// step keep the loads in flight.
void Lookup32(const uint8_t* __restrict grey, const uint32_t* __restrict table,
              uint32_t* __restrict out, size_t n) {
    uint32_t t[256];
    std::memcpy(t, table, sizeof t);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        out[i] = t[grey[i]];
        out[i + 1] = t[grey[i + 1]];
        out[i + 2] = t[grey[i + 2]];
        out[i + 3] = t[grey[i + 3]];
    }
    for (; i < n; ++i) {
        out[i] = t[grey[i]];
    }
}

void Lookup16(const uint8_t* __restrict grey, const uint16_t* __restrict table,
              uint16_t* __restrict out, size_t n) {
    uint16_t t[256];
    std::memcpy(t, table, sizeof t);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        out[i] = t[grey[i]];
        out[i + 1] = t[grey[i + 1]];
        out[i + 2] = t[grey[i + 2]];
        out[i + 3] = t[grey[i + 3]];
    }
    for (; i < n; ++i) {
        out[i] = t[grey[i]];
    }
}

VELQUIN_CLONES
void PaintBand32(uint32_t* __restrict out, const float* __restrict t, size_t n, float lo, float hi,
                 uint32_t colour) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = (t[i] >= lo && t[i] <= hi) ? colour : out[i];
    }
}

VELQUIN_CLONES
void PaintBand16(uint16_t* __restrict out, const float* __restrict t, size_t n, float lo, float hi,
                 uint16_t colour) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = (t[i] >= lo && t[i] <= hi) ? colour : out[i];
    }
}

VELQUIN_CLONES
void PaintLevels32(uint32_t* __restrict out, const uint8_t* __restrict grey, size_t n, int32_t lo,
                   int32_t hi, uint32_t colour) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = (grey[i] >= lo && grey[i] <= hi) ? colour : out[i];
    }
}

VELQUIN_CLONES
void PaintLevels16(uint16_t* __restrict out, const uint8_t* __restrict grey, size_t n, int32_t lo,
                   int32_t hi, uint16_t colour) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = (grey[i] >= lo && grey[i] <= hi) ? colour : out[i];
    }
}

}  // namespace velquin
