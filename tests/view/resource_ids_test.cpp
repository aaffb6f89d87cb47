/*
 * Checks the table of embedded pictures against the resources behind it. Two loops split the table
 * by type: entries of type res::kSvg go through Qt's SVG renderer, and the rest go through the
 * program's bitmap helper. Both draw onto a transparent surface and look for ink, so a picture
 * that loads but shows nothing fails too. The remaining tests compare the PNG and SVG forms of
 * four buttons pixel by pixel and load the splash bitmap from the program folder.
 */
#include "view/ResourceIds.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "platform/gfx/resource.h"
#include "tests/support/gfx_canvas.h"
#include "view/D2DHelper.h"

namespace {

using namespace pv::gfx;

std::string Name(const res::Picture& p) {
    return std::string(p.type) + " " + std::to_string(p.id);
}

TEST(ResourceIdsTest, EveryIdAndTypeIsListedOnce) {
    // The key is type and id together, so one number may serve a PNG and an SVG; insert() reports
    // false for a repeated pair.
    std::set<std::pair<std::string, uint32_t>> seen;
    for (const res::Picture& p : res::kPictures)
        EXPECT_TRUE(seen.insert({p.type, p.id}).second) << Name(p);
}

// Each bitmap picture decodes through the drawing helper at its own size and
// draws something: a picture that renders empty is as broken as a missing one.
TEST(ResourceIdsTest, EveryBitmapDecodesAtItsSizeAndIsNotBlank) {
    for (const res::Picture& p : res::kPictures) {
        if (std::string(p.type) == res::kSvg)
            continue;
        SCOPED_TRACE(Name(p));
        test::Canvas c(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height));
        Bitmap* bitmap = nullptr;
        ASSERT_EQ(D2DGetBitmapFromPNG(c.wic(), c.target(), p.id, p.type, &bitmap), kOk);
        const SizeF size = bitmap->GetSize();
        EXPECT_EQ(size.width, static_cast<float>(p.width));
        EXPECT_EQ(size.height, static_cast<float>(p.height));
        c.target()->BeginDraw();
        // The surface starts fully transparent, so ink found against background 0 can come from
        // the picture alone.
        c.target()->Clear({0, 0, 0, 0});
        c.target()->DrawBitmap(bitmap);
        EXPECT_EQ(c.target()->EndDraw(), kOk);
        EXPECT_TRUE(test::FindInk(c.Pixels(), c.width(), 0u).any());
        bitmap->Release();
    }
}

TEST(ResourceIdsTest, EverySvgParsesAtItsSizeAndIsNotBlank) {
    for (const res::Picture& p : res::kPictures) {
        if (std::string(p.type) != res::kSvg)
            continue;
        SCOPED_TRACE(Name(p));
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(FindResource(p.id, p.type, &data, &size), kOk);
        QSvgRenderer svg(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.defaultSize(), QSize(p.width, p.height));
        // Drawn at twice the default size; render() without bounds scales the picture to fill the
        // whole image.
        QImage image(p.width * 2, p.height * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        const auto* px = reinterpret_cast<const uint32_t*>(image.constBits());
        // Rows of a 32-bit QImage have no padding, so width times height words cover the image in
        // one run.
        EXPECT_TRUE(test::FindInk({px, px + image.width() * image.height()},
                                  static_cast<uint32_t>(image.width()), 0u)
                        .any());
    }
}

// The SVG and PNG forms of a button show the same picture in the same colours.
TEST(ResourceIdsTest, SvgFormsMatchTheirPngForms) {
    // The last two pairs reach another button state by adding or subtracting an offset, so the PNG
    // and SVG ids must be laid out with the same offsets.
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {res::kFaceResetDark, res::kFaceResetDarkSvg},
        {res::kPaletteLight, res::kPaletteLightSvg},
        {res::kAlarmOn + res::kTopHotOffset, res::kAlarmOnSvg + res::kTopHotOffset},
        {res::kCheckDark - res::kCheckedOffset, res::kCheckDarkSvg - res::kCheckedOffset}};
    for (const auto& [pngId, svgId] : pairs) {
        SCOPED_TRACE(std::to_string(pngId) + " / " + std::to_string(svgId));
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(FindResource(pngId, res::kPng, &data, &size), kOk);
        const QImage png = QImage::fromData(data, static_cast<int>(size))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(FindResource(svgId, res::kSvg, &data, &size), kOk);
        QSvgRenderer svg(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        // The SVG is drawn at the PNG's size, whatever its own default size is, so that pixels can
        // be compared one to one.
        QImage drawn(png.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        int differing = 0;
        for (int y = 0; y < png.height(); ++y) {
            for (int x = 0; x < png.width(); ++x) {
                const QRgb a = png.pixel(x, y), b = drawn.pixel(x, y);
                // Each pixel adds 0 or 1: a channel of 200 against 208 still matches, 200 against
                // 209 counts as differing.
                differing +=
                    std::abs(qAlpha(a) - qAlpha(b)) > 8 || std::abs(qRed(a) - qRed(b)) > 8 ||
                    std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(ResourceIdsTest, SplashPictureLiesBesideTheProgram) {
    QImage splash;
    // The literals are joined at compile time, so the folder macro has to end with a separator.
    ASSERT_TRUE(splash.load(PYROVANT_PROGRAM_DIR "SplashLogo.bmp", "BMP"));
    EXPECT_GT(splash.width(), 0);
    EXPECT_GT(splash.height(), 0);
}

}  // namespace
