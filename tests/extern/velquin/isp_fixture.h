// A small ISP object for the velquin suites.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "extern/velquin/velquin.h"

// Creates and frees ISP objects for the tests and builds rectangular regions. CreateIsp zeroes the
// configuration before it fills in the image size, and IspTest holds the resulting handle from
// Open until TearDown. A derived fixture calls Open once in its SetUp, since a second call would
// overwrite the first handle without deleting it.
inline void* CreateIsp(int32_t width, int32_t height) {
    __thermal_camera_isp_initial_configuration__ cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.nImageWidth = width;
    cfg.nImageHeight = height;
    IspResult err = ISP_NONE;
    void* obj = DORIZUD_CreateObject(&cfg, &err);
    EXPECT_EQ(err, ISP_SUCCESS);
    return obj;
}

// Owns one object of the given size for a test.
class IspTest : public ::testing::Test {
protected:
    void Open(int32_t width, int32_t height) {
        m_width = width;
        m_height = height;
        m_obj = CreateIsp(width, height);
        ASSERT_NE(m_obj, nullptr);
    }
    void TearDown() override {
        // Null when Open was not called or failed; TearDown runs in that case too.
        if (m_obj) {
            EXPECT_EQ(DORIZUD_DeleteObject(m_obj), ISP_SUCCESS);
        }
    }

    void* m_obj = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

inline __thermal_camera_isp_sdk_roi_config_param__ RectRoi(int32_t x, int32_t y, int32_t w,
                                                           int32_t h) {
    __thermal_camera_isp_sdk_roi_config_param__ roi;
    std::memset(&roi, 0, sizeof roi);
    roi.bEnable = 1;
    roi.nType = ISP_ROI_RECTANGLE;
    roi.nX = x;
    roi.nY = y;
    roi.nWidth = w;
    roi.nHeight = h;
    return roi;
}
