// A window stand-in that keeps what a window target presented: for tests
// and for drawing without a screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/surface.h"

namespace pv::gfx {

class RecordingSurface : public WindowSurface {
public:
    RecordingSurface(uint32_t width = 0, uint32_t height = 0) : m_width(width), m_height(height) {}

    void SetClientSize(uint32_t width, uint32_t height) {
        m_width = width;
        m_height = height;
    }
    uint32_t ClientWidth() const override { return m_width; }
    uint32_t ClientHeight() const override { return m_height; }
    void Present(const PixelView& picture) override;

    int PresentCount() const { return m_presents; }
    uint32_t Width() const { return m_picture.width; }
    uint32_t Height() const { return m_picture.height; }
    // The presented pixel as 0xAARRGGBB (premultiplied); 0 outside the picture.
    uint32_t Pixel(uint32_t x, uint32_t y) const;

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint8_t> m_pixels;
    PixelView m_picture;  // data points into m_pixels
    int m_presents = 0;
};

}  // namespace pv::gfx
