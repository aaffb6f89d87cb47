/*
 * Paints a scene as a colour picture and serves it as an endless MJPEG stream over loopback HTTP.
 * One thread accepts connections, reads the request and lists the socket; the other wakes once per
 * period, takes the picture from a cache or renders and encodes it, and sends it to a copy of that
 * list. They share the list under a lock, and a stop pipe that wakes both. A picture is made by
 * colouring the scene at the thermal size, warping colour and cover through one homography, and
 * blending the result over a fixed backdrop.
 */
#include "sim/visible.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sim/wire.h"

namespace camsim {
namespace {

// Announced in the response head and repeated before each part; a client splits the stream on it,
// so both places must use the same string.
constexpr char kBoundary[] = "camsimframe";
constexpr int kJpegQuality = 85;
constexpr int kRequestTimeoutMs = 1000;
constexpr size_t kRequestLimit = 8192;

// Colours of the visible scene (BGR).
const cv::Vec3f kClothes(120.0f, 75.0f, 45.0f);
const cv::Vec3f kHair(35.0f, 45.0f, 60.0f);
const cv::Vec3f kSkin(150.0f, 180.0f, 225.0f);
const cv::Vec3f kMetal(95.0f, 95.0f, 100.0f);
const cv::Vec3f kObject(90.0f, 120.0f, 140.0f);

// Clamping t lets ColourOf pass a plain ratio and hold the end colour over the rest of a
// temperature band.
cv::Vec3f Mix(const cv::Vec3f& a, const cv::Vec3f& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a * (1.0f - t) + b * t;
}

// For scenes without a visible appearance: what a warm thing looks like, by its temperature:
// clothes, the cooler rim of a head (hair), skin, and the hot metal of a blackbody.
cv::Vec3f ColourOf(float celsius) {
    if (celsius < 32.0f)
        return kClothes;
    // The blend takes one degree and then holds: 32.5 is half clothes and half hair, and 33 up to
    // 34 is plain hair.
    if (celsius < 34.0f)
        return Mix(kClothes, kHair, (celsius - 32.0f) / 1.0f);
    if (celsius < 39.5f)
        return Mix(kHair, kSkin, (celsius - 34.0f) / 1.0f);
    return Mix(kSkin, kMetal, (celsius - 39.5f) / 0.3f);
}

// kLookRoom also ends in the default; RenderVisible gives such pixels no cover, so this colour
// shows just where the warp interpolates across an edge.
cv::Vec3f LookColour(uint8_t look) {
    switch (look) {
        case kLookSkin:
            return kSkin;
        case kLookHair:
            return kHair;
        case kLookClothes:
            return kClothes;
        case kLookMetal:
            return kMetal;
        default:
            return kObject;
    }
}

// How much of a pixel is a warm thing rather than the room behind it.
float Cover(float celsius) {
    // Up to 27 degrees the backdrop shows alone and from 28.5 it is hidden; 27.75 covers half.
    return std::clamp((celsius - 27.0f) / 1.5f, 0.0f, 1.0f);
}

// The room around and behind the people: a wall and a floor.
const cv::Mat& Backdrop() {
    // Painted on first use and shared by later calls, since the room does not depend on the scene.
    static const cv::Mat room = [] {
        cv::Mat m(kVisibleHeight, kVisibleWidth, CV_32FC3);
        // Integer arithmetic: 1080 * 82 / 100 makes row 885 the first of the floor.
        const int floorTop = kVisibleHeight * 82 / 100;
        for (int y = 0; y < kVisibleHeight; ++y) {
            const float v = static_cast<float>(y) / kVisibleHeight;
            const cv::Vec3f colour = y < floorTop
                                         ? cv::Vec3f(200.0f, 196.0f, 188.0f) * (0.85f + 0.15f * v)
                                         : cv::Vec3f(70.0f, 90.0f, 110.0f);
            m.row(y).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
        }
        return m;
    }();
    return room;
}

// Gives a matrix from thermal to visible pixels. A solver that throws and a matrix with NaN or
// infinite entries both lead to the plain scaling below, so the warp gets finite numbers.
cv::Mat Homography(const MatchingPoints& points, Geometry thermal) {
    std::vector<cv::Point2f> src, dst;
    for (int k = 0; k < 4; ++k) {
        src.emplace_back(static_cast<float>(points.thermal[k][0]),
                         static_cast<float>(points.thermal[k][1]));
        dst.emplace_back(static_cast<float>(points.visible[k][0]),
                         static_cast<float>(points.visible[k][1]));
    }
    cv::Mat h;
    try {
        h = cv::getPerspectiveTransform(src, dst);
    } catch (const cv::Exception&) {
        h.release();
    }
    if (h.empty() || !cv::checkRange(h)) {
        // Points that give no picture: the thermal view fills the height, centred.
        const double s = static_cast<double>(kVisibleHeight) / std::max(1, thermal.height);
        // For 640 x 480 the scale is 2.25, and the 1440 columns start at column 240 of 1920.
        h = (cv::Mat_<double>(3, 3) << s, 0, (kVisibleWidth - s * thermal.width) / 2, 0, s, 0, 0, 0,
             1);
    }
    return h;
}

// send may take just part of the buffer, so the loop goes on with the rest. After false some bytes
// may already be out, so the caller has to drop the connection, not retry.
bool SendAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE, which
        // ends the process by default.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the request's head (anything up to the blank line); false when the
// peer sends none in time or too much, or when stopFd becomes readable.
bool ReadRequest(int fd, int stopFd) {
    std::string head;
    char buf[1024];
    // One deadline covers the whole head, so a peer that trickles single bytes cannot extend it.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              end - std::chrono::steady_clock::now())
                                              .count());
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // left is tested first because a negative timeout would make poll wait without limit.
        if (left <= 0 || ::poll(p, 2, left) <= 0 || p[1].revents)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || head.size() + static_cast<size_t>(n) > kRequestLimit)
            return false;
        head.append(buf, static_cast<size_t>(n));
    }
    // The path is not looked at; the head just has to begin with GET and a space.
    return head.rfind("GET ", 0) == 0;
}

}  // namespace

// The block is 64 bytes: four thermal points, then four visible ones, each a column and a row of
// four bytes. Visible point 1 thus starts at byte 40. On false, out is left untouched, so a caller
// can fill it with defaults beforehand, as Picture does.
bool MatchingFromEeprom(const std::vector<uint8_t>& eeprom, MatchingPoints* out) {
    if (eeprom.size() < kMatchingOffset + 64)
        return false;
    const uint8_t* p = eeprom.data() + kMatchingOffset;
    MatchingPoints m{};
    bool empty = true;
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 2; ++c) {
            m.thermal[k][c] = static_cast<int32_t>(wire::GetU32(p + 8 * k + 4 * c));
            m.visible[k][c] = static_cast<int32_t>(wire::GetU32(p + 32 + 8 * k + 4 * c));
            empty = empty && (m.thermal[k][c] == 0 || m.thermal[k][c] == -1) &&
                    (m.visible[k][c] == 0 || m.visible[k][c] == -1);
        }
    }
    if (empty)
        return false;
    *out = m;
    return true;
}

cv::Mat RenderVisible(const Scene& scene, int frame, Geometry thermal,
                      const MatchingPoints& points) {
    const int w = std::max(1, thermal.width), h = std::max(1, thermal.height);
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> look(n);
    std::vector<float> celsius;
    // When the scene has no appearance map, celsius is filled instead, and its not being empty
    // selects the temperature colours in the loop below.
    if (!scene.RenderLook(frame, w, h, look.data())) {
        celsius.resize(n);
        scene.Render(frame, w, h, celsius.data());
    }

    // Colour and cover at the thermal size; bodies go on below the bottom
    // edge, so the last row is repeated downwards before the warp.
    cv::Mat colour(2 * h, w, CV_32FC3), cover(2 * h, w, CV_32F);
    for (int y = 0; y < 2 * h; ++y) {
        const size_t row = static_cast<size_t>(std::min(y, h - 1)) * w;
        for (int x = 0; x < w; ++x) {
            cv::Vec3f c;
            float a = 1.0f;
            if (!celsius.empty()) {
                c = ColourOf(celsius[row + x]);
                a = Cover(celsius[row + x]);
            } else {
                c = LookColour(look[row + x]);
                a = look[row + x] == kLookRoom ? 0.0f : 1.0f;
            }
            colour.at<cv::Vec3f>(y, x) = c;
            cover.at<float>(y, x) = a;
        }
    }
    const cv::Mat H = Homography(points, thermal);
    const cv::Size size(kVisibleWidth, kVisibleHeight);
    cv::Mat fg, alpha;
    // Both warps use the same matrix so that colour and cover stay aligned. Outside the warped
    // area the border value makes cover 0, which leaves the backdrop unchanged there.
    cv::warpPerspective(colour, fg, H, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(cover, alpha, H, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);

    cv::Mat alpha3;
    // mul works element by element on equal channel counts, so the single cover channel is
    // repeated for blue, green and red.
    cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, alpha3);
    cv::Mat out = Backdrop().mul(cv::Scalar::all(1.0) - alpha3) + fg.mul(alpha3);
    cv::Mat bgr;
    out.convertTo(bgr, CV_8UC3);
    return bgr;
}

// Only a reference to the thermal simulator is kept, so that object must outlive this one. A rate
// of 0 or less becomes 15, which also keeps StreamLoop from dividing by zero.
VisibleCamera::VisibleCamera(const CameraSimulator& thermal, double frameRate)
    : m_thermal(thermal), m_frameRate(frameRate > 0.0 ? frameRate : 15.0) {}

VisibleCamera::~VisibleCamera() {
    Stop();
}

std::string VisibleCamera::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/video.mjpg";
}

bool VisibleCamera::Start(uint16_t port) {
    if (m_running.load()) {
        m_error = "already running";
        return false;
    }
    m_listener = wire::ListenLoopback(port, &m_port, &m_error);
    if (m_listener < 0)
        return false;
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    // The threads use the listener and the pipe without a lock, so both must be open before either
    // thread starts.
    m_running = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    m_streamThread = std::thread([this] { StreamLoop(); });
    return true;
}

// The exchange lets just one caller do the shutdown; a repeated call, or one without a successful
// Start, returns at once.
void VisibleCamera::Stop() {
    if (!m_running.exchange(false))
        return;
    // One byte serves both threads because neither reads it: the pipe stays readable, and
    // ReadRequest notices it too.
    const char byte = 1;
    (void)!::write(m_stopPipe[1], &byte, 1);
    // Joining comes before closing, since a running thread could otherwise use a descriptor number
    // that has been given to another file. A thread blocked in send to a listed client gets out
    // through the send timeout.
    m_acceptThread.join();
    m_streamThread.join();
    CloseClients();
    ::close(m_listener);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_listener = m_stopPipe[0] = m_stopPipe[1] = -1;
}

void VisibleCamera::CloseClients() {
    std::lock_guard<std::mutex> lock(m_clientLock);
    for (int fd : m_clients)
        ::close(fd);
    m_clients.clear();
}

// Takes one connection at a time; while a peer is slow with its request, others wait in the listen
// queue.
void VisibleCamera::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (!ReadRequest(fd, m_stopPipe[0])) {
            ::close(fd);
            continue;
        }
        // The lock is held from the count to the push, and a socket is listed only after its head
        // has gone out, so the stream thread cannot send picture bytes ahead of it.
        std::lock_guard<std::mutex> lock(m_clientLock);
        if (m_clients.size() >= static_cast<size_t>(kMaxClients)) {
            static const char kBusy[] = "HTTP/1.0 503 Service Unavailable\r\n\r\n";
            SendAll(fd, kBusy, sizeof kBusy - 1);
            ::close(fd);
            continue;
        }
        // A client that stops reading is dropped rather than holding the stream.
        timeval timeout{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const std::string head =
            std::string(
                "HTTP/1.0 200 OK\r\nCache-Control: no-cache\r\nConnection: close\r\n"
                "Content-Type: multipart/x-mixed-replace; boundary=") +
            kBoundary + "\r\n\r\n";
        if (SendAll(fd, head.data(), head.size()))
            m_clients.push_back(fd);
        else
            ::close(fd);
    }
}

std::shared_ptr<const std::vector<uint8_t>> VisibleCamera::Picture(int64_t tick) {
    const Settings settings = m_thermal.GetSettings();
    const std::shared_ptr<const Scene> scene = settings.scene ? settings.scene : MakeWarmRoom();
    // Points from the settings are the fallback; a usable EEPROM block overwrites them.
    MatchingPoints points = settings.matching;
    MatchingFromEeprom(m_thermal.GetEeprom(), &points);
    const Geometry size = FrameFormatOf(settings).image;
    // These inputs all change the pixels, so a change in one discards every cached picture.
    // Holding the old scene's pointer also prevents a new scene from getting the same address and
    // passing for it.
    if (scene != m_cachedScene || !(points == m_cachedPoints) || size.width != m_cachedSize.width ||
        size.height != m_cachedSize.height) {
        m_cache.clear();
        m_cachedScene = scene;
        m_cachedPoints = points;
        m_cachedSize = size;
    }
    const int cycle = std::max(1, scene->CycleFrames());
    const int64_t last = m_thermal.LastSceneFrame();
    // With a cycle of 10, last 23 gives frame 3. A negative last means tick is used instead. The
    // remainder also limits the cache to one picture per frame of the cycle.
    const int frame = static_cast<int>((last >= 0 ? last : tick) % cycle);
    auto& jpeg = m_cache[frame];
    if (!jpeg) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        cv::imencode(".jpg", RenderVisible(*scene, frame, size, points), *bytes,
                     {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
        jpeg = std::move(bytes);
    }
    return jpeg;
}

void VisibleCamera::StreamLoop() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_frameRate));
    auto next = Clock::now();
    for (int64_t tick = 0;; ++tick) {
        pollfd p{m_stopPipe[0], POLLIN, 0};
        // The poll is both the frame timer and the stop check. Rounding down to milliseconds may
        // wake it slightly early, but next advances by the exact period, so the error does not add
        // up.
        const int wait = static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (::poll(&p, 1, wait) > 0)
            return;
        next += period;
        if (next < Clock::now())
            next = Clock::now();  // fell behind: no burst to catch up

        std::vector<int> clients;
        {
            // Sending from a copy keeps a slow client from blocking AcceptLoop on the lock. The
            // copied descriptors stay open meanwhile, because listed sockets are closed by this
            // thread or after it has been joined.
            std::lock_guard<std::mutex> lock(m_clientLock);
            clients = m_clients;
        }
        if (clients.empty())
            continue;
        const auto jpeg = Picture(tick);
        const std::string part =
            std::string("--") + kBoundary +
            "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg->size()) +
            "\r\n\r\n";
        std::vector<int> gone;
        for (int fd : clients) {
            // A failure partway leaves a broken part in that client's stream, so the client is
            // dropped and the others carry on.
            if (SendAll(fd, part.data(), part.size()) && SendAll(fd, jpeg->data(), jpeg->size()) &&
                SendAll(fd, "\r\n", 2)) {
                ++m_sent;
            } else {
                gone.push_back(fd);
            }
        }
        if (!gone.empty()) {
            std::lock_guard<std::mutex> lock(m_clientLock);
            for (int fd : gone) {
                // Erasing and closing under one lock means a new connection that gets the same
                // number cannot be listed before the old entry is gone.
                m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd),
                                m_clients.end());
                ::close(fd);
            }
        }
    }
}

}  // namespace camsim
