// The camera's side of the wire: little-endian fields written byte by byte,
// the raw frame with its telemetry row. Internal to the simulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/camsim.h"

namespace camsim::wire {

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutHeader(uint8_t* header, uint32_t magic, uint32_t length, uint16_t type);

// The range that raw counts are measured in: the one the temperature mode
// names, or the first one when the mode names none.
const Range& ActiveRange(const Settings& settings);

// Payload of one raw frame: the image rows, then the telemetry row.
std::vector<uint8_t> BuildFramePayload(const Settings& settings, const Scene& scene, int frame);

// A listening TCP socket on 127.0.0.1:port (0 picks a free port) and the
// port it got; -1 with error set ("127.0.0.1:<port>: <reason>") when it
// cannot listen.
int ListenLoopback(uint16_t port, uint16_t* bound, std::string* error);

}  // namespace camsim::wire
