// Object life, OpenCL devices and the set-up calls of the ISP library.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/extern/velquin/isp_fixture.h"

namespace {

// Checks how ISP objects are created, configured, read back and deleted, and how the library
// answers handles and parameters it must refuse. Several tests walk a table of cases: a value is
// set, its result code compared, and an accepted value read back and compared byte for byte. The
// last test runs set-up calls and frame calls on one object from two threads, with frames so
// uniform that a half-changed set-up would show as unequal pixels.
TEST(IspObject, CreationChecksTheConfiguration) {
    struct Case {
        const char* what;
        int32_t sdk, width, height;
        IspResult expected;
    } cases[] = {
        {"CPU 640 x 480", ISP_SDK_CPU, 640, 480, ISP_SUCCESS},
        {"CPU 384 x 288", ISP_SDK_CPU, 384, 288, ISP_SUCCESS},
        {"OpenCL objects are not served", ISP_SDK_OPENCL, 640, 480, ISP_INVALID_PLATFORM},
        {"CUDA", ISP_SDK_CUDA, 640, 480, ISP_INVALID_PLATFORM},
        {"no width", ISP_SDK_CPU, 0, 480, ISP_INVALID_PARAM},
        {"negative height", ISP_SDK_CPU, 640, -1, ISP_INVALID_PARAM},
        {"too large", ISP_SDK_CPU, 5000, 480, ISP_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        __thermal_camera_isp_initial_configuration__ cfg;
        // Zeroing gives the reserved bytes and any padding a known value, which the memcmp with
        // the returned configuration needs.
        std::memset(&cfg, 0, sizeof cfg);
        cfg.nSdkType = c.sdk;
        cfg.nImageWidth = c.width;
        cfg.nImageHeight = c.height;
        cfg.reserved2[7] = 0x5A;  // the object keeps every byte it was given
        IspResult err = ISP_NONE;
        void* obj = DORIZUD_CreateObject(&cfg, &err);
        EXPECT_EQ(err, c.expected) << c.what;
        // A handle has to come back exactly when the code is success, so a caller may test either.
        EXPECT_EQ(obj != nullptr, c.expected == ISP_SUCCESS) << c.what;
        if (!obj) {
            continue;
        }
        __thermal_camera_isp_initial_configuration__ back;
        ASSERT_EQ(DORIZUD_GetInitCfg(obj, &back), ISP_SUCCESS);
        EXPECT_EQ(std::memcmp(&back, &cfg, sizeof cfg), 0) << c.what;
        EXPECT_EQ(DORIZUD_DeleteObject(obj), ISP_SUCCESS);
    }
    IspResult err = ISP_NONE;
    EXPECT_EQ(DORIZUD_CreateObject(nullptr, &err), nullptr);
    EXPECT_EQ(err, ISP_INVALID_PARAM);
}

// After the delete, the same address has to be refused by a set-up read, a frame call and a second
// delete. No object is created in between, as a new one could be given the same address.
TEST(IspObject, DeletedAndForeignHandlesAreRefused) {
    void* obj = CreateIsp(8, 8);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(DORIZUD_DeleteObject(obj), ISP_SUCCESS);
    EXPECT_EQ(DORIZUD_DeleteObject(obj), ISP_OBJECT_NOT_FOUND);
    __thermal_camera_isp_initial_configuration__ cfg;
    EXPECT_EQ(DORIZUD_GetInitCfg(obj, &cfg), ISP_OBJECT_NOT_FOUND);
    uint16_t raw[64] = {};
    float temps[64];
    EXPECT_EQ(DORIZUD_Raw2Temp(obj, temps, raw, ISP_TEMP_MODE_NORMAL), ISP_OBJECT_NOT_FOUND);
    // The address of a plain int is readable but did not come from CreateObject, so being non-null
    // must not be enough to pass as a handle.
    int foreign = 0;
    EXPECT_EQ(DORIZUD_MirrorFlip(&foreign, raw, 1, 0), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(DORIZUD_DeleteObject(nullptr), ISP_OBJECT_NOT_FOUND);
}

// The test also runs where no OpenCL device exists: the device loops then have nothing to do, and
// the refusals at the end are still checked.
TEST(IspObject, OpenClDevicesListAndContexts) {
    int32_t count = -1;
    ASSERT_EQ(DORIZUD_GetCLDeviceCounts(&count), ISP_SUCCESS);
    ASSERT_GE(count, 0);  // none is a normal answer
    // One entry more than the devices found keeps list.data() usable with no device at all. It
    // also means the call has to lower filled from the room offered to the real number.
    std::vector<__thermal_camera_isp_cl_device_information__> list(count + 1);
    int32_t filled = count + 1;
    ASSERT_EQ(DORIZUD_GetCLDeviceInfoList(list.data(), &filled), ISP_SUCCESS);
    EXPECT_EQ(filled, count);
    // As the program does: one init per listed device at start, one destroy per
    // device at exit, also when two devices share a platform and type.
    std::vector<__thermal_camera_isp_cl_context_configuration__> made;
    for (int32_t i = 0; i < filled; ++i) {
        __thermal_camera_isp_cl_context_configuration__ ctx{list[i].nPlatformType,
                                                            list[i].nDeviceType};
        // Each successful init counts and needs its own destroy, so two successes for one device
        // leave two entries in made. A listed device may still fail to give a context;
        // ISP_CL_ERROR is then accepted and nothing is recorded.
        for (int twice = 0; twice < 2; ++twice) {
            IspResult r = DORIZUD_InitOpenCLContext(&ctx);
            EXPECT_TRUE(r == ISP_SUCCESS || r == ISP_CL_ERROR) << r;
            if (r == ISP_SUCCESS) {
                made.push_back(ctx);
            }
        }
    }
    for (const auto& ctx : made) {
        EXPECT_EQ(DORIZUD_DestroyOpenCLContext(&ctx), ISP_SUCCESS);
    }
    // This needs a pass of its own: entries may share a platform and type, so a second destroy
    // inside the loop above could still succeed on behalf of a later entry.
    for (const auto& ctx : made) {
        EXPECT_EQ(DORIZUD_DestroyOpenCLContext(&ctx), ISP_INVALID_PLATFORM) << "all destroyed";
    }
    // A platform and device type that no runtime reports.
    __thermal_camera_isp_cl_context_configuration__ none{99, 99};
    EXPECT_EQ(DORIZUD_InitOpenCLContext(&none), ISP_INVALID_PLATFORM);
    EXPECT_EQ(DORIZUD_DestroyOpenCLContext(&none), ISP_INVALID_PLATFORM);
    EXPECT_EQ(DORIZUD_GetCLDeviceCounts(nullptr), ISP_INVALID_PARAM);
    int32_t one = 1;
    EXPECT_EQ(DORIZUD_GetCLDeviceInfoList(nullptr, &one), ISP_INVALID_PARAM);
}

TEST(IspObject, Version) {
    int32_t major = -1, minor = -1, patch = -1;
    EXPECT_EQ(DORIZUD_GetVersion(&major, &minor, &patch), ISP_SUCCESS);
    EXPECT_EQ(major, 1);
    EXPECT_GE(minor, 0);
    EXPECT_GE(patch, 0);
    // One missing output is enough to refuse the call, even though the other two are valid.
    EXPECT_EQ(DORIZUD_GetVersion(&major, nullptr, &patch), ISP_INVALID_PARAM);
}

// Columns run from 0 to 15 and rows from 0 to 11; the region cases below sit on these limits.
class IspSetUp : public IspTest {
protected:
    void SetUp() override { Open(16, 12); }
};

TEST_F(IspSetUp, PaletteSetAndGet) {
    __thermal_camera_isp_sdk_palette_config_param__ p;
    ASSERT_EQ(DORIZUD_GetPalette(m_obj, &p), ISP_SUCCESS);
    EXPECT_EQ(p.nPaletteIndex, 1);  // iron until the caller sets one
    EXPECT_EQ(p.bInvert, 0);
    EXPECT_EQ(p.nBitsPerPixel, 32);
    // Index 12 is the last one accepted, with 13 and -1 just outside. Depths of 16, 24 and 32 bits
    // pass, and other depths have an error code of their own.
    struct Case {
        int32_t index, invert, bpp;
        IspResult expected;
    } cases[] = {
        {0, 0, 32, ISP_SUCCESS},           {12, 1, 16, ISP_SUCCESS},
        {5, 0, 24, ISP_SUCCESS},           {13, 0, 32, ISP_INVALID_PARAM},
        {-1, 0, 32, ISP_INVALID_PARAM},    {3, 0, 8, ISP_INVALID_BITS_PIXEL},
        {3, 0, 0, ISP_INVALID_BITS_PIXEL},
    };
    // last holds what the object should contain. It moves on just after an accepted set, so a
    // refused one is compared with the previous good palette.
    __thermal_camera_isp_sdk_palette_config_param__ last = p;
    for (const Case& c : cases) {
        __thermal_camera_isp_sdk_palette_config_param__ set{c.index, c.invert, c.bpp};
        EXPECT_EQ(DORIZUD_SetPalette(m_obj, &set), c.expected) << c.index << " " << c.bpp;
        if (c.expected == ISP_SUCCESS) {
            last = set;
        }
        ASSERT_EQ(DORIZUD_GetPalette(m_obj, &p), ISP_SUCCESS);
        EXPECT_EQ(std::memcmp(&p, &last, sizeof p), 0) << "a refused set changes nothing";
    }
}

// The object's palettes are the tables of colormap.bin: normal, and the
// alternate one when inverted.
TEST_F(IspSetUp, PaletteBufferMatchesColormapFile) {
    std::ifstream in(PYROVANT_PROGRAM_DIR "colormap.bin", std::ios::binary);
    ASSERT_TRUE(in) << "colormap.bin is built beside the program";
    // The extra parentheses around the first argument keep this line from being read as a function
    // declaration.
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // That is 13 palettes of two 768-byte tables, each with 256 colours of three bytes. The size
    // is checked first because the loop indexes file without further checks.
    ASSERT_EQ(file.size(), 13u * 1536u);
    for (int32_t n = 0; n < kIspPaletteCount; ++n) {
        for (int32_t invert = 0; invert < 2; ++invert) {
            __thermal_camera_isp_sdk_palette_config_param__ p{n, invert, 32};
            ASSERT_EQ(DORIZUD_SetPalette(m_obj, &p), ISP_SUCCESS);
            uint8_t buf[768];
            ASSERT_EQ(DORIZUD_GetPaletteBuf(m_obj, buf), ISP_SUCCESS);
            // Palette 2 inverted, for example, starts at 2 x 1536 + 768 = 3840.
            EXPECT_EQ(std::memcmp(buf, &file[n * 1536 + invert * 768], 768), 0)
                << "palette " << n << " invert " << invert;
        }
    }
    EXPECT_EQ(DORIZUD_GetPaletteBuf(m_obj, nullptr), ISP_INVALID_PARAM);
}

TEST_F(IspSetUp, RoiValidation) {
    // nPointCount starts at zero from the memset and serves as the write index, so it ends as the
    // number of points. There is no limit check here; the lists have to stay short.
    auto poly = [](std::initializer_list<__thermal_camera_isp_sdk_roi_point__> pts) {
        __thermal_camera_isp_sdk_roi_config_param__ r;
        std::memset(&r, 0, sizeof r);
        r.bEnable = 1;
        r.nType = ISP_ROI_POLYGON;
        for (const auto& p : pts) {
            r.points[r.nPointCount++] = p;
        }
        return r;
    };
    // Leaves the geometry at zero, for the cases where it must not matter or where the type alone
    // decides.
    auto typed = [](int32_t type, int32_t enable) {
        __thermal_camera_isp_sdk_roi_config_param__ r;
        std::memset(&r, 0, sizeof r);
        r.bEnable = enable;
        r.nType = type;
        return r;
    };
    // A rectangle may end on the far edge, so x + width may equal 16: 15 + 1 passes, 1 + 16 does
    // not. Polygon points are pixels themselves, so x = 16 is already outside. A disabled region
    // may lack geometry, but its type is still checked. Region numbers end at 31.
    struct Case {
        const char* what;
        __thermal_camera_isp_sdk_roi_config_param__ roi;
        int32_t number;
        IspResult expected;
    } cases[] = {
        {"whole image as a rectangle", RectRoi(0, 0, 16, 12), 0, ISP_SUCCESS},
        {"one pixel at the far corner", RectRoi(15, 11, 1, 1), 1, ISP_SUCCESS},
        {"box type",
         [] {
             auto r = RectRoi(2, 2, 3, 3);
             r.nType = ISP_ROI_BOX;
             return r;
         }(),
         2, ISP_SUCCESS},
        {"one column too wide", RectRoi(1, 0, 16, 12), 3, ISP_INVALID_ROI_RANGE},
        {"negative x", RectRoi(-1, 0, 4, 4), 3, ISP_INVALID_ROI_RANGE},
        {"no height", RectRoi(0, 0, 4, 0), 3, ISP_INVALID_ROI_RANGE},
        {"polygon inside", poly({{0, 0}, {15, 0}, {15, 11}}), 4, ISP_SUCCESS},
        {"polygon point on x = width", poly({{0, 0}, {16, 0}, {8, 8}}), 5, ISP_INVALID_ROI_RANGE},
        {"polygon point on y = height", poly({{0, 0}, {8, 12}}), 5, ISP_INVALID_ROI_RANGE},
        {"polygon without points", poly({}), 5, ISP_INVALID_ROI_RANGE},
        {"polygon with too many points",
         [&] {
             auto r = poly({{1, 1}});
             // The count is raised by hand after one real point, so the limit is exceeded without
             // writing that many points.
             r.nPointCount = kIspMaxPolygonPoints + 1;
             return r;
         }(),
         5, ISP_INVALID_ROI_RANGE},
        {"whole frame type", typed(ISP_ROI_FRAME, 1), 6, ISP_SUCCESS},
        {"disabled, no geometry", typed(ISP_ROI_RECTANGLE, 0), 7, ISP_SUCCESS},
        {"unknown type", typed(5, 1), 8, ISP_INVALID_ROI_TYPE},
        {"negative type", typed(-1, 0), 8, ISP_INVALID_ROI_TYPE},
        {"number 31", RectRoi(0, 0, 2, 2), 31, ISP_SUCCESS},
        {"number 32", RectRoi(0, 0, 2, 2), 32, ISP_INVALID_PARAM},
        {"number -1", RectRoi(0, 0, 2, 2), -1, ISP_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DORIZUD_SetROI(m_obj, &c.roi, c.number), c.expected) << c.what;
        if (c.expected != ISP_SUCCESS) {
            continue;
        }
        __thermal_camera_isp_sdk_roi_config_param__ back;
        ASSERT_EQ(DORIZUD_GetROI(m_obj, &back, c.number), ISP_SUCCESS);
        EXPECT_EQ(std::memcmp(&back, &c.roi, sizeof back), 0) << c.what;
    }
    // No case sets region 20, so this shows a region nobody has touched: it can be read and is
    // disabled.
    __thermal_camera_isp_sdk_roi_config_param__ unset;
    ASSERT_EQ(DORIZUD_GetROI(m_obj, &unset, 20), ISP_SUCCESS);
    EXPECT_EQ(unset.bEnable, 0);
    EXPECT_EQ(DORIZUD_SetROI(m_obj, nullptr, 0), ISP_INVALID_PARAM);
}

TEST_F(IspSetUp, IsothermValidation) {
    using Iso = __thermal_camera_isp_sdk_isotherm_config_param__;
    // Equal ends are a valid band of one value. The second field picks the pair that must be in
    // order: 1 checks the temperatures, 0 the grey levels. A disabled isotherm may be reversed.
    // Number 3 is the last one accepted.
    struct Case {
        const char* what;
        Iso iso;
        int32_t number;
        IspResult expected;
    } cases[] = {
        {"temperature band", {1, 1, 35.0f, 37.5f, 0, 0, 0x0000FF}, 0, ISP_SUCCESS},
        {"level band", {1, 0, 0, 0, 10, 200, 0x00FF00}, 3, ISP_SUCCESS},
        {"single temperature", {1, 1, 36.0f, 36.0f, 0, 0, 0}, 1, ISP_SUCCESS},
        {"reversed temperatures", {1, 1, 40.0f, 30.0f, 0, 0, 0}, 1, ISP_INVALID_SPAN},
        {"reversed levels", {1, 0, 0, 0, 200, 10, 0}, 1, ISP_INVALID_SPAN},
        {"reversed but disabled", {0, 1, 40.0f, 30.0f, 0, 0, 0}, 1, ISP_SUCCESS},
        {"unknown track-by", {1, 2, 0, 1, 0, 1, 0}, 1, ISP_INVALID_PARAM},
        {"number 4", {1, 1, 0, 1, 0, 0, 0}, 4, ISP_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DORIZUD_SetIsotherm(m_obj, &c.iso, c.number), c.expected) << c.what;
        if (c.expected != ISP_SUCCESS) {
            continue;
        }
        Iso back;
        ASSERT_EQ(DORIZUD_GetIsotherm(m_obj, &back, c.number), ISP_SUCCESS);
        EXPECT_EQ(std::memcmp(&back, &c.iso, sizeof back), 0) << c.what;
    }
}

// Set-up calls from one thread while another runs the per-frame calls: every
// frame sees one whole set-up, never a mixture.
TEST(IspThreads, SetUpWhileFramesRun) {
    constexpr int32_t w = 64, h = 48;
    void* obj = CreateIsp(w, h);
    ASSERT_NE(obj, nullptr);
    std::vector<uint8_t> grey(w * h, 77);
    std::vector<float> temps(w * h, 30.0f);
    // Recorded before the second thread starts, these are the two colours a frame may show later.
    uint32_t first[2] = {};  // colour of grey 77 in palettes 1 and 2
    for (int32_t i = 0; i < 2; ++i) {
        __thermal_camera_isp_sdk_palette_config_param__ p{i == 0 ? 1 : 2, 0, 32};
        ASSERT_EQ(DORIZUD_SetPalette(obj, &p), ISP_SUCCESS);
        std::vector<uint32_t> img(w * h);
        ASSERT_EQ(DORIZUD_GetPalettedImage(obj, img.data(), grey.data()), ISP_SUCCESS);
        first[i] = img[0];
    }
    std::atomic<bool> done{false};
    std::thread setup([&] {
        for (int32_t k = 0; k < 2000; ++k) {
            __thermal_camera_isp_sdk_palette_config_param__ p{k % 2 ? 1 : 2, 0, 32};
            DORIZUD_SetPalette(obj, &p);
            // The remainders keep the region inside 64 x 48: it reaches at most x = 9 + 14 and y =
            // 6 + 8. So no set is refused, and the height is 8 each time.
            auto roi = RectRoi(k % 10, k % 7, 10 + k % 5, 8);
            DORIZUD_SetROI(obj, &roi, 0);
            // The band from 29 to 31 holds the frame's single temperature of 30, so when enabled
            // it paints all pixels and when disabled none.
            __thermal_camera_isp_sdk_isotherm_config_param__ iso{k % 2, 1, 29.0f, 31.0f,
                                                                 0,     0, 0xFF};
            DORIZUD_SetIsotherm(obj, &iso, 0);
        }
        // Set after this thread's last library call, so once the frame loop has seen it the object
        // can be deleted.
        done = true;
    });
    // A failed ASSERT returns from the test at once, and destroying a std::thread that is still
    // joinable ends the program. joiner is declared after setup, so it is destroyed first and
    // joins in time.
    struct Joiner {
        std::thread& t;
        ~Joiner() { t.join(); }
    } joiner{setup};
    std::vector<uint32_t> img(w * h), iso(w * h);
    int32_t frames = 0;
    // At least 10 frames run even if the other thread finishes early, and the frames go on while
    // set-up calls may still come.
    while (!done || frames < 10) {
        ASSERT_EQ(DORIZUD_GetPalettedImage(obj, img.data(), grey.data()), ISP_SUCCESS);
        // The whole frame has grey 77, so two colours in one image would mean that the palette
        // changed midway.
        for (uint32_t px : img) {
            ASSERT_EQ(px, img[0]);
        }
        ASSERT_TRUE(img[0] == first[0] || img[0] == first[1]);
        __thermal_camera_isp_sdk_roi_statistics__ st;
        IspResult r = DORIZUD_GetROIStats(obj, &st, temps.data(), 0);
        ASSERT_TRUE(r == ISP_SUCCESS || r == ISP_INVALID_ROI_RANGE);  // before the first set
        if (r == ISP_SUCCESS) {
            // With a height of 8 in each region set above, the count is the width times 8, from 80
            // to 112.
            ASSERT_EQ(st.nPixelCount % 8, 0);
        }
        ASSERT_EQ(DORIZUD_GetIsoImage(obj, iso.data(), img.data(), temps.data(), grey.data()),
                  ISP_SUCCESS);
        // The input has one colour and one temperature, so a picture that is not uniform would
        // mean the isotherm was switched partway through.
        for (uint32_t px : iso) {
            ASSERT_EQ(px, iso[0]);
        }
        ++frames;
    }
    EXPECT_EQ(DORIZUD_DeleteObject(obj), ISP_SUCCESS);
}

}  // namespace
