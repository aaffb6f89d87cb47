// Older camera generations as the camera sends them: the information block of
// version 0x10 and below, raw counts and grey levels by generation. Internal
// to the simulator.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camsim.h"

namespace camsim::wire {

// The older information layout: version at byte 4, resolution code at 11,
// tempMode at 52 (versions 11 and above), the rest zero.
std::vector<uint8_t> BuildOlderInfoBlock(const Settings& settings);

// Raw count of a temperature as this generation counts it.
uint16_t RawCount(const Settings& settings, float celsius);
// Grey level 0..255 of a temperature over the active range.
uint8_t GreyLevel(const Settings& settings, float celsius);

}  // namespace camsim::wire
