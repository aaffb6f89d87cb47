/*
 * Checks how a visible camera is picked: FindRealCameras filters the device list by name, and
 * SelectRealCamera turns a stored device index into a position in that filtered list, or -1 when
 * it is empty.
 */
#include "app/RealCamSelect.h"

#include <gtest/gtest.h>

namespace {

using pv::devices::VideoDevice;

TEST(RealCamSelect, MatchingDevicesKeepTheirIndex) {
    const std::vector<VideoDevice> devices = {
        {0, "Laptop Camera", "usb-1", 0, ""},
        {1, "USB 3.0-Cam", "usb-2", 2, ""},
        {2, "usb 3.0-cam", "usb-3", 4, ""},
        {3, "USB 3.0-Cam", "http://127.0.0.1:15080/", -1, "souphttpsrc ..."},
    };
    // The name must match in case too, so "usb 3.0-cam" at index 2 drops out.
    const auto matching = FindRealCameras(devices, "USB 3.0-Cam");
    ASSERT_EQ(matching.size(), 2u);
    EXPECT_EQ(matching[0].nDeviceIndex, 1);
    EXPECT_EQ(matching[1].nDeviceIndex, 3);
}

TEST(RealCamSelect, StoredChoiceElseFirstListed) {
    // Indexes 1 and 3 differ from positions 0 and 1, so mixing them up would show.
    const std::vector<STRUCT_REAL_CAM_DEVICE> two = {{1, "Cam"}, {3, "Cam"}};
    struct Case {
        std::vector<STRUCT_REAL_CAM_DEVICE> matching;
        int stored;
        int expected;
    } cases[] = {
        {two, 3, 1},           // the stored device
        {two, 0, 0},           // nothing stored (the row's 0 is no device here): first listed
        {two, 7, 0},           // the stored device is gone
        {{{4, "Cam"}}, 0, 0},  // exactly one
        {{}, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectRealCamera(c.matching, c.stored), c.expected) << c.stored;
}

}  // namespace
