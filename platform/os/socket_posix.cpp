/*
 * Wraps the POSIX socket calls for IPv4, converting between host-order endpoints and network-order
 * addresses at the edges. The waiting functions go through PollOne, which handles interruption and
 * time-outs; connecting and sending build on it. Failures are left in errno, which LastSocketError
 * reads, so a caller must fetch the code before another call on the thread overwrites it. Name
 * lookups instead report failure through their return value.
 */
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace pv {
namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(endpoint.address);
    a.sin_port = htons(endpoint.port);
    return a;
}

bool SetIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof(value)) == 0;
}

// poll, retried on EINTR with the time that is left.
int PollOne(SocketHandle socket, short events, int timeoutMs, short* revents) {
    using Clock = std::chrono::steady_clock;
    // Fixed once at the start, so repeated signals cannot stretch the wait. It is not used for a
    // zero or negative time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd p{socket, events, 0};
        int left = timeoutMs;
        // Only a positive time-out shrinks: 1000 ms interrupted after 300 ms polls again for about
        // 700. Zero still checks once without waiting, and a negative value waits without limit.
        if (timeoutMs > 0) {
            auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            left = rest.count() > 0 ? static_cast<int>(rest.count()) : 0;
        }
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (revents != nullptr)
            *revents = p.revents;
        // poll counts an invalid descriptor as ready. Turning it into an error keeps callers from
        // taking it for a usable socket.
        if (n > 0 && (p.revents & POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        return n;
    }
}

}  // namespace

int LastSocketError() {
    return errno;
}

std::string SocketErrorText(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, in the buffer or a static string.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    return text != nullptr ? text : "";
}

SocketHandle CreateStreamSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

SocketHandle CreateDatagramSocket() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void ShutdownSocket(SocketHandle socket) {
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
    if (socket >= 0)
        close(socket);
}

bool BindSocket(SocketHandle socket, const Ipv4Endpoint& local) {
    sockaddr_in a = ToSockaddr(local);
    return bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
}

bool ListenSocket(SocketHandle socket) {
    return listen(socket, SOMAXCONN) == 0;
}

bool SetNoDelay(SocketHandle socket, bool on) {
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

namespace {

// Sets the size only when the current one is smaller or cannot be read.
bool EnsureBufferSize(SocketHandle socket, int option, int bytes) {
    int current = 0;
    socklen_t length = sizeof(current);
    if (getsockopt(socket, SOL_SOCKET, option, &current, &length) == 0 && current >= bytes)
        return true;
    return SetIntOption(socket, SOL_SOCKET, option, bytes);
}

}  // namespace

bool EnsureReceiveBufferSize(SocketHandle socket, int bytes) {
    return EnsureBufferSize(socket, SO_RCVBUF, bytes);
}

bool EnsureSendBufferSize(SocketHandle socket, int bytes) {
    return EnsureBufferSize(socket, SO_SNDBUF, bytes);
}

bool SetBroadcast(SocketHandle socket, bool on) {
    return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool SetBlocking(SocketHandle socket, bool blocking) {
    // The current flags are read first so that only O_NONBLOCK changes.
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0;
}

ConnectResult ConnectWithTimeout(SocketHandle socket, const Ipv4Endpoint& remote,
                                 uint32_t timeoutMs) {
    if (!SetBlocking(socket, false))
        return ConnectResult::kFailed;
    sockaddr_in a = ToSockaddr(remote);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) {
        return ConnectResult::kConnected;
    }
    // EINPROGRESS means the attempt goes on in the background; any other error is final.
    if (errno != EINPROGRESS)
        return ConnectResult::kFailed;
    short revents = 0;
    int n = PollOne(socket, POLLOUT, static_cast<int>(timeoutMs), &revents);
    if (n < 0)
        return ConnectResult::kFailed;
    if (n == 0) {
        // poll sets no error code when time runs out, so one is supplied for LastSocketError.
        errno = ETIMEDOUT;
        return ConnectResult::kTimedOut;
    }
    // Writable also means "finished with an error": the outcome is in SO_ERROR.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return ConnectResult::kFailed;
    }
    if (error != 0) {
        // getsockopt hands the outcome over as a value, not in errno, so it is copied to where
        // LastSocketError looks.
        errno = error;
        return ConnectResult::kFailed;
    }
    return ConnectResult::kConnected;
}

WaitResult WaitReadable(SocketHandle socket, int timeoutMs, bool* hungUp) {
    short revents = 0;
    int n = PollOne(socket, POLLIN, timeoutMs, &revents);
    // Written on every outcome, false after a time-out or failure. poll reports POLLHUP although
    // only POLLIN was asked for.
    if (hungUp != nullptr)
        *hungUp = n > 0 && (revents & POLLHUP) != 0;
    if (n < 0)
        return WaitResult::kFailed;
    return n == 0 ? WaitResult::kTimedOut : WaitResult::kReady;
}

WaitResult WaitWritable(SocketHandle socket, int timeoutMs) {
    int n = PollOne(socket, POLLOUT, timeoutMs, nullptr);
    if (n < 0)
        return WaitResult::kFailed;
    return n == 0 ? WaitResult::kTimedOut : WaitResult::kReady;
}

bool SendAll(SocketHandle socket, const void* data, size_t length, const char** failedStep) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        // Waiting before each send makes the loop work on non-blocking sockets too, such as those
        // ConnectWithTimeout leaves behind, without spinning while the buffer is full.
        if (WaitWritable(socket, -1) != WaitResult::kReady) {
            if (failedStep != nullptr)
                *failedStep = "wait";
            return false;
        }
        ssize_t n = send(socket, p, length, MSG_NOSIGNAL);
        if (n < 0) {
            // The room poll saw may be gone by the time of the send; that is no failure, and the
            // loop waits again.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            if (failedStep != nullptr)
                *failedStep = "send";
            return false;
        }
        // send may take only part: of 1000 bytes with 600 accepted, the next round offers the
        // remaining 400.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// On a non-blocking socket with nothing waiting this returns -1 with EAGAIN, so callers there wait
// for readiness first.
long ReceiveSome(SocketHandle socket, void* buffer, size_t capacity) {
    for (;;) {
        ssize_t n = recv(socket, buffer, capacity, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

long ReceiveWaiting(SocketHandle socket, void* buffer, size_t capacity) {
    const int saved = errno;  // nothing waiting is no failure to report
    // MSG_DONTWAIT affects this call alone and leaves the socket's blocking mode unchanged.
    const ssize_t n = recv(socket, buffer, capacity, MSG_DONTWAIT);
    errno = saved;
    return n > 0 ? static_cast<long>(n) : 0;
}

bool ParseDottedQuad(const char* text, uint32_t* address) {
    in_addr a{};
    // inet_pton accepts only the full four-part decimal form. On failure *address is left
    // untouched.
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1)
        return false;
    *address = ntohl(a.s_addr);
    return true;
}

bool LookupHostIpv4(const char* name, uint32_t* address) {
    if (name == nullptr || *name == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    *address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    // The list belongs to the resolver library and is freed only after the address has been copied
    // out.
    freeaddrinfo(result);
    return true;
}

std::string LocalHostName() {
    char name[261] = {};
    // One byte less than the buffer is offered, so the last zero stays and the name is terminated
    // even if cut short.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return "";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // The plain host name stands in when the resolver gives no canonical one.
    std::string canonical = name;
    if (getaddrinfo(name, nullptr, &hints, &result) == 0 && result != nullptr) {
        if (result->ai_canonname != nullptr)
            canonical = result->ai_canonname;
        freeaddrinfo(result);
    }
    if (canonical.size() > 260)
        canonical.resize(260);
    return canonical;
}

uint16_t LookupServicePort(const char* name) {
    if (name == nullptr)
        return 0;
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // The reentrant form keeps its strings in the local buffer, not in storage shared between
    // threads. An unknown service can return 0 with found null, so both are checked.
    if (getservbyname_r(name, nullptr, &entry, buffer, sizeof(buffer), &found) != 0 ||
        found == nullptr) {
        return 0;
    }
    // s_port is an int holding the port in network byte order.
    return ntohs(static_cast<uint16_t>(found->s_port));
}

}  // namespace pv
