// TCP/IP sockets as the camera link uses them: IPv4 stream and datagram
// sockets, connect with a time-out, waits for readiness, whole sends that
// never raise SIGPIPE, and the system's error texts. A socket is an int; -1
// is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pv {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// IPv4 address and port in host byte order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};
inline constexpr uint32_t kIpv4None = 0xFFFFFFFFu;  // 255.255.255.255, also "unresolved"

// The error code of the last failed socket call on this thread.
int LastSocketError();
// The system's text for an error code, without a line end.
std::string SocketErrorText(int error);

// A new IPv4 socket: stream (TCP) or datagram (UDP); kNoSocket on failure.
SocketHandle CreateStreamSocket();
SocketHandle CreateDatagramSocket();
// Shuts both directions down (wakes every thread blocked on the socket).
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

bool BindSocket(SocketHandle socket, const Ipv4Endpoint& local);
bool ListenSocket(SocketHandle socket);
bool SetNoDelay(SocketHandle socket, bool on);
// Buffers of at least `bytes`: one the system already gives that size is left
// as it is, since a fixed size switches off the system's own growing of it.
bool EnsureReceiveBufferSize(SocketHandle socket, int bytes);
bool EnsureSendBufferSize(SocketHandle socket, int bytes);
bool SetBroadcast(SocketHandle socket, bool on);
bool SetBlocking(SocketHandle socket, bool blocking);

enum class ConnectResult { kConnected, kFailed, kTimedOut };
// Connects within timeoutMs. The socket is switched to non-blocking for the
// attempt and left non-blocking; a connect that completes with an error (a
// refusal, an unreachable host) is kFailed with LastSocketError() set.
ConnectResult ConnectWithTimeout(SocketHandle socket, const Ipv4Endpoint& remote,
                                 uint32_t timeoutMs);

enum class WaitResult { kReady, kTimedOut, kFailed };
// Waits until the socket can be read (data, end of stream or an error).
// timeoutMs < 0 waits without limit. `hungUp` (optional) tells whether both
// directions of the socket are shut.
WaitResult WaitReadable(SocketHandle socket, int timeoutMs, bool* hungUp = nullptr);
WaitResult WaitWritable(SocketHandle socket, int timeoutMs);

// Sends every byte, waiting for room as long as it takes; never raises
// SIGPIPE. Returns true when all went out; on false `failedStep` names the
// call that failed ("wait" or "send") and LastSocketError() the reason.
bool SendAll(SocketHandle socket, const void* data, size_t length, const char** failedStep);
// One receive of at most `capacity` bytes: the count, 0 at the end of the
// stream, -1 on error (retried on EINTR).
long ReceiveSome(SocketHandle socket, void* buffer, size_t capacity);
// What has already arrived, at most `capacity` bytes, without waiting: the
// count, or 0 when nothing can be read at once (also at the end of the stream
// or on an error, which a wait and ReceiveSome then report).
long ReceiveWaiting(SocketHandle socket, void* buffer, size_t capacity);

// Name resolution. A dotted quad; false when the text is none.
bool ParseDottedQuad(const char* text, uint32_t* address);
// The first IPv4 address of a host name; false when it has none.
bool LookupHostIpv4(const char* name, uint32_t* address);
// The canonical name of the local host (at most 260 bytes), empty when unknown.
std::string LocalHostName();
// The port of a service name (any protocol), 0 when unknown.
uint16_t LookupServicePort(const char* name);

}  // namespace pv
