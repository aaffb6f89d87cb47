// Value types of the drawing layer: points, sizes, rectangles and colours in
// floats (pixels at 96 DPI), transforms, and the option enums of the targets,
// brushes, strokes and text.
#pragma once

#include <cmath>
#include <cstdint>

namespace pv::gfx {

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};

struct SizeF {
    float width = 0.0f;
    float height = 0.0f;
};

struct SizeU {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct RectU {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};

struct RoundedRect {
    RectF rect;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

struct Ellipse {
    PointF point;  // centre
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

// Colour components 0..1, straight (not premultiplied) alpha.
struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// Row-vector affine transform: x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
struct Matrix3x2F {
    float m11 = 1.0f, m12 = 0.0f;
    float m21 = 0.0f, m22 = 1.0f;
    float dx = 0.0f, dy = 0.0f;

    static Matrix3x2F Identity() { return {}; }
    static Matrix3x2F Translation(float x, float y) { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }
    // Clockwise by angle degrees (y grows downwards) about the centre.
    static Matrix3x2F Rotation(float angle, PointF centre) {
        const double rad = angle * 3.14159265358979323846 / 180.0;
        const float c = static_cast<float>(std::cos(rad));
        const float s = static_cast<float>(std::sin(rad));
        return {c,
                s,
                -s,
                c,
                centre.x - centre.x * c + centre.y * s,
                centre.y - centre.x * s - centre.y * c};
    }
    PointF TransformPoint(PointF p) const {
        return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy};
    }
};

inline bool operator==(const Matrix3x2F& a, const Matrix3x2F& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx &&
           a.dy == b.dy;
}

enum class FactoryType { kSingleThreaded = 0, kMultiThreaded = 1 };

// Pixel layouts: 32-bit BGRA in memory order (B at the lowest address).
enum class AlphaMode {
    kUnknown = 0,        // the target's or the source's own
    kPremultiplied = 1,  // colour channels already multiplied by alpha
    kStraight = 2,
    kIgnore = 3,  // alpha channel not read: every pixel opaque
};

struct BitmapProperties {
    AlphaMode alphaMode = AlphaMode::kPremultiplied;
    float dpiX = 96.0f;  // 0 means the default (96)
    float dpiY = 96.0f;
};

enum class AntialiasMode { kPerPrimitive = 0, kAliased = 1 };
enum class InterpolationMode { kNearestNeighbor = 0, kLinear = 1 };

enum class CapStyle { kFlat = 0, kSquare = 1, kRound = 2, kTriangle = 3 };
enum class LineJoin { kMiter = 0, kBevel = 1, kRound = 2, kMiterOrBevel = 3 };
enum class DashStyle {
    kSolid = 0,
    kDash = 1,
    kDot = 2,
    kDashDot = 3,
    kDashDotDot = 4,
    kCustom = 5
};

struct StrokeStyleProperties {
    CapStyle startCap = CapStyle::kFlat;
    CapStyle endCap = CapStyle::kFlat;
    CapStyle dashCap = CapStyle::kFlat;
    LineJoin lineJoin = LineJoin::kMiter;
    float miterLimit = 10.0f;
    DashStyle dashStyle = DashStyle::kSolid;
    float dashOffset = 0.0f;
};

struct GradientStop {
    float position = 0.0f;
    ColorF color;
};

enum class FillMode { kAlternate = 0, kWinding = 1 };
enum class FigureBegin { kFilled = 0, kHollow = 1 };
enum class FigureEnd { kOpen = 0, kClosed = 1 };

struct BezierSegment {
    PointF point1;
    PointF point2;
    PointF point3;
};

struct QuadraticBezierSegment {
    PointF point1;
    PointF point2;
};

// Text options, numbered as the system stores them.
enum class FontStyle { kNormal = 0, kOblique = 1, kItalic = 2 };
enum class FontStretch {
    kUndefined = 0,
    kUltraCondensed = 1,
    kExtraCondensed = 2,
    kCondensed = 3,
    kSemiCondensed = 4,
    kNormal = 5,
    kSemiExpanded = 6,
    kExpanded = 7,
    kExtraExpanded = 8,
    kUltraExpanded = 9,
};
// Weights 100 (thin) to 950 (extra black); 400 normal, 700 bold.
using FontWeight = int32_t;

enum class TextAlignment { kLeading = 0, kTrailing = 1, kCenter = 2, kJustified = 3 };
enum class ParagraphAlignment { kNear = 0, kFar = 1, kCenter = 2 };
enum class WordWrapping { kWrap = 0, kNoWrap = 1 };
enum class TrimmingGranularity { kNone = 0, kCharacter = 1, kWord = 2 };
enum class MeasuringMode { kNatural = 0, kGdiClassic = 1, kGdiNatural = 2 };

struct Trimming {
    TrimmingGranularity granularity = TrimmingGranularity::kNone;
    uint32_t delimiter = 0;
    uint32_t delimiterCount = 0;
};

// A range of a text in UTF-16 code units, as the layout counts characters.
struct TextRange {
    uint32_t startPosition = 0;
    uint32_t length = 0;
};

struct TextMetrics {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;  // of the laid-out text, without trailing white space
    float widthIncludingTrailingWhitespace = 0.0f;
    float height = 0.0f;
    float layoutWidth = 0.0f;
    float layoutHeight = 0.0f;
    uint32_t maxBidiReorderingDepth = 1;
    uint32_t lineCount = 0;
};

}  // namespace pv::gfx
