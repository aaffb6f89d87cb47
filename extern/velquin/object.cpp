// Object life, set-up calls (ROI, isotherm, palette) and the version.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "extern/velquin/object.h"
#include "extern/velquin/palettes.h"

namespace velquin {
namespace {

// With both sides capped at 4096, an image has at most 16,777,216 pixels, so a pixel count also
// fits in an int32_t.
constexpr int32_t kMaxSide = 4096;

// Guards the map alone, not the objects in it. Code here releases it before taking an object's own
// lock, so the two are not nested and cannot deadlock.
std::mutex g_objectsLock;
// Keyed by the object's address. A handle is first looked up as a plain key and not dereferenced,
// which is how a bad pointer gets rejected.
std::unordered_map<void*, std::shared_ptr<IspObject>> g_objects;  // guarded by g_objectsLock

bool ValidBitsPerPixel(int32_t bpp) {
    return bpp == 16 || bpp == 24 || bpp == 32;
}

}  // namespace

// Copying the shared_ptr while the registry lock is held raises the use count before a concurrent
// delete can erase the entry. The caller then works on the object without the registry lock.
std::shared_ptr<IspObject> FindObject(void* handle) {
    if (!handle) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_objectsLock);
    auto it = g_objects.find(handle);
    return it == g_objects.end() ? nullptr : it->second;
}

// The lock covers only the copy of the pointer. The state behind it is const and
// DORIZUD_SetPalette swaps in a new one, so the caller may read the result unlocked for as long as
// it holds it.
std::shared_ptr<const PaletteState> IspObject::Palette() const {
    std::lock_guard<std::mutex> guard(lock);
    return palette;
}

// The index is not checked here, so callers must have tested it against 0..kIspMaxRois - 1. A slot
// with no ROI stored yields null.
std::shared_ptr<const RoiShape> IspObject::Roi(int32_t roi) const {
    std::lock_guard<std::mutex> guard(lock);
    return rois[roi];
}

std::shared_ptr<const PaletteState> MakePalette(
    const __thermal_camera_isp_sdk_palette_config_param__& config) {
    uint8_t table[kPaletteBytes];
    if (!BuildPalette(config.nPaletteIndex, table)) {
        return nullptr;
    }
    auto p = std::make_shared<PaletteState>();
    p->config = config;
    for (int level = 0; level < 256; ++level) {
        // Inversion reads the table backwards: level 0 takes entry 255, at byte 765. The formats
        // below all derive from this one colour, so they stay in step.
        const uint8_t* c = &table[(config.bInvert ? 255 - level : level) * 3];
        uint8_t r = c[0], g = c[1], b = c[2];
        p->rgb[level * 3 + 0] = r;
        p->rgb[level * 3 + 1] = g;
        p->rgb[level * 3 + 2] = b;
        // The top byte is fixed at 0xFF. For example r = 255, g = 128, b = 0 gives 0xFFFF8000.
        p->colour32[level] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        p->colour24[level][0] = b;
        p->colour24[level][1] = g;
        p->colour24[level][2] = r;
        // The low bits of each channel are dropped, not rounded: 255, 128, 0 becomes 31, 32, 0 and
        // packs to 0xFC00.
        p->colour16[level] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
    return p;
}

}  // namespace velquin

using namespace velquin;

// Failure is reported by a null handle, with the reason in error if the caller passed one. The SDK
// type is tested before the image size, so a configuration wrong in both gives
// ISP_INVALID_PLATFORM.
VELQUIN_API void* DORIZUD_CreateObject(const __thermal_camera_isp_initial_configuration__* config,
                                       IspResult* error) {
    IspResult result = ISP_SUCCESS;
    void* handle = nullptr;
    if (!config) {
        result = ISP_INVALID_PARAM;
    } else if (config->nSdkType != ISP_SDK_CPU) {
        result = ISP_INVALID_PLATFORM;
    } else if (config->nImageWidth < 1 || config->nImageWidth > kMaxSide ||
               config->nImageHeight < 1 || config->nImageHeight > kMaxSide) {
        result = ISP_INVALID_PARAM;
    } else {
        result = Guarded([&] {
            auto obj = std::make_shared<IspObject>();
            obj->init = *config;
            obj->width = config->nImageWidth;
            obj->height = config->nImageHeight;
            __thermal_camera_isp_sdk_palette_config_param__ palette{1, 0, 32};
            // Set before the object is registered, because DORIZUD_GetPalette and
            // DORIZUD_GetPaletteBuf dereference the palette without a null test.
            obj->palette = MakePalette(palette);
            std::lock_guard<std::mutex> guard(g_objectsLock);
            // The address must be taken before the move on the next line empties obj.
            handle = obj.get();
            g_objects.emplace(handle, std::move(obj));
            return ISP_SUCCESS;
        });
        if (result != ISP_SUCCESS) {
            // The handle was assigned before emplace, which can throw. Without this reset the
            // caller would receive the address of an object already destroyed.
            handle = nullptr;
        }
    }
    if (error) {
        *error = result;
    }
    return handle;
}

VELQUIN_API IspResult DORIZUD_DeleteObject(void* obj) {
    // Declared outside the locked block, so that if this is the last reference the object is
    // destroyed after the registry lock is released.
    std::shared_ptr<IspObject> doomed;
    {
        std::lock_guard<std::mutex> guard(g_objectsLock);
        auto it = g_objects.find(obj);
        if (it == g_objects.end()) {
            return ISP_OBJECT_NOT_FOUND;
        }
        // Moved out first; otherwise erase could run the object's destructor under the lock.
        doomed = std::move(it->second);
        g_objects.erase(it);
    }
    return ISP_SUCCESS;  // freed here, or when the last running call returns
}

VELQUIN_API IspResult DORIZUD_GetInitCfg(void* obj,
                                         __thermal_camera_isp_initial_configuration__* config) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config) {
        return ISP_INVALID_PARAM;
    }
    *config = o->init;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_SetROI(void* obj,
                                     const __thermal_camera_isp_sdk_roi_config_param__* config,
                                     int32_t roi) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config || roi < 0 || roi >= kIspMaxRois) {
        return ISP_INVALID_PARAM;
    }
    std::shared_ptr<const RoiShape> shape;
    // The shape is built before the object's lock is taken, so readers do not wait for
    // rasterising, and a rejected ROI leaves the previous one in its slot.
    IspResult r = Guarded([&] { return MakeRoi(*config, o->width, o->height, &shape); });
    if (r != ISP_SUCCESS) {
        return r;
    }
    std::lock_guard<std::mutex> guard(o->lock);
    o->rois[roi] = std::move(shape);
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetROI(void* obj, __thermal_camera_isp_sdk_roi_config_param__* config,
                                     int32_t roi) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config || roi < 0 || roi >= kIspMaxRois) {
        return ISP_INVALID_PARAM;
    }
    auto shape = o->Roi(roi);
    if (shape) {
        *config = shape->config;
    } else {
        // An empty slot is not an error: the caller gets an all-zero configuration and
        // ISP_SUCCESS.
        std::memset(config, 0, sizeof *config);
    }
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_SetIsotherm(
    void* obj, const __thermal_camera_isp_sdk_isotherm_config_param__* config, int32_t isotherm) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config || isotherm < 0 || isotherm >= kIspMaxIsotherms) {
        return ISP_INVALID_PARAM;
    }
    // 1 selects the temperature bounds and 0 the level bounds. This is checked even for a disabled
    // isotherm, whose bounds are stored unchecked.
    if (config->nTrackBy != 0 && config->nTrackBy != 1) {
        return ISP_INVALID_PARAM;
    }
    if (config->bEnable) {
        if (config->nTrackBy == 1) {
            // Must come before the order test: comparisons with NaN are false, so a NaN bound
            // would pass it.
            if (!std::isfinite(config->fLowestTemp) || !std::isfinite(config->fHighestTemp)) {
                return ISP_INVALID_PARAM;
            }
            // Equal bounds are accepted, so 20 to 20 is valid while 30 to 20 gives
            // ISP_INVALID_SPAN.
            if (config->fLowestTemp > config->fHighestTemp) {
                return ISP_INVALID_SPAN;
            }
        } else if (config->nLowestLevel > config->nHighestLevel) {
            return ISP_INVALID_SPAN;
        }
    }
    std::lock_guard<std::mutex> guard(o->lock);
    o->isotherms[isotherm] = *config;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetIsotherm(void* obj,
                                          __thermal_camera_isp_sdk_isotherm_config_param__* config,
                                          int32_t isotherm) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config || isotherm < 0 || isotherm >= kIspMaxIsotherms) {
        return ISP_INVALID_PARAM;
    }
    // Isotherms are stored by value, not as shared snapshots, so the whole copy has to happen
    // under the lock.
    std::lock_guard<std::mutex> guard(o->lock);
    *config = o->isotherms[isotherm];
    return ISP_SUCCESS;
}

VELQUIN_API IspResult
DORIZUD_SetPalette(void* obj, const __thermal_camera_isp_sdk_palette_config_param__* config) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config) {
        return ISP_INVALID_PARAM;
    }
    // Checked here because MakePalette fills every format whatever the depth and would accept any
    // value.
    if (!ValidBitsPerPixel(config->nBitsPerPixel)) {
        return ISP_INVALID_BITS_PIXEL;
    }
    std::shared_ptr<const PaletteState> p;
    IspResult r = Guarded([&] {
        p = MakePalette(*config);
        // A null palette means the index was out of range. The current palette is replaced only
        // after a successful build.
        return p ? ISP_SUCCESS : ISP_INVALID_PARAM;
    });
    if (r != ISP_SUCCESS) {
        return r;
    }
    std::lock_guard<std::mutex> guard(o->lock);
    o->palette = std::move(p);
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetPalette(void* obj,
                                         __thermal_camera_isp_sdk_palette_config_param__* config) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!config) {
        return ISP_INVALID_PARAM;
    }
    *config = o->Palette()->config;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetPaletteBuf(void* obj, uint8_t* buffer) {
    auto o = FindObject(obj);
    if (!o) {
        return ISP_OBJECT_NOT_FOUND;
    }
    if (!buffer) {
        return ISP_INVALID_PARAM;
    }
    // The buffer must hold 768 bytes. The temporary shared_ptr lives until the end of this
    // statement, so the source stays valid during the copy even if another thread sets a new
    // palette.
    std::memcpy(buffer, o->Palette()->rgb, sizeof(PaletteState::rgb));
    return ISP_SUCCESS;
}

VELQUIN_API IspResult DORIZUD_GetVersion(int32_t* major, int32_t* minor, int32_t* patch) {
    // All three pointers are required, and nothing is written if one is null.
    if (!major || !minor || !patch) {
        return ISP_INVALID_PARAM;
    }
    *major = 1;
    *minor = 0;
    *patch = 0;
    return ISP_SUCCESS;
}
