// The one simulated visible camera of a URL, as the device list shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/video_devices.h"

namespace pv::test {

class OneSimulatedCamera : public pv::devices::IVideoDevices {
public:
    explicit OneSimulatedCamera(const std::string& url) {
        m_device = pv::devices::ParseSimulatedCameras("USB 3.0-Cam=" + url).at(0);
        m_device.index = 0;
    }
    std::vector<pv::devices::VideoDevice> List() const override { return {m_device}; }
    std::unique_ptr<pv::devices::VideoCapture> Open(int index) const override {
        return pv::devices::OpenVideoDevice(index == 0 ? m_device : pv::devices::VideoDevice{});
    }

private:
    pv::devices::VideoDevice m_device;
};

}  // namespace pv::test
