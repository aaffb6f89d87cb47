// The visible stream end to end: the simulated camera's visible picture over
// HTTP, read through OpenCV's GStreamer back end, into the frame pool.
#include <atomic>

#include <gtest/gtest.h>

#include "app/RealCamStream.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"
#include "sim/visible.h"
#include "tests/app/app_test_support.h"

namespace {

// The one simulated camera of the URL, as the device list would show it.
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

// Stops the stream after a few frames.
struct StoppingView : IRealStreamView {
    pv::Event* stop = nullptr;
    std::atomic<int> frames{0};
    std::vector<std::pair<std::string, uint32_t>> history;  // stream thread until it ends
    void SetRealState(int state) override {
        if (state == REAL_STATE_DELIVERING && ++frames >= 6)
            stop->Set();
    }
    void SetRealFrameTick(uint32_t) override {}
    void SetRealReconnectCount(int) override {}
    void AddHistoryMessage(const std::string& text, uint32_t colour) override {
        history.emplace_back(text, colour);
    }
};

TEST(RealCamStreamSim, SimulatedVisibleCameraStreamsIntoThePool) {
    pv::test::AppTestFolder("app_real_cam_sim_test");
    camsim::PeopleFrame f;
    f.people.push_back(camsim::Person{});
    camsim::Settings settings;
    settings.scene = camsim::MakePeopleScene({f});
    camsim::CameraSimulator thermal(settings);
    camsim::VisibleCamera visible(thermal, 30.0);
    ASSERT_TRUE(visible.Start(0)) << visible.Error();

    OneSimulatedCamera devices(visible.Url());
    CFrameBufferPool pool;
    pool.Allocate(true);
    STRUCT_CAMERA_RECORD record;
    pv::Event stop(true), retryStop(true), connected(true);
    StoppingView view;
    view.stop = &stop;
    CRealCamStream stream(devices, pool, record, view);
    EXPECT_EQ(stream.Run(0, "USB 3.0-Cam", stop, retryStop, connected), 1);

    EXPECT_TRUE(stream.IsStreamStarted());
    EXPECT_TRUE(connected.IsSet());
    EXPECT_GE(view.frames.load(), 6);
    ASSERT_EQ(view.history.size(), 2u);
    EXPECT_EQ(view.history[1], std::make_pair(std::string("Visible camera USB 3.0-Cam connected."),
                                              uint32_t{0x00FF00}));
    cv::Mat shown;
    ASSERT_TRUE(pool.CopyCurrentReal(shown));
    ASSERT_EQ(shown.size(), cv::Size(1920, 1080));
    ASSERT_EQ(shown.type(), CV_8UC4);
    // The face of thermal (320, 145) lies at visible (960, 326): skin, not wall.
    const cv::Vec4b face = shown.at<cv::Vec4b>(326, 960);
    EXPECT_GT(face[2], 180);
    EXPECT_GT(face[2], face[0]);
    EXPECT_EQ(face[3], 255);
    visible.Stop();
}

}  // namespace
