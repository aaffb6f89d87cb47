// Loopback TCP for tests: a bare camera-protocol peer whose bytes the test
// writes and reads itself, with no camera-link code in between, and a port
// that refuses connections.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"
#include "sim/wire.h"

namespace pv::test {

// One camera-protocol message as it crossed the wire.
struct WireMessage {
    uint32_t magic;
    uint32_t length;
    uint16_t type;
    std::vector<uint8_t> bytes;    // the whole message, header included
    std::vector<uint8_t> payload;  // what follows the header
};

// The test's end of a loopback TCP connection.
class LoopbackPeer {
public:
    // Dials 127.0.0.1:port; Connected() tells whether it answered.
    explicit LoopbackPeer(uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            Close();
    }
    ~LoopbackPeer() { Close(); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool Send(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool SendCommand(uint16_t type) const { return Send(camsim::BuildMessage(type, {})); }

    // Exactly n bytes, or nothing when the stream ends or the time runs out.
    std::optional<std::vector<uint8_t>> Read(size_t n, int timeoutMs = 5000) {
        std::vector<uint8_t> out(n);
        size_t done = 0;
        const auto until = Deadline(timeoutMs);
        while (done < n) {
            if (!WaitReadable(until))
                return std::nullopt;
            const ssize_t got = ::recv(m_fd, out.data() + done, n - done, 0);
            if (got <= 0) {
                m_ended = true;
                return std::nullopt;
            }
            done += static_cast<size_t>(got);
        }
        return out;
    }

    std::optional<WireMessage> ReadMessage(int timeoutMs = 5000) {
        auto header = Read(camsim::kHeaderBytes, timeoutMs);
        if (!header)
            return std::nullopt;
        using camsim::wire::GetU16;
        using camsim::wire::GetU32;
        WireMessage m{GetU32(header->data()),
                      GetU32(header->data() + 4),
                      GetU16(header->data() + 8),
                      *header,
                      {}};
        if (m.length > camsim::kHeaderBytes) {
            auto payload = Read(m.length - camsim::kHeaderBytes, timeoutMs);
            if (!payload)
                return std::nullopt;
            m.payload = std::move(*payload);
            m.bytes.insert(m.bytes.end(), m.payload.begin(), m.payload.end());
        }
        return m;
    }

    // The next message that is not a keep-alive.
    std::optional<WireMessage> ReadCommand(int timeoutMs = 5000) {
        for (;;) {
            auto m = ReadMessage(timeoutMs);
            if (!m || m->type != IRF_PKT_KEEP_ALIVE)
                return m;
        }
    }

    // True when the other end closed the stream (after any bytes still waiting).
    bool EndsWithin(int timeoutMs) {
        uint8_t sink[65536];
        const auto until = Deadline(timeoutMs);
        while (!m_ended) {
            if (!WaitReadable(until))
                return false;
            if (::recv(m_fd, sink, sizeof sink, 0) <= 0)
                m_ended = true;
        }
        return true;
    }

    // True when nothing at all arrives for this long.
    bool QuietFor(int ms) const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

protected:
    explicit LoopbackPeer(int fd, std::nullptr_t) : m_fd(fd) {}

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Deadline(int ms) {
        return Clock::now() + std::chrono::milliseconds(ms);
    }
    bool WaitReadable(Clock::time_point until) const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        return left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0;
    }

    int m_fd = -1;
    bool m_ended = false;
};

// One connected loopback pair: `client` is the library's socket, the peer
// itself the camera's end.
class LoopbackPair : public LoopbackPeer {
public:
    LoopbackPair() : LoopbackPair(Listener()) {}
    ~LoopbackPair() { CloseClient(); }

    void CloseClient() {
        if (client >= 0)
            ::close(client);
        client = -1;
    }

    int client = -1;

private:
    struct Accepted {
        int client;
        int camera;
    };
    explicit LoopbackPair(Accepted a) : LoopbackPeer(a.camera, nullptr), client(a.client) {}
    static Accepted Listener() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(client);
            client = -1;
        }
        const int camera = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        return {client, camera};
    }
};

// A loopback port that refuses every connection for as long as this lives: a
// socket bound to it that never listens. Holding the port keeps tests that
// run at the same time from taking it (a port merely closed again could be
// handed to another test's listener). wanted 0 picks a free port.
class RefusingPort {
public:
    explicit RefusingPort(uint16_t wanted = 0) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when the port could not be bound.
    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

}  // namespace pv::test
