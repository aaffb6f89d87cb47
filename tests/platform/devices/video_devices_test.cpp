/*
 * Checks how text entries become simulated cameras, how device folders are scanned, and how both
 * end up in one numbered list whose cameras can be opened. The parser and the folder scan are
 * tested alone first, then SystemVideoDevices combines them with a settings file and an
 * environment variable. These two sources are process-wide state, so they are set before listing
 * and reset afterwards. A position in the list is also the number passed to Open.
 */
#include "platform/devices/video_devices.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/module.h"

namespace fs = std::filesystem;
using pv::devices::VideoDevice;

namespace {

TEST(SimulatedCameras, ParsesEntries) {
    // Entries end at a line break or a semicolon, and spaces and the carriage return around them
    // are dropped. Only two of them are usable: the others lack a name, a source or an equals
    // sign, or have an address with a space or a quote.
    const std::vector<VideoDevice> d = pv::devices::ParseSimulatedCameras(
        "# visible cameras\n"
        "USB 3.0-Cam = http://127.0.0.1:15080/video\r\n"
        "\n"
        "Test = videotestsrc ! videoconvert ! appsink;Bad URL=http://x y/;=noname; nosource= ;"
        "no equals sign;Quote=http://a\"b/");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "USB 3.0-Cam");
    EXPECT_EQ(d[0].path, "http://127.0.0.1:15080/video");
    EXPECT_EQ(d[0].pipeline, pv::devices::MjpegHttpPipeline("http://127.0.0.1:15080/video"));
    // The address stands in quotes inside the pipeline, so a quote within it would end it early.
    EXPECT_NE(d[0].pipeline.find("location=\"http://127.0.0.1:15080/video\""), std::string::npos);
    EXPECT_EQ(d[1].name, "Test");
    // A source that is not an address is taken as a finished pipeline, unchanged.
    EXPECT_EQ(d[1].pipeline, "videotestsrc ! videoconvert ! appsink");
    // The parser leaves both numbers at -1; the index is given when the full list is built.
    EXPECT_EQ(d[0].node, -1);
    EXPECT_EQ(d[0].index, -1);
}

// Nodes that are not capture devices (here plain files) and other names are
// left out; a missing folder lists nothing.
TEST(V4l2Devices, NodesThatDoNotAnswerAreSkipped) {
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("v4l2_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* name : {"video0", "video12", "videox", "null"})
        std::ofstream(dir / name) << "x";
    EXPECT_TRUE(pv::devices::ListV4l2Devices(dir.string()).empty());
    EXPECT_TRUE(pv::devices::ListV4l2Devices((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

// The environment's and the file's simulated cameras follow the V4L2 nodes,
// numbered on; a test picture from GStreamer opens at 1920 x 1080.
TEST(SystemVideoDevices, SimulatedCamerasAreListedAndOpen) {
    const fs::path dir = fs::temp_directory_path() / ("devices_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    pv::SetProgramFolder(dir.string());
    std::ofstream(dir / pv::devices::kSimCamerasFile) << "From file=videotestsrc ! appsink\n";
    setenv(pv::devices::kSimCamerasVariable,
           "Pattern=videotestsrc num-buffers=5 ! video/x-raw,width=1920,height=1080 ! "
           "videoconvert ! video/x-raw,format=BGR ! appsink",
           1);

    pv::devices::SystemVideoDevices devices;
    const std::vector<VideoDevice> list = devices.List();
    // The machine may have real cameras, so the expected positions start after however many are
    // found.
    const size_t v4l2 = pv::devices::ListV4l2Devices().size();
    ASSERT_EQ(list.size(), v4l2 + 2);
    EXPECT_EQ(list[v4l2].name, "Pattern");
    EXPECT_EQ(list[v4l2].index, static_cast<int>(v4l2));
    EXPECT_EQ(list[v4l2 + 1].name, "From file");
    EXPECT_EQ(list[v4l2 + 1].index, static_cast<int>(v4l2 + 1));

    auto capture = devices.Open(static_cast<int>(v4l2));
    ASSERT_TRUE(capture->IsOpened());
    EXPECT_EQ(capture->ApiName(), "CAP_GSTREAMER");
    EXPECT_EQ(capture->Width(), 1920);
    EXPECT_EQ(capture->Height(), 1080);
    cv::Mat frame;
    ASSERT_TRUE(capture->Read(frame));
    EXPECT_EQ(frame.type(), CV_8UC3);
    capture->Release();

    // A number past the end or below zero still yields a capture object, just one that is not
    // open.
    EXPECT_FALSE(devices.Open(static_cast<int>(list.size()))->IsOpened());
    EXPECT_FALSE(devices.Open(-1)->IsOpened());

    unsetenv(pv::devices::kSimCamerasVariable);
    pv::SetProgramFolder("");
    fs::remove_all(dir);
}

}  // namespace
