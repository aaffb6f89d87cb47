// Draws that skip the raster engine (same-size copies, clears left out under
// opaque pictures) must leave the pixels the engine's own draw leaves.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/gfx/render.h"
#include "tests/support/gfx_canvas.h"

namespace pv::gfx {
namespace {

using test::Canvas;

// One step of a draw: a clear, a rectangle fill, or the picture into a box.
struct Step {
    // A clear ignores the box, a fill uses colour and box, and a picture ignores the colour.
    enum Kind { kClear, kFill, kPicture } kind;
    QColor colour;  // clear or fill colour, premultiplied once drawn
    QRectF box;
};

// What the engine draws for the steps, straight through QPainter.
QImage Expected(QImage start, const QImage& picture, const std::vector<Step>& steps,
                bool antialias) {
    // The image came in by value, so painting on it leaves the caller's start picture untouched
    // for the other path.
    QPainter p(&start);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    for (const Step& s : steps) {
        if (s.kind == Step::kClear) {
            p.save();
            // Source mode replaces the pixels, alpha included. The default mode would blend a
            // half-transparent clear with the start picture, and the expected result would be
            // wrong. Save and restore keep the mode from reaching later steps.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(start.rect(), s.colour);
            p.restore();
        } else if (s.kind == Step::kFill) {
            p.fillRect(s.box, s.colour);
        } else {
            p.save();
            // Smooth scaling is the counterpart of the kLinear mode that Drawn uses for the same
            // step.
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(s.box, picture, QRectF(picture.rect()));
            p.restore();
        }
    }
    return start;
}

ColorF ToColorF(const QColor& c) {
    return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()),
            static_cast<float>(c.blueF()), static_cast<float>(c.alphaF())};
}

// Draws the steps on a canvas that already shows `start`; returns its pixels.
std::vector<uint32_t> Drawn(Canvas& c, const QImage& start, const QImage& picture, AlphaMode alpha,
                            const std::vector<Step>& steps, bool antialias) {
    RenderTarget* t = c.target();
    Bitmap* before = nullptr;
    Bitmap* bitmap = nullptr;
    const BitmapProperties startProps{AlphaMode::kPremultiplied, 96.0f, 96.0f};
    // The picture's alpha mode comes from the caller: kIgnore for pictures without alpha, so the
    // target may treat them as opaque.
    const BitmapProperties props{alpha, 96.0f, 96.0f};
    EXPECT_EQ(
        t->CreateBitmap(
            {static_cast<uint32_t>(start.width()), static_cast<uint32_t>(start.height())},
            start.constBits(), static_cast<uint32_t>(start.bytesPerLine()), startProps, &before),
        kOk);
    EXPECT_EQ(
        t->CreateBitmap(
            {static_cast<uint32_t>(picture.width()), static_cast<uint32_t>(picture.height())},
            picture.constBits(), static_cast<uint32_t>(picture.bytesPerLine()), props, &bitmap),
        kOk);
    SolidColorBrush* brush = nullptr;
    EXPECT_EQ(t->CreateSolidColorBrush({0, 0, 0, 1}, &brush), kOk);
    // An earlier frame leaves `start` behind, in a mode that copies it as is.
    c.Clear({0, 0, 0, 0});
    t->BeginDraw();
    t->DrawBitmap(before, nullptr, 1.0f, InterpolationMode::kNearestNeighbor);
    EXPECT_EQ(t->EndDraw(), kOk);

    // All steps run inside one BeginDraw and EndDraw pair, so that a clear and the pictures
    // covering it belong to the same frame. Splitting them would take away the chance to leave the
    // clear out.
    t->BeginDraw();
    t->SetAntialiasMode(antialias ? AntialiasMode::kPerPrimitive : AntialiasMode::kAliased);
    for (const Step& s : steps) {
        // RectF holds edges where QRectF holds a size: the box {5, 4, 10, 8} becomes left 5, top
        // 4, right 15, bottom 12.
        const RectF to{static_cast<float>(s.box.x()), static_cast<float>(s.box.y()),
                       static_cast<float>(s.box.x() + s.box.width()),
                       static_cast<float>(s.box.y() + s.box.height())};
        if (s.kind == Step::kClear) {
            t->Clear(ToColorF(s.colour));
        } else if (s.kind == Step::kFill) {
            // One brush serves all fills and takes the colour of the step just before drawing.
            brush->SetColor(ToColorF(s.colour));
            t->FillRectangle(to, brush);
        } else {
            t->DrawBitmap(bitmap, &to, 1.0f, InterpolationMode::kLinear);
        }
    }
    EXPECT_EQ(t->EndDraw(), kOk);
    // The objects are released only after EndDraw, when the frame that uses them is finished.
    brush->Release();
    bitmap->Release();
    before->Release();
    return c.Pixels();
}

// A picture with opaque rows, rows with see-through pixels and a clear row.
QImage Picture(int w, int h, bool withAlpha) {
    QImage img(w, h, withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / w),
                           g = static_cast<uint32_t>(y * 40);
            uint32_t a = 0xFF;
            // Every third row, starting with row 1, alternates half-transparent and opaque pixels,
            // so a copy cannot treat the whole row alike.
            if (withAlpha && y % 3 == 1)
                a = x % 2 == 0 ? 0x80 : 0xFF;
            // Checked last so that it wins: with 8 rows the bottom row is 7, which the line above
            // has just made half-transparent.
            if (withAlpha && y == h - 1)
                a = 0;
            // Colours are stored premultiplied. With w = 24, pixel x = 10 in row 1 has red 106,
            // green 40 and blue 48; at alpha 0x80 they become 53, 20 and 24. Green is masked
            // because y * 40 passes 255 from row 7 on and would spill into red.
            row[x] = (a << 24) | ((r * a / 255) << 16) | (((g & 0xFF) * a / 255) << 8) |
                     (0x30 * a / 255);
        }
    }
    return img;
}

// Whatever an earlier frame left: a pattern no clear colour matches.
QImage Start(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) * 0x010301));
    return img;
}

// Lists the pixels row by row from the top left, to be compared with the vector that
// Canvas::Pixels returns.
std::vector<uint32_t> PixelsOf(const QImage& img) {
    std::vector<uint32_t> px;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            px.push_back(img.pixel(x, y));
    return px;
}

TEST(RenderFastPathTest, DrawsMatchTheEngineDrawingThemItself) {
    const int w = 24, h = 18;
    const QColor blue = QColor::fromRgb(0x20, 0x40, 0xC0);
    const QColor red = QColor::fromRgb(0xE0, 0x10, 0x10);
    const Step clear{Step::kClear, blue, {}};
    // A see-through clear shows whether leaving it out or blending it changes the pixels beneath
    // the picture's transparent parts.
    const Step halfClear{Step::kClear, QColor::fromRgb(0x40, 0x80, 0x20, 0x80), {}};
    const QRectF whole(0, 0, w, h);
    struct Case {
        const char* name;
        bool alpha;  // the picture has see-through pixels
        int pw, ph;  // picture size
        std::vector<Step> steps;
    };
    // The cases stand on both sides of each shortcut's conditions: equal or different size, opaque
    // or see-through picture, whole or fractional position, with or without a clear. In the case
    // with two pictures the boxes overlap and leave part of the canvas bare, so the clear colour
    // must still show there.
    const std::vector<Case> cases = {
        {"same size over a clear", true, w, h, {clear, {Step::kPicture, {}, whole}}},
        {"same size, see-through clear", true, w, h, {halfClear, {Step::kPicture, {}, whole}}},
        {"same size at an offset", true, 10, 8, {clear, {Step::kPicture, {}, {5, 4, 10, 8}}}},
        {"same size without a clear", true, w, h, {{Step::kPicture, {}, whole}}},
        {"same size, opaque picture", false, w, h, {clear, {Step::kPicture, {}, whole}}},
        {"stretched opaque pictures over a clear",
         false,
         8,
         6,
         {clear,
          {Step::kPicture, {}, {2, 1, 12, 9}},
          {Step::kPicture, {}, {9, 6, 15, 12}},
          {Step::kFill, red, {0, 0, 4, 4}}}},
        {"stretched see-through picture over a clear",
         true,
         8,
         6,
         {clear, {Step::kPicture, {}, {2, 1, 12, 9}}}},
        {"stretched to a fraction of a pixel",
         false,
         8,
         6,
         {clear, {Step::kPicture, {}, {2.5, 1, 12, 9}}}},
        {"a second clear after a picture",
         false,
         8,
         6,
         {clear, {Step::kPicture, {}, {2, 1, 12, 9}}, {Step::kClear, red, {}}}},
    };
    for (const Case& k : cases) {
        // Antialiasing matters most for the box starting at x = 2.5, whose left edge covers half a
        // pixel.
        for (bool antialias : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (antialias ? ", antialiased" : ", aliased"));
            const QImage picture = Picture(k.pw, k.ph, k.alpha);
            const QImage start = Start(w, h);
            Canvas c(w, h);
            const std::vector<uint32_t> got =
                Drawn(c, start, picture, k.alpha ? AlphaMode::kPremultiplied : AlphaMode::kIgnore,
                      k.steps, antialias);
            // The comparison is exact, with no tolerance: a shortcut that rounds one channel
            // differently by 1 fails.
            EXPECT_EQ(got, PixelsOf(Expected(start, picture, k.steps, antialias)));
        }
    }
}

}  // namespace
}  // namespace pv::gfx
