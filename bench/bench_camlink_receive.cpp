// Receiving 640 x 481 raw frames from the simulated camera over loopback, as
// fast as it sends them: frames per second and bytes per second of
// DIDER_GetIRImages on one receiving thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"

namespace {

void BM_ReceiveFrames(benchmark::State& state) {
    camsim::Settings settings;
    settings.sensor = 0x21;
    settings.frameRate = 0;  // as fast as we read
    camsim::CameraSimulator sim(settings);
    if (!sim.Start(0)) {
        state.SkipWithError("camsim did not start");
        return;
    }
    std::vector<uint16_t> image(IRF_FRAME_WORDS_640);
    std::vector<uint8_t> staging(IRF_STAGING_BYTES);
    IRF_IR_CAM_DATA_T data;
    std::memset(&data, 0, sizeof(data));
    data.image = image.data();
    data.imageWords = IRF_FRAME_WORDS_640;
    data.recvBuffer = staging.data();
    IRF_SOCKET_T sock = -1;
    IRF_TIMER_T timer = nullptr;
    if (DIDER_Connect2(&sock, &timer, "127.0.0.1", sim.Port(), &data) != IRF_OK ||
        DIDER_SendCommand(sock, &timer, IR_CMD_STREAM_START) != IRF_OK) {
        state.SkipWithError("no connection to camsim");
        DIDER_Disconnect(&sock, &timer);
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        if (DIDER_GetIRImages(sock, &timer, &data) != IRF_OK || data.msgKind != IRF_KIND_FRAME) {
            state.SkipWithError("receive failed");
            break;
        }
        benchmark::DoNotOptimize(image.data());
        ++frames;
    }
    DIDER_Disconnect(&sock, &timer);
    const int64_t frameBytes = 16 + 2 * static_cast<int64_t>(IRF_FRAME_WORDS_640);
    state.SetBytesProcessed(frames * frameBytes);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveFrames)->UseRealTime()->MinTime(3.0);

}  // namespace
