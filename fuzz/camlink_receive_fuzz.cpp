// Bytes from a camera: the input is what the camera sends on one connection
// (then it closes); DIDER_GetIRImages reads message after message until the
// stream ends.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camlink/irvex.h"
#include "fuzz/camera_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint16_t> image(IRF_FRAME_WORDS_640);
    static std::vector<uint8_t> staging(IRF_STAGING_BYTES);
    IRF_IR_CAM_DATA_T record;
    std::memset(&record, 0, sizeof(record));
    record.image = image.data();
    record.imageWords = static_cast<uint32_t>(image.size());
    record.recvBuffer = staging.data();
    record.slotIndex = -1;

    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    {
        CameraPeer camera(data, size);
        sock = camera.LibrarySocket();
        if (sock < 0)
            return 0;
        for (int i = 0; i < 256; ++i) {
            const int16_t status = DIDER_GetIRImages(sock, &timer, &record);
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
