// Bytes from a camera to every receiver: after four control bytes, the input
// is what the camera sends on one connection (then it closes); the frame
// receiver, the lenient receiver and the service receivers take turns
// reading it until the stream ends.
//   byte 0:     bit 0 offsetShift, bits 1-2 filterMode, bit 3 a 1000-word image
//   bytes 1..3: eight 3-bit receiver numbers, used in turn (see kReceivers)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"
#include "fuzz/camera_peer.h"

namespace {

constexpr size_t kControlBytes = 4;
constexpr uint32_t kSmallImageWords = 1000;

struct Buffers {
    // Exact sizes, so AddressSanitizer sees any write past them.
    std::vector<uint16_t> image = std::vector<uint16_t>(IRF_FRAME_WORDS_640);
    std::vector<uint16_t> smallImage = std::vector<uint16_t>(kSmallImageWords);
    std::vector<uint8_t> staging = std::vector<uint8_t>(IRF_STAGING_BYTES);
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(IRF_EEPROM_BYTES);
};

int16_t Receive(int receiver, IRF_SOCKET_T sock, IRF_TIMER_T* timer, IRF_IR_CAM_DATA_T* record,
                Buffers& b) {
    switch (receiver) {
        case 0:
            return DIDER_GetIRImages(sock, timer, record);
        case 2: {
            IRF_CAM_SYS_DATA_T sys;
            return GetCamSysData(sock, timer, &sys);
        }
        case 3: {
            IRF_CAM_TEMP_TABLE_T table;
            return GetCamTempTable(sock, timer, &table);
        }
        case 4: {
            IRF_UPDATE_DATA_T update;
            return GetUpdateData(sock, timer, &update);
        }
        case 5: {
            IRF_FPGA_REG_DATA_T fpga;
            return GetFpgaRegData(sock, timer, &fpga);
        }
        case 6:
            return RecvEEPROM(sock, timer, b.eeprom.data());
        default:  // 1 and 7: the lenient receiver gets two numbers
            return GetIRImages(sock, timer, record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes)
        return 0;
    const uint8_t flags = data[0];
    const uint32_t schedule = data[1] | (data[2] << 8) | (data[3] << 16);
    data += kControlBytes;
    size -= kControlBytes;

    static Buffers buffers;
    IRF_IR_CAM_DATA_T record;
    std::memset(&record, 0, sizeof(record));
    const bool small = (flags & 8) != 0;
    record.image = small ? buffers.smallImage.data() : buffers.image.data();
    record.imageWords = small ? kSmallImageWords : static_cast<uint32_t>(buffers.image.size());
    record.recvBuffer = buffers.staging.data();
    record.slotIndex = -1;
    record.offsetShift = flags & 1;
    record.filterMode = (flags >> 1) & 3;

    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    {
        CameraPeer camera(data, size);
        sock = camera.LibrarySocket();
        if (sock < 0)
            return 0;
        for (int i = 0; i < 256; ++i) {
            const int receiver = (schedule >> (3 * (i % 8))) & 7;
            const int16_t status = Receive(receiver, sock, &timer, &record, buffers);
            if (status == IRF_ERR_CAMERA_CLOSED || status == IRF_ERR_SOCKET)
                break;
            if (record.recvPending > IRF_STAGING_BYTES ||
                record.recvOffset + record.recvPending > IRF_STAGING_BYTES) {
                __builtin_trap();  // staging counters beyond the buffer
            }
        }
    }  // shuts our end down: the camera leaves even if the loop stopped early
    DIDER_Disconnect(&sock, &timer);
    return 0;
}
