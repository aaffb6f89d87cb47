// Window finding and histogram equalisation behind the grey-image exports.
#pragma once

#include <cstdint>

namespace irvex {

// Automatic window methods of AutoLimits.
enum AutoMethod : uint32_t {
    kTails01Percent = 0,  // 0.1 % of the pixels cut from each end
    kTailFraction = 1,    // the settings' fraction cut from each end
    kSigma = 2,           // mean plus and minus sigma factor x deviation
    kMean = 3,            // only the mean, written as the high level
    kRefined = 4,         // 2 % tails and the inner limits (corrected forms)
};

// Levels of the histogram of n raw values. The mean method writes only *high.
void AutoLimits(const uint16_t* values, int32_t n, uint32_t method, float parameter, uint16_t* low,
                uint16_t* high);

struct RefinedLimits {
    uint16_t low;
    uint16_t high;
    uint16_t innerLow;   // first level in low..high-1 with more than 100 pixels
    uint16_t innerHigh;  // last such level
};
RefinedLimits AutoLimitsRefined(const uint16_t* values, int32_t n);

// Equalisations of an 8-bit image in place, each with its histogram clipped:
// at a fixed limit, at a plateau from the histogram's shape, or at a plateau
// from its valleys. The plateau forms blend with and update *state (0 before
// the first call of a stream).
void ClipEqualize(uint8_t* image, int32_t n, uint32_t limit);
void PlateauEqualize(uint8_t* image, int32_t n, float slope, float blend, float* state);
void ValleyPlateauEqualize(uint8_t* image, int32_t n, float blend, float* state);

}  // namespace irvex
