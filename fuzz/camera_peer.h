// The camera's end of a fuzz connection: a socket pair whose camera side sends
// the input on its own thread and meanwhile drains what the library sends back
// (NAKs, keep-alives), so neither side can block the other on a full socket.
// The camera ends its side after the input and leaves once the library's side
// is shut (the destructor does that, so the join never hangs).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <thread>

class CameraPeer {
public:
    CameraPeer(const uint8_t* data, size_t size) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_ends) != 0)
            return;
        m_camera = std::thread([this, data, size] { Send(data, size); });
    }
    ~CameraPeer() {
        if (!m_camera.joinable())
            return;
        ::shutdown(m_ends[0], SHUT_RDWR);
        m_camera.join();
    }
    CameraPeer(const CameraPeer&) = delete;
    CameraPeer& operator=(const CameraPeer&) = delete;

    // The library's end, -1 when the pair could not be made. The caller closes
    // it (DIDER_Disconnect) after this object is gone.
    int LibrarySocket() const { return m_camera.joinable() ? m_ends[0] : -1; }

private:
    void Send(const uint8_t* data, size_t size) {
        const int sock = m_ends[1];
        size_t done = 0;
        uint8_t scrap[4096];
        if (size == 0)
            ::shutdown(sock, SHUT_WR);
        for (;;) {
            pollfd p{sock, static_cast<short>(POLLIN | (done < size ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, -1) < 0)
                break;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(sock, scrap, sizeof(scrap), MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    break;
            }
            if (done < size && (p.revents & POLLOUT)) {
                const ssize_t n =
                    ::send(sock, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    done += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    done = size;
                if (done == size)
                    ::shutdown(sock, SHUT_WR);
            }
        }
        ::close(sock);
    }

    int m_ends[2] = {-1, -1};
    std::thread m_camera;
};
