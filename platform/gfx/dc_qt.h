// The device context over a QImage: what the camera link's colour bar and
// markers draw into, on screen or in tests. Text needs a QGuiApplication.
#pragma once

#include <QImage>

#include "platform/dc/dc.h"

namespace pv::gfx {

class ImageDC : public dc::DeviceContext, public dc::Window {
public:
    // An image of its own, width x height, filled white.
    ImageDC(int32_t width, int32_t height);
    // Draws into the caller's image, which must outlive this object; an image
    // that is not 32 bits per pixel is converted to Format_RGB32 first.
    explicit ImageDC(QImage* target);

    const QImage& Image() const { return *m_image; }
    // The pixel at (x, y) as 0x00BBGGRR; 0 outside the image.
    dc::Colour Pixel(int32_t x, int32_t y) const;

    Rect ClientRect() const override;
    std::unique_ptr<dc::DeviceContext> CreateCompatible(int32_t width, int32_t height) override;
    void FillRect(const Rect& rect, dc::Colour colour) override;
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, dc::Colour colour) override;
    void Text(int32_t x, int32_t y, const std::string& utf8, const dc::Font& font,
              dc::Colour colour) override;
    void GradientTriangle(const dc::Vertex& a, const dc::Vertex& b, const dc::Vertex& c) override;
    void Blit(int32_t x, int32_t y, int32_t width, int32_t height, const dc::DeviceContext& source,
              int32_t sx, int32_t sy) override;

private:
    void Put(int32_t x, int32_t y, dc::Colour colour);

    QImage m_own;
    QImage* m_image;  // m_own, or the caller's image
};

// The face Qt is asked for when the system names one (the Windows faces map to
// the metric-compatible Liberation faces).
std::string MapFontFace(const std::string& face);

}  // namespace pv::gfx
