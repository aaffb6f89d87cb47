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

// What the camera sends back for one whole received message, in order;
// empty for messages it answers otherwise or not at all.
std::vector<Reply> ServiceReplies(const Settings& settings, const uint8_t* message,
                                  uint32_t length);

}  // namespace camsim::wire
