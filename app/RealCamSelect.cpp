/*
 * Narrows the device list to one camera name, then turns a stored device index into a position in
 * that shorter list.
 */
#include "app/RealCamSelect.h"

std::vector<STRUCT_REAL_CAM_DEVICE> FindRealCameras(
    const std::vector<pv::devices::VideoDevice>& devices, const std::string& usbCamName) {
    std::vector<STRUCT_REAL_CAM_DEVICE> out;
    for (const pv::devices::VideoDevice& d : devices) {
        if (d.name == usbCamName)
            out.push_back({d.index, d.name});
    }
    return out;
}

int SelectRealCamera(const std::vector<STRUCT_REAL_CAM_DEVICE>& matching, int storedDeviceId) {
    // With devices 2 and 5 listed, stored 5 gives position 1 and stored 7 gives 0.
    for (size_t i = 0; i < matching.size(); ++i) {
        if (matching[i].nDeviceIndex == storedDeviceId)
            return static_cast<int>(i);
    }
    return matching.empty() ? -1 : 0;
}
