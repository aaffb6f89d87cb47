// The one send primitive of the camera link and the keep-alive timer that
// every connection carries. Used by the senders, the receivers (negative
// acknowledgements) and the connection code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camlink/irvex.h"

namespace irvex {

// Sends one whole message on a socket: 0 when the socket is -1 or there is
// no data, -1 after a failure (logged as "select:w" or "send"), else the
// length. The caller holds the socket's send lock.
long SendPacket(IRF_SOCKET_T sock, const uint8_t* data, size_t length);

// Timer callback: one keep-alive 0x20 on the socket given as its parameter.
void KeepAliveProc(void* param);

// Starts a keep-alive timer for the socket (a keep-alive at once, then every
// period) and stores it in *timer; NULL there when the system refuses.
void StartKeepAlive(IRF_SOCKET_T sock, IRF_TIMER_T* timer);
// Stops a keep-alive timer. With `wait`, a keep-alive already running is
// waited for (never do that holding the socket's send lock).
void StopKeepAlive(IRF_TIMER_T timer, bool wait);

// Writes the 16-byte header at the start of a message buffer.
void WriteHeader(uint8_t* message, uint32_t firstWord, uint32_t length, uint16_t type);

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace irvex
