#include "sim/visible.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "sim/blackbody_scene.h"
#include "sim/people_scene.h"

namespace {

// One person, face core at thermal (320, 145) of a 640 x 480 frame.
std::shared_ptr<const camsim::Scene> OnePerson() {
    camsim::PeopleFrame f;
    f.noise = 0.0f;
    f.people.push_back(camsim::Person{});
    return camsim::MakePeopleScene({f});
}

bool LooksLikeSkin(const cv::Vec3b& p) {
    return p[2] > 180 && p[2] > p[1] && p[1] > p[0];
}

TEST(VisiblePicture, PeopleStandWhereTheMatchingPointsPutThem) {
    const auto scene = OnePerson();
    struct Case {
        camsim::MatchingPoints points;
        cv::Point face;  // thermal (320, 145) through the points
    } cases[] = {
        // The default points: x 2.25, 240 pixels in.
        {camsim::Settings{}.matching, {960, 326}},
        // A visible camera that sees the thermal view in its top left: x 1.5.
        {{{{{{64, 48}}, {{576, 48}}, {{64, 432}}, {{576, 432}}}},
          {{{{96, 72}}, {{864, 72}}, {{96, 648}}, {{864, 648}}}}},
         {480, 217}},
    };
    for (const Case& c : cases) {
        const cv::Mat picture = camsim::RenderVisible(*scene, 0, {640, 480}, c.points);
        ASSERT_EQ(picture.size(), cv::Size(1920, 1080));
        ASSERT_EQ(picture.type(), CV_8UC3);
        EXPECT_TRUE(LooksLikeSkin(picture.at<cv::Vec3b>(c.face))) << c.face;
        // The wall beside the person and the clothed body below the face.
        EXPECT_FALSE(LooksLikeSkin(picture.at<cv::Vec3b>(c.face.y, c.face.x + 400)));
        const cv::Vec3b body = picture.at<cv::Vec3b>(1070, c.face.x);
        EXPECT_GT(body[0], body[2]) << "clothes reach the bottom edge";
    }
}

// A scene without a visible appearance is told from its temperatures: the
// blackbody's hot disc is grey metal on the wall.
TEST(VisiblePicture, SceneWithoutLookIsToldFromTemperatures) {
    camsim::BlackBody bb;
    bb.cx = 320;
    bb.cy = 240;
    bb.diameter = 16;
    bb.noise = 0.0f;
    const auto scene = camsim::WithBlackBody(camsim::MakeWarmRoom(), bb);
    const cv::Mat picture =
        camsim::RenderVisible(*scene, 0, {640, 480}, camsim::Settings{}.matching);
    const cv::Vec3b disc = picture.at<cv::Vec3b>(540, 960);
    EXPECT_LT(std::abs(disc[0] - disc[2]), 15);
    EXPECT_LT(disc[2], 120);
    const cv::Vec3b wall = picture.at<cv::Vec3b>(540, 1100);
    EXPECT_GT(wall[0], 150);
}

TEST(VisiblePicture, MatchingPointsComeFromTheEeprom) {
    camsim::MatchingPoints read{};
    const camsim::MatchingPoints points = camsim::Settings{}.matching;
    EXPECT_TRUE(camsim::MatchingFromEeprom(camsim::BuildEepromImage(points), &read));
    EXPECT_EQ(read, points);
    std::vector<uint8_t> erased(camsim::kEepromBytes, 0xFF);
    EXPECT_FALSE(camsim::MatchingFromEeprom(erased, &read));
    EXPECT_FALSE(camsim::MatchingFromEeprom({}, &read));
}

// Reads from the socket until `until` appears or the peer stops; the bytes so far.
std::string ReadUntil(int fd, const std::string& until, size_t limit) {
    std::string got;
    char buf[65536];
    while (got.find(until) == std::string::npos && got.size() < limit) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

TEST(VisibleCamera, ServesJpegPicturesOfTheSceneAsMultipart) {
    camsim::Settings settings;
    settings.scene = OnePerson();
    camsim::CameraSimulator thermal(settings);
    camsim::VisibleCamera visible(thermal, 30.0);
    ASSERT_TRUE(visible.Start(0)) << visible.Error();
    EXPECT_EQ(visible.Url(), "http://127.0.0.1:" + std::to_string(visible.Port()) + "/video.mjpg");

    const int fd = Connect(visible.Port());
    const std::string request = "GET /video.mjpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string got = ReadUntil(fd, "\r\n\r\n", 1 << 20);
    EXPECT_EQ(got.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("Content-Type: multipart/x-mixed-replace; boundary="), std::string::npos);

    // The first part: its headers, then a whole JPEG of 1920 x 1080.
    got += ReadUntil(fd, "Content-Length: ", 1 << 20);
    got += ReadUntil(fd, "\r\n\r\n", 1 << 20);
    const size_t at = got.find("Content-Length: ");
    ASSERT_NE(at, std::string::npos);
    const size_t length = std::stoul(got.substr(at + 16));
    const size_t body = got.find("\r\n\r\n", at) + 4;
    while (got.size() < body + length) {
        const std::string more = ReadUntil(fd, std::string(1, '\0') + "never", body + length);
        if (more.empty())
            break;
        got += more;
    }
    ASSERT_GE(got.size(), body + length);
    const std::vector<uint8_t> jpeg(got.begin() + static_cast<long>(body),
                                    got.begin() + static_cast<long>(body + length));
    const cv::Mat picture = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    ASSERT_EQ(picture.size(), cv::Size(1920, 1080));
    EXPECT_TRUE(LooksLikeSkin(picture.at<cv::Vec3b>(326, 960)));
    ::close(fd);

    // A peer that sends no request is let go; Stop ends everything.
    const int silent = Connect(visible.Port());
    visible.Stop();
    ::close(silent);
    EXPECT_GE(visible.PicturesSent(), 1u);
}

}  // namespace
