// Every image-processing forwarder gives what the ISP library's own function
// gives for the same arguments, on a fresh object set up the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "camlink/irvex.h"
#include "extern/velquin/velquin.h"
#include "tests/extern/velquin/isp_fixture.h"

namespace {

// Checks that the DIDER_ functions hand their arguments to the matching DORIZUD_ functions and
// return what those return. A table of cases runs twice, once through each set, on two objects
// prepared alike; outputs are collected as raw bytes and compared. Setters are checked by reading
// the setting back through the library itself, so a faulty forwarding getter cannot hide a faulty
// setter. Creation, deletion, device queries and the copying correction do not fit that pattern
// and have their own tests.
constexpr int32_t kW = 16, kH = 12, kN = kW * kH;

using Bytes = std::vector<uint8_t>;

// Adds the memory of count elements to the record, so count is in elements and not bytes. T must
// be plain data without pointers, since only the bytes themselves are compared. Floats are
// therefore compared bit for bit, with no tolerance.
template <typename T>
void Append(Bytes& out, const T* data, size_t count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + sizeof(T) * count);
}

__thermal_camera_isp_initial_configuration__ Config() {
    __thermal_camera_isp_initial_configuration__ cfg;
    // Clearing the structure first gives the fields not set below a known zero, so both objects of
    // a case start from the same configuration.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.nImageWidth = kW;
    cfg.nImageHeight = kH;
    return cfg;
}

// Frame data that tells swapped or dropped arguments apart.
struct Frame {
    std::vector<uint16_t> raw = std::vector<uint16_t>(kN);
    std::vector<float> temps = std::vector<float>(kN);
    std::vector<uint8_t> grey = std::vector<uint8_t>(kN);
    std::vector<uint32_t> colour = std::vector<uint32_t>(kN);
    __thermal_camera_isp_sdk_thermal_correction_information__ corr{};
    // All the values within one array differ: the factors 97 and 37 share no divisor with 12000
    // and 200, and 7 is odd, so the wrap to 8 bits repeats nothing within 192 pixels. Raw values
    // stay in 2000..13999 and temperatures in 20.0..39.9. The largest colour term, 191 * 1013 =
    // 193483, fits in 24 bits and leaves the top byte at 0xFF.
    Frame() {
        for (int32_t i = 0; i < kN; ++i) {
            raw[i] = uint16_t(2000 + (i * 97) % 12000);
            temps[i] = 20.0f + float((i * 37) % 200) / 10.0f;
            grey[i] = uint8_t(i * 7);
            colour[i] = 0xFF000000u | uint32_t(i * 1013);
        }
        corr.fEmissivity = 0.9f;
        corr.fTransmission = 0.95f;
        corr.fReflectedTemp = 22.0f;
        corr.fAtmosphereTemp = 18.0f;
    }
};

// A case runs once through the forwarder (irvex true) and once straight
// through the library, each on a fresh object, and records what came out.
struct Case {
    const char* name;
    // Appends to out everything the call produced and returns its result. Lambdas that use the
    // frame data hold it by reference, so the Frame must outlive the case list, and they must not
    // change it, or the second run would get other input than the first.
    std::function<IspResult(void* obj, bool irvex, Bytes& out)> run;
};

// Gives ROI 5, the palette and isotherm 2 settings of their own, so that the getters and the
// drawing cases have something to find. Cases rely on these indices: GetROI and GetROIStats ask
// for 5, GetIsotherm for 2. The caller deletes the object.
void* FreshObject() {
    auto cfg = Config();
    IspResult err = ISP_NONE;
    void* obj = DORIZUD_CreateObject(&cfg, &err);
    auto roi = RectRoi(2, 3, 9, 5);
    DORIZUD_SetROI(obj, &roi, 5);
    __thermal_camera_isp_sdk_palette_config_param__ palette{2, 1, 32};
    DORIZUD_SetPalette(obj, &palette);
    __thermal_camera_isp_sdk_isotherm_config_param__ iso{1, 1, 25.0f, 30.0f, 0, 0, 0x00FF00};
    DORIZUD_SetIsotherm(obj, &iso, 2);
    return obj;
}

TEST(Forwarders, EachPassesItsArgumentsThrough) {
    Frame f;
    const std::vector<Case> cases = {
        {"GetInitCfg",
         [](void* obj, bool irvex, Bytes& out) {
             __thermal_camera_isp_initial_configuration__ cfg;
             IspResult r = irvex ? DIDER_GetInitCfg(obj, &cfg) : DORIZUD_GetInitCfg(obj, &cfg);
             Append(out, &cfg, 1);
             return r;
         }},
        {"SetROI",
         [](void* obj, bool irvex, Bytes& out) {
             // Writes index 7, which FreshObject leaves alone. Reading it back overwrites roi, so
             // a forwarder that stored the region under another index would give different bytes.
             auto roi = RectRoi(1, 1, 4, 7);
             IspResult r = irvex ? DIDER_SetROI(obj, &roi, 7) : DORIZUD_SetROI(obj, &roi, 7);
             DORIZUD_GetROI(obj, &roi, 7);
             Append(out, &roi, 1);
             return r;
         }},
        {"GetROI",
         [](void* obj, bool irvex, Bytes& out) {
             __thermal_camera_isp_sdk_roi_config_param__ roi;
             IspResult r = irvex ? DIDER_GetROI(obj, &roi, 5) : DORIZUD_GetROI(obj, &roi, 5);
             Append(out, &roi, 1);
             return r;
         }},
        {"SetIsotherm",
         [](void* obj, bool irvex, Bytes& out) {
             // Index 3 is one that FreshObject did not set, and these values differ from those it
             // gave index 2.
             __thermal_camera_isp_sdk_isotherm_config_param__ iso{1, 0, 0, 0, 40, 90, 0xFF};
             IspResult r =
                 irvex ? DIDER_SetIsotherm(obj, &iso, 3) : DORIZUD_SetIsotherm(obj, &iso, 3);
             DORIZUD_GetIsotherm(obj, &iso, 3);
             Append(out, &iso, 1);
             return r;
         }},
        {"GetIsotherm",
         [](void* obj, bool irvex, Bytes& out) {
             __thermal_camera_isp_sdk_isotherm_config_param__ iso;
             IspResult r =
                 irvex ? DIDER_GetIsotherm(obj, &iso, 2) : DORIZUD_GetIsotherm(obj, &iso, 2);
             Append(out, &iso, 1);
             return r;
         }},
        {"SetPalette",
         [](void* obj, bool irvex, Bytes& out) {
             // Differs from FreshObject's {2, 1, 32} in all three fields, so a call that changed
             // nothing would be noticed on reading back.
             __thermal_camera_isp_sdk_palette_config_param__ p{9, 0, 16};
             IspResult r = irvex ? DIDER_SetPalette(obj, &p) : DORIZUD_SetPalette(obj, &p);
             DORIZUD_GetPalette(obj, &p);
             Append(out, &p, 1);
             return r;
         }},
        {"GetPalette",
         [](void* obj, bool irvex, Bytes& out) {
             __thermal_camera_isp_sdk_palette_config_param__ p;
             IspResult r = irvex ? DIDER_GetPalette(obj, &p) : DORIZUD_GetPalette(obj, &p);
             Append(out, &p, 1);
             return r;
         }},
        {"GetPaletteBuf",
         [](void* obj, bool irvex, Bytes& out) {
             uint8_t buf[768];
             IspResult r = irvex ? DIDER_GetPaletteBuf(obj, buf) : DORIZUD_GetPaletteBuf(obj, buf);
             Append(out, buf, 768);
             return r;
         }},
        {"GetVersion",
         [](void*, bool irvex, Bytes& out) {
             int32_t v[3];
             IspResult r = irvex ? DIDER_GetVersion(&v[0], &v[1], &v[2])
                                 : DORIZUD_GetVersion(&v[0], &v[1], &v[2]);
             Append(out, v, 3);
             return r;
         }},
        {"MirrorFlip (mirror only)",
         [&](void* obj, bool irvex, Bytes& out) {
             // MirrorFlip works in place, so it gets a copy and f.raw stays as it was for the
             // second run. Passing 1, 0 rather than 1, 1 makes swapped flags visible.
             auto raw = f.raw;
             IspResult r = irvex ? DIDER_MirrorFlip(obj, raw.data(), 1, 0)
                                 : DORIZUD_MirrorFlip(obj, raw.data(), 1, 0);
             Append(out, raw.data(), raw.size());
             return r;
         }},
        {"Raw2Temp (high range)",
         [&](void* obj, bool irvex, Bytes& out) {
             // Each side names the high range by its own constant. The forwarder must arrive at
             // the mode that the library knows as ISP_TEMP_MODE_HIGH, or the temperatures will not
             // agree.
             std::vector<float> t(kN);
             IspResult r = irvex
                               ? DIDER_Raw2Temp(obj, t.data(), f.raw.data(), IRF_DYNAMIC_RANGE_HIGH)
                               : DORIZUD_Raw2Temp(obj, t.data(), f.raw.data(), ISP_TEMP_MODE_HIGH);
             Append(out, t.data(), t.size());
             return r;
         }},
        {"Raw2TempSingle",
         [&](void* obj, bool irvex, Bytes& out) {
             float t = 0;
             IspResult r = irvex ? DIDER_Raw2TempSingle(obj, &t, 6789, &f.corr, 1)
                                 : DORIZUD_Raw2TempSingle(obj, &t, 6789, &f.corr, 1);
             Append(out, &t, 1);
             return r;
         }},
        {"Temp2RawSingle (a fraction of a degree)",
         [&](void* obj, bool irvex, Bytes& out) {
             // 36.6 would turn into 36 if the temperature passed through an integer on its way.
             uint16_t raw = 0;
             IspResult r = irvex ? DIDER_Temp2RawSingle(obj, &raw, 36.6f, &f.corr, 0)
                                 : DORIZUD_Temp2RawSingle(obj, &raw, 36.6f, &f.corr, 0);
             Append(out, &raw, 1);
             return r;
         }},
        {"TempCorr",
         [&](void* obj, bool irvex, Bytes& out) {
             auto t = f.temps;
             IspResult r = irvex ? DIDER_TempCorr(obj, t.data(), &f.corr, 0)
                                 : DORIZUD_TempCorr(obj, t.data(), &f.corr, 0);
             Append(out, t.data(), t.size());
             return r;
         }},
        {"BoxBlur",
         [&](void* obj, bool irvex, Bytes& out) {
             // This forwarder blurs a float temperature image of the object's size in place; it is
             // not the 8-bit BoxBlur that takes a width and height.
             auto t = f.temps;
             IspResult r =
                 irvex ? DIDER_BoxBlur(obj, t.data(), 2) : DORIZUD_BoxBlur(obj, t.data(), 2);
             Append(out, t.data(), t.size());
             return r;
         }},
        {"SharpeningFilter",
         [&](void* obj, bool irvex, Bytes& out) {
             auto t = f.temps;
             IspResult r = irvex ? DIDER_SharpeningFilter(obj, t.data())
                                 : DORIZUD_SharpeningFilter(obj, t.data());
             Append(out, t.data(), t.size());
             return r;
         }},
        {"GetGreyImage",
         [&](void* obj, bool irvex, Bytes& out) {
             std::vector<uint8_t> grey(kN);
             float levels[257];
             __thermal_camera_isp_sdk_agc_config_param__ agc;
             // Fields not named below stay zero. The limits 22 and 35 lie inside the frame's 20.0
             // to 39.9 degrees, so there are pixels below, between and above them.
             std::memset(&agc, 0, sizeof agc);
             agc.nMode = ISP_AGC_LINEAR;
             agc.fLowest = 22.0f;
             agc.fHighest = 35.0f;
             agc.nMinSpan = 1;
             IspResult r =
                 irvex ? DIDER_GetGreyImage(obj, grey.data(), levels, f.temps.data(), &agc)
                       : DORIZUD_GetGreyImage(obj, grey.data(), levels, f.temps.data(), &agc);
             Append(out, grey.data(), grey.size());
             Append(out, levels, 257);
             return r;
         }},
        {"GetPalettedImage",
         [&](void* obj, bool irvex, Bytes& out) {
             std::vector<uint32_t> colour(kN);
             IspResult r = irvex ? DIDER_GetPalettedImage(obj, colour.data(), f.grey.data())
                                 : DORIZUD_GetPalettedImage(obj, colour.data(), f.grey.data());
             Append(out, colour.data(), colour.size());
             return r;
         }},
        {"GetIsoImage",
         [&](void* obj, bool irvex, Bytes& out) {
             // Works from three images of the same frame and from the isotherm that FreshObject
             // stored at index 2; its 25 and 30 lie inside the frame's temperature span.
             std::vector<uint32_t> iso(kN);
             IspResult r = irvex ? DIDER_GetIsoImage(obj, iso.data(), f.colour.data(),
                                                     f.temps.data(), f.grey.data())
                                 : DORIZUD_GetIsoImage(obj, iso.data(), f.colour.data(),
                                                       f.temps.data(), f.grey.data());
             Append(out, iso.data(), iso.size());
             return r;
         }},
        {"GetROIStats",
         [&](void* obj, bool irvex, Bytes& out) {
             __thermal_camera_isp_sdk_roi_statistics__ s;
             // The structure is compared as raw bytes, padding included, so it must start from the
             // same content in both runs.
             std::memset(&s, 0, sizeof s);
             IspResult r = irvex ? DIDER_GetROIStats(obj, &s, f.temps.data(), 5)
                                 : DORIZUD_GetROIStats(obj, &s, f.temps.data(), 5);
             Append(out, &s, 1);
             return r;
         }},
        {"GetROIMask",
         [](void* obj, bool irvex, Bytes& out) {
             std::vector<uint32_t> mask(kN);
             IspResult r =
                 irvex ? DIDER_GetROIMask(obj, mask.data()) : DORIZUD_GetROIMask(obj, mask.data());
             Append(out, mask.data(), mask.size());
             return r;
         }},
        {"GetHistogram",
         [&](void* obj, bool irvex, Bytes& out) {
             int32_t counts[256];
             // One edge more than there are counts, because 256 neighbouring bins have 257
             // borders.
             float edges[257];
             __thermal_camera_isp_sdk_histogram_config__ cfg{5, 1, 21.0f, 38.0f};
             IspResult r = irvex ? DIDER_GetHistogram(obj, counts, edges, f.temps.data(), &cfg)
                                 : DORIZUD_GetHistogram(obj, counts, edges, f.temps.data(), &cfg);
             Append(out, counts, 256);
             Append(out, edges, 257);
             return r;
         }},
        {"GetProfilePlot",
         [&](void* obj, bool irvex, Bytes& out) {
             float values[32];
             int32_t count = 0;
             // The last field, 32, matches the length of values; raising it alone would let the
             // plot outgrow the buffer.
             __thermal_camera_isp_sdk_profile_plot_config__ cfg{1, 2, 14, 9, 32};
             IspResult r = irvex
                               ? DIDER_GetProfilePlot(obj, values, &count, f.temps.data(), &cfg)
                               : DORIZUD_GetProfilePlot(obj, values, &count, f.temps.data(), &cfg);
             Append(out, &count, 1);
             // Only the first count values are recorded, because the rest of the array was not
             // initialised. The count goes in before them, so a different length shows up too.
             Append(out, values, count);
             return r;
         }},
    };
    // Two separate objects are needed because several cases change settings; on a shared object
    // the second run would start from what the first had left.
    for (const Case& c : cases) {
        Bytes viaIrvex, direct;
        void* a = FreshObject();
        void* b = FreshObject();
        const IspResult ra = c.run(a, true, viaIrvex);
        const IspResult rb = c.run(b, false, direct);
        // Equal results alone are not enough: two calls failing in the same way would also agree,
        // with nothing worth comparing in the output.
        EXPECT_EQ(ra, ISP_SUCCESS) << c.name;
        EXPECT_EQ(ra, rb) << c.name;
        EXPECT_EQ(viaIrvex, direct) << c.name;
        DORIZUD_DeleteObject(a);
        DORIZUD_DeleteObject(b);
    }
}

// A failed creation returns null and puts the reason into err. Deleting the same handle twice is
// an ordinary error, ISP_OBJECT_NOT_FOUND, and not a crash.
TEST(Forwarders, ObjectLifeAndDevices) {
    auto cfg = Config();
    IspResult err = ISP_NONE;
    void* obj = DIDER_CreateObject(&cfg, &err);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(err, ISP_SUCCESS);
    cfg.nSdkType = ISP_SDK_CUDA;
    EXPECT_EQ(DIDER_CreateObject(&cfg, &err), nullptr);
    EXPECT_EQ(err, ISP_INVALID_PLATFORM);
    EXPECT_EQ(DIDER_DeleteObject(obj), ISP_SUCCESS);
    EXPECT_EQ(DIDER_DeleteObject(obj), ISP_OBJECT_NOT_FOUND);

    // Different starting values, so that two calls which wrote nothing could not look equal.
    int32_t viaIrvex = -1, direct = -2;
    EXPECT_EQ(DIDER_GetCLDeviceCounts(&viaIrvex), ISP_SUCCESS);
    EXPECT_EQ(DORIZUD_GetCLDeviceCounts(&direct), ISP_SUCCESS);
    EXPECT_EQ(viaIrvex, direct);
    // The spare entry keeps data() usable on a machine with no device at all. na and nb go in as
    // the room available and are compared again afterwards. Both arrays are cleared before the
    // call so that memcmp does not trip over bytes the library leaves alone.
    std::vector<__thermal_camera_isp_cl_device_information__> a(direct + 1), b(direct + 1);
    int32_t na = direct + 1, nb = direct + 1;
    std::memset(a.data(), 0, a.size() * sizeof a[0]);
    std::memset(b.data(), 0, b.size() * sizeof b[0]);
    EXPECT_EQ(DIDER_GetCLDeviceInfoList(a.data(), &na), DORIZUD_GetCLDeviceInfoList(b.data(), &nb));
    EXPECT_EQ(na, nb);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0);
    __thermal_camera_isp_cl_context_configuration__ none{77, 77};
    EXPECT_EQ(DIDER_InitOpenCLContext(&none), ISP_INVALID_PLATFORM);
    EXPECT_EQ(DIDER_DestroyOpenCLContext(&none), ISP_INVALID_PLATFORM);
    EXPECT_EQ(DIDER_InitOpenCLContext(nullptr), ISP_INVALID_PARAM);
}

// Temperatures are copied into the destination and corrected there; the
// source stays as it was. An object whose configuration cannot be read does nothing.
TEST(Forwarders, TempCorr2CorrectsACopy) {
    Frame f;
    void* obj = FreshObject();
    // One element more than the image, filled with -5, shows whether the copy runs past width x
    // height values.
    std::vector<float> dst(kN + 1, -5.0f);
    ASSERT_EQ(DIDER_TempCorr2(obj, f.temps.data(), dst.data(), &f.corr, 0), ISP_SUCCESS);
    std::vector<float> expected = f.temps;
    ASSERT_EQ(DORIZUD_TempCorr(obj, expected.data(), &f.corr, 0), ISP_SUCCESS);
    EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + kN), expected);
    EXPECT_EQ(dst[kN], -5.0f) << "only width x height values";
    // Frame() builds the same data each time, so a new one serves as the untouched original.
    EXPECT_EQ(f.temps, Frame().temps);

    __thermal_camera_isp_sdk_thermal_correction_information__ bad = f.corr;
    bad.fEmissivity = 0.0f;
    EXPECT_EQ(DIDER_TempCorr2(obj, f.temps.data(), dst.data(), &bad, 0), ISP_INVALID_CORR_INFO);
    EXPECT_EQ(DIDER_TempCorr2(obj, nullptr, dst.data(), &f.corr, 0), ISP_INVALID_PARAM);

    ASSERT_EQ(DORIZUD_DeleteObject(obj), ISP_SUCCESS);
    std::vector<float> untouched(kN, -5.0f);
    // With the object deleted its image size cannot be read, so the call must stop before copying.
    // It reports ISP_NONE here, not the ISP_OBJECT_NOT_FOUND that a second deletion gives.
    EXPECT_EQ(DIDER_TempCorr2(obj, f.temps.data(), untouched.data(), &f.corr, 0), ISP_NONE);
    EXPECT_EQ(untouched, std::vector<float>(kN, -5.0f));
}

}  // namespace
