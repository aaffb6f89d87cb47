/*
 * Settles how a camera generation's output looks from its infoVersion. FrameFormatOf picks pixel
 * size and picture geometry, while the functions in wire build the older information block and
 * turn temperatures into raw counts or grey levels. They share no state and take their choices
 * from Settings.
 */
#include "sim/generations.h"

#include <algorithm>
#include <cmath>

#include "sim/wire.h"

namespace camsim {

FrameFormat FrameFormatOf(const Settings& settings) {
    FrameFormat format;
    format.type = settings.eightBitFrames ? kTypeFrame8 : kTypeRawFrame;
    format.bytesPerPixel = settings.eightBitFrames ? 1 : 2;
    if (settings.infoVersion <= 0x10) {
        format.image = settings.resolutionCode == 1 ? Geometry{384, 288} : Geometry{320, 240};
        format.telemetryRow = false;
    } else {
        format.image = SensorSize(settings.sensor);
        format.telemetryRow = true;
    }
    return format;
}

namespace wire {

namespace {

constexpr size_t kOlderResolutionAt = 11;
constexpr size_t kOlderTempModeAt = 52;

}  // namespace

std::vector<uint8_t> BuildOlderInfoBlock(const Settings& settings) {
    std::vector<uint8_t> block(kInfoBytes, 0);
    block[4] = settings.infoVersion;
    block[kOlderResolutionAt] = settings.resolutionCode;
    if (settings.infoVersion > 10) {
        block[kOlderTempModeAt] = settings.tempMode;
    }
    return block;
}

uint16_t RawCount(const Settings& settings, float celsius) {
    if (settings.infoVersion >= 0x11 && settings.infoVersion <= 0x1F) {
        const double perCount = settings.tempMode == 1 ? 0.1 : 0.01;
        // Counts start at -30 degrees here: 36.5 degrees gives 665 in steps of 0.1 and 6650 in
        // steps of 0.01. The clamp keeps the cast to 16 bits from wrapping.
        const double raw = (static_cast<double>(celsius) + 30.0) / perCount;
        return static_cast<uint16_t>(std::lround(std::clamp(raw, 0.0, 65535.0)));
    }
    return RawFromCelsius(ActiveRange(settings), celsius);
}

uint8_t GreyLevel(const Settings& settings, float celsius) {
    const Range& range = ActiveRange(settings);
    const double span = static_cast<double>(range.highest) - range.lowest;
    // An empty or reversed range would divide by zero or flip the scale.
    if (!(span > 0.0)) {
        return 0;
    }
    const double level = (celsius - range.lowest) * 255.0 / span;
    return static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
}

}  // namespace wire

}  // namespace camsim
