// The camera's service replies: system data, the temperature table halves,
// the update and FPGA register replies and the 0xA2 reply. Internal to the
// simulator.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camsim.h"

namespace camsim::wire {

struct Reply {
    uint16_t type;
    std::vector<uint8_t> payload;
};

// Whether a request the camera acts on has the length its type fixes and,
// where the sender writes no value of its own there, the magic. The camera
// ignores any other copy of such a request; other types are not checked.
bool WellFormedRequest(uint32_t magic, uint32_t length, uint16_t type);

// What the camera sends back for one whole, well-formed received message, in
// order; empty for messages it answers otherwise or not at all.
std::vector<Reply> ServiceReplies(const Settings& settings, const uint8_t* message,
                                  uint32_t length);

}  // namespace camsim::wire
