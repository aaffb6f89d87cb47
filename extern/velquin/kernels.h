// The inner loops of the per-frame calls. Each is built for AVX2 and for the
// baseline, and the loader picks the one the processor runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquin {

// out[i] = base + clamp(raw[i], low, high) * k
void RawToTemp(const uint16_t* raw, float* out, size_t n, uint16_t low, uint16_t high, float base,
               float k);
// grey[i] = clamp((t[i] - lo) * scale, 0, 255), truncated.
void TempToGrey(const float* t, uint8_t* grey, size_t n, float lo, float scale);
// Lowest and highest value of n > 0 values.
void MinMax(const float* t, size_t n, float* lo, float* hi);
// Running minimum, maximum and the sums of (v - ref) and its square over n values.
void Moments(const float* t, size_t n, float ref, float* lo, float* hi, float* sum, float* sum2);
// bins[i] = bin 0..255 of t[i] in [lo, hi] at scale bins per degree, 256 outside.
void HistogramBins(const float* t, size_t n, float lo, float hi, float scale, uint16_t* bins);

// out[i] = table[grey[i]]
void Lookup32(const uint8_t* grey, const uint32_t* table, uint32_t* out, size_t n);
void Lookup16(const uint8_t* grey, const uint16_t* table, uint16_t* out, size_t n);
// out[i] = colour where lo <= t[i] <= hi (temperatures) or lo <= grey[i] <= hi (levels).
void PaintBand32(uint32_t* out, const float* t, size_t n, float lo, float hi, uint32_t colour);
void PaintBand16(uint16_t* out, const float* t, size_t n, float lo, float hi, uint16_t colour);
void PaintLevels32(uint32_t* out, const uint8_t* grey, size_t n, int32_t lo, int32_t hi,
                   uint32_t colour);
void PaintLevels16(uint16_t* out, const uint8_t* grey, size_t n, int32_t lo, int32_t hi,
                   uint16_t colour);

}  // namespace velquin
