/*
 * Joins real and simulated cameras into one numbered list and opens a device by its place there.
 * Both configuration texts go through the same parser, and List() numbers their cameras on from
 * the V4L2 nodes. Open() builds the list afresh, so an index refers to the devices present at that
 * moment, not to a list fetched earlier.
 */
#include "platform/devices/video_devices.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/os/module.h"

namespace pv::devices {
namespace {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file counts as empty text, which parses to no cameras.
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string MjpegHttpPipeline(const std::string& url) {
    // The appsink keeps at most two frames and drops old ones, so a slow reader gets recent
    // pictures; sync=false passes frames on without waiting for the clock.
    return "souphttpsrc location=\"" + url +
           "\" is-live=true do-timestamp=true ! multipartdemux ! jpegdec ! videoconvert ! "
           "video/x-raw,format=BGR ! appsink max-buffers=2 drop=true sync=false";
}

std::vector<VideoDevice> ParseSimulatedCameras(const std::string& text) {
    std::vector<VideoDevice> out;
    size_t start = 0;
    // After the last entry start becomes size + 1, which ends the loop; a start equal to size
    // yields an empty entry, skipped below.
    while (start <= text.size()) {
        size_t stop = text.find_first_of(";\n", start);
        if (stop == std::string::npos)
            stop = text.size();
        const std::string entry = Trim(text.substr(start, stop - start));
        start = stop + 1;
        if (entry.empty() || entry[0] == '#')
            continue;
        // Only the first '=' divides the entry, so "Lab=videotestsrc pattern=ball ! appsink" is
        // named "Lab" and its pipeline keeps the second '='.
        const size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        VideoDevice d;
        d.name = Trim(entry.substr(0, eq));
        d.path = Trim(entry.substr(eq + 1));
        if (d.name.empty() || d.path.empty())
            continue;
        if (d.path.rfind("http://", 0) == 0) {
            // The URL goes into the pipeline text inside quotes.
            if (d.path.find_first_of(" \t\"'\\") != std::string::npos)
                continue;
            d.pipeline = MjpegHttpPipeline(d.path);
        } else {
            d.pipeline = d.path;
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<VideoDevice> SystemVideoDevices::List() const {
    std::vector<VideoDevice> out = ListV4l2Devices();
    std::vector<VideoDevice> simulated;
    if (const char* variable = std::getenv(kSimCamerasVariable))
        simulated = ParseSimulatedCameras(variable);
    std::vector<VideoDevice> fromFile =
        ParseSimulatedCameras(ReadFile(pv::ProgramFolder() + kSimCamerasFile));
    simulated.insert(simulated.end(), fromFile.begin(), fromFile.end());
    for (VideoDevice& d : simulated) {
        // Taken before the push: after two V4L2 nodes the first simulated camera gets index 2.
        d.index = static_cast<int>(out.size());
        out.push_back(std::move(d));
    }
    return out;
}

std::unique_ptr<VideoCapture> SystemVideoDevices::Open(int index) const {
    const std::vector<VideoDevice> devices = List();
    // A default VideoDevice has neither node nor pipeline, so the caller gets a capture that is
    // not open rather than null.
    if (index < 0 || static_cast<size_t>(index) >= devices.size())
        return OpenVideoDevice(VideoDevice{});
    return OpenVideoDevice(devices[static_cast<size_t>(index)]);
}

}  // namespace pv::devices
