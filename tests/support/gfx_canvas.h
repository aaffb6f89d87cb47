// Test helpers for drawing: one QGuiApplication per test program (fonts need
// it) and an image canvas whose pixels a test can read back.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"

namespace pv::gfx::test {

// googletest calls SetUp before the first test and TearDown after the last, so the application
// outlives every canvas a test makes.
class GuiAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt allows one application object per process. If one exists already, m_app stays null
        // and TearDown deletes nothing.
        if (QCoreApplication::instance() != nullptr)
            return;
        // Must come before the application is constructed, which is when Qt picks its platform.
        // The final 0 keeps a value already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt holds on to argc by reference and to argv, so both must live as long as the
        // application; hence static.
        static int argc = 1;
        static char name[] = "gfx_test";
        static char* argv[] = {name, nullptr};
        m_app = new QGuiApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QGuiApplication* m_app = nullptr;
};

// Runs before main in any program that includes this header. As an inline variable it exists once
// however many sources include it, so the environment is registered once. googletest owns and
// deletes the environment.
inline const bool kGuiAppRegistered =
    (::testing::AddGlobalTestEnvironment(new GuiAppEnvironment), true);

// Premultiplied 0xAARRGGBB channels.
inline int A(uint32_t p) {
    return static_cast<int>(p >> 24);
}
inline int R(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int G(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int B(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// An image bitmap with a target on it, drawn by the test and read back.
class Canvas {
public:
    Canvas(uint32_t width, uint32_t height) : m_width(width), m_height(height) {
        InitializeThread();
        EXPECT_EQ(CreateImagingFactory(&m_wic), kOk);
        UninitializeThread();
        EXPECT_EQ(CreateFactory(FactoryType::kMultiThreaded, &m_factory), kOk);
        // The target draws into this bitmap, so the bitmap has to exist first; Pixels() later
        // reads the same bitmap.
        EXPECT_EQ(m_wic->CreateBitmap(width, height, PixelFormat::kBgra32Premultiplied, &m_image),
                  kOk);
        EXPECT_EQ(m_factory->CreateImageTarget(m_image, &m_target), kOk);
    }
    ~Canvas() {
        // Released in the reverse order of creation, the target before the bitmap it draws on.
        SafeRelease(m_target);
        SafeRelease(m_image);
        SafeRelease(m_factory);
        SafeRelease(m_wic);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The three pointers handed out here remain the canvas's own; callers must not use them after
    // it is gone.
    Factory* factory() { return m_factory; }
    ImagingFactory* wic() { return m_wic; }
    RenderTarget* target() { return m_target; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    // Copies the bitmap with rows packed at width * 4 bytes, so the result has no padding between
    // rows. Call it after EndDraw.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> px(static_cast<size_t>(m_width) * m_height);
        EXPECT_EQ(m_image->CopyPixels(nullptr, m_width * 4, static_cast<uint32_t>(px.size() * 4),
                                      reinterpret_cast<uint8_t*>(px.data())),
                  kOk);
        return px;
    }
    // Copies the whole bitmap for a single pixel; a test that looks at many should call Pixels()
    // once. x must be below the width, or the index runs into the next row.
    uint32_t Pixel(uint32_t x, uint32_t y) const { return Pixels()[y * m_width + x]; }

    // Clears to the colour in one draw.
    void Clear(const ColorF& c) {
        m_target->BeginDraw();
        m_target->Clear(c);
        EXPECT_EQ(m_target->EndDraw(), kOk);
    }

private:
    uint32_t m_width;
    uint32_t m_height;
    ImagingFactory* m_wic = nullptr;
    Factory* m_factory = nullptr;
    ImageBitmap* m_image = nullptr;
    RenderTarget* m_target = nullptr;
};

// Bounding box of the pixels that differ from the background.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when none
    bool any() const { return left >= 0; }
};

// Compares exactly, so even a faint antialiased edge counts as ink. The image height follows from
// the size of px.
inline Ink FindInk(const std::vector<uint32_t>& px, uint32_t width, uint32_t background) {
    Ink ink;
    for (size_t i = 0; i < px.size(); ++i) {
        if (px[i] == background)
            continue;
        // With width 10, index 23 is x 3, y 2.
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        if (!ink.any()) {
            // The first differing pixel sets all four sides; taking the minimum with the initial
            // -1 would leave left and top stuck there.
            ink = {x, y, x, y};
            continue;
        }
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
    }
    return ink;
}

}  // namespace pv::gfx::test
