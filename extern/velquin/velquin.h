// Velquin: the image-signal-processing library behind the camera link's DIDER_
// forwarders. An ISP object turns raw 16-bit thermal frames into temperatures,
// grey, paletted and isotherm images, and measures regions of interest.
//
// Threads: the set-up calls (SetROI, SetIsotherm, SetPalette and their getters)
// may run on one thread while another runs the per-frame calls on the same
// object; each per-frame call works on a consistent snapshot of the set-up.
// Two per-frame calls on one object need no lock between them either: they
// only read the object. DeleteObject must not race any other call on the same
// object. All buffers belong to the caller.
//
// C headers only, so the camera link's C-style interface can include this
// inside its extern "C" block.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Result of every call. 2 is success; the negative values name the failure.
enum __thermal_camera_isp_sdk_error_code__ : int32_t {
    ISP_SUCCESS = 2,
    ISP_CANCEL = 1,
    ISP_NONE = 0,
    ISP_ERROR = -1,                       // general failure
    ISP_OBJECT_NOT_FOUND = -2,            // NULL, deleted or foreign object pointer
    ISP_INVALID_BITS_PIXEL = -3,          // bits per pixel other than 16, 24 or 32
    ISP_INVALID_CORR_INFO = -4,           // missing or out-of-range correction information
    ISP_INVALID_NOTIFY_MODE = -5,         // (not produced by this build)
    ISP_INVALID_PARAM = -6,               // missing buffer, index or mode out of range
    ISP_INVALID_PLATFORM = -7,            // SDK type, platform or device not served
    ISP_INVALID_ROI_RANGE = -8,           // ROI geometry outside the image, or ROI not enabled
    ISP_INVALID_ROI_TYPE = -9,            // ROI type other than 0..4
    ISP_INVALID_SPAN = -10,               // lower limit above the upper limit
    ISP_INVALID_TARGET_MODEL = -11,       // (not produced by this build)
    ISP_COPY_FAILURE = -13,               // (not produced by this build)
    ISP_DELETE_ISP_OBJECT_FAILURE = -14,  // object could not be deleted
    ISP_KERNEL_FAIL = -16,                // an image operation threw
    ISP_READ_PALETTE_FILE_FAILURE = -17,  // (not produced: the palettes are built in)
    ISP_CL_ERROR = -18,                   // the OpenCL runtime refused
};

// SDK types, platforms and device types of the configuration records.
enum : int32_t { ISP_SDK_CPU = 0, ISP_SDK_OPENCL = 1, ISP_SDK_CUDA = 2 };
enum : int32_t {
    ISP_PLATFORM_INTEL = 0,
    ISP_PLATFORM_NVIDIA = 1,
    ISP_PLATFORM_AMD = 2,
    ISP_PLATFORM_OTHER = 3,  // an OpenCL platform of another vendor
};
enum : int32_t { ISP_DEVICE_CPU = 0, ISP_DEVICE_GPU = 1, ISP_DEVICE_ACCELERATOR = 2 };

// Temperature modes of Raw2Temp and the single-value conversions: raw counts
// 2000..14000 map linearly onto the mode's span (raw values outside are clamped).
enum : int32_t { ISP_TEMP_MODE_NORMAL = 0, ISP_TEMP_MODE_HIGH = 1 };
constexpr uint16_t kIspRawLow = 2000;
constexpr uint16_t kIspRawHigh = 14000;

constexpr int32_t kIspMaxRois = 32;       // ROI numbers 0..31 (one bit each in the ROI mask)
constexpr int32_t kIspMaxIsotherms = 4;   // isotherm numbers 0..3
constexpr int32_t kIspPaletteCount = 13;  // palette indexes 0..12
constexpr int32_t kIspMaxPolygonPoints = 52;

// What the object is created with (cleared by the caller, then filled).
struct __thermal_camera_isp_initial_configuration__ {
    int32_t nSdkType;     // ISP_SDK_*; this build computes on the CPU only
    int32_t nPlatform;    // ISP_PLATFORM_*
    int32_t nDeviceType;  // ISP_DEVICE_*
    uint8_t bReserved;    // 0
    uint8_t reserved1[627];
    int32_t nImageWidth;   // pixels, 1..4096
    int32_t nImageHeight;  // pixels, 1..4096
    uint8_t reserved2[512];
};
static_assert(sizeof(__thermal_camera_isp_initial_configuration__) == 1160);
static_assert(offsetof(__thermal_camera_isp_initial_configuration__, nImageWidth) == 640);
static_assert(offsetof(__thermal_camera_isp_initial_configuration__, nImageHeight) == 644);

// Palette of the paletted and isotherm images.
struct __thermal_camera_isp_sdk_palette_config_param__ {
    int32_t nPaletteIndex;  // 0..12, the palettes of colormap.bin
    int32_t bInvert;        // non-zero: coldest and hottest colours swapped
    int32_t nBitsPerPixel;  // 32 (0xFFRRGGBB), 24 (bytes B, G, R) or 16 (RGB 5-6-5)
};
static_assert(sizeof(__thermal_camera_isp_sdk_palette_config_param__) == 12);

// One isotherm: pixels whose temperature (track-by 1) or grey level (track-by 0)
// lies in the closed band are painted in the colour.
struct __thermal_camera_isp_sdk_isotherm_config_param__ {
    int32_t bEnable;
    int32_t nTrackBy;   // 1 temperatures, 0 grey levels
    float fLowestTemp;  // degrees Celsius
    float fHighestTemp;
    int32_t nLowestLevel;  // 0..255
    int32_t nHighestLevel;
    uint32_t nColor;  // 0x00BBGGRR
};
static_assert(sizeof(__thermal_camera_isp_sdk_isotherm_config_param__) == 28);

// ROI types.
enum : int32_t {
    ISP_ROI_NONE = 0,       // no region
    ISP_ROI_FRAME = 1,      // the whole image
    ISP_ROI_RECTANGLE = 2,  // x, y, width, height
    ISP_ROI_BOX = 3,        // a rectangle as well
    ISP_ROI_POLYGON = 4,    // point count and points
};

struct __thermal_camera_isp_sdk_roi_point__ {
    int32_t x;
    int32_t y;
};

// One region of interest. Rectangles and polygon points must lie inside the
// image; a polygon covers the pixels inside it and those on its edges.
struct __thermal_camera_isp_sdk_roi_config_param__ {
    int32_t bEnable;
    int32_t nType;  // ISP_ROI_*
    int32_t nX;     // types 2 and 3
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nPointCount;  // type 4: 1..52
    __thermal_camera_isp_sdk_roi_point__ points[kIspMaxPolygonPoints];
};
static_assert(sizeof(__thermal_camera_isp_sdk_roi_config_param__) == 444);
static_assert(offsetof(__thermal_camera_isp_sdk_roi_config_param__, nPointCount) == 24);
static_assert(offsetof(__thermal_camera_isp_sdk_roi_config_param__, points) == 28);

// Statistics of one ROI. Positions are image pixels; on equal values the first
// pixel in row order wins. The standard deviation divides by count - 1 (0 for
// a single pixel).
struct __thermal_camera_isp_sdk_roi_statistics__ {
    float fMin;
    int32_t nMinX;
    int32_t nMinY;
    float fMax;
    int32_t nMaxX;
    int32_t nMaxY;
    float fAvg;
    float fStdDev;
    int32_t nPixelCount;
    uint8_t reserved[256];
};
static_assert(sizeof(__thermal_camera_isp_sdk_roi_statistics__) == 292);

// Histogram request: 256 equal bins between the two limits (both included)
// over the pixels of one ROI.
struct __thermal_camera_isp_sdk_histogram_config__ {
    int32_t nRoiIndex;
    int32_t nFrameSetting;  // the caller's own value; not used
    float fLowest;
    float fHighest;
};
static_assert(sizeof(__thermal_camera_isp_sdk_histogram_config__) == 16);

// Gain control of the grey image.
enum : int32_t {
    ISP_AGC_FRAME_RANGE = 0,  // linear over the frame's own lowest..highest temperature
    ISP_AGC_EQUALIZE = 1,     // histogram equalisation inside the given window
    ISP_AGC_LINEAR = 2,       // linear over the given window
};
struct __thermal_camera_isp_sdk_agc_config_param__ {
    int32_t nMode;  // ISP_AGC_*
    float fLowest;  // window, degrees Celsius (modes 1 and 2)
    float fHighest;
    int32_t nReserved;  // 0
    int32_t nMinSpan;   // narrower windows widen about their centre to this many degrees
    float fPlateau;     // mode 1: most pixels a grey level may take; 0 = no limit
    uint8_t reserved[256];
};
static_assert(sizeof(__thermal_camera_isp_sdk_agc_config_param__) == 280);

// One OpenCL device.
struct __thermal_camera_isp_cl_device_information__ {
    int32_t nPlatformType;  // ISP_PLATFORM_*
    int32_t nDeviceType;    // ISP_DEVICE_*
    char szPlatformName[128];
    char szDeviceName[128];
    char szVendorName[64];
};
static_assert(sizeof(__thermal_camera_isp_cl_device_information__) == 328);

struct __thermal_camera_isp_cl_context_configuration__ {
    int32_t nPlatformType;
    int32_t nDeviceType;
};
static_assert(sizeof(__thermal_camera_isp_cl_context_configuration__) == 8);

// Radiometric correction: the scene seen through an atmosphere of the given
// transmission, the object of the given emissivity reflecting its surroundings.
struct __thermal_camera_isp_sdk_thermal_correction_information__ {
    float fEmissivity;      // (0, 1]
    float fTransmission;    // (0, 1]
    float fReflectedTemp;   // degrees Celsius
    float fAtmosphereTemp;  // degrees Celsius
    uint8_t reserved[16];
};
static_assert(sizeof(__thermal_camera_isp_sdk_thermal_correction_information__) == 32);

// A straight line of pixels, end points included, both inside the image.
struct __thermal_camera_isp_sdk_profile_plot_config__ {
    int32_t nX0;
    int32_t nY0;
    int32_t nX1;
    int32_t nY1;
    int32_t nCapacity;  // values the caller's output holds
};
static_assert(sizeof(__thermal_camera_isp_sdk_profile_plot_config__) == 20);

#if defined(__GNUC__)
#define VELQUIN_API extern "C" __attribute__((visibility("default")))
#else
#define VELQUIN_API extern "C"
#endif

using IspResult = __thermal_camera_isp_sdk_error_code__;

// Creates an object for the configured image size; stores the result in
// *error (when given) and returns NULL on failure. Free with DORIZUD_DeleteObject.
VELQUIN_API void* DORIZUD_CreateObject(const __thermal_camera_isp_initial_configuration__* config,
                                       IspResult* error);
VELQUIN_API IspResult DORIZUD_DeleteObject(void* obj);
// Copy of the configuration the object was created with.
VELQUIN_API IspResult DORIZUD_GetInitCfg(void* obj,
                                         __thermal_camera_isp_initial_configuration__* config);

// OpenCL devices seen by the OpenCL runtime; none is a normal answer.
VELQUIN_API IspResult DORIZUD_GetCLDeviceCounts(int32_t* count);
// Fills at most *count records and sets *count to the number filled.
VELQUIN_API IspResult
DORIZUD_GetCLDeviceInfoList(__thermal_camera_isp_cl_device_information__* list, int32_t* count);
// Creates (or keeps) one context for the first device of that platform and type.
VELQUIN_API IspResult
DORIZUD_InitOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config);
// Undoes one successful init; the context goes with the last of them.
VELQUIN_API IspResult
DORIZUD_DestroyOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config);

VELQUIN_API IspResult DORIZUD_SetROI(void* obj,
                                     const __thermal_camera_isp_sdk_roi_config_param__* config,
                                     int32_t roi);
VELQUIN_API IspResult DORIZUD_GetROI(void* obj, __thermal_camera_isp_sdk_roi_config_param__* config,
                                     int32_t roi);
VELQUIN_API IspResult DORIZUD_SetIsotherm(
    void* obj, const __thermal_camera_isp_sdk_isotherm_config_param__* config, int32_t isotherm);
VELQUIN_API IspResult DORIZUD_GetIsotherm(void* obj,
                                          __thermal_camera_isp_sdk_isotherm_config_param__* config,
                                          int32_t isotherm);
VELQUIN_API IspResult
DORIZUD_SetPalette(void* obj, const __thermal_camera_isp_sdk_palette_config_param__* config);
VELQUIN_API IspResult DORIZUD_GetPalette(void* obj,
                                         __thermal_camera_isp_sdk_palette_config_param__* config);
// The set palette as 256 triplets (red, green, blue) for grey levels 0..255: 768 bytes.
VELQUIN_API IspResult DORIZUD_GetPaletteBuf(void* obj, uint8_t* buffer);
VELQUIN_API IspResult DORIZUD_GetVersion(int32_t* major, int32_t* minor, int32_t* patch);

// Mirrors (left-right) and/or flips (top-bottom) width x height raw values in place.
VELQUIN_API IspResult DORIZUD_MirrorFlip(void* obj, uint16_t* raw, int32_t mirror, int32_t flip);
// width x height temperatures (degrees Celsius) of the raw frame in the temperature mode.
VELQUIN_API IspResult DORIZUD_Raw2Temp(void* obj, float* temperatures, const uint16_t* raw,
                                       int32_t mode);
// One raw value to the corrected object temperature, and back (rounded, clamped to 2000..14000).
VELQUIN_API IspResult DORIZUD_Raw2TempSingle(
    void* obj, float* temperature, uint16_t raw,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
VELQUIN_API IspResult DORIZUD_Temp2RawSingle(
    void* obj, uint16_t* raw, float temperature,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
// Corrects width x height apparent temperatures to object temperatures in place.
VELQUIN_API IspResult DORIZUD_TempCorr(
    void* obj, float* image,
    const __thermal_camera_isp_sdk_thermal_correction_information__* correction, int32_t mode);
// Box mean of the given radius in place (windows shrink at the borders); radius 0 changes nothing.
VELQUIN_API IspResult DORIZUD_BoxBlur(void* obj, float* image, int32_t radius);
// 3 x 3 sharpening in place (borders replicated).
VELQUIN_API IspResult DORIZUD_SharpeningFilter(void* obj, float* image);

// Grey image (width x height bytes) of the temperatures and the temperature of
// each grey level boundary: levels[i] is where level i starts, levels[256] the top.
VELQUIN_API IspResult DORIZUD_GetGreyImage(void* obj, uint8_t* grey, float* levels,
                                           const float* temperatures,
                                           const __thermal_camera_isp_sdk_agc_config_param__* agc);
// Colour image of the grey image in the set palette and bits per pixel.
VELQUIN_API IspResult DORIZUD_GetPalettedImage(void* obj, void* colour, const uint8_t* grey);
// The colour image with the enabled isotherms painted over it, in isotherm order.
// colourOut may equal colourIn.
VELQUIN_API IspResult DORIZUD_GetIsoImage(void* obj, void* colourOut, const void* colourIn,
                                          const float* temperatures, const uint8_t* grey);
VELQUIN_API IspResult DORIZUD_GetROIStats(void* obj,
                                          __thermal_camera_isp_sdk_roi_statistics__* stats,
                                          const float* temperatures, int32_t roi);
// width x height words; bit n is set where enabled ROI n covers the pixel.
VELQUIN_API IspResult DORIZUD_GetROIMask(void* obj, uint32_t* mask);
// 256 counts and the 257 bin edges between the two limits.
VELQUIN_API IspResult
DORIZUD_GetHistogram(void* obj, int32_t* counts, float* edges, const float* temperatures,
                     const __thermal_camera_isp_sdk_histogram_config__* config);
// Temperatures along the line into values; *count = the number of pixels on
// the line (written also when the capacity is too small, which returns -6).
VELQUIN_API IspResult
DORIZUD_GetProfilePlot(void* obj, float* values, int32_t* count, const float* temperatures,
                       const __thermal_camera_isp_sdk_profile_plot_config__* config);
