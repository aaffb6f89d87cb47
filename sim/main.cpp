// camsim: the simulated thermal camera as a program. Serves 127.0.0.1 until
// SIGINT or SIGTERM; with --announce it announces itself by DNS-SD.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/format.h"
#include "sim/announce.h"
#include "sim/blackbody_scene.h"
#include "sim/camsim.h"
#include "sim/scene_script.h"
#include "sim/visible.h"

namespace {

// Usage on stderr for a bad command line, on stdout when asked for.
int Usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: camsim [--port N] [--sensor 0x20|0x21] [--fps N] [--scene demo|room]\n"
                 "              [--bb-error N] [--announce] [--info-version V] [--resolution R]\n"
                 "              [--8bit] [--visible-port N] [--visible-fps N] [--script FILE]\n"
                 "              [--help]\n"
                 "  --port N     TCP port on 127.0.0.1 (default 15001, 0 = any free port)\n"
                 "  --sensor S   0x21 = 640 x 480 (default), 0x20 = 384 x 288\n"
                 "  --fps N      frames per second (default 30, 0 = as fast as the peer reads)\n"
                 "  --scene S    demo = people walking by and a blackbody (default),\n"
                 "               room = the empty warm room\n"
                 "  --bb-error N raw counts added to every pixel of the demo (-1000..1000),\n"
                 "               for the blackbody correction to take out\n"
                 "  --announce   announce the camera by DNS-SD (_vyr-cam._tcp) through the\n"
                 "               mDNS daemon; without it camsim stays off the network\n"
                 "  --info-version V  camera generation: 0x21 (default), 0x20, 0x11..0x1F\n"
                 "               (sensor code 1, 640 x 480), 0x01..0x10 (the older\n"
                 "               information layout, frames by --resolution)\n"
                 "  --resolution R  0x10 and below: 0 = 320 x 240 (default), 1 = 384 x 288\n"
                 "  --script F   play the scene script F (people, their faces and times,\n"
                 "               room and blackbody; see the README) instead of --scene\n"
                 "  --8bit       8-bit frames 0x35, as cameras below 0x20 send them\n"
                 "               (needs --info-version below 0x20)\n"
                 "  --visible-port N  also serve the visible picture of the scene (1920 x 1080,\n"
                 "               MJPEG over HTTP) on 127.0.0.1:N (0 = any free port)\n"
                 "  --visible-fps N  frames per second of the visible picture (default 15)\n"
                 "  --help, -h   this text\n");
    // 2 is the exit status for a bad command line, so callers return this result directly; the
    // help path drops it and exits with 0.
    return 2;
}

// A whole argument as an integer (base 0 takes 0x.. as hexadecimal); false
// for text that is not entirely a number.
bool ParseWhole(const std::string& text, int base, long* out) {
    if (text.empty()) {
        return false;
    }
    // strtol reports an out-of-range number only through errno and never clears it, so an older
    // error would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    // A stop before the end of the text catches both trailing letters, as in "80x", and text with
    // no digits. On failure *out keeps its old value.
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

// Reads the options first, then applies the rules that tie them together, builds the scene, blocks
// the stop signals and starts the servers. Exits with 2 for a bad command line, 1 when a service
// cannot start and 0 after a signal or --help.
int main(int argc, char** argv) {
    long port = 15001;
    camsim::Settings settings;
    bool announce = false;
    bool demo = true;
    bool scripted = false;
    camsim::SceneScript script;
    long rawError = 0;
    long visiblePort = -1;  // -1: no visible picture
    double visibleFps = 15.0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            return 0;
        }
        if (option == "--announce") {
            announce = true;
            continue;
        }
        if (option == "--8bit") {
            settings.eightBitFrames = true;
            continue;
        }
        // Every option below takes a value, so one at the end of the line has nothing to read; an
        // unknown last word ends here too.
        if (i + 1 >= argc) {
            return Usage();
        }
        // The value is consumed whatever it looks like: in "--port --8bit" the second word is
        // taken as the port and refused.
        const std::string value = argv[++i];
        if (option == "--port") {
            // The range is checked on the long, before the cast to 16 bits for Start, where 65536
            // would turn into 0 and mean any free port.
            if (!ParseWhole(value, 10, &port) || port < 0 || port > 65535) {
                std::fprintf(stderr, "camsim: bad port \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (option == "--sensor") {
            long sensor = 0;
            if (!ParseWhole(value, 0, &sensor) || (sensor != 0x20 && sensor != 0x21)) {
                std::fprintf(stderr, "camsim: sensor must be 0x20 or 0x21, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.sensor = static_cast<uint8_t>(sensor);
        } else if (option == "--visible-port") {
            if (!ParseWhole(value, 10, &visiblePort) || visiblePort < 0 || visiblePort > 65535) {
                std::fprintf(stderr, "camsim: bad visible port \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (option == "--visible-fps") {
            char* end = nullptr;
            visibleFps = std::strtod(value.c_str(), &end);
            // Written as a negated comparison so that "nan", which strtod accepts, is refused as
            // well.
            if (value.empty() || *end != '\0' || !(visibleFps > 0.0) || visibleFps > 120.0) {
                std::fprintf(stderr, "camsim: bad visible frame rate \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (option == "--fps") {
            char* end = nullptr;
            const double fps = std::strtod(value.c_str(), &end);  // the "C" locale: never set
            if (value.empty() || *end != '\0' || !(fps >= 0.0) || fps > 100000.0) {
                std::fprintf(stderr, "camsim: bad frame rate \"%s\"\n", value.c_str());
                return 2;
            }
            settings.frameRate = fps;
        } else if (option == "--scene") {
            if (value != "demo" && value != "room") {
                std::fprintf(stderr, "camsim: scene must be demo or room, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            // Has an effect only without --script, which takes precedence wherever it stands on
            // the line.
            demo = value == "demo";
        } else if (option == "--script") {
            std::string error;
            // Only the parsing happens here. The scene needs the frame rate, and --fps may still
            // follow, so it is built after the loop.
            if (!camsim::LoadSceneScript(value, &script, &error)) {
                std::fprintf(stderr, "camsim: scene script %s: %s\n", value.c_str(), error.c_str());
                return 2;
            }
            scripted = true;
        } else if (option == "--bb-error") {
            if (!ParseWhole(value, 10, &rawError) || rawError < -1000 || rawError > 1000) {
                std::fprintf(stderr, "camsim: bad raw error \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (option == "--info-version") {
            long version = 0;
            if (!ParseWhole(value, 0, &version) || version < 0x01 || version > 0x21) {
                std::fprintf(stderr, "camsim: information version must be 0x01..0x21, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.infoVersion = static_cast<uint8_t>(version);
        } else if (option == "--resolution") {
            long resolution = -1;
            if (!ParseWhole(value, 10, &resolution) || (resolution != 0 && resolution != 1)) {
                std::fprintf(stderr, "camsim: resolution must be 0 or 1, not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            settings.resolutionCode = static_cast<uint8_t>(resolution);
        } else {
            return Usage();
        }
    }
    // Checked after the loop because the options come in any order: --8bit may precede the
    // --info-version that permits it.
    if (settings.eightBitFrames && settings.infoVersion >= 0x20) {
        std::fprintf(stderr, "camsim: 8-bit frames come only from cameras below 0x20\n");
        return 2;
    }
    // This replaces whatever --sensor gave, and has to come before the scene, the camera and the
    // announcement read the settings.
    if (settings.infoVersion >= 0x11 && settings.infoVersion <= 0x1F) {
        settings.sensor = 1;  // the one sensor code of these generations
    }
    // With --scene room and no script neither branch runs and settings.scene keeps its initial
    // value. The --bb-error count reaches only the demo.
    if (scripted) {
        settings.scene = camsim::MakeScriptScene(script, settings.frameRate);
    } else if (demo) {
        settings.scene = camsim::MakeDemoScene(settings, static_cast<int>(rawError));
    }

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them. A Ctrl-C during start-up, such as
    // in the wait for the announcement, stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    camsim::CameraSimulator camera(settings);
    if (!camera.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "camsim: cannot listen: %s\n", camera.Error().c_str());
        return 1;
    }
    const camsim::Geometry size = camsim::FrameFormatOf(settings).image;
    // The older information layout carries no sensor code.
    const std::string kind = settings.infoVersion <= 0x10
                                 ? pv::StrFormat("information 0x%02X", settings.infoVersion)
                                 : pv::StrFormat("sensor 0x%02X, information 0x%02X",
                                                 settings.sensor, settings.infoVersion);
    // camera.Port() is the port in use, which differs from the requested one after --port 0. The
    // temporary strings live until the whole call is done, so their c_str() pointers hold.
    std::printf(
        "camsim: listening on 127.0.0.1:%u (%s, %d x %d, %s fps)\n",
        static_cast<unsigned>(camera.Port()), kind.c_str(), size.width, size.height,
        settings.frameRate > 0 ? pv::StrFormat("%g", settings.frameRate).c_str() : "as many");
    // Into a pipe or file stdout is block buffered; without the flush a program waiting for this
    // line would see nothing while camsim sits in sigwait.
    std::fflush(stdout);

    // Made in every case but started only with --visible-port. Declared after the camera it is
    // given, so it is destroyed before it.
    camsim::VisibleCamera visible(camera, visibleFps);
    if (visiblePort >= 0) {
        if (!visible.Start(static_cast<uint16_t>(visiblePort))) {
            std::fprintf(stderr, "camsim: cannot serve the visible picture: %s\n",
                         visible.Error().c_str());
            // The camera is already running here, so each failure from now on stops it before
            // leaving.
            camera.Stop();
            return 1;
        }
        std::printf("camsim: visible picture at %s (%d x %d, MJPEG)\n", visible.Url().c_str(),
                    camsim::kVisibleWidth, camsim::kVisibleHeight);
        std::fflush(stdout);
    }

    camsim::Announcer announcer;
    if (announce) {
        camsim::Announcement info;
        info.port = camera.Port();
        info.type = settings.sensor;
        info.model = pv::StrFormat("ONDRA-%d", size.width);
        info.rtemp = info.stemp = settings.rangeMask;
        info.ctemp = settings.tempMode;
        if (!announcer.Announce(info)) {
            std::fprintf(stderr, "camsim: cannot announce: %s\n", announcer.Error().c_str());
            camera.Stop();
            return 1;
        }
        // The daemon confirms once it has probed the name on the network.
        if (announcer.WaitRegistered(5000)) {
            std::printf("camsim: announced \"%s\" as %s\n", camsim::ServiceName(info).c_str(),
                        camsim::kServiceType);
        } else if (announcer.Failed()) {
            // A false result from the wait covers a refusal as well as a mere delay; Failed()
            // tells them apart, and only the refusal ends the program.
            std::fprintf(stderr, "camsim: cannot announce: %s\n", announcer.Error().c_str());
            camera.Stop();
            return 1;
        } else {
            std::printf("camsim: announcement of \"%s\" not confirmed yet\n",
                        camsim::ServiceName(info).c_str());
        }
        std::fflush(stdout);
    }

    int signal = 0;
    // The main thread rests here while the servers work in threads of their own; sigwait needs the
    // signals blocked beforehand.
    sigwait(&stopSignals, &signal);
    // Withdrawing first keeps new peers from being led to a closing port. The visible picture,
    // which was built on the camera, stops next and the camera last. Withdraw and Stop also run
    // for parts that were not started.
    announcer.Withdraw();
    visible.Stop();
    camera.Stop();
    std::printf("camsim: stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
