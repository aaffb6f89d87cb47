// A bare TCP peer for the simulator's tests: writes and reads camera-protocol
// bytes directly, with no camera-link code in between.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/camsim.h"

namespace camsim_test {

// Puts the low byte first whatever the host's byte order or the pointer's alignment, so bytes 34
// 12 (hex) give 0x1234. The caller guarantees two readable bytes.
inline uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The upper half is widened to 32 bits before the shift; a plain uint16_t would promote to signed
// int, where a set top bit does not fit.
inline uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}

// length counts the header as well as the payload, so payload holds length minus kHeaderBytes
// bytes once ReadMessage succeeds on a well-formed message.
struct Message {
    uint32_t magic;
    uint32_t length;
    uint16_t type;
    std::vector<uint8_t> payload;
};

class RawClient {
public:
    explicit RawClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A refused connection leaves m_fd at -1, which is what Connected() reports and what keeps
        // the destructor from closing a descriptor twice.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_fd >= 0; }

    bool Send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // send may accept only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed peer into a false return instead of a SIGPIPE that would end the test
            // program.
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool SendCommand(uint16_t type) { return Send(camsim::BuildMessage(type, {})); }

    // Exactly n bytes, or nothing when the stream ends or the time runs out.
    std::optional<std::vector<uint8_t>> Read(size_t n, int timeoutMs = 5000) {
        std::vector<uint8_t> out(n);
        size_t done = 0;
        // One deadline covers the whole read, so a peer that trickles single bytes cannot stretch
        // the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            // The remaining time is checked before poll because a negative timeout would make poll
            // wait forever. Bytes already received are dropped on a timeout, so a later Read
            // starts in the middle of the data.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            const ssize_t got = ::recv(m_fd, out.data() + done, n - done, 0);
            if (got <= 0) {
                m_ended = true;
                return std::nullopt;
            }
            done += static_cast<size_t>(got);
        }
        return out;
    }

    // Header and payload each get the full timeoutMs, so a call can take up to twice that long.
    std::optional<Message> ReadMessage(int timeoutMs = 5000) {
        auto header = Read(camsim::kHeaderBytes, timeoutMs);
        if (!header) {
            return std::nullopt;
        }
        Message m{U32(header->data()), U32(header->data() + 4), U16(header->data() + 8), {}};
        // A length shorter than the header would wrap the unsigned subtraction below to a huge
        // size. The message is returned with an empty payload, so a test can still inspect its
        // header.
        if (m.length < camsim::kHeaderBytes) {
            return m;
        }
        auto payload = Read(m.length - camsim::kHeaderBytes, timeoutMs);
        if (!payload) {
            return std::nullopt;
        }
        m.payload = std::move(*payload);
        return m;
    }

    // True when the camera ended the stream (after any bytes still waiting).
    bool EndsWithin(int timeoutMs) {
        uint8_t sink[65536];
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            // Waiting bytes are thrown away until recv reports the end; an error such as a reset
            // counts as the end too.
            if (::recv(m_fd, sink, sizeof sink, 0) <= 0) {
                m_ended = true;
            }
        }
        return true;
    }

    // True when nothing at all arrives for this long.
    bool QuietFor(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        // A closed stream also makes the socket readable, so it does not count as quiet.
        return ::poll(&p, 1, ms) == 0;
    }

private:
    int m_fd = -1;
    bool m_ended = false;
};

}  // namespace camsim_test
