// The video-input devices of the machine: capture nodes found through V4L2,
// and simulated visible cameras (a named GStreamer pipeline configured outside
// the program), listed alike and opened through OpenCV's video capture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace pv::devices {

// One video-input device as the device list shows it.
struct VideoDevice {
    int index = -1;        // device index: position in the list, from 0
    std::string name;      // the friendly name (V4L2: the card)
    std::string path;      // the device path (V4L2: bus_info; simulated: its source)
    int node = -1;         // N of /dev/videoN; -1 for a simulated camera
    std::string pipeline;  // GStreamer pipeline of a simulated camera, ending in appsink
};

// One opened device. Frames are 8-bit BGR as OpenCV delivers them.
class VideoCapture {
public:
    virtual ~VideoCapture() = default;
    virtual bool IsOpened() const = 0;
    // Asks for a frame size; the device may keep its own (read it back). A
    // simulated camera always keeps the size its pipeline gives.
    virtual void RequestSize(int width, int height) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The next frame; false when the read failed (frame then untouched or empty).
    virtual bool Read(cv::Mat& frame) = 0;
    virtual void Release() = 0;
    // The capture back end asked for, as OpenCV names it ("CAP_V4L2", "CAP_GSTREAMER").
    virtual std::string ApiName() const = 0;
};

// The device list and how to open a device of it. The program uses
// SystemVideoDevices(); tests replace it.
class IVideoDevices {
public:
    virtual ~IVideoDevices() = default;
    virtual std::vector<VideoDevice> List() const = 0;
    // Opens the device of that index in List(); never null: a capture that
    // is not open when there is no such device or it cannot be opened.
    virtual std::unique_ptr<VideoCapture> Open(int index) const = 0;
};

// Capture nodes of the folder (normally "/dev"): every videoN that answers
// VIDIOC_QUERYCAP with video capture, in the order of N; index, name, path
// and node set, the index counting only these.
std::vector<VideoDevice> ListV4l2Devices(const std::string& devFolder = "/dev");

// Simulated cameras of a configuration text: one per line, or separated by
// ';', as "name=source", where the source is an http:// URL of an MJPEG
// stream (multipart/x-mixed-replace) or a GStreamer pipeline ending in
// appsink. Blank lines and lines starting with '#' are skipped, and so is an
// entry without a name or source, or a URL holding blanks or quotes.
// Indexes are left at -1.
std::vector<VideoDevice> ParseSimulatedCameras(const std::string& text);

// The pipeline that reads an MJPEG stream over HTTP into BGR frames.
std::string MjpegHttpPipeline(const std::string& url);

// Name of the environment variable and of the file beside the program that
// configure simulated cameras (ParseSimulatedCameras' format).
inline constexpr const char* kSimCamerasVariable = "PYROVANT_SIM_CAMERAS";
inline constexpr const char* kSimCamerasFile = "SimCameras.txt";

// Opens a device as listed: a V4L2 node on OpenCV's V4L2 back end, a
// simulated camera's pipeline on its GStreamer back end. Never null.
std::unique_ptr<VideoCapture> OpenVideoDevice(const VideoDevice& device);

// The machine's devices: the V4L2 capture nodes of /dev, then the simulated
// cameras of PYROVANT_SIM_CAMERAS, then those of SimCameras.txt beside the
// program; device indexes run over all of them.
class SystemVideoDevices : public IVideoDevices {
public:
    std::vector<VideoDevice> List() const override;
    std::unique_ptr<VideoCapture> Open(int index) const override;
};

}  // namespace pv::devices
