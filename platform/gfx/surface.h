// What a window target draws onto: a window of the window layer. The window
// keeps the last presented picture and shows it from its paint handler.
#pragma once

#include <cstdint>
#include <vector>

namespace pv::gfx {

// 32-bit premultiplied BGRA pixels, top row first; valid during the call only.
struct PixelView {
    const uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;  // bytes per row
    // Optional: the buffer that holds exactly these pixels, rows packed. The
    // window may keep it as its picture by exchanging it for its own earlier
    // buffer instead of copying; the presenter then draws into that one.
    std::vector<uint8_t>* buffer = nullptr;
};

class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    // Size of the window's client area in pixels.
    virtual uint32_t ClientWidth() const = 0;
    virtual uint32_t ClientHeight() const = 0;
    // Called by the window target's EndDraw with the finished picture (UI
    // thread). A window target's pixels after a present are those of an
    // earlier picture, as with a swap chain: callers clear before drawing.
    virtual void Present(const PixelView& picture) = 0;
};

}  // namespace pv::gfx
