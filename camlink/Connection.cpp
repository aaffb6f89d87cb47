// Opening and closing the TCP connection to a camera.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "camlink/Link.h"
#include "camlink/Messages.h"
#include "camlink/NetLog.h"
#include "camlink/Slots.h"
#include "platform/os/format.h"
#include "platform/os/socket.h"

namespace irvex {
namespace {

constexpr uint32_t kConnectTimeoutMs = 2000;
// A camera that accepts the connection but never answers the information
// request must not hold the connecting thread for ever.
constexpr int kInfoReplyTimeoutMs = 5000;
constexpr int kSocketBufferBytes = 0x20000;

uint16_t ResolvePort(const char* port) {
    if (port == nullptr || *port == '\0')
        return 0;
    if (*port >= '0' && *port <= '9')
        return static_cast<uint16_t>(pv::ParseLong(port, 0));
    return pv::LookupServicePort(port);
}

// IPv4 only. An unresolvable host gives 255.255.255.255; no host text means
// the local host.
pv::Ipv4Endpoint ResolveAddress(const char* host, const char* port) {
    pv::Ipv4Endpoint endpoint;
    endpoint.port = ResolvePort(port);
    std::string name = host != nullptr ? host : pv::LocalHostName();
    uint32_t address = pv::kIpv4None;
    if (!pv::ParseDottedQuad(name.c_str(), &address) && name != "255.255.255.255" &&
        !pv::LookupHostIpv4(name.c_str(), &address)) {
        address = pv::kIpv4None;
    }
    endpoint.address = address;
    return endpoint;
}

bool Fail(pv::SocketHandle s, const char* operation) {
    if (operation != nullptr)
        LogSocketError(pv::LastSocketError(), operation);
    pv::CloseSocket(s);
    return false;
}

bool ConnectTcp(IRF_SOCKET_T* sock, const char* host, const char* port) {
    if (*sock != IRF_NO_SOCKET)
        return false;
    pv::SocketHandle s = pv::CreateStreamSocket();
    if (s == pv::kNoSocket) {
        LogSocketError(pv::LastSocketError(), "socket");
        return false;
    }
    const pv::Ipv4Endpoint local = ResolveAddress(nullptr, "0");
    if (local.address == 0 && local.port == 0) {
        WriteNetLog("inet_addr", "Socket address is null.");
        return Fail(s, nullptr);
    }
    if (!pv::BindSocket(s, pv::Ipv4Endpoint{}))
        return Fail(s, "bind");
    const pv::Ipv4Endpoint remote = ResolveAddress(host, port);
    if (!pv::SetNoDelay(s, true))
        return Fail(s, "TCP_NODELAY");
    // Room for frames; on Linux the default receive buffer already has it and
    // keeps growing with the stream, which a fixed size would stop.
    if (!pv::EnsureReceiveBufferSize(s, kSocketBufferBytes) ||
        !pv::EnsureSendBufferSize(s, kSocketBufferBytes)) {
        return Fail(s, "SO_RCVBUF");
    }
    // A refused or unreachable camera is a failure, not a connection.
    if (pv::ConnectWithTimeout(s, remote, kConnectTimeoutMs) != pv::ConnectResult::kConnected) {
        return Fail(s, "connect");
    }
    if (!pv::SetBlocking(s, true))
        return Fail(s, "connect");
    *sock = s;
    return true;
}

bool OpenListener(IRF_SOCKET_T* sock, const char* port, int type) {
    if (*sock != IRF_NO_SOCKET)
        return false;
    pv::SocketHandle s = type == IRF_SOCK_DGRAM    ? pv::CreateDatagramSocket()
                         : type == IRF_SOCK_STREAM ? pv::CreateStreamSocket()
                                                   : pv::kNoSocket;
    if (s == pv::kNoSocket) {
        LogSocketError(pv::LastSocketError(), "socket");
        return false;
    }
    if (type == IRF_SOCK_DGRAM && !pv::SetBroadcast(s, true))
        return Fail(s, nullptr);
    pv::Ipv4Endpoint local;
    local.port = ResolvePort(port);
    if (!pv::BindSocket(s, local))
        return Fail(s, "bind");
    if (type == IRF_SOCK_STREAM && !pv::ListenSocket(s))
        return Fail(s, "listen");
    *sock = s;
    return true;
}

// Closes a link so that nothing of it outlives the socket: senders and the
// keep-alive see it closing, blocked calls wake, a running keep-alive is
// waited for, the slot is released, and only then is the socket closed.
void CloseLink(IRF_SOCKET_T sock, IRF_TIMER_T* timer) {
    std::shared_ptr<LinkState> link = FindLink(sock);
    if (link)
        link->closing = true;
    pv::ShutdownSocket(sock);
    IRF_TIMER_T running = nullptr;
    if (timer != nullptr) {
        if (link) {
            std::lock_guard<std::mutex> guard(link->sendLock);
            running = *timer;
            *timer = nullptr;
        } else {
            running = *timer;
            *timer = nullptr;
        }
    }
    StopKeepAlive(running, true);
    {
        std::lock_guard<std::mutex> guard(SlotLock());
        ReleaseSlot(OwnerOfSocket(sock));
    }
    ForgetLink(sock);
    pv::CloseSocket(sock);
}

// Bounds the whole information exchange, not only its first byte: when the
// camera has not sent all of its block in time the socket is shut down, so
// the receive returns.
class InfoDeadline {
public:
    InfoDeadline(IRF_SOCKET_T sock, int ms)
        : m_thread([this, sock, ms] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                      [this] { return m_done; })) {
                  m_expired = true;
                  pv::ShutdownSocket(sock);
              }
          }) {}
    ~InfoDeadline() { Finish(); }
    InfoDeadline(const InfoDeadline&) = delete;
    InfoDeadline& operator=(const InfoDeadline&) = delete;
    // Ends the watch; true when the time ran out first.
    bool Finish() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_expired;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;     // m_lock
    bool m_expired = false;  // written by the watch before it ends
    std::thread m_thread;
};

}  // namespace

}  // namespace irvex

using namespace irvex;

extern "C" {

IRVEX_API int16_t OpenConnect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                              const char* port, int family, int type) {
    if (sock == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    *sock = IRF_NO_SOCKET;
    if (family != IRF_AF_INET)
        return IRF_ERR_HANDLE;
    if (type != IRF_SOCK_STREAM)
        return OpenListener(sock, port, type) ? IRF_OK : IRF_ERR_HANDLE;
    if (!ConnectTcp(sock, host, port))
        return IRF_ERR_HANDLE;
    LinkFor(*sock, true);
    StartKeepAlive(*sock, timer);
    return IRF_OK;
}

IRVEX_API int16_t CloseConnect(IRF_SOCKET_T* sock, IRF_TIMER_T timer) {
    if (sock == nullptr)
        return IRF_ERR_ARGUMENT;
    if (*sock == IRF_NO_SOCKET)
        return IRF_OK;
    CloseLink(*sock, &timer);
    *sock = IRF_NO_SOCKET;
    return IRF_OK;
}

IRVEX_API int16_t DIDER_Disconnect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer) {
    if (sock == nullptr)
        return IRF_ERR_ARGUMENT;
    if (*sock != IRF_NO_SOCKET)
        CloseLink(*sock, timer);
    *sock = IRF_NO_SOCKET;
    if (timer != nullptr)
        *timer = NoTimerAfterClose();
    return IRF_OK;
}

IRVEX_API int16_t DIDER_Connect2(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                                 uint16_t port, IRF_IR_CAM_DATA_T* data) {
    if (sock == nullptr || timer == nullptr)
        return IRF_ERR_ARGUMENT;
    *sock = IRF_NO_SOCKET;
    *timer = NoTimerAfterClose();
    if (data == nullptr)
        return IRF_ERR_ARGUMENT;
    const std::string portText = pv::StrFormat("%u", static_cast<unsigned>(port));
    int16_t status = OpenConnect(sock, timer, host, portText.c_str(), IRF_AF_INET, IRF_SOCK_STREAM);
    if (status != IRF_OK) {
        *sock = IRF_NO_SOCKET;
        *timer = NoTimerAfterClose();
        return status;
    }
    status = DIDER_SendCommand(*sock, timer, IR_CMD_CAMERA_INFO);
    if (status == IRF_OK && data->recvPending == 0 &&
        pv::WaitReadable(*sock, kInfoReplyTimeoutMs) == pv::WaitResult::kTimedOut) {
        WriteNetLog("recv", "The camera did not answer the information request.\r\n");
        status = IRF_ERR_HANDLE;
    }
    if (status == IRF_OK) {
        InfoDeadline deadline(*sock, kInfoReplyTimeoutMs);
        status = DIDER_GetIRImages(*sock, timer, data);
        if (deadline.Finish()) {
            WriteNetLog("recv", "The camera sent only part of its information.\r\n");
            status = IRF_ERR_HANDLE;
        }
    }
    if (status == IRF_OK) {
        const uint8_t version = data->camInfo.infoVersion;
        const uint8_t sensor = data->camInfo.sensorCode;
        if (version >= 0x20 && (sensor == 0x20 || sensor == 0x21))
            return IRF_OK;
        status = IRF_ERR_SENSOR;
    }
    CloseConnect(sock, *timer);
    // The slot went with the connection.
    data->slotIndex = -1;
    data->slot = nullptr;
    data->meanFrame = nullptr;
    *sock = IRF_NO_SOCKET;
    *timer = NoTimerAfterClose();
    return status;
}

IRVEX_API int16_t DIDER_Connect(IRF_SOCKET_T* sock, IRF_TIMER_T* timer, const char* host,
                                IRF_IR_CAM_DATA_T* data) {
    return DIDER_Connect2(sock, timer, host, IRF_DEFAULT_PORT, data);
}

}  // extern "C"
