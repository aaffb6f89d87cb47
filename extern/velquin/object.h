// The ISP object behind the handle that DORIZUD_CreateObject returns, and the
// registry that tells live handles from stale or foreign ones.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "extern/velquin/velquin.h"

namespace velquin {

// One run of pixels x0 <= x < x1 on row y.
struct Span {
    int32_t y;
    int32_t x0;
    int32_t x1;
};

// An ROI as set, with the pixels it covers as row spans (row order, left to right).
struct RoiShape {
    __thermal_camera_isp_sdk_roi_config_param__ config;
    std::vector<Span> spans;
    int32_t pixelCount = 0;
};

// The set palette in every output format.
struct PaletteState {
    __thermal_camera_isp_sdk_palette_config_param__ config;
    uint8_t rgb[768];          // after invert
    uint32_t colour32[256];    // 0xFFRRGGBB
    uint8_t colour24[256][3];  // B, G, R
    uint16_t colour16[256];    // RGB 5-6-5
};

struct IspObject {
    __thermal_camera_isp_initial_configuration__ init;
    int32_t width = 0;
    int32_t height = 0;

    // Set-up state: replaced whole under the lock, read by the per-frame calls as
    // snapshots, so a set-up call never changes what a running frame call sees.
    mutable std::mutex lock;
    std::shared_ptr<const PaletteState> palette;                    // guarded by lock
    std::array<std::shared_ptr<const RoiShape>, kIspMaxRois> rois;  // guarded by lock
    std::array<__thermal_camera_isp_sdk_isotherm_config_param__, kIspMaxIsotherms>
        isotherms{};  // guarded by lock

    size_t PixelCount() const { return static_cast<size_t>(width) * height; }
    std::shared_ptr<const PaletteState> Palette() const;
    std::shared_ptr<const RoiShape> Roi(int32_t roi) const;
};

// The live object of a handle, or null for a NULL, deleted or foreign handle.
// The returned reference keeps the object alive for the length of a call.
std::shared_ptr<IspObject> FindObject(void* handle);

// Builds the palette state; null for an index outside 0..12 (bits per pixel unchecked).
std::shared_ptr<const PaletteState> MakePalette(
    const __thermal_camera_isp_sdk_palette_config_param__& config);

// Validates an ROI against the image and rasterises it; ISP_SUCCESS or the failure.
IspResult MakeRoi(const __thermal_camera_isp_sdk_roi_config_param__& config, int32_t width,
                  int32_t height, std::shared_ptr<const RoiShape>* shape);

// Runs an image operation, turning what a library throws into a result.
template <typename F>
IspResult Guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ISP_ERROR;
    } catch (...) {
        return ISP_KERNEL_FAIL;
    }
}

}  // namespace velquin
