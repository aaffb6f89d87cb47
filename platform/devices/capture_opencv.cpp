/*
 * Opens a listed device through OpenCV behind the VideoCapture interface. A node number selects
 * V4L2, otherwise a non-empty pipeline selects GStreamer, and with neither nothing is opened.
 * OpenCV exceptions while opening, reading or handling properties end here as a closed capture,
 * false or 0, so callers check IsOpened() and results instead of catching.
 */
#include <opencv2/videoio.hpp>

#include "platform/devices/video_devices.h"

namespace pv::devices {
namespace {

class OpenCvCapture : public VideoCapture {
public:
    explicit OpenCvCapture(const VideoDevice& device) {
        try {
            // Node 0 is a real device, so only negative numbers mean none; a node wins over a
            // pipeline.
            if (device.node >= 0) {
                m_api = "CAP_V4L2";
                m_capture.open(device.node, cv::CAP_V4L2);
            } else if (!device.pipeline.empty()) {
                m_api = "CAP_GSTREAMER";
                m_capture.open(device.pipeline, cv::CAP_GSTREAMER);
            }
        } catch (const cv::Exception&) {
            m_capture.release();
        }
    }

    bool IsOpened() const override { return m_capture.isOpened(); }

    void RequestSize(int width, int height) override {
        // A pipeline fixes its own size: OpenCV would restart it to ask,
        // and a restarted pipeline loses its dynamic links.
        if (m_api != "CAP_V4L2")
            return;
        // A refused size is not reported; Width() and Height() tell what the device kept.
        try {
            m_capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
            m_capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
        } catch (const cv::Exception&) {
        }
    }

    int Width() const override { return Property(cv::CAP_PROP_FRAME_WIDTH); }
    int Height() const override { return Property(cv::CAP_PROP_FRAME_HEIGHT); }

    bool Read(cv::Mat& frame) override {
        try {
            return m_capture.read(frame);
        } catch (const cv::Exception&) {
            return false;
        }
    }

    void Release() override { m_capture.release(); }
    std::string ApiName() const override { return m_api; }

private:
    int Property(int id) const {
        try {
            return static_cast<int>(m_capture.get(id));
        } catch (const cv::Exception&) {
            return 0;
        }
    }

    mutable cv::VideoCapture m_capture;
    // Also steers RequestSize(), which compares this text, so the names set in the constructor
    // must match it.
    std::string m_api = "CAP_ANY";
};

}  // namespace

std::unique_ptr<VideoCapture> OpenVideoDevice(const VideoDevice& device) {
    return std::make_unique<OpenCvCapture>(device);
}

}  // namespace pv::devices
