/*
 * Turns settings and a scene into the bytes the simulated camera sends, and opens the loopback
 * listening socket. For a frame, the scene's temperatures become grey levels or 16-bit counts; the
 * counts may be measured into a telemetry row before they are written out as bytes. The info block
 * and the EEPROM image are built separately, and BuildMessage puts a header before a payload. The
 * builders keep no state of their own between calls.
 */
#include "sim/wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "camlink/irvex.h"
#include "platform/os/format.h"
#include "sim/generations.h"

namespace camsim {

// The block has room for two ranges before one range's fields run into the next's.
constexpr int kBlockRanges = 2;

namespace wire {

namespace {

static_assert(kMagic == IRF_MAGIC && kHeaderBytes == IRF_HEADER_BYTES);
static_assert(kTypeAck == IRF_PKT_ACK && kTypeNak == IRF_PKT_NAK &&
              kTypeKeepAlive == IRF_PKT_KEEP_ALIVE && kTypeStreamStart == IRF_PKT_STREAM_START &&
              kTypeRawFrame == IRF_PKT_FRAME && kTypeInfoRequest == IRF_PKT_CAMERA_INFO_REQ &&
              kTypeInfo == IRF_PKT_CAMERA_INFO && kTypeCameraConfig == IRF_PKT_CAMERA_CONFIG &&
              kTypeEepromWrite == IRF_PKT_SET_EEPROM && kTypeEepromRequest == IRF_PKT_GET_EEPROM &&
              kTypeEeprom == IRF_PKT_EEPROM);
static_assert(kInfoBytes == IRF_CAM_INFO_BYTES && kEepromBytes == IRF_EEPROM_BYTES &&
              kMatchingOffset == IRF_EEPROM_MATCHING_OFFSET);

// Our telemetry: the frame's extremes and mean, and per horizontal band (ten
// bands) its extremes and its sum over its pixel count.
constexpr int kBands = 10;

// Minimums start at the top and maximums at 0 so that the first pixel replaces both. A band
// without pixels keeps 0xFFFF and 0 with a count of 0.
struct Telemetry {
    uint16_t frameMin = 0xFFFF;
    uint16_t frameMax = 0;
    // Left unset here; Measure fills both arrays before it compares.
    uint16_t bandMin[kBands];
    uint16_t bandMax[kBands];
    uint32_t bandSum[kBands] = {};
    uint32_t bandCount[kBands] = {};
    uint32_t frameSum = 0;
    uint32_t frameCount = 0;
};

// pixels must hold at least width * height values; any beyond that, such as the telemetry row, are
// not read.
Telemetry Measure(const std::vector<uint16_t>& pixels, int width, int height) {
    Telemetry t;
    std::fill(std::begin(t.bandMin), std::end(t.bandMin), 0xFFFF);
    std::fill(std::begin(t.bandMax), std::end(t.bandMax), 0);
    for (int y = 0; y < height; ++y) {
        // Bands may differ by a row: with 288 rows, row 28 is in band 0 (280 / 288) and row 29 in
        // band 1 (290 / 288). As y is below height, the result stays below kBands.
        const int band = y * kBands / height;
        for (int x = 0; x < width; ++x) {
            const uint16_t v = pixels[static_cast<size_t>(y) * width + x];
            t.bandMin[band] = std::min(t.bandMin[band], v);
            t.bandMax[band] = std::max(t.bandMax[band], v);
            t.bandSum[band] += v;  // u32 on the camera too: wraps, never traps
            ++t.bandCount[band];
        }
    }
    for (int k = 0; k < kBands; ++k) {
        t.frameMin = std::min(t.frameMin, t.bandMin[k]);
        t.frameMax = std::max(t.frameMax, t.bandMax[k]);
        t.frameSum += t.bandSum[k];
        t.frameCount += t.bandCount[k];
    }
    return t;
}

// The low half goes first: 0x00012345 becomes 0x2345 followed by 0x0001.
void PutWord32(uint16_t* row, int word, uint32_t v) {
    row[word] = static_cast<uint16_t>(v);
    row[word + 1] = static_cast<uint16_t>(v >> 16);
}

// Layout 3 is layout 2 moved up by 22 words; a row of unknown layout keeps
// the layout-2 places behind its unknown first word.
void WriteTelemetry(uint16_t* row, uint32_t magic, const Telemetry& t) {
    // The magic stays at word 0 whatever the shift. With shift 22 the last word written is 142, so
    // the row needs at least 143 words.
    const int shift = magic == kTelemetryLayout3 ? 22 : 0;
    PutWord32(row, 0, magic);
    row[74 + shift] = t.frameMin;
    row[75 + shift] = t.frameMax;
    for (int k = 0; k < kBands; ++k) {
        row[54 + shift + 2 * k] = t.bandMin[k];
        row[55 + shift + 2 * k] = t.bandMax[k];
        PutWord32(row, 76 + shift + 2 * k, t.bandSum[k]);
        PutWord32(row, 98 + shift + 2 * k, t.bandCount[k]);
    }
    PutWord32(row, 96 + shift, t.frameSum);
    PutWord32(row, 118 + shift, t.frameCount);
    // Adding half the count rounds to the nearest: a sum of 7 over 2 pixels gives 4. The 64-bit
    // type keeps that addition from overflowing.
    row[120 + shift] =
        t.frameCount ? static_cast<uint16_t>(
                           (static_cast<uint64_t>(t.frameSum) + t.frameCount / 2) / t.frameCount)
                     : 0;
}

}  // namespace

// length is that of the whole message, header included. Bytes 10 to 15 are cleared because the
// buffer may hold old contents.
void PutHeader(uint8_t* header, uint32_t magic, uint32_t length, uint16_t type) {
    PutU32(header, magic);
    PutU32(header + 4, length);
    PutU16(header + 8, type);
    std::memset(header + 10, 0, 6);
}

const Range& ActiveRange(const Settings& settings) {
    const unsigned mode = settings.tempMode;
    // ranges is packed: it has entries for the set bits of the mask only, so the index is the
    // number of set bits below mode. Mask 0b101 with mode 2 gives ranges[1]. The test for 16 comes
    // first to keep the shifts in bounds. A mode whose bit is clear, or whose index is past the
    // block, gets ranges[0].
    if (mode < 16 && (settings.rangeMask >> mode) & 1u) {
        const int j =
            std::popcount(static_cast<unsigned>(settings.rangeMask) & ((1u << mode) - 1u));
        if (j < kBlockRanges) {
            return settings.ranges[j];
        }
    }
    return settings.ranges[0];
}

// The payload size comes from the format and may exceed the image; words or bytes past it stay 0
// unless telemetry fills them.
std::vector<uint8_t> BuildFramePayload(const Settings& settings, const Scene& scene, int frame) {
    const FrameFormat format = FrameFormatOf(settings);
    const Geometry g = format.image;
    const size_t imageWords = static_cast<size_t>(g.width) * g.height;
    std::vector<float> celsius(imageWords);
    scene.Render(frame, g.width, g.height, celsius.data());

    if (format.bytesPerPixel == 1) {
        std::vector<uint8_t> grey(format.PayloadBytes(), 0);
        for (size_t i = 0; i < imageWords; ++i) {
            grey[i] = GreyLevel(settings, celsius[i]);
        }
        return grey;
    }
    std::vector<uint16_t> words(format.PayloadBytes() / 2, 0);
    for (size_t i = 0; i < imageWords; ++i) {
        words[i] = RawCount(settings, celsius[i]);
    }
    // The row starts right after the image words, so a format with telemetryRow must count it in
    // PayloadBytes.
    if (format.telemetryRow) {
        WriteTelemetry(words.data() + imageWords, settings.telemetryMagic,
                       Measure(words, g.width, g.height));
    }

    std::vector<uint8_t> payload(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        PutU16(&payload[2 * i], words[i]);
    }
    return payload;
}

// The caller owns the returned descriptor. On failure it is -1 and bound is not written.
int ListenLoopback(uint16_t port, uint16_t* bound, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = pv::StrFormat("socket: %s", std::strerror(errno));
        return -1;
    }
    // Allows a restart on the same port while old connections are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname replaces the address with the bound one, which is how port 0 becomes the number
    // the system picked.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error =
            pv::StrFormat("127.0.0.1:%u: %s", static_cast<unsigned>(port), std::strerror(errno));
        ::close(fd);
        return -1;
    }
    *bound = ntohs(address.sin_port);
    return fd;
}

}  // namespace wire

// Codes other than 0x20 all count as the larger size.
Geometry SensorSize(uint8_t sensor) {
    if (sensor == 0x20) {
        return {384, 288};
    }
    return {640, 480};
}

// Linear between the ends of the range and clamped to them: with 0 to 100 degrees on counts 1000
// to 5000, 37.5 gives 2500 and 120 gives 5000. An empty or reversed range yields rawMin, which
// avoids a division by zero.
uint16_t RawFromCelsius(const Range& range, float celsius) {
    const double span = static_cast<double>(range.highest) - range.lowest;
    if (!(span > 0.0) || range.rawMax <= range.rawMin) {
        return range.rawMin;
    }
    const double counts = static_cast<double>(range.rawMax) - range.rawMin;
    const double raw = range.rawMin + (celsius - range.lowest) * counts / span;
    return static_cast<uint16_t>(std::lround(
        std::clamp(raw, static_cast<double>(range.rawMin), static_cast<double>(range.rawMax))));
}

std::vector<uint8_t> BuildMessage(uint16_t type, const std::vector<uint8_t>& payload,
                                  uint32_t magic) {
    std::vector<uint8_t> message(kHeaderBytes + payload.size());
    wire::PutHeader(message.data(), magic, static_cast<uint32_t>(message.size()), type);
    std::copy(payload.begin(), payload.end(), message.begin() + kHeaderBytes);
    return message;
}

std::vector<uint8_t> BuildInfoBlock(const Settings& settings) {
    if (settings.infoVersion <= 0x10) {
        return wire::BuildOlderInfoBlock(settings);
    }
    // The block is a record of bytes; its wider fields are written byte by byte.
    IRF_IR_CAM_INFO_T info{};
    info.infoVersion = settings.infoVersion;
    info.sensorCode = settings.sensor;
    info.tempMode = settings.tempMode;
    IRF_InfoSetU16(&info, IRF_INFO_TEMP_OFFSET, static_cast<uint16_t>(settings.tempOffset));
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_MASK, settings.rangeMask);
    // Ranges are packed as in ActiveRange; a mask with three bits set still writes two, the room
    // the block has.
    const int present =
        std::min(std::popcount(static_cast<unsigned>(settings.rangeMask)), kBlockRanges);
    // Going through int16_t keeps negative temperatures in two's complement: -20.0 becomes -200,
    // stored as 0xFF38.
    auto tenths = [](float celsius) {
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(celsius * 10.0f)));
    };
    for (int j = 0; j < present; ++j) {
        const Range& r = settings.ranges[j];
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_LOW_TEMP(j), tenths(r.lowest));
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_HIGH_TEMP(j), tenths(r.highest));
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MIN(j), r.rawMin);
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MAX(j), r.rawMax);
        // A longer name is cut and then has no terminator; a shorter one is followed by the zeros
        // of info.
        const size_t n = std::min<size_t>(r.name.size(), IRF_INFO_RANGE_NAME_BYTES);
        std::memcpy(reinterpret_cast<uint8_t*>(&info) + IRF_INFO_RANGE_NAME(j), r.name.data(), n);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    return std::vector<uint8_t>(bytes, bytes + sizeof info);
}

// Writes the layout MatchingFromEeprom reads, thermal points first, over a background of 0xFF. The
// casts keep the bits of negative coordinates, which the reader turns back into signed values.
// Points made up of just 0 and -1 read back as an empty block.
std::vector<uint8_t> BuildEepromImage(const MatchingPoints& points) {
    std::vector<uint8_t> image(kEepromBytes, 0xFF);
    uint8_t* p = &image[kMatchingOffset];
    for (const auto* set : {&points.thermal, &points.visible}) {
        for (const auto& point : *set) {
            wire::PutU32(p, static_cast<uint32_t>(point[0]));
            wire::PutU32(p + 4, static_cast<uint32_t>(point[1]));
            p += 8;
        }
    }
    return image;
}

}  // namespace camsim
