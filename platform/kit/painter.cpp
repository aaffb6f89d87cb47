/*
 * Draws into an off-screen ARGB image through one QPainter that is opened on it at construction.
 * The calls translate rectangles, colours and text flags to Qt, while Impl keeps the font and text
 * colour between them. MemoryDC sizes such a picture to a window's client area and presents it
 * from its destructor, so the window gets the drawing when the object goes out of scope.
 */
#include "platform/kit/painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"
#include "platform/kit/window.h"

namespace pv::kit {

// The painter is declared after the image so that it is destroyed first, since a QPainter must not
// outlive its device.
struct Painter::Impl {
    QImage image;
    QPainter painter;
    FontSpec font;
    QColor text{0, 0, 0};
    // Sizes below 1 become 1, because QPainter cannot begin on a null image. The fill is needed
    // since QImage leaves new pixels uninitialized.
    explicit Impl(int32_t w, int32_t h)
        : image(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::transparent);
        painter.begin(&image);
        ApplyFont();
    }
    void ApplyFont() { painter.setFont(detail::ToQFont(font)); }
};

namespace {
QRect ToQRect(const Rect& r) {
    // An inverted rectangle becomes an empty one.
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}
}  // namespace

Painter::Painter(int32_t width, int32_t height) : m_impl(std::make_unique<Impl>(width, height)) {}

Painter::~Painter() = default;

int32_t Painter::Width() const {
    return m_impl->image.width();
}
int32_t Painter::Height() const {
    return m_impl->image.height();
}

void Painter::FillRect(const Rect& rect, uint32_t color) {
    m_impl->painter.fillRect(ToQRect(rect), detail::ToQColor(color));
}

void Painter::FrameRect(const Rect& rect, uint32_t color) {
    if (rect.IsEmpty())
        return;
    const QColor c = detail::ToQColor(color);
    QPainter& p = m_impl->painter;
    // Right and bottom are exclusive, so a frame of (0, 0, 10, 5) has its last row at y = 4 and
    // its last column at x = 9.
    p.fillRect(QRect(rect.left, rect.top, rect.Width(), 1), c);
    p.fillRect(QRect(rect.left, rect.bottom - 1, rect.Width(), 1), c);
    p.fillRect(QRect(rect.left, rect.top, 1, rect.Height()), c);
    p.fillRect(QRect(rect.right - 1, rect.top, 1, rect.Height()), c);
}

void Painter::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    m_impl->painter.setPen(detail::ToQColor(color));
    m_impl->painter.drawLine(x0, y0, x1, y1);
}

void Painter::SetFont(const FontSpec& font) {
    m_impl->font = font;
    m_impl->ApplyFont();
}

const FontSpec& Painter::GetFont() const {
    return m_impl->font;
}

void Painter::SetTextColor(uint32_t color) {
    m_impl->text = detail::ToQColor(color);
}

void Painter::DrawText(const std::string& text, const Rect& rect, uint32_t format) {
    QPainter& p = m_impl->painter;
    QString s = QString::fromStdString(text);
    // A single & is dropped as a mnemonic prefix and a doubled one becomes a literal &, with \x01
    // holding its place meanwhile: "A&&B &C" draws as "A&B C".
    if ((format & kDtNoPrefix) == 0)
        s.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
    const QRect r = ToQRect(rect);
    // Shortened after the prefixes are gone, so the width measured is that of the text drawn.
    if ((format & kDtEndEllipsis) != 0)
        s = p.fontMetrics().elidedText(s, Qt::ElideRight, r.width());
    int flags = 0;
    flags |= (format & kDtCenter)  ? Qt::AlignHCenter
             : (format & kDtRight) ? Qt::AlignRight
                                   : Qt::AlignLeft;
    // Vertical alignment counts for single lines only; other text wraps from the top.
    if ((format & kDtSingleLine) != 0)
        flags |= (format & kDtVCenter)  ? Qt::AlignVCenter
                 : (format & kDtBottom) ? Qt::AlignBottom
                                        : Qt::AlignTop;
    else
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    if ((format & kDtNoClip) != 0)
        flags |= Qt::TextDontClip;
    // Set for each text because Line changes the same pen.
    p.setPen(m_impl->text);
    p.drawText(r, flags, s);
}

Point Painter::MeasureText(const std::string& text) const {
    const QFontMetrics m = m_impl->painter.fontMetrics();
    return Point{m.horizontalAdvance(QString::fromStdString(text)), m.height()};
}

bool Painter::DrawPng(const uint8_t* data, size_t size, const Rect& dest) {
    QImage picture;
    if (data == nullptr || !picture.loadFromData(data, static_cast<int>(size)))
        return false;
    m_impl->painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_impl->painter.drawImage(ToQRect(dest), picture);
    return true;
}

void Painter::DrawPainter(const Painter& source, int32_t x, int32_t y) {
    m_impl->painter.drawImage(x, y, source.m_impl->image);
}

void Painter::Save() {
    m_impl->painter.save();
}
void Painter::Restore() {
    m_impl->painter.restore();
}
void Painter::ClipTo(const Rect& rect) {
    // Nested clips can only narrow the area, until Restore brings back the saved one.
    m_impl->painter.setClipRect(ToQRect(rect), Qt::IntersectClip);
}

gfx::PixelView Painter::Pixels() const {
    const QImage& i = m_impl->image;
    return gfx::PixelView{i.constBits(), static_cast<uint32_t>(i.width()),
                          static_cast<uint32_t>(i.height()),
                          static_cast<uint32_t>(i.bytesPerLine())};
}

uint32_t Painter::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    const QColor c = m_impl->image.pixelColor(x, y);
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

MemoryDC::MemoryDC(Window& window)
    : Painter(static_cast<int32_t>(window.ClientWidth()),
              static_cast<int32_t>(window.ClientHeight())),
      m_window(window) {}

MemoryDC::~MemoryDC() {
    // Drawing must be finished before the pixels are handed over.
    m_impl->painter.end();
    m_window.Present(Pixels());
}

}  // namespace pv::kit
