// Device context: the few drawing operations the camera link uses for its
// colour bar and markers (fills, lines, text, gradient triangles, off-screen
// copies), so that it draws without knowing the toolkit behind them.
// The Qt implementation over a QImage is platform/gfx/dc_qt.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/geometry.h"

namespace pv::dc {

// A colour as the system stores it: 0x00BBGGRR, red in the low byte.
using Colour = uint32_t;
constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Colour(r) | Colour(g) << 8 | Colour(b) << 16;
}

struct Font {
    std::string face;    // a face the system names ("Arial" is drawn with a metric twin)
    int32_t height = 0;  // cell height in pixels: ascent plus descent
    bool bold = false;
};

// A corner of a gradient triangle.
struct Vertex {
    int32_t x;
    int32_t y;
    Colour colour;
};

// What a device context belongs to: a window, or an image standing in for one.
class Window {
public:
    virtual ~Window() = default;
    // The drawable area, origin at its top-left corner.
    virtual Rect ClientRect() const = 0;
};

// Drawing on a surface. Coordinates are pixels of the surface; whatever falls
// outside it is clipped. One thread at a time.
class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    // An off-screen surface of the same kind, width x height, filled white; null
    // when it cannot be made.
    virtual std::unique_ptr<DeviceContext> CreateCompatible(int32_t width, int32_t height) = 0;
    // Fills left <= x < right, top <= y < bottom.
    virtual void FillRect(const Rect& rect, Colour colour) = 0;
    // A 1-pixel line from (x0, y0) up to, but not including, (x1, y1).
    virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour colour) = 0;
    // UTF-8 text with the top-left corner of its cell at (x, y), background untouched.
    virtual void Text(int32_t x, int32_t y, const std::string& utf8, const Font& font,
                      Colour colour) = 0;
    // Fills the triangle, each pixel's colour blended from the corners' colours
    // by its distance to them.
    virtual void GradientTriangle(const Vertex& a, const Vertex& b, const Vertex& c) = 0;
    // Copies width x height pixels from (sx, sy) of source, a surface of the
    // same kind, to (x, y).
    virtual void Blit(int32_t x, int32_t y, int32_t width, int32_t height,
                      const DeviceContext& source, int32_t sx, int32_t sy) = 0;
};

}  // namespace pv::dc
