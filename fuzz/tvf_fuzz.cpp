// Fuzzes the TVF readers over arbitrary file contents: header reads, forward
// and backward stream reads of several versions, slot-bound playback with the
// measurement and grey functions on its frames, and container navigation.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camlink/irvex.h"

namespace {

// Builds the path on the first call and keeps it for the life of the process, so each input
// overwrites the same file. mkdtemp gives every process a folder of its own, which keeps parallel
// runs from writing over each other's input.
const std::string& FilePath() {
    static const std::string path = [] {
        char dir[] = "/tmp/tvf_fuzz_XXXXXX";
        // mkdtemp writes the final name over the X characters, so dir has to be a writable array.
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        return std::string(dir) + "/input.tvf";
    }();
    return path;
}

void Streams(int64_t size, FILE* f) {
    IRF_IR_FILE_HEADER_T fh;
    IRF_IR_DATA_HEADER_T dh;
    int64_t first = 0;
    GetIRHeader(f, &fh, &first);
    // Without readable headers the stream readers still run, from a fixed offset, so malformed
    // files reach them too.
    if (GetIRHeaders(f, &fh, &dh, &first) != IRF_OK) {
        first = 21;
    }
    // Small images keep records short; the buffer also holds a telemetry row.
    static std::vector<uint16_t> pixels(768 + 384);
    for (int32_t count : {16, 768}) {
        // The version is passed in rather than taken only from the file, so one input goes through
        // the readers under three fixed versions and the one in its header.
        for (int32_t version : {1, 20, 32, static_cast<int32_t>(fh.version)}) {
            int64_t offset = first;
            int32_t value = 0;
            int64_t time = 0;
            // A failure in the first three rounds (i = 0 to 2) is tolerated; from i = 3 on it ends
            // the loop. The flag i & 1 alternates 0, 1, 0, 1 over the rounds.
            for (int i = 0; i < 6; ++i) {
                if (GetIRImageFromStream_v2(f, pixels.data(), count, size, &offset, &value, &time,
                                            i & 1, version) < 0 &&
                    i > 2) {
                    break;
                }
            }
            // Starts from whatever offset the forward loop left and stops at the first failure.
            for (int i = 0; i < 6; ++i) {
                if (GetRevIRImageFromStream_v2(f, pixels.data(), count, &offset, &value, &time,
                                               version) != IRF_OK) {
                    break;
                }
            }
        }
        // These four calls share one offset, reset to the first record, so each starts where the
        // one before left it.
        int64_t offset = first;
        int32_t value = 0;
        GetIRImageFromStream(f, pixels.data(), count, size, &offset, &value, 1);
        GetIRImageFromStream_n(f, pixels.data(), count, size, &offset, &value, 1, 1);
        GetRevIRImageFromStream(f, pixels.data(), count, &offset, &value);
        GetRevIRImageFromStream_n(f, pixels.data(), count, &offset, &value, 1);
    }
}

void Playback(const char* path) {
    static std::vector<uint16_t> image(640 * 481);
    static std::vector<uint8_t> grey(640 * 480);
    // The image buffer and its capacity in words must be set before DIDER_OpenTVF, which receives
    // the record.
    IRF_IR_CAM_DATA_T data = {};
    data.image = image.data();
    data.imageWords = static_cast<uint32_t>(image.size());
    FILE* f = nullptr;
    IRF_IR_FILE_HEADER_T fh;
    int64_t size = 0;
    int64_t offset = 0;
    if (DIDER_OpenTVF(&f, path, &fh, &data, &size, &offset) != IRF_OK) {
        return;
    }
    // Sensor code 0x20 gives 384 x 288 = 110592 pixels; any other code gives 640 x 480 = 307200,
    // the size of the grey buffer.
    const int32_t width = data.camInfo.sensorCode == 0x20 ? 384 : 640;
    const int32_t height = data.camInfo.sensorCode == 0x20 ? 288 : 480;
    const int32_t count = width * height;
    const int32_t version = fh.version;
    const IRF_CORRECTION_T c = {0.9f, 22.0f, 0.98f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        if (DIDER_ReadForward(f, image.data(), count, size, &offset, nullptr, nullptr, 1, version,
                              &data) != IRF_OK) {
            break;
        }
        IRF_TEMP_STATS_T stats;
        int32_t minPos[2], maxPos[2];
        // The measurements work on the record passed to the read just above, so they have to
        // follow a successful read.
        GetROITempCG(&data, width, height, c, {0, 0, width, height}, &stats, minPos, maxPos);
        GetPointTempCG(&data, 1, c, 2, width);
        ConvertTempToRawCG(&data, c, 36.5f);
        GainControlSettings gain = {};
        // The three rounds pair method 0 with mapping 2, 1 with 3 and 2 with 4.
        gain.method = static_cast<uint32_t>(i);
        gain.mapping = static_cast<uint32_t>(i + 2);
        gain.blend = 0.5f;
        float centre = 30.0f, span = 10.0f;
        GetCorrectedImageCG(grey.data(), &data, count, c, &centre, &span, &gain);
    }
    // Runs even when the forward loop broke off early, so a backward read is also tried after a
    // failed forward one.
    DIDER_ReadBackword(f, image.data(), count, &offset, nullptr, nullptr, version, &data);
    DIDER_CloseTVF(&f, &data);
}

void Container(const char* path) {
    FILE* f = nullptr;
    IRF_TVF_HEADER_T header;
    if (TVFFileOpen(&f, path, 0, &header) != IRF_OK) {
        return;
    }
    const size_t pixels = static_cast<size_t>(header.width) * header.height;
    // Width and height come from the input, so the cap bounds the allocation: at most 4096 pixels,
    // or 8192 bytes after the frame header.
    if (pixels <= 64 * 64) {
        std::vector<uint8_t> record(sizeof(IRF_TVF_FRAME_HEADER_T) + 2 * pixels);
        auto* frame = reinterpret_cast<IRF_TVF_FRAME_HEADER_T*>(record.data());
        // Jumps to both ends and steps on from them, so moves past the first and last frame are
        // tried as well. The last argument is true only for IRF_TVF_NEXT.
        for (int32_t mode : {IRF_TVF_LAST, IRF_TVF_PREVIOUS, IRF_TVF_FIRST, IRF_TVF_NEXT,
                             IRF_TVF_NEXT, IRF_TVF_PREVIOUS}) {
            QueryFrame(f, header, frame, mode, mode == IRF_TVF_NEXT);
        }
    }
    CloseIRStream(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const std::string& path = FilePath();
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    // Opening with "wb" dropped the previous input, so no tail of a longer one remains. The file
    // must be closed before the readers open it, or buffered bytes could be missing.
    fwrite(bytes, 1, length, out);
    fclose(out);

    FILE* f = nullptr;
    int64_t size = 0;
    if (LoadIRImage(&f, path.c_str(), &size) == IRF_OK) {
        Streams(size, f);
        CloseIRStream(f);
    }
    // Playback and Container open the file themselves, so they run even when LoadIRImage refuses
    // it.
    Playback(path.c_str());
    Container(path.c_str());
    return 0;
}
