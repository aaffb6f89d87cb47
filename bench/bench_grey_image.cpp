// Per-frame cost of a 640 x 480 current-generation frame: the mean frame of a
// recorded frame, and its grey image by window method and mapping, each beside
// its OpenCV composition (the mean frame: blur 3 x 3; the grey image: a
// 65536-bin calcHist of the mean frame and convertTo onto 0..255, then for the
// equalising mappings a 256-bin calcHist and LUT), timed alternately.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/paired.h"
#include "camlink/irvex.h"

namespace {

// A bound 640 x 480 record with a NORMAL range over raw 2000..14000 and a
// frame of a warm gradient with noise.
struct Scene {
    Scene() : image(640 * 481), grey(640 * 480) {
        data.image = image.data();
        data.imageWords = static_cast<uint32_t>(image.size());
        data.camInfo.infoVersion = 0x21;
        data.camInfo.sensorCode = 0x21;
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_MASK, 1);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_LOW_TEMP(0), static_cast<uint16_t>(-200));
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_HIGH_TEMP(0), 1200);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_RAW_MIN(0), 2000);
        IRF_InfoSetU16(&data.camInfo, IRF_INFO_RANGE_RAW_MAX(0), 14000);
        CreateIRCamDataCG(&data);
        uint32_t noise = 12345;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                noise = noise * 1103515245u + 12345u;
                image[y * 640 + x] = static_cast<uint16_t>(6000 + 4 * x + 2 * y + (noise >> 24));
            }
        }
        LoadIRCamDataCG(&data, image.data(), 0);
    }
    ~Scene() { CloseIRCamDataCG(&data); }
    IRF_IR_CAM_DATA_T data = {};
    std::vector<uint16_t> image;
    std::vector<uint8_t> grey;
};

void BM_MeanFrame(benchmark::State& state) {
    Scene s;
    cv::setNumThreads(1);
    const cv::Mat frame(480, 640, CV_16U, s.image.data());
    cv::Mat mean;
    bench::Paired(
        state, "irvex",
        [&] { benchmark::DoNotOptimize(LoadIRCamDataCG(&s.data, s.image.data(), 0)); },
        [&] {
            cv::blur(frame, mean, cv::Size(3, 3));
            benchmark::DoNotOptimize(mean.data);
        });
}
BENCHMARK(BM_MeanFrame)->Unit(benchmark::kMicrosecond);

// Arguments: automatic method, mapping.
void BM_GreyImage(benchmark::State& state) {
    Scene s;
    GainControlSettings gain = {};
    gain.method = static_cast<uint32_t>(state.range(0));
    gain.mapping = static_cast<uint32_t>(state.range(1));
    gain.exponent = 0.8f;
    gain.clipLimit = 2000;
    gain.slope = 0.1f;
    gain.blend = 0.3f;
    float centre = 30.0f, span = 10.0f;
    cv::setNumThreads(1);
    const cv::Mat frame(480, 640, CV_16U, s.image.data());
    const int channel = 0, wide = 65536, narrow = 256;
    const float wideRange[] = {0.0f, 65536.0f}, narrowRange[] = {0.0f, 256.0f};
    const float* wideRanges[] = {wideRange};
    const float* narrowRanges[] = {narrowRange};
    const bool equalise = gain.mapping >= 2 && gain.mapping <= 4;
    cv::Mat hist, grey, lut(1, 256, CV_8U), out;
    bench::Paired(
        state, "irvex",
        [&] {
            benchmark::DoNotOptimize(
                GetImageCG(s.grey.data(), &s.data, 640 * 480, &centre, &span, &gain));
        },
        [&] {
            cv::calcHist(&frame, 1, &channel, cv::Mat(), hist, 1, &wide, wideRanges);
            frame.convertTo(grey, CV_8U, 255.0 / 3000.0, -6000.0 * 255.0 / 3000.0);
            if (equalise) {
                cv::calcHist(&grey, 1, &channel, cv::Mat(), hist, 1, &narrow, narrowRanges);
                float running = 0.0f;
                for (int i = 0; i < 256; ++i) {
                    running += hist.at<float>(i);
                    lut.at<uint8_t>(i) =
                        cv::saturate_cast<uint8_t>(255.0f * running / grey.total());
                }
                cv::LUT(grey, lut, out);
            }
            benchmark::DoNotOptimize(grey.data);
        });
}
BENCHMARK(BM_GreyImage)
    ->Args({0, 0})
    ->Args({2, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
