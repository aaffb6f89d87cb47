// Which visible camera the program uses: the video-input devices whose name
// is the configured USB camera name, and the one of them to select. The start
// dialog and the main window both decide through these functions.
#pragma once

#include <string>
#include <vector>

#include "platform/devices/video_devices.h"

// One matching device: its device index and name.
struct STRUCT_REAL_CAM_DEVICE {
    int nDeviceIndex = -1;
    std::string strName;
};

// The devices named exactly usbCamName (case-sensitive), in list order, with
// their device indexes.
std::vector<STRUCT_REAL_CAM_DEVICE> FindRealCameras(
    const std::vector<pv::devices::VideoDevice>& devices, const std::string& usbCamName);

// Position in matching of the camera to select: the stored device when it is
// among them, else the first listed (also when several match and nothing was
// chosen yet); -1 when the list is empty.
int SelectRealCamera(const std::vector<STRUCT_REAL_CAM_DEVICE>& matching, int storedDeviceId);
