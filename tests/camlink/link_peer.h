// Test fixtures of the camera link suites: a bare camera-side TCP peer on
// loopback whose bytes the test writes and reads itself, a caller record
// with its buffers, and a scratch program folder with a Log folder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/module.h"
#include "sim/camsim.h"

namespace link_test {

inline uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}

struct Message {
    uint32_t magic;
    uint32_t length;
    uint16_t type;
    std::vector<uint8_t> bytes;  // header included
};

// One connected loopback pair: `client` is the library's socket, `camera`
// the test's end.
class LoopbackPair {
public:
    LoopbackPair() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(client);
            client = -1;
        }
        camera = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~LoopbackPair() {
        CloseClient();
        CloseCamera();
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    void CloseClient() {
        if (client >= 0)
            ::close(client);
        client = -1;
    }
    void CloseCamera() {
        if (camera >= 0)
            ::close(camera);
        camera = -1;
    }

    bool Write(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(camera, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Exactly n bytes from the library, or nothing when time runs out.
    std::optional<std::vector<uint8_t>> Read(size_t n, int timeoutMs = 3000) const {
        std::vector<uint8_t> out(n);
        size_t done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{camera, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            ssize_t got = ::recv(camera, out.data() + done, n - done, 0);
            if (got <= 0)
                return std::nullopt;
            done += static_cast<size_t>(got);
        }
        return out;
    }

    std::optional<Message> ReadMessage(int timeoutMs = 3000) const {
        auto header = Read(16, timeoutMs);
        if (!header)
            return std::nullopt;
        Message m{U32(header->data()), U32(header->data() + 4), U16(header->data() + 8), *header};
        if (m.length > 16) {
            auto payload = Read(m.length - 16, timeoutMs);
            if (!payload)
                return std::nullopt;
            m.bytes.insert(m.bytes.end(), payload->begin(), payload->end());
        }
        return m;
    }

    // The next message that is not a keep-alive.
    std::optional<Message> ReadCommand(int timeoutMs = 3000) const {
        for (;;) {
            auto m = ReadMessage(timeoutMs);
            if (!m || m->type != IRF_PKT_KEEP_ALIVE)
                return m;
        }
    }

    int client = -1;
    int camera = -1;
};

// A caller record with its own image and staging buffers, cleared as the
// caller must clear it.
struct CamRecord {
    explicit CamRecord(uint32_t words = IRF_FRAME_WORDS_640)
        : image(words), staging(IRF_STAGING_BYTES) {
        std::memset(&data, 0, sizeof(data));
        data.image = image.data();
        data.imageWords = words;
        data.recvBuffer = staging.data();
        data.slotIndex = -1;
    }
    std::vector<uint16_t> image;
    std::vector<uint8_t> staging;
    IRF_IR_CAM_DATA_T data;
};

// The camera information block of camsim's settings, as a record holds it.
inline IRF_IR_CAM_INFO_T InfoBlock(const camsim::Settings& settings) {
    IRF_IR_CAM_INFO_T info;
    std::vector<uint8_t> block = camsim::BuildInfoBlock(settings);
    std::memcpy(&info, block.data(), sizeof(info));
    return info;
}

// A scratch program folder with a Log folder; ProgramFolder() points at it.
class ScratchProgramFolder {
public:
    ScratchProgramFolder() {
        char pattern[] = "/tmp/irvex_test_XXXXXX";
        m_path = ::mkdtemp(pattern);
        std::filesystem::create_directory(m_path / "Log");
        pv::SetProgramFolder(m_path.string());
    }
    ~ScratchProgramFolder() {
        pv::SetProgramFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

    // Everything in the network logs of the Log folder.
    std::string NetLogText() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(m_path / "Log")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace link_test
