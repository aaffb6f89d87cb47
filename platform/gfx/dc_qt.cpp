/*
 * Draws on the pixels of a QImage, either one the object owns or one the caller supplies, reached
 * in both cases through m_image. The constructors see to a 32-bit format, which the direct
 * scan-line writes in Put() and FillRect() depend on. Lines, triangles and copies pass through
 * Put(), which clips each pixel, while FillRect() clips its rectangle beforehand. Text() alone
 * goes through QPainter.
 */
#include "platform/gfx/dc_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/os/debug.h"

namespace pv::gfx {
namespace {

// Swaps the byte order: a Colour has red in the low byte, a QRgb has blue there. 0x00332211
// becomes 0xFF112233, with alpha set to opaque.
QRgb ToQRgb(dc::Colour c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Accepts formats that hold a pixel in one QRgb-sized word; with any other the scan-line casts
// would write to the wrong bytes.
bool Is32Bit(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

// A font whose cell (ascent + descent) is the requested height, as the
// system's fonts are sized.
QFont CellFont(const dc::Font& font) {
    QFont f(QString::fromStdString(MapFontFace(font.face)));
    f.setBold(font.bold);
    const int cell = std::max(font.height, 1);
    f.setPixelSize(cell);
    const int measured = QFontMetrics(f).height();
    // Sets the size a second time, scaled by the measured error: for a cell of 20 that measures
    // 23, 20 * 20 / 23 = 17.4 gives a pixel size of 17.
    if (measured > 0 && measured != cell) {
        f.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / measured))));
    }
    return f;
}

}  // namespace

std::string MapFontFace(const std::string& face) {
    if (face == "Arial" || face == "Microsoft Sans Serif") {
        return "Liberation Sans";
    }
    return face;
}

ImageDC::ImageDC(int32_t width, int32_t height)
    : m_own(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32), m_image(&m_own) {
    m_own.fill(Qt::white);
}

// The target stays the caller's and must outlive this object. An image in another format is
// replaced in place, so the caller's own QImage changes format.
ImageDC::ImageDC(QImage* target) : m_image(target) {
    if (!Is32Bit(*m_image)) {
        *m_image = m_image->convertToFormat(QImage::Format_RGB32);
    }
}

dc::Colour ImageDC::Pixel(int32_t x, int32_t y) const {
    // Outside the image the result is 0, the same value as a black pixel.
    if (!m_image->valid(x, y)) {
        return 0;
    }
    QRgb p = m_image->pixel(x, y);
    return dc::Rgb(qRed(p), qGreen(p), qBlue(p));
}

Rect ImageDC::ClientRect() const {
    return Rect{0, 0, m_image->width(), m_image->height()};
}

std::unique_ptr<dc::DeviceContext> ImageDC::CreateCompatible(int32_t width, int32_t height) {
    auto surface = std::make_unique<ImageDC>(width, height);
    // A zero or negative size also gives a null image but is returned as an empty surface; only a
    // failed positive size yields null.
    if (surface->Image().isNull() && width > 0 && height > 0) {
        return nullptr;
    }
    return surface;
}

void ImageDC::Put(int32_t x, int32_t y, dc::Colour colour) {
    if (m_image->valid(x, y)) {
        reinterpret_cast<QRgb*>(m_image->scanLine(y))[x] = ToQRgb(colour);
    }
}

void ImageDC::FillRect(const Rect& rect, dc::Colour colour) {
    Rect clipped;
    // Once clipped, the row pointers below cannot leave the scan line.
    if (!IntersectRect(clipped, rect, ClientRect())) {
        return;
    }
    const QRgb c = ToQRgb(colour);
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(m_image->scanLine(y));
        std::fill(row + clipped.left, row + clipped.right, c);
    }
}

void ImageDC::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, dc::Colour colour) {
    // Bresenham, stopping one pixel short of the end point as the system's pens do.
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // From (0, 0) to (3, 1), err starts at 3 - 1 = 2 and the pixels set are (0, 0), (1, 0) and (2,
    // 1). Equal end points draw nothing.
    int32_t err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        Put(x0, y0, colour);
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void ImageDC::Text(int32_t x, int32_t y, const std::string& utf8, const dc::Font& font,
                   dc::Colour colour) {
    // Qt's fonts need a QGuiApplication, so without one the text is left out and a message logged.
    if (!QGuiApplication::instance()) {
        DebugOutput(">> [ E ] ImageDC::Text without a QGuiApplication.");
        return;
    }
    const QFont f = CellFont(font);
    QPainter painter(m_image);
    painter.setFont(f);
    painter.setPen(QColor(ToQRgb(colour)));
    // drawText takes the baseline, so the ascent is added to turn the top of the cell into it.
    painter.drawText(x, y + QFontMetrics(f).ascent(), QString::fromUtf8(utf8.c_str()));
}

void ImageDC::GradientTriangle(const dc::Vertex& a, const dc::Vertex& b, const dc::Vertex& c) {
    // Barycentric weights of each pixel centre; edges and corners included.
    const int64_t area = int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
    // Corners on one line enclose no area, and the weights would add up to a zero divisor.
    if (area == 0) {
        return;
    }
    // The right and bottom bounds are exclusive, so 1 is added to keep the outermost corners.
    const Rect bounds{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                      std::max({a.x, b.x, c.x}) + 1, std::max({a.y, b.y, c.y}) + 1};
    Rect box;
    if (!IntersectRect(box, bounds, ClientRect())) {
        return;
    }
    auto edge = [](const dc::Vertex& p, const dc::Vertex& q, int32_t x, int32_t y) {
        return int64_t(q.x - p.x) * (y - p.y) - int64_t(q.y - p.y) * (x - p.x);
    };
    auto channel = [](dc::Colour col, int shift) { return double((col >> shift) & 0xFF); };
    for (int32_t y = box.top; y < box.bottom; ++y) {
        for (int32_t x = box.left; x < box.right; ++x) {
            // Each weight is twice the area of the triangle between the pixel and the side
            // opposite that corner. For a (0, 0), b (4, 0), c (0, 4), the pixel (1, 1) gets 8, 4
            // and 4, so a supplies half of its colour.
            int64_t wa = edge(b, c, x, y), wb = edge(c, a, x, y), wc = edge(a, b, x, y);
            // Corners given in the other turning direction make all weights inside negative;
            // flipping them lets one test serve both directions.
            if (area < 0) {
                wa = -wa;
                wb = -wb;
                wc = -wc;
            }
            if (wa < 0 || wb < 0 || wc < 0) {
                continue;
            }
            const double total = double(wa + wb + wc);
            dc::Colour out = 0;
            for (int shift : {0, 8, 16}) {
                const double v = (wa * channel(a.colour, shift) + wb * channel(b.colour, shift) +
                                  wc * channel(c.colour, shift)) /
                                 total;
                out |= dc::Colour(std::lround(v)) << shift;
            }
            Put(x, y, out);
        }
    }
}

void ImageDC::Blit(int32_t x, int32_t y, int32_t width, int32_t height,
                   const dc::DeviceContext& source, int32_t sx, int32_t sy) {
    // Only another ImageDC has pixels to read here; any other kind of source copies nothing.
    const auto* src = dynamic_cast<const ImageDC*>(&source);
    if (!src) {
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            // Without this test Pixel() would return 0 outside the source and paint black; instead
            // the destination keeps its pixels there.
            if (src->m_image->valid(sx + col, sy + row)) {
                Put(x + col, y + row, src->Pixel(sx + col, sy + row));
            }
        }
    }
}

}  // namespace pv::gfx
