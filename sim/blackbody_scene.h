// A blackbody in front of the camera: a small disc at a set temperature with a
// sharp rim and a mildly peaked top, painted over another scene. The whole
// frame can carry a deliberate raw error (a drifting sensor), so that the
// program's blackbody correction can be seen taking it out.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/camsim.h"
#include "sim/scene.h"

namespace camsim {

struct BlackBody {
    int cx = 580;  // disc centre, between pixels cx - 1 and cx for an even diameter
    int cy = 60;
    int diameter = 12;    // 8 to 16 pixels
    float temp = 40.8f;   // at the centre: 40.0 set on the radiator + Config.ini BB_OFFSET_VALUE
    float peak = 0.6f;    // the rim is this much cooler than the centre
    float noise = 0.03f;  // plus or minus, uniform
    float error = 0.0f;   // degrees added to every pixel of the frame (see RawError)
};

// Degrees that move the raw counts of range by `counts`.
float RawError(const Range& range, int counts);

// Paints the disc into celsius (width x height) and adds the error to every
// pixel; the noise is fixed by frame.
void PaintBlackBody(const BlackBody& bb, int frame, int width, int height, float* celsius);

// The base scene with the blackbody over it.
std::shared_ptr<const Scene> WithBlackBody(std::shared_ptr<const Scene> base, BlackBody bb);

// camsim's default scene: the people demo with the blackbody in the top right
// corner, 60 pixels in from both edges (height / 7 on smaller sensors), above
// where heads come; `rawError`
// counts of the active range on every pixel.
std::shared_ptr<const Scene> MakeDemoScene(const Settings& settings, int rawError = 0,
                                           uint32_t seed = 1);

}  // namespace camsim
