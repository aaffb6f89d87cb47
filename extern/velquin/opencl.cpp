// OpenCL devices and contexts, through OpenCV's OpenCL runtime. A machine
// without an OpenCL driver simply has no devices.
#include <cstring>
#include <map>
#include <mutex>
#include <opencv2/core/ocl.hpp>
#include <string>
#include <utility>
#include <vector>

#include "extern/velquin/object.h"

namespace velquin {
namespace {

// Pairs the plain record that is copied out to callers with the OpenCV device needed to create a
// context.
struct Device {
    __thermal_camera_isp_cl_device_information__ info;
    cv::ocl::Device device;
};

// The device's own vendor decides first. Only when OpenCV does not recognise it is the platform's
// vendor string searched, case-sensitively, so an unrecognised device on an "Advanced Micro
// Devices, Inc." platform still counts as AMD.
int32_t PlatformType(const cv::ocl::Device& d, const std::string& platformVendor) {
    switch (d.vendorID()) {
        case cv::ocl::Device::VENDOR_INTEL:
            return ISP_PLATFORM_INTEL;
        case cv::ocl::Device::VENDOR_NVIDIA:
            return ISP_PLATFORM_NVIDIA;
        case cv::ocl::Device::VENDOR_AMD:
            return ISP_PLATFORM_AMD;
        default:
            break;
    }
    if (platformVendor.find("Intel") != std::string::npos) {
        return ISP_PLATFORM_INTEL;
    }
    if (platformVendor.find("NVIDIA") != std::string::npos) {
        return ISP_PLATFORM_NVIDIA;
    }
    if (platformVendor.find("AMD") != std::string::npos ||
        platformVendor.find("Advanced Micro Devices") != std::string::npos) {
        return ISP_PLATFORM_AMD;
    }
    return ISP_PLATFORM_OTHER;
}

int32_t DeviceType(const cv::ocl::Device& d) {
    // The OpenCL type is a bit mask, so it is tested with & and not compared. A device with
    // neither the GPU nor the accelerator bit is reported as a CPU.
    const int t = d.type();
    if (t & cv::ocl::Device::TYPE_GPU) {
        return ISP_DEVICE_GPU;
    }
    if (t & cv::ocl::Device::TYPE_ACCELERATOR) {
        return ISP_DEVICE_ACCELERATOR;
    }
    return ISP_DEVICE_CPU;
}

void CopyName(char* to, size_t size, const std::string& from) {
    // strncpy writes no terminator when the source fills the space, hence the explicit one below.
    // A 64-byte field would keep at most 63 characters. The size must be at least 1.
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

// Enumerates afresh on each call and keeps no cache, so the count and the list that a caller
// fetches separately come from two enumerations.
std::vector<Device> Devices() {
    std::vector<Device> list;
    try {
        if (!cv::ocl::haveOpenCL()) {
            return list;
        }
        std::vector<cv::ocl::PlatformInfo> platforms;
        cv::ocl::getPlatfomsInfo(platforms);
        for (const auto& p : platforms) {
            for (int i = 0; i < p.deviceNumber(); ++i) {
                // Value-initialised, so info starts out zeroed.
                Device d{};
                p.getDevice(d.device, i);
                d.info.nPlatformType = PlatformType(d.device, p.vendor());
                d.info.nDeviceType = DeviceType(d.device);
                CopyName(d.info.szPlatformName, sizeof d.info.szPlatformName, p.name());
                CopyName(d.info.szDeviceName, sizeof d.info.szDeviceName, d.device.name());
                CopyName(d.info.szVendorName, sizeof d.info.szVendorName, d.device.vendorName());
                list.push_back(std::move(d));
            }
        }
    } catch (const std::exception&) {
        // An exception part-way also discards the devices already collected, so callers see a
        // complete list or an empty one.
        list.clear();  // a broken driver counts as none
    }
    return list;
}

using ContextKey = std::pair<int32_t, int32_t>;  // platform type, device type
// Devices of one platform and type share a context; each init of one is
// matched by its own destroy, so the context goes with the last of them.
struct SharedContext {
    cv::ocl::Context context;
    // Starts at 1 when the entry is created and rises with each repeated init. An entry is erased
    // when it reaches 0.
    int32_t users = 0;
};
std::mutex g_contextsLock;
std::map<ContextKey, SharedContext> g_contexts;  // guarded by g_contextsLock

}  // namespace
}  // namespace velquin

using namespace velquin;

VELQUIN_API IspResult DORIZUD_GetCLDeviceCounts(int32_t* count) {
    if (!count) {
        return ISP_INVALID_PARAM;
    }
    *count = static_cast<int32_t>(Devices().size());
    return ISP_SUCCESS;
}

VELQUIN_API IspResult
DORIZUD_GetCLDeviceInfoList(__thermal_camera_isp_cl_device_information__* list, int32_t* count) {
    // A null list is accepted with a count of 0.
    if (!count || *count < 0 || (*count > 0 && !list)) {
        return ISP_INVALID_PARAM;
    }
    auto devices = Devices();
    int32_t filled = 0;
    // On entry the count is the capacity of the list, on return the number filled. With three
    // devices and a capacity of 2, two entries are written and the count stays 2.
    for (; filled < *count && filled < int32_t(devices.size()); ++filled) {
        list[filled] = devices[filled].info;
    }
    *count = filled;
    return ISP_SUCCESS;
}

VELQUIN_API IspResult
DORIZUD_InitOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config) {
    if (!config) {
        return ISP_INVALID_PARAM;
    }
    const ContextKey key{config->nPlatformType, config->nDeviceType};
    // Held through the enumeration and the creation of the context, so two threads initialising
    // the same key cannot both create one.
    std::lock_guard<std::mutex> guard(g_contextsLock);
    if (auto it = g_contexts.find(key); it != g_contexts.end()) {
        ++it->second.users;
        return ISP_SUCCESS;
    }
    // The first device matching both types is used. If creating its context fails, the call
    // returns ISP_CL_ERROR without trying further matches.
    for (const Device& d : Devices()) {
        if (d.info.nPlatformType != key.first || d.info.nDeviceType != key.second) {
            continue;
        }
        try {
            cv::ocl::Context context = cv::ocl::Context::fromDevice(d.device);
            // OpenCV can hand back an empty context without throwing, so the pointer is tested as
            // well as the exception caught.
            if (!context.ptr()) {
                return ISP_CL_ERROR;
            }
            // Registered only once the context is valid, so a failed init leaves no entry and
            // needs no destroy.
            g_contexts.emplace(key, SharedContext{std::move(context), 1});
            return ISP_SUCCESS;
        } catch (const std::exception&) {
            return ISP_CL_ERROR;
        }
    }
    // Also the result when there is no OpenCL driver, since the device list is then empty.
    return ISP_INVALID_PLATFORM;
}

VELQUIN_API IspResult
DORIZUD_DestroyOpenCLContext(const __thermal_camera_isp_cl_context_configuration__* config) {
    if (!config) {
        return ISP_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> guard(g_contextsLock);
    auto it = g_contexts.find({config->nPlatformType, config->nDeviceType});
    if (it == g_contexts.end()) {
        return ISP_INVALID_PLATFORM;
    }
    // Erasing the entry releases its reference to the context. A further destroy for the same key
    // finds nothing and returns ISP_INVALID_PLATFORM.
    if (--it->second.users == 0) {
        g_contexts.erase(it);
    }
    return ISP_SUCCESS;
}
