// Plain rectangle and point in pixels, as windows and images measure them:
// right and bottom are one past the last column and row.
#pragma once

#include <cstdint>

namespace pv {

struct Point {
    int32_t x;
    int32_t y;
};

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// Intersection of two rectangles; false (and an empty result) when they do not overlap.
inline bool IntersectRect(Rect& out, const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.IsEmpty() || a.IsEmpty() || b.IsEmpty()) {
        out = Rect{0, 0, 0, 0};
        return false;
    }
    out = r;
    return true;
}

}  // namespace pv
