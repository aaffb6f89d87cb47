// The image-processing forwarders: each hands its arguments to the ISP
// library's function of the same name.
#include <cstring>

#include "camlink/irvex.h"

// As in the other plain forwarders here, arguments go on unchecked and the library's result comes
// back unchanged.
void* DIDER_CreateObject(const __thermal_camera_isp_initial_configuration__* config,
                         IspResult* error) {
    return DORIZUD_CreateObject(config, error);
}

// The handle is passed by value, so the caller's own variable still holds the old pointer
// afterwards.
IspResult DIDER_DeleteObject(void* obj) {
    return DORIZUD_DeleteObject(obj);
}

IspResult DIDER_GetInitCfg(void* obj, __thermal_camera_isp_initial_configuration__* config) {
    return DORIZUD_GetInitCfg(obj, config);
}

IspResult DIDER_GetCLDeviceCounts(int32_t* count) {
    return DORIZUD_GetCLDeviceCounts(count);
}

// Nothing here compares the room in the list with the count; both pointers go straight to the
// library.
IspResult DIDER_GetCLDeviceInfoList(__thermal_camera_isp_cl_device_information__* list,
                                    int32_t* count) {
    return DORIZUD_GetCLDeviceInfoList(list, count);
}

// Like the two device queries above, this takes no object handle, so the call is not tied to one
// object by its arguments.
IspResult DIDER_InitOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config) {
    return DORIZUD_InitOpenCLContext(config);
}

IspResult DIDER_DestroyOpenCLContext(
    const __thermal_camera_isp_cl_context_configuration__* config) {
    return DORIZUD_DestroyOpenCLContext(config);
}

// The index is handed on without a range check, as in the matching getter and the isotherm pair.
IspResult DIDER_SetROI(void* obj, const __thermal_camera_isp_sdk_roi_config_param__* config,
                       int32_t roi) {
    return DORIZUD_SetROI(obj, config, roi);
}

IspResult DIDER_GetROI(void* obj, __thermal_camera_isp_sdk_roi_config_param__* config,
                       int32_t roi) {
    return DORIZUD_GetROI(obj, config, roi);
}

IspResult DIDER_SetIsotherm(void* obj,
                            const __thermal_camera_isp_sdk_isotherm_config_param__* config,
                            int32_t isotherm) {
    return DORIZUD_SetIsotherm(obj, config, isotherm);
}

IspResult DIDER_GetIsotherm(void* obj, __thermal_camera_isp_sdk_isotherm_config_param__* config,
                            int32_t isotherm) {
    return DORIZUD_GetIsotherm(obj, config, isotherm);
}

IspResult DIDER_SetPalette(void* obj,
                           const __thermal_camera_isp_sdk_palette_config_param__* config) {
    return DORIZUD_SetPalette(obj, config);
}

IspResult DIDER_GetPalette(void* obj, __thermal_camera_isp_sdk_palette_config_param__* config) {
    return DORIZUD_GetPalette(obj, config);
}

// No length is passed, so the buffer's size cannot be checked here.
IspResult DIDER_GetPaletteBuf(void* obj, uint8_t* buffer) {
    return DORIZUD_GetPaletteBuf(obj, buffer);
}

IspResult DIDER_GetVersion(int32_t* major, int32_t* minor, int32_t* patch) {
    return DORIZUD_GetVersion(major, minor, patch);
}

IspResult DIDER_MirrorFlip(void* obj, uint16_t* raw, int32_t mirror, int32_t flip) {
    return DORIZUD_MirrorFlip(obj, raw, mirror, flip);
}

// The mode has the type IRF_DYNAMIC_RANGE_T here, while the single-value conversions below take a
// plain int32_t. Those also take a correction, which this whole-image call does not.
IspResult DIDER_Raw2Temp(void* obj, float* temperatures, const uint16_t* raw,
                         IRF_DYNAMIC_RANGE_T mode) {
    return DORIZUD_Raw2Temp(obj, temperatures, raw, mode);
}

IspResult DIDER_Raw2TempSingle(
    void* obj, float* temperature, uint16_t raw,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    return DORIZUD_Raw2TempSingle(obj, temperature, raw, correction, mode);
}

IspResult DIDER_Temp2RawSingle(
    void* obj, uint16_t* raw, float temperature,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    return DORIZUD_Temp2RawSingle(obj, raw, temperature, correction, mode);
}

// There is one image buffer and no separate source. DIDER_TempCorr2 is the form for a caller that
// wants to keep its input.
IspResult DIDER_TempCorr(
    void* obj, float* image,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    return DORIZUD_TempCorr(obj, image, correction, mode);
}

// Copies the source to the destination and runs the library's single-buffer correction on the
// copy, so the source keeps its values unless the two buffers overlap.
IspResult DIDER_TempCorr2(
    void* obj, const float* source, float* destination,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode) {
    // The configuration is fetched just for the image size, which the arguments do not carry. Both
    // buffers must hold nImageWidth * nImageHeight floats: 640 by 480 would need 307200.
    __thermal_camera_isp_initial_configuration__ config;
    std::memset(&config, 0, sizeof config);
    // A failed query gives ISP_NONE, whatever status the library reported. It comes before the
    // pointer check, so a call that fails both ways returns ISP_NONE and not ISP_INVALID_PARAM.
    if (DORIZUD_GetInitCfg(obj, &config) != ISP_SUCCESS) {
        return ISP_NONE;
    }
    if (source == nullptr || destination == nullptr) {
        return ISP_INVALID_PARAM;
    }
    // memmove allows overlapping buffers, including the same pointer for both. The width is
    // widened to size_t before the multiplication, so the byte count is not computed in a narrower
    // type.
    std::memmove(destination, source,
                 sizeof(float) * static_cast<size_t>(config.nImageWidth) * config.nImageHeight);
    return DORIZUD_TempCorr(obj, destination, correction, mode);
}

// Only the radius comes with the image, not its width or height, so a buffer of the wrong size
// goes unnoticed here.
IspResult DIDER_BoxBlur(void* obj, float* image, int32_t radius) {
    return DORIZUD_BoxBlur(obj, image, radius);
}

IspResult DIDER_SharpeningFilter(void* obj, float* image) {
    return DORIZUD_SharpeningFilter(obj, image);
}

IspResult DIDER_GetGreyImage(void* obj, uint8_t* grey, float* levels, const float* temperatures,
                             const __thermal_camera_isp_sdk_agc_config_param__* agc) {
    return DORIZUD_GetGreyImage(obj, grey, levels, temperatures, agc);
}

// The grey input is const and has the type that DIDER_GetGreyImage writes to, so that call's
// output can be passed straight in.
IspResult DIDER_GetPalettedImage(void* obj, void* colour, const uint8_t* grey) {
    return DORIZUD_GetPalettedImage(obj, colour, grey);
}

// The input colour image is const and separate from the output. The temperatures and the grey
// image are also read-only inputs, so a caller has to keep both until this call.
IspResult DIDER_GetIsoImage(void* obj, void* colourOut, const void* colourIn,
                            const float* temperatures, const uint8_t* grey) {
    return DORIZUD_GetIsoImage(obj, colourOut, colourIn, temperatures, grey);
}

IspResult DIDER_GetROIStats(void* obj, __thermal_camera_isp_sdk_roi_statistics__* stats,
                            const float* temperatures, int32_t roi) {
    return DORIZUD_GetROIStats(obj, stats, temperatures, roi);
}

IspResult DIDER_GetROIMask(void* obj, uint32_t* mask) {
    return DORIZUD_GetROIMask(obj, mask);
}

IspResult DIDER_GetHistogram(void* obj, int32_t* counts, float* edges, const float* temperatures,
                             const __thermal_camera_isp_sdk_histogram_config__* config) {
    return DORIZUD_GetHistogram(obj, counts, edges, temperatures, config);
}

// No capacity for the values is passed separately, so nothing here limits how many are written.
IspResult DIDER_GetProfilePlot(void* obj, float* values, int32_t* count, const float* temperatures,
                               const __thermal_camera_isp_sdk_profile_plot_config__* config) {
    return DORIZUD_GetProfilePlot(obj, values, count, temperatures, config);
}
