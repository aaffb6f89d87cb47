// Bytes from a camera: the input is what the camera sends on one connection
// (then it closes); DIDER_GetIRImages reads message after message until the
// stream ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "camlink/irvex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    std::thread camera([&] {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::send(ends[1], data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(ends[1]);
    });

    static std::vector<uint16_t> image(IRF_FRAME_WORDS_640);
    static std::vector<uint8_t> staging(IRF_STAGING_BYTES);
    IRF_IR_CAM_DATA_T record;
    std::memset(&record, 0, sizeof(record));
    record.image = image.data();
    record.imageWords = static_cast<uint32_t>(image.size());
    record.recvBuffer = staging.data();
    record.slotIndex = -1;

    IRF_SOCKET_T sock = ends[0];
    IRF_TIMER_T timer = nullptr;
    for (int i = 0; i < 256; ++i) {
        const int16_t status = DIDER_GetIRImages(sock, &timer, &record);
        if (status == IRF_ERR_CAMERA_CLOSED || status == IRF_ERR_SOCKET) break;
        if (record.recvPending > IRF_STAGING_BYTES ||
            record.recvOffset + record.recvPending > IRF_STAGING_BYTES) {
            __builtin_trap();  // staging counters beyond the buffer
        }
    }
    // The loop may stop before the camera has sent everything: shutting our end
    // down wakes a camera blocked on a full socket, so the join never hangs.
    ::shutdown(ends[0], SHUT_RDWR);
    camera.join();
    DIDER_Disconnect(&sock, &timer);
    return 0;
}
