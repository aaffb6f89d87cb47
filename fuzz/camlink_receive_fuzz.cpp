// Bytes from a camera: the input is what the camera sends on one connection
// (then it closes); DIDER_GetIRImages reads message after message until the
// stream ends.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "camlink/irvex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    // The camera sends the input and meanwhile drains what the library sends
    // back (NAKs, keep-alives): a camera that only sent would block on a full
    // socket while the library blocks sending it a NAK. It ends its side after
    // the input and leaves once the library's side is shut.
    std::thread camera([&] {
        size_t done = 0;
        uint8_t scrap[4096];
        if (size == 0)
            ::shutdown(ends[1], SHUT_WR);
        for (;;) {
            pollfd p{ends[1], static_cast<short>(POLLIN | (done < size ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, -1) < 0)
                break;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(ends[1], scrap, sizeof(scrap), MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    break;
            }
            if (done < size && (p.revents & POLLOUT)) {
                const ssize_t n =
                    ::send(ends[1], data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    done += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    done = size;
                if (done == size)
                    ::shutdown(ends[1], SHUT_WR);
            }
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
        if (status == IRF_ERR_CAMERA_CLOSED || status == IRF_ERR_SOCKET)
            break;
        if (record.recvPending > IRF_STAGING_BYTES ||
            record.recvOffset + record.recvPending > IRF_STAGING_BYTES) {
            __builtin_trap();  // staging counters beyond the buffer
        }
    }
    // The loop may stop before the camera has sent everything: shutting our end
    // down lets the camera's side see the end, so the join never hangs.
    ::shutdown(ends[0], SHUT_RDWR);
    camera.join();
    DIDER_Disconnect(&sock, &timer);
    return 0;
}
