// The configuration messages (0x27) a simulated camera received, as the
// item and value they carry: how the suites read the digital outputs.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camsim.h"

namespace viewtest {

struct CameraConfig {
    uint16_t item;
    uint32_t value;
    bool operator==(const CameraConfig&) const = default;
};

// In the order received; item and value sit in the message's last 32 bytes.
inline std::vector<CameraConfig> CameraConfigs(const camsim::CameraSimulator& sim) {
    std::vector<CameraConfig> out;
    for (const auto& m : sim.Messages(camsim::kTypeCameraConfig)) {
        const uint8_t* p = m.bytes.data() + m.bytes.size() - 32;
        out.push_back({static_cast<uint16_t>(p[0] | p[1] << 8),
                       static_cast<uint32_t>(p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24)});
    }
    return out;
}

}  // namespace viewtest
