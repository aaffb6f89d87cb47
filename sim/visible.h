// The simulated camera's visible picture: the same scene as its thermal
// frames, seen by a 1920 x 1080 colour camera beside it. People stand where
// the camera's EEPROM matching points put them, so face boxes carried from
// the thermal image through the homography land on the faces. Served on
// 127.0.0.1 as an MJPEG stream over HTTP (multipart/x-mixed-replace), which
// a GStreamer pipeline (souphttpsrc ! multipartdemux ! jpegdec) reads.
//
//   camsim::CameraSimulator camera;  camera.Start(0);
//   camsim::VisibleCamera visible(camera);
//   visible.Start(0);                // visible.Url() tells where
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "sim/camsim.h"

namespace camsim {

inline constexpr int kVisibleWidth = 1920;
inline constexpr int kVisibleHeight = 1080;

// The matching points of an EEPROM image; false when its block is empty
// (only 0 and -1 values) or the image is too short.
bool MatchingFromEeprom(const std::vector<uint8_t>& eeprom, MatchingPoints* out);

// Frame `frame` of the scene as the visible camera sees it: 1920 x 1080 BGR.
// The scene is painted at the thermal size and carried into the picture by
// the homography of the points (thermal point k onto visible point k); the
// room around the thermal field of view is plain wall and floor.
cv::Mat RenderVisible(const Scene& scene, int frame, Geometry thermal,
                      const MatchingPoints& points);

class VisibleCamera {
public:
    static constexpr int kMaxClients = 4;

    // Follows the thermal camera: its scene, sensor size and EEPROM matching
    // points, and the scene frame it sent last (its own count while none is
    // streaming). frameRate is that of the visible stream.
    explicit VisibleCamera(const CameraSimulator& thermal, double frameRate = 15.0);
    ~VisibleCamera();  // stops
    VisibleCamera(const VisibleCamera&) = delete;
    VisibleCamera& operator=(const VisibleCamera&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); false with Error()
    // when it cannot, or when it already runs.
    bool Start(uint16_t port = 0);
    // Closes the clients and the listener and waits for both threads.
    void Stop();
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>/video.mjpg" (any path is served).
    std::string Url() const;
    const std::string& Error() const { return m_error; }
    // JPEG pictures sent, summed over the clients.
    uint64_t PicturesSent() const { return m_sent.load(); }

private:
    void AcceptLoop();
    void StreamLoop();
    std::shared_ptr<const std::vector<uint8_t>> Picture(int64_t tick);
    void CloseClients();

    const CameraSimulator& m_thermal;
    const double m_frameRate;
    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    uint16_t m_port = 0;
    std::string m_error;
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_sent{0};

    std::mutex m_clientLock;
    std::vector<int> m_clients;  // guarded by m_clientLock; streaming sockets

    // Stream thread only: the encoded pictures of the current scene and points.
    std::map<int, std::shared_ptr<const std::vector<uint8_t>>> m_cache;
    std::shared_ptr<const Scene> m_cachedScene;
    MatchingPoints m_cachedPoints{};
    Geometry m_cachedSize{0, 0};

    std::thread m_acceptThread;
    std::thread m_streamThread;
};

}  // namespace camsim
