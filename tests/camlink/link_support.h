// Test fixtures of the camera link suites: a caller record with its buffers
// and the camera information block camsim sends.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"

namespace link_test {

// A caller record with its own image and staging buffers, cleared as the
// caller must clear it.
struct CamRecord {
    explicit CamRecord(uint32_t words = IRF_FRAME_WORDS_640)
        : image(words), staging(IRF_STAGING_BYTES) {
        std::memset(&data, 0, sizeof(data));
        data.image = image.data();
        data.imageWords = words;
        data.recvBuffer = staging.data();
        data.slotIndex = -1;
    }
    std::vector<uint16_t> image;
    std::vector<uint8_t> staging;
    IRF_IR_CAM_DATA_T data;
};

// The camera information block of camsim's settings, as a record holds it.
inline IRF_IR_CAM_INFO_T InfoBlock(const camsim::Settings& settings) {
    IRF_IR_CAM_INFO_T info;
    std::vector<uint8_t> block = camsim::BuildInfoBlock(settings);
    std::memcpy(&info, block.data(), sizeof(info));
    return info;
}

}  // namespace link_test
