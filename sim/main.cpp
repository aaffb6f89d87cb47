// camsim: the simulated thermal camera as a program. Serves 127.0.0.1 until
// SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/format.h"
#include "sim/camsim.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: camsim [--port N] [--sensor 0x20|0x21] [--fps N]\n"
                 "  --port N     TCP port on 127.0.0.1 (default 15001, 0 = any free port)\n"
                 "  --sensor S   0x21 = 640 x 480 (default), 0x20 = 384 x 288\n"
                 "  --fps N      frames per second (default 30, 0 = as fast as the peer reads)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 15001;
    camsim::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage();
            return 0;
        }
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            port = pv::ParseLong(value, -1);
            if (port < 0 || port > 65535) {
                std::fprintf(stderr, "camsim: bad port \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (option == "--sensor") {
            const long sensor = std::strtol(value.c_str(), nullptr, 0);
            if (sensor != 0x20 && sensor != 0x21) {
                std::fprintf(stderr, "camsim: sensor must be 0x20 or 0x21, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.sensor = static_cast<uint8_t>(sensor);
        } else if (option == "--fps") {
            const double fps = pv::ParseDouble(value, -1.0);
            if (!(fps >= 0.0) || fps > 100000.0) {
                std::fprintf(stderr, "camsim: bad frame rate \"%s\"\n", value.c_str());
                return 2;
            }
            settings.frameRate = fps;
        } else {
            return Usage();
        }
    }

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    camsim::CameraSimulator camera(settings);
    if (!camera.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "camsim: cannot listen: %s\n", camera.Error().c_str());
        return 1;
    }
    const camsim::Geometry size = camsim::SensorSize(settings.sensor);
    std::printf(
        "camsim: listening on 127.0.0.1:%u (sensor 0x%02X, %d x %d, %s fps)\n",
        static_cast<unsigned>(camera.Port()), settings.sensor, size.width, size.height,
        settings.frameRate > 0 ? pv::StrFormat("%g", settings.frameRate).c_str() : "as many");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    camera.Stop();
    std::printf("camsim: stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
