/*
 * Finds the V4L2 nodes of a folder that can capture video. Names of the form videoN are collected
 * and sorted by N, then each node is opened, queried and closed, and dropped if a step fails. The
 * index counts kept nodes only: if video0 and video2 capture but video1 does not, video2 gets
 * index 1 and node 2.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/devices/video_devices.h"

namespace pv::devices {
namespace {

// N of a "videoN" name, -1 for any other name.
int NodeNumber(const std::string& name) {
    constexpr std::string_view kPrefix = "video";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return -1;
    int n = 0;
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        // The limit is tested before the multiplication, so n stays at or below 100000 * 10 + 9
        // and cannot overflow.
        if (name[i] < '0' || name[i] > '9' || n > 100000)
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string FieldText(const uint8_t* field, size_t size) {
    const auto* text = reinterpret_cast<const char*>(field);
    // The length is bounded by the field size, as text filling the whole field would have no
    // terminator.
    return std::string(text, strnlen(text, size));
}

}  // namespace

std::vector<VideoDevice> ListV4l2Devices(const std::string& devFolder) {
    std::vector<std::pair<int, std::string>> nodes;
    // With an error code, a missing or unreadable folder ends the loop instead of throwing.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(devFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const int n = NodeNumber(it->path().filename().string());
        if (n >= 0)
            nodes.emplace_back(n, it->path().string());
    }
    // Sorts by number, so video10 comes after video2.
    std::sort(nodes.begin(), nodes.end());

    std::vector<VideoDevice> out;
    for (const auto& [n, path] : nodes) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        close(fd);
        if (!ok)
            continue;
        // A node of a multi-node device reports its own capabilities apart.
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        VideoDevice d;
        d.index = static_cast<int>(out.size());
        d.name = FieldText(cap.card, sizeof(cap.card));
        d.path = FieldText(cap.bus_info, sizeof(cap.bus_info));
        d.node = n;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace pv::devices
