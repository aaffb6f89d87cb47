/*
 * Keeps a packed copy of the last presented picture, so that its pixels can be read after the
 * presenter has reused its buffer.
 */
#include "platform/gfx/recording_surface.h"

#include <cstring>

namespace pv::gfx {

void RecordingSurface::Present(const PixelView& picture) {
    ++m_presents;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    // Zeroed first, so a picture without data reads as transparent pixels at its full size.
    m_pixels.assign(row * picture.height, 0);
    for (uint32_t y = 0; y < picture.height && picture.data != nullptr; ++y)
        std::memcpy(m_pixels.data() + y * row,
                    picture.data + static_cast<size_t>(y) * picture.stride, row);
    // Set again each time, since assign may move the pixels.
    m_picture = {m_pixels.data(), picture.width, picture.height, static_cast<uint32_t>(row)};
}

uint32_t RecordingSurface::Pixel(uint32_t x, uint32_t y) const {
    if (x >= m_picture.width || y >= m_picture.height)
        return 0;
    uint32_t p = 0;
    std::memcpy(&p, m_pixels.data() + (static_cast<size_t>(y) * m_picture.width + x) * 4, 4);
    return p;
}

}  // namespace pv::gfx
