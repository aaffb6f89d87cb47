// Drawing for windows that paint with a device context rather than a window
// target (owner-drawn list rows, headers, progress bars, flat buttons): a
// picture of the window's size drawn with fills, frames, lines, aligned text
// and PNG pictures. MemoryDC presents the picture to its window when done.
//
//   void CProgressEx::OnPaint() {
//       pv::kit::MemoryDC dc(*this);
//       dc.FillRect(GetClientRect(), m_clrBack);
//       dc.DrawText("42 %", inner, pv::kit::kDtCenter | pv::kit::kDtVCenter |
//       pv::kit::kDtSingleLine);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/surface.h"
#include "platform/os/geometry.h"

namespace pv::kit {

class Window;

// Text formats of DrawText (their Windows namesakes' values).
constexpr uint32_t kDtLeft = 0x0000;
constexpr uint32_t kDtCenter = 0x0001;
constexpr uint32_t kDtRight = 0x0002;
constexpr uint32_t kDtVCenter = 0x0004;
constexpr uint32_t kDtBottom = 0x0008;
constexpr uint32_t kDtSingleLine = 0x0020;
constexpr uint32_t kDtNoClip = 0x0100;
constexpr uint32_t kDtNoPrefix = 0x0800;
constexpr uint32_t kDtEndEllipsis = 0x8000;

// A font: face as the program names it (mapped to an installed one), pixel
// height of the characters, weight 400 normal / 700 bold.
struct FontSpec {
    std::string face = "MS Shell Dlg";
    int32_t height = 11;
    int32_t weight = 400;
    bool italic = false;
};

class Painter {
public:
    // A picture of width x height, transparent black.
    Painter(int32_t width, int32_t height);
    virtual ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    int32_t Width() const;
    int32_t Height() const;

    // Colours are 0x00BBGGRR.
    void FillRect(const Rect& rect, uint32_t color);
    // A 1-pixel frame just inside the rectangle.
    void FrameRect(const Rect& rect, uint32_t color);
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
    void SetFont(const FontSpec& font);
    const FontSpec& GetFont() const;
    void SetTextColor(uint32_t color);
    // UTF-8 text in the rectangle, transparent, aligned by the kDt... flags.
    void DrawText(const std::string& text, const Rect& rect, uint32_t format);
    // Width and height of one line of text in the current font.
    Point MeasureText(const std::string& text) const;
    // A PNG picture scaled into dest; false when the bytes are no picture.
    bool DrawPng(const uint8_t* data, size_t size, const Rect& dest);
    // Pictures of another painter, at (x, y).
    void DrawPainter(const Painter& source, int32_t x, int32_t y);
    // Everything drawn after it stays inside the rectangle until Restore.
    void Save();
    void Restore();
    void ClipTo(const Rect& rect);

    // The picture (premultiplied BGRA), and one pixel as 0x00BBGGRR for checks.
    gfx::PixelView Pixels() const;
    uint32_t PixelAt(int32_t x, int32_t y) const;

    struct Impl;

protected:
    std::unique_ptr<Impl> m_impl;
};

// Draws a picture of the window's client size and presents it to the window
// when it goes (from the window's OnPaint, or anywhere on the UI thread).
class MemoryDC : public Painter {
public:
    explicit MemoryDC(Window& window);
    ~MemoryDC() override;

private:
    Window& m_window;
};

}  // namespace pv::kit
