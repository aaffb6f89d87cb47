// One off-screen paint of the live view's thermal half: the 640 x 480 frame
// copied into its bitmap and stretched to 1280 x 960, then 30 outlined
// temperature labels.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "platform/gfx/recording_surface.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"

using namespace pv::gfx;

namespace {

// Built on the first call and kept until exit, since the benchmark body is entered again for every
// repetition and Qt allows one application object at a time. QGuiApplication holds argc by
// reference and uses argv for its whole life, so both are static too.
QGuiApplication& App() {
    // The 0 keeps a platform already set in the environment; this must come before the
    // constructor, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_d2d_paint";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

void BM_OffScreenPaint(benchmark::State& state) {
    App();
    RecordingSurface window(1280, 960);
    const pv::Rect client{0, 0, 1280, 960};
    Factory* factory = nullptr;
    WindowTarget* target = nullptr;
    WriteFactory* write = nullptr;
    BitmapTarget* back = nullptr;
    if (Failed(UseEnableD2D(&window, &client, &factory, &target, nullptr, &write, &back))) {
        state.SkipWithError("no drawing objects");
        return;
    }
    std::vector<uint8_t> frame(640 * 480 * 4);
    // The shift changes the pattern every 2048 bytes: byte 0 is 0, byte 2048 is 1.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
    BitmapProperties props;
    props.alphaMode = AlphaMode::kIgnore;
    Bitmap* bitmap = nullptr;
    back->CreateBitmap({640, 480}, nullptr, 0, props, &bitmap);
    back->SetAntialiasMode(AntialiasMode::kAliased);
    const RectF view{0, 0, 1280, 960};

    for (auto _ : state) {
        // Inside the loop so that the upload is timed too; the pitch is 2560 bytes a row.
        bitmap->CopyFromMemory(nullptr, frame.data(), 640 * 4);
        back->BeginDraw();
        back->Clear({0, 0, 0, 1});
        back->SetTransform(Matrix3x2F::Identity());
        back->DrawBitmap(bitmap, &view, 1.0f, InterpolationMode::kLinear);
        for (int i = 0; i < 30; ++i) {
            // Six columns by five rows: label 29 starts at (1040, 780) and ends at (1180, 820),
            // inside the surface.
            const int x = 40 + (i % 6) * 200, y = 60 + (i / 6) * 180;
            STRUCT_OUTLINE_TEXT label(pv::StrFormat("%.1f", 36.0 + i * 0.1), "Arial", 25,
                                      pv::Rect{x, y, x + 140, y + 40}, TextAlignment::kCenter,
                                      {0, 1, 0, 1}, {1, 1, 1, 1}, 1.5f, 950);
            D2DDrawText(factory, back, write, &label);
        }
        // Leaves by break, not return, so the releases below still run.
        if (Failed(back->EndDraw())) {
            state.SkipWithError("paint failed");
            break;
        }
    }
    bitmap->Release();
    back->Release();
    write->Release();
    target->Release();
    factory->Release();
}

BENCHMARK(BM_OffScreenPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
