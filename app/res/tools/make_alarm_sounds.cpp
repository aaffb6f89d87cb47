// Writes the program's alarm sound twice: a WAV synthesised here (two
// alternating tones with soft edges) and the same sound encoded as MP3 by a
// GStreamer pipeline.
//
//   make_alarm_sounds <out.wav> <out.mp3>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Computes the samples in memory, wraps them in a WAV header and then has GStreamer turn the
// finished WAV file into MP3. The WAV must be written and closed first, because the pipeline reads
// it back from disk. Either step reports failure as false, which main turns into exit code 1.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// WAV numbers are little-endian, so the low byte goes first whatever the host's byte order; PutU32
// builds on the same order.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}
// Copies exactly four characters without the terminator, so a tag must have at least four, as "fmt
// " does with its space.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Four beeps of 150 ms, high and low in turn, each with a 10 ms fade in and out.
std::vector<int16_t> Synthesise() {
    // Integer division rounds down: 3307 samples for a beep and 220 for a fade.
    const int beep = kRate * 150 / 1000;
    const int fade = kRate * 10 / 1000;
    const double tones[] = {1320.0, 880.0, 1320.0, 880.0};
    std::vector<int16_t> samples;
    for (double tone : tones) {
        for (int i = 0; i < beep; ++i) {
            // The smallest of the three limits wins: 0 at the first and last sample, 0.5 at i =
            // 110, and 1 in the middle. Starting and ending at zero avoids clicks between the
            // beeps.
            const double edge = std::min({1.0, i / double(fade), (beep - 1 - i) / double(fade)});
            const double s = std::sin(2.0 * kPi * tone * i / kRate) * 0.6 * edge;
            samples.push_back(static_cast<int16_t>(std::lround(s * 32767.0)));
        }
    }
    return samples;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. The 13228
    // samples make 26456 data bytes, so 26492 is written.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, kRate);
    PutU32(out, kRate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (int16_t s : samples)
        PutU16(out, static_cast<uint16_t>(s));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool EncodeMp3(const std::string& wav, const std::string& mp3) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GstElement* pipeline = gst_pipeline_new("encode");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* encode = gst_element_factory_make("lamemp3enc", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!pipeline || !src || !parse || !convert || !resample || !encode || !sink) {
        std::fprintf(stderr, "make_alarm_sounds: a GStreamer element is missing\n");
        return false;
    }
    g_object_set(src, "location", wav.c_str(), nullptr);
    g_object_set(sink, "location", mp3.c_str(), nullptr);
    // The bin takes over the elements here, so releasing the pipeline later releases them too.
    gst_bin_add_many(GST_BIN(pipeline), src, parse, convert, resample, encode, sink, nullptr);
    if (!gst_element_link_many(src, parse, convert, resample, encode, sink, nullptr)) {
        gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // A null message means that 30 seconds passed without an end or an error, and counts as
    // failure.
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg != nullptr)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // The pipeline must be back in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_alarm_sounds <out.wav> <out.mp3>\n");
        return 2;
    }
    if (!WriteWav(argv[1], Synthesise())) {
        std::fprintf(stderr, "make_alarm_sounds: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!EncodeMp3(argv[1], argv[2])) {
        std::fprintf(stderr, "make_alarm_sounds: cannot encode %s\n", argv[2]);
        return 1;
    }
    return 0;
}
