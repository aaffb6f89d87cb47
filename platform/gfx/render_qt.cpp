// The render interfaces over QPainter on QImage (Format_ARGB32_Premultiplied,
// which is BGRA in memory on the little-endian machines we build for).
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/impl_qt.h"

namespace pv::gfx {
namespace qt {

// The opacity multiplies the alpha before clamping: alpha 0.5 at opacity 0.5 gives 0.25, and a
// product above 1 counts as 1. The colour channels are not multiplied, as QColor holds straight
// alpha.
QColor ToQColor(const ColorF& c, float opacity) {
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return QColor::fromRgbF(clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a * opacity));
}

namespace {

// Both sides map a point as x' = x * m11 + y * m21 + dx, so the elements go over in the same
// order, without transposing.
QTransform ToQTransform(const Matrix3x2F& m) {
    return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
}

QRectF ToQRect(const RectF& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

// The default takes kPremultiplied and also kUnknown, so a caller who states no alpha mode gets
// premultiplied pixels.
QImage::Format FormatOf(AlphaMode mode) {
    switch (mode) {
        case AlphaMode::kStraight:
            return QImage::Format_ARGB32;
        case AlphaMode::kIgnore:
            return QImage::Format_RGB32;
        default:
            return QImage::Format_ARGB32_Premultiplied;
    }
}

// Zero, negative and NaN values all fail the comparison and become 96, so the divisions in
// BitmapQt::GetSize have a positive divisor.
float Dpi(float dpi) {
    return dpi > 0.0f ? dpi : 96.0f;
}

// Copies BGRA rows; for images without alpha the alpha byte is forced to
// 0xFF, since Qt reads RGB32 pixels as opaque only when they are.
void CopyRows(QImage& image, const RectU& dst, const uint8_t* src, uint32_t pitch) {
    const bool opaque = image.format() == QImage::Format_RGB32;
    const uint32_t width = dst.right - dst.left;
    for (uint32_t y = dst.top; y < dst.bottom; ++y) {
        uint8_t* row = image.scanLine(static_cast<int>(y)) + dst.left * 4;
        // dst places the rows in the image, while src begins at the rectangle's own first pixel:
        // with dst.top at 5, image row 5 takes source row 0.
        const uint8_t* from = src + static_cast<size_t>(y - dst.top) * pitch;
        if (!opaque) {
            std::memcpy(row, from, static_cast<size_t>(width) * 4);
            continue;
        }
        // One pass: the caller's rows need not be aligned, so each pixel is
        // read by memcpy (a plain load once compiled).
        uint32_t* d = reinterpret_cast<uint32_t*>(row);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, from + static_cast<size_t>(x) * 4, 4);
            d[x] = p | 0xFF000000u;
        }
    }
}

// Whether every pixel's alpha byte is 0xFF.
bool AllOpaque(const uint32_t* p, size_t n) {
    // All pixels are ANDed together, so an alpha bit survives only if it is set in every one. With
    // 19 pixels the vector loop takes 16 and the plain loop the last 3; without SSE2 the plain
    // loop takes them all. No pixels at all counts as opaque.
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i acc = mask;
    for (; x + 8 <= n; x += 8) {
        acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)));
        acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 4)));
    }
    // The compare sets a lane to all ones where its alpha stayed 0xFF, and movemask yields one bit
    // per byte, so 0xFFFF means that all four lanes passed.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(acc, mask), mask)) != 0xFFFF)
        return false;
#endif
    // Starts with the alpha bits alone, so the colour bits of the pixels drop out and the final
    // compare sees alpha only.
    uint32_t alpha = 0xFF000000u;
    for (; x < n; ++x)
        alpha &= p[x];
    return alpha == 0xFF000000u;
}

// A bitmap over an image it may share: those from a BitmapTargetQt show what is drawn on that
// target later, while those made by CreateBitmap have pixels of their own. The opaque flag is
// fixed at construction and lets DrawBitmap skip clearing what lies beneath, so it may be true
// only if later copies cannot break it.
class BitmapQt final : public ComObject<Bitmap> {
public:
    // Opaque: every pixel's alpha byte is 0xFF (copies into an image without
    // alpha keep it so).
    BitmapQt(std::shared_ptr<QImage> image, float dpiX, float dpiY, bool opaque = false)
        : m_image(std::move(image)), m_dpiX(Dpi(dpiX)), m_dpiY(Dpi(dpiY)), m_opaque(opaque) {}

    // Converts pixels to DIPs: 200 pixels at 192 DPI are 200 * 96 / 192 = 100 DIPs wide.
    SizeF GetSize() const override {
        return {m_image->width() * 96.0f / m_dpiX, m_image->height() * 96.0f / m_dpiY};
    }
    SizeU GetPixelSize() const override {
        return {static_cast<uint32_t>(m_image->width()), static_cast<uint32_t>(m_image->height())};
    }
    // The length of src cannot be checked here: the caller must provide pitch bytes for each row
    // but the last, and the rectangle's width times 4 for that one.
    Result CopyFromMemory(const RectU* dst, const void* src, uint32_t pitch) override {
        const SizeU size = GetPixelSize();
        const RectU r = dst != nullptr ? *dst : RectU{0, 0, size.width, size.height};
        if (src == nullptr)
            return kPointer;
        // The order tests stand before the pitch test, because right - left would wrap for a
        // reversed rectangle.
        if (r.left > r.right || r.top > r.bottom || r.right > size.width ||
            r.bottom > size.height || pitch < (r.right - r.left) * 4)
            return kInvalidArg;
        CopyRows(*m_image, r, static_cast<const uint8_t*>(src), pitch);
        return kOk;
    }

    const QImage& Image() const { return *m_image; }
    bool Opaque() const { return m_opaque; }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kBitmap)
            return static_cast<Bitmap*>(this);
        return ComObject::Cast(id);
    }

private:
    // Shared ownership keeps the pixels alive when the target that made them is released first.
    std::shared_ptr<QImage> m_image;
    float m_dpiX;
    float m_dpiY;
    bool m_opaque;
};

// What every brush turns into for QPainter.
class BrushQt {
public:
    virtual ~BrushQt() = default;
    // Asked for at each draw, so a change of colour or opacity counts from the next draw on and
    // leaves painted pixels alone. TargetQt::Fill finds this interface by dynamic_cast and refuses
    // brushes without it.
    virtual QBrush ToQBrush() const = 0;
};

class SolidBrushQt final : public ComObject<SolidColorBrush>, public BrushQt {
public:
    explicit SolidBrushQt(const ColorF& color) : m_color(color) {}

    // Kept as given and not clamped, so GetOpacity returns what was set; ToQColor clamps the
    // product with the alpha when the brush is used.
    void SetOpacity(float opacity) override { m_opacity = opacity; }
    float GetOpacity() const override { return m_opacity; }
    void SetColor(const ColorF& color) override { m_color = color; }
    ColorF GetColor() const override { return m_color; }
    QBrush ToQBrush() const override { return QBrush(ToQColor(m_color, m_opacity)); }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kSolidColorBrush)
            return static_cast<SolidColorBrush*>(this);
        if (id == InterfaceId::kBrush)
            return static_cast<Brush*>(this);
        return ComObject::Cast(id);
    }

private:
    ColorF m_color;
    float m_opacity = 1.0f;
};

// Relies on CreateLinearGradientBrush to pass stops that are already clamped and sorted; nothing
// here checks them again.
class GradientBrushQt final : public ComObject<LinearGradientBrush>, public BrushQt {
public:
    GradientBrushQt(PointF start, PointF end, std::vector<GradientStop> stops)
        : m_start(start), m_end(end), m_stops(std::move(stops)) {}

    void SetOpacity(float opacity) override { m_opacity = opacity; }
    float GetOpacity() const override { return m_opacity; }
    PointF GetStartPoint() const override { return m_start; }
    PointF GetEndPoint() const override { return m_end; }
    uint32_t GetStopCount() const override { return static_cast<uint32_t>(m_stops.size()); }
    GradientStop GetStop(uint32_t index) const override {
        // An index past the end gives a default-constructed stop and no error.
        return index < m_stops.size() ? m_stops[index] : GradientStop{};
    }
    QBrush ToQBrush() const override {
        QLinearGradient g(QPointF(m_start.x, m_start.y), QPointF(m_end.x, m_end.y));
        // With pad spread the area before the start and beyond the end keeps the colour of the
        // nearest end of the gradient.
        g.setSpread(QGradient::PadSpread);
        QGradientStops stops;
        // The opacity is worked into the alpha of each stop, so the painter's own opacity need not
        // be touched.
        for (const GradientStop& s : m_stops)
            stops.append({s.position, ToQColor(s.color, m_opacity)});
        g.setStops(stops);
        return QBrush(g);
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kLinearGradientBrush)
            return static_cast<LinearGradientBrush*>(this);
        if (id == InterfaceId::kBrush)
            return static_cast<Brush*>(this);
        return ComObject::Cast(id);
    }

private:
    PointF m_start;
    PointF m_end;
    std::vector<GradientStop> m_stops;  // clamped to 0..1 and sorted
    float m_opacity = 1.0f;
};

// Holds the properties and custom dashes as CreateStrokeStyle checked them; TargetQt::Pen calls
// Apply to turn them into Qt pen settings.
class StrokeStyleQt final : public ComObject<StrokeStyle> {
public:
    StrokeStyleQt(const StrokeStyleProperties& props, std::vector<float> dashes)
        : m_props(props), m_dashes(std::move(dashes)) {}

    StrokeStyleProperties GetProperties() const override { return m_props; }
    uint32_t GetDashesCount() const override { return static_cast<uint32_t>(m_dashes.size()); }
    float GetDash(uint32_t index) const override {
        return index < m_dashes.size() ? m_dashes[index] : 0.0f;
    }

    // Expects a pen that already has its brush and width. Qt measures dash patterns in pen widths,
    // so {2, 2} on a pen 3 wide gives dashes of 6 and gaps of 6.
    void Apply(QPen& pen) const {
        auto cap = [](CapStyle c) {
            switch (c) {
                case CapStyle::kSquare:
                    return Qt::SquareCap;
                case CapStyle::kRound:
                    return Qt::RoundCap;
                default:
                    return Qt::FlatCap;  // a triangle cap has no Qt match
            }
        };
        switch (m_props.lineJoin) {
            case LineJoin::kBevel:
                pen.setJoinStyle(Qt::BevelJoin);
                break;
            case LineJoin::kRound:
                pen.setJoinStyle(Qt::RoundJoin);
                break;
            case LineJoin::kMiter:
                // Where a corner passes the miter limit, SvgMiterJoin falls back to a bevel, while
                // the MiterJoin used in the default case cuts the point off at the limit.
                pen.setJoinStyle(Qt::SvgMiterJoin);
                break;
            default:
                pen.setJoinStyle(Qt::MiterJoin);
                break;
        }
        pen.setMiterLimit(m_props.miterLimit);
        // Qt has one cap for the line ends and the dashes: dashed lines take
        // the dash cap.
        if (m_props.dashStyle == DashStyle::kSolid) {
            // The pen takes a single cap, so the start cap serves both ends of the line.
            pen.setCapStyle(cap(m_props.startCap));
            return;
        }
        pen.setCapStyle(cap(m_props.dashCap));
        QList<qreal> pattern;
        switch (m_props.dashStyle) {
            case DashStyle::kDash:
                pattern = {2, 2};
                break;
            case DashStyle::kDot:
                // A dash of length 0 has no body of its own, so its look rests on the dash cap set
                // above.
                pattern = {0, 2};
                break;
            case DashStyle::kDashDot:
                pattern = {2, 2, 0, 2};
                break;
            case DashStyle::kDashDotDot:
                pattern = {2, 2, 0, 2, 0, 2};
                break;
            // Leaves the custom style, for which CreateStrokeStyle has made sure of at least one
            // dash and no negative ones.
            default:
                for (float d : m_dashes)
                    pattern.append(d);
                break;
        }
        // An odd pattern is doubled: {3} becomes {3, 3}, and {3, 1, 2} becomes {3, 1, 2, 3, 1, 2},
        // where dashes and gaps trade places in the second half.
        if (pattern.size() % 2 != 0)
            pattern.append(pattern);  // Qt wants dash/space pairs
        // Setting a pattern also switches the pen from solid to custom dashes, so solid lines must
        // have returned before this point.
        pen.setDashPattern(pattern);
        pen.setDashOffset(m_props.dashOffset);
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kStrokeStyle)
            return static_cast<StrokeStyle*>(this);
        return ComObject::Cast(id);
    }

private:
    StrokeStyleProperties m_props;
    std::vector<float> m_dashes;
};

// Maps the path first and measures the result, which is tighter than mapping the box: a circle of
// radius 10 turned by 45 degrees still measures about 20 across, while its turned box would
// measure about 28.
Result BoundsOf(const QPainterPath& path, const Matrix3x2F* transform, RectF* bounds) {
    if (bounds == nullptr)
        return kPointer;
    const QRectF r = transform != nullptr ? ToQTransform(*transform).map(path).boundingRect()
                                          : path.boundingRect();
    *bounds = {static_cast<float>(r.left()), static_cast<float>(r.top()),
               static_cast<float>(r.right()), static_cast<float>(r.bottom())};
    return kOk;
}

// The point is given in the space after the transform, so the path is mapped and the point is not.
// A unit square at the origin, moved by 10 in x, contains (10.5, 0.5).
Result Contains(const QPainterPath& path, PointF p, const Matrix3x2F* transform, bool* contains) {
    if (contains == nullptr)
        return kPointer;
    *contains = transform != nullptr
                    ? ToQTransform(*transform).map(path).contains(QPointF(p.x, p.y))
                    : path.contains(QPointF(p.x, p.y));
    return kOk;
}

class PathGeometryQt;

// Gathers the figures in a path of its own and hands it to the geometry in Close. Until then the
// geometry stays empty, and a sink released without Close leaves it so. The reference on the owner
// keeps the geometry alive while it is being described.
class SinkQt final : public ComObject<GeometrySink> {
public:
    explicit SinkQt(PathGeometryQt* owner);
    ~SinkQt() override;

    void SetFillMode(FillMode mode) override {
        // Any mode other than kWinding selects the odd-even rule.
        m_path.setFillRule(mode == FillMode::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void BeginFigure(PointF start, FigureBegin) override {
        m_path.moveTo(start.x, start.y);
        m_inFigure = true;
    }
    void AddLine(PointF p) override {
        // Segments outside a figure are dropped; otherwise QPainterPath would draw on from
        // wherever the last figure stopped.
        if (m_inFigure)
            m_path.lineTo(p.x, p.y);
    }
    void AddLines(const PointF* points, uint32_t count) override {
        // The null test sits in the loop condition, so null points add nothing whatever the count
        // says.
        for (uint32_t i = 0; points != nullptr && i < count; ++i)
            AddLine(points[i]);
    }
    void AddBezier(const BezierSegment& b) override {
        if (m_inFigure)
            m_path.cubicTo(b.point1.x, b.point1.y, b.point2.x, b.point2.y, b.point3.x, b.point3.y);
    }
    void AddQuadraticBezier(const QuadraticBezierSegment& b) override {
        if (m_inFigure)
            m_path.quadTo(b.point1.x, b.point1.y, b.point2.x, b.point2.y);
    }
    void EndFigure(FigureEnd end) override {
        if (m_inFigure && end == FigureEnd::kClosed)
            m_path.closeSubpath();
        // Ends the figure for open and closed ones alike, so later segments are dropped until the
        // next BeginFigure.
        m_inFigure = false;
        // Figures are counted when they end, not when they begin.
        ++m_figures;
    }
    Result Close() override;

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kGeometrySink)
            return static_cast<GeometrySink*>(this);
        return ComObject::Cast(id);
    }

private:
    PathGeometryQt* m_owner;  // referenced until closed
    QPainterPath m_path;
    uint32_t m_figures = 0;
    bool m_inFigure = false;
};

// Empty until its one sink is closed: the bounds, hit tests, figure count and Path all read what
// Finish stored.
class PathGeometryQt final : public ComObject<PathGeometry>, public GeometryQt {
public:
    PathGeometryQt() { m_path.setFillRule(Qt::OddEvenFill); }

    Result Open(GeometrySink** sink) override {
        if (sink == nullptr)
            return kPointer;
        // The flag is not reset anywhere, so a geometry gives out one sink in its life, even if
        // that sink is released unclosed.
        if (m_opened)
            return kWrongState;
        m_opened = true;
        *sink = new SinkQt(this);
        return kOk;
    }
    Result GetFigureCount(uint32_t* count) const override {
        if (count == nullptr)
            return kPointer;
        *count = m_figures;
        return kOk;
    }
    Result GetBounds(const Matrix3x2F* transform, RectF* bounds) const override {
        return BoundsOf(m_path, transform, bounds);
    }
    Result FillContainsPoint(PointF p, const Matrix3x2F* transform, bool* contains) const override {
        return Contains(m_path, p, transform, contains);
    }
    const QPainterPath& Path() const override { return m_path; }

    // Called by SinkQt::Close. It replaces the whole path, fill rule included.
    void Finish(const QPainterPath& path, uint32_t figures) {
        m_path = path;
        m_figures = figures;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kPathGeometry)
            return static_cast<PathGeometry*>(this);
        if (id == InterfaceId::kGeometry)
            return static_cast<Geometry*>(this);
        return ComObject::Cast(id);
    }

private:
    QPainterPath m_path;
    uint32_t m_figures = 0;
    bool m_opened = false;
};

SinkQt::SinkQt(PathGeometryQt* owner) : m_owner(owner) {
    m_owner->AddRef();
    // The sink needs the default rule too, since Finish overwrites the geometry's path together
    // with the rule set in its constructor.
    m_path.setFillRule(Qt::OddEvenFill);
}

SinkQt::~SinkQt() {
    // Null after Close, which has already given the reference back.
    if (m_owner != nullptr)
        m_owner->Release();
}

Result SinkQt::Close() {
    if (m_owner == nullptr)
        return kWrongState;
    m_owner->Finish(m_path, m_figures);
    // The sink may hold the last reference, so the path is handed over before Release, and the
    // pointer is cleared afterwards to keep the destructor from releasing again.
    m_owner->Release();
    m_owner = nullptr;
    return kOk;
}

// Holds a path that is already mapped. It has no link to its source geometry, which may be
// released or, if it was still open, finished later without changing this one.
class TransformedGeometryQt final : public ComObject<Geometry>, public GeometryQt {
public:
    explicit TransformedGeometryQt(const QPainterPath& path) : m_path(path) {}

    Result GetBounds(const Matrix3x2F* transform, RectF* bounds) const override {
        return BoundsOf(m_path, transform, bounds);
    }
    Result FillContainsPoint(PointF p, const Matrix3x2F* transform, bool* contains) const override {
        return Contains(m_path, p, transform, contains);
    }
    const QPainterPath& Path() const override { return m_path; }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kGeometry)
            return static_cast<Geometry*>(this);
        return ComObject::Cast(id);
    }

private:
    QPainterPath m_path;
};

// Paints a layout's glyph runs with the target's painter, in one brush.
class PaintRendererQt final : public ComObject<TextRenderer> {
public:
    // The painter is borrowed and not owned, so the renderer must not be used beyond the
    // DrawTextLayout call that made it.
    PaintRendererQt(QPainter* painter, const QBrush& brush, const Matrix3x2F& transform)
        : m_painter(painter), m_brush(brush), m_transform(transform) {}

    Result IsPixelSnappingDisabled(void*, bool* disabled) override {
        *disabled = false;
        return kOk;
    }
    // Reports the transform to the layout and does not apply it: the painter already carries it,
    // and applying it here as well would move the text twice.
    Result GetCurrentTransform(void*, Matrix3x2F* transform) override {
        *transform = m_transform;
        return kOk;
    }
    Result GetPixelsPerDip(void*, float* ppd) override {
        *ppd = 1.0f;
        return kOk;
    }
    Result DrawGlyphRun(void*, float x, float y, MeasuringMode, const GlyphRun* run,
                        const GlyphRunDescription*, Unknown* effect) override {
        // A run whose font face is of another class, or a run without glyphs, paints nothing and
        // still counts as success, so the rest of the layout goes on.
        auto* face = dynamic_cast<FontFaceQt*>(run->fontFace);
        if (face == nullptr || run->glyphCount == 0)
            return kOk;
        QRawFont raw = face->Raw();
        // Sizes the local copy only; the face keeps its own size for other runs.
        if (raw.pixelSize() != run->fontEmSize)
            raw.setPixelSize(run->fontEmSize);
        QList<quint32> indexes;
        QList<QPointF> positions;
        float advance = 0.0f;
        for (uint32_t i = 0; i < run->glyphCount; ++i) {
            const GlyphOffset off =
                run->glyphOffsets != nullptr ? run->glyphOffsets[i] : GlyphOffset{};
            indexes.append(run->glyphIndices[i]);
            // Positions are relative to the run's origin, which drawGlyphRun adds. Advances of 8
            // and 6 put three glyphs at 0, 8 and 14. The ascender offset counts upwards and y
            // grows downwards, hence the minus sign.
            positions.append(QPointF(advance + off.advanceOffset, -off.ascenderOffset));
            advance += run->glyphAdvances != nullptr ? run->glyphAdvances[i] : 0.0f;
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(raw);
        glyphs.setGlyphIndexes(indexes);
        glyphs.setPositions(positions);
        QBrush brush = m_brush;
        SolidColorBrush* solid = nullptr;
        // An effect that is a solid brush replaces the layout's brush for this run; other effects
        // leave it in place. A successful QueryInterface has added a reference, which the Release
        // below gives back.
        if (effect != nullptr &&
            Succeeded(effect->QueryInterface(InterfaceId::kSolidColorBrush,
                                             reinterpret_cast<void**>(&solid)))) {
            brush = ToQColor(solid->GetColor(), solid->GetOpacity());
            solid->Release();
        }
        // Qt paints glyphs with the pen and not with the brush, so the brush is wrapped in one.
        m_painter->setPen(QPen(brush, 1.0));
        m_painter->drawGlyphRun(QPointF(x, y), glyphs);
        return kOk;
    }
    Result DrawUnderline(void*, float, float, const Underline*, Unknown*) override { return kOk; }
    Result DrawStrikethrough(void*, float, float, const Underline*, Unknown*) override {
        return kOk;
    }
    Result DrawInlineObject(void*, float, float, InlineObject*, bool, bool, Unknown*) override {
        return kOk;
    }

private:
    QPainter* m_painter;
    QBrush m_brush;
    Matrix3x2F m_transform;
};

class BitmapTargetQt;

// Everything a target does, over the image that the concrete target names.
template <typename Iface>
class TargetQt : public ComObject<Iface> {
public:
    // A second call before EndDraw changes nothing and keeps the error recorded so far. If the
    // pixels cannot be claimed, the target still counts as drawing, but without an active painter:
    // the drawing calls then paint nothing and EndDraw reports kWrongState.
    void BeginDraw() override {
        if (m_drawing)
            return;
        m_drawing = true;
        m_error = kOk;
        m_clearPending = false;
        if (!OnBeginDraw()) {
            m_error = kWrongState;
            return;
        }
        QImage* image = Surface();
        // A target without pixels, such as a window of size 0, leaves the painter off; the frame
        // then paints nothing and that alone is no error.
        if (image != nullptr && !image->isNull()) {
            m_painter.begin(image);
            // QPainter::begin resets the painter, so the transform and hints kept by the target
            // have to be put back for each frame.
            ApplyState();
        }
    }
    Result EndDraw() override {
        if (!m_drawing)
            return kWrongState;
        m_drawing = false;
        if (m_painter.isActive()) {
            // Needed for a frame that clears and then draws little or nothing; the fill has to
            // happen while the painter is still active.
            FlushClear();
            m_painter.end();
        }
        const Result r = m_error;
        // Runs after the painter has ended, because the hook may give the buffer to the window or
        // release the claim on the image. It runs for failed frames too, so that claim does not
        // stay held.
        OnEndDraw(r);
        return r;
    }
    // Deferred until something draws: what opaque pictures then cover is
    // never filled.
    void Clear(const ColorF& color) override {
        if (!m_drawing || !m_painter.isActive())
            return;
        m_clear = ToQColor(color);
        m_clearPending = true;
        // Clearing takes in the whole surface, whatever the transform. A second Clear starts again
        // from the full area, so a first one that is still pending never has to be filled.
        m_clearRegion = QRegion(Surface()->rect());
    }
    // Kept across frames and accepted outside BeginDraw and EndDraw; ApplyState hands it to the
    // painter when the next frame begins.
    void SetTransform(const Matrix3x2F& transform) override {
        m_transform = transform;
        if (m_painter.isActive())
            m_painter.setTransform(ToQTransform(transform));
    }
    Matrix3x2F GetTransform() const override { return m_transform; }
    void SetAntialiasMode(AntialiasMode mode) override {
        m_antialias = mode;
        if (m_painter.isActive())
            m_painter.setRenderHint(QPainter::Antialiasing, mode == AntialiasMode::kPerPrimitive);
    }
    AntialiasMode GetAntialiasMode() const override { return m_antialias; }
    // The DPI is fixed at 96, so DIPs and pixels are the same number.
    SizeF GetSize() const override {
        const SizeU s = GetPixelSize();
        return {static_cast<float>(s.width), static_cast<float>(s.height)};
    }
    SizeU GetPixelSize() const override {
        const QImage* image = const_cast<TargetQt*>(this)->Surface();
        if (image == nullptr)
            return {};
        return {static_cast<uint32_t>(image->width()), static_cast<uint32_t>(image->height())};
    }
    void GetDpi(float* dpiX, float* dpiY) const override {
        if (dpiX != nullptr)
            *dpiX = 96.0f;
        if (dpiY != nullptr)
            *dpiY = 96.0f;
    }

    Result CreateBitmap(SizeU size, const void* src, uint32_t pitch,
                        const BitmapProperties& properties, Bitmap** bitmap) override {
        if (bitmap == nullptr)
            return kPointer;
        if (size.width > 32768 || size.height > 32768)
            return kInvalidArg;
        // The width is at most 32768 by now, so the product cannot wrap.
        if (src != nullptr && pitch < size.width * 4)
            return kInvalidArg;
        auto image =
            std::make_shared<QImage>(static_cast<int>(size.width), static_cast<int>(size.height),
                                     FormatOf(properties.alphaMode));
        // A bitmap with a zero side is allowed and has a null image, so null is an allocation
        // failure only when both sides are above zero.
        if (size.width > 0 && size.height > 0 && image->isNull())
            return kOutOfMemory;
        if (src != nullptr)
            CopyRows(*image, RectU{0, 0, size.width, size.height}, static_cast<const uint8_t*>(src),
                     pitch);
        else
            image->fill(properties.alphaMode == AlphaMode::kIgnore ? 0xFF000000u : 0u);
        // Goes by the format and not by the pixels: an ARGB bitmap that is opaque now can receive
        // transparent pixels through CopyFromMemory. It is read before the image is moved away
        // below.
        const bool opaque = image->format() == QImage::Format_RGB32;
        *bitmap = new BitmapQt(std::move(image), properties.dpiX, properties.dpiY, opaque);
        return kOk;
    }
    // The source's bytes are copied as they are. An alpha mode given by the caller changes how
    // they are read, not their values, so no premultiplying takes place here.
    Result CreateBitmapFromImage(ImageSource* source, const BitmapProperties* properties,
                                 Bitmap** bitmap) override {
        if (source == nullptr || bitmap == nullptr)
            return kPointer;
        uint32_t width = 0, height = 0;
        PixelFormat format = PixelFormat::kUnknown;
        Result r = source->GetSize(&width, &height);
        if (Succeeded(r))
            r = source->GetPixelFormat(&format);
        if (Failed(r))
            return r;
        if (format == PixelFormat::kUnknown)
            return kInvalidArg;
        AlphaMode mode =
            format == PixelFormat::kBgra32 ? AlphaMode::kStraight : AlphaMode::kPremultiplied;
        // Without properties, or with kUnknown in them, the alpha mode follows the source's pixel
        // format.
        if (properties != nullptr && properties->alphaMode != AlphaMode::kUnknown)
            mode = properties->alphaMode;
        auto image = std::make_shared<QImage>(static_cast<int>(width), static_cast<int>(height),
                                              FormatOf(mode));
        if (width > 0 && height > 0) {
            if (image->isNull())
                return kOutOfMemory;
            r = source->CopyPixels(nullptr, static_cast<uint32_t>(image->bytesPerLine()),
                                   static_cast<uint32_t>(image->sizeInBytes()), image->bits());
            if (Failed(r))
                return r;
        }
        const float dpiX = properties != nullptr ? properties->dpiX : 96.0f;
        const float dpiY = properties != nullptr ? properties->dpiY : 96.0f;
        bool opaque = image->format() == QImage::Format_RGB32;
        // CopyPixels writes past CopyRows, so nothing has forced the alpha bytes to 0xFF. They are
        // checked here, and one lower value makes the whole bitmap count as not opaque.
        for (int y = 0; opaque && y < image->height(); ++y)
            opaque = AllOpaque(reinterpret_cast<const uint32_t*>(image->constScanLine(y)),
                               static_cast<size_t>(image->width()));
        *bitmap = new BitmapQt(std::move(image), dpiX, dpiY, opaque);
        return kOk;
    }
    Result CreateSolidColorBrush(const ColorF& color, SolidColorBrush** brush) override {
        if (brush == nullptr)
            return kPointer;
        *brush = new SolidBrushQt(color);
        return kOk;
    }
    Result CreateLinearGradientBrush(PointF start, PointF end, const GradientStop* stops,
                                     uint32_t count, LinearGradientBrush** brush) override {
        if (brush == nullptr || (stops == nullptr && count > 0))
            return kPointer;
        std::vector<GradientStop> sorted(stops, stops + count);
        for (GradientStop& s : sorted)
            s.position = std::clamp(s.position, 0.0f, 1.0f);
        // A stable sort keeps the caller's order for stops at one position, which clamping can
        // produce: 1.5, 0.2, 1.0 becomes 0.2, 1.0, 1.0, with the stop from 1.5 before the one
        // given at 1.0.
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
        *brush = new GradientBrushQt(start, end, std::move(sorted));
        return kOk;
    }
    Result CreateCompatibleRenderTarget(const SizeF* size, BitmapTarget** target) override;

    void DrawLine(PointF p0, PointF p1, Brush* brush, float width, StrokeStyle* style) override {
        QPen pen;
        // Pen checks the brush, the width and the style, and fills a pending clear, so the painter
        // may be used directly once it returns true.
        if (!Pen(brush, width, style, &pen))
            return;
        m_painter.setPen(pen);
        m_painter.drawLine(QPointF(p0.x, p0.y), QPointF(p1.x, p1.y));
    }
    // Goes through a path because strokePath takes the pen as an argument and leaves the painter's
    // own pen alone.
    void DrawRectangle(const RectF& rect, Brush* brush, float width, StrokeStyle* style) override {
        QPainterPath path;
        path.addRect(ToQRect(rect));
        Stroke(path, brush, width, style);
    }
    void FillRectangle(const RectF& rect, Brush* brush) override {
        QBrush b;
        if (Fill(brush, &b))
            m_painter.fillRect(ToQRect(rect), b);
    }
    void DrawRoundedRectangle(const RoundedRect& rect, Brush* brush, float width,
                              StrokeStyle* style) override {
        QPainterPath path;
        path.addRoundedRect(ToQRect(rect.rect), rect.radiusX, rect.radiusY);
        Stroke(path, brush, width, style);
    }
    void FillRoundedRectangle(const RoundedRect& rect, Brush* brush) override {
        QPainterPath path;
        path.addRoundedRect(ToQRect(rect.rect), rect.radiusX, rect.radiusY);
        FillPath(path, brush);
    }
    void DrawEllipse(const Ellipse& e, Brush* brush, float width, StrokeStyle* style) override {
        QPainterPath path;
        path.addEllipse(QPointF(e.point.x, e.point.y), e.radiusX, e.radiusY);
        Stroke(path, brush, width, style);
    }
    void FillEllipse(const Ellipse& e, Brush* brush) override {
        QPainterPath path;
        path.addEllipse(QPointF(e.point.x, e.point.y), e.radiusX, e.radiusY);
        FillPath(path, brush);
    }
    void DrawGeometry(Geometry* geometry, Brush* brush, float width, StrokeStyle* style) override {
        // The path is reached through GeometryQt, so null and geometries of another class both end
        // as kInvalidArg. The fault is only noted here and comes out of EndDraw.
        auto* g = dynamic_cast<GeometryQt*>(geometry);
        if (g == nullptr) {
            Fault(kInvalidArg);
            return;
        }
        Stroke(g->Path(), brush, width, style);
    }
    void FillGeometry(Geometry* geometry, Brush* brush) override {
        auto* g = dynamic_cast<GeometryQt*>(geometry);
        if (g == nullptr) {
            Fault(kInvalidArg);
            return;
        }
        FillPath(g->Path(), brush);
    }
    // Tries the plain row copy first and falls back to the painter. Both ways keep a pending clear
    // from filling what the bitmap covers: after a Clear on a 100 x 100 target, an opaque bitmap
    // over the top 60 rows leaves only the lower 40 to fill.
    void DrawBitmap(Bitmap* bitmap, const RectF* dst, float opacity, InterpolationMode mode,
                    const RectF* src) override {
        auto* b = dynamic_cast<BitmapQt*>(bitmap);
        if (b == nullptr) {
            Fault(bitmap == nullptr ? kPointer : kInvalidArg);
            return;
        }
        if (!m_drawing || !m_painter.isActive())
            return;
        const QImage& image = b->Image();
        const SizeF size = b->GetSize();
        const QRectF to = dst != nullptr ? ToQRect(*dst) : QRectF(0, 0, size.width, size.height);
        // The source rectangle is in image pixels, while the default destination comes from the
        // size in DIPs; the two differ for a bitmap that is not at 96 DPI.
        const QRectF from = src != nullptr ? ToQRect(*src) : QRectF(image.rect());
        if (opacity >= 1.0f && CopyUnscaled(image, to, from, mode))
            return;
        const QRect covered = OpaqueCover(*b, to, opacity);
        // Nothing is known to be fully covered, so the cleared colour must be in place before the
        // bitmap is blended over it.
        if (covered.isEmpty())
            FlushClear();
        DrawImage(image, to, from, opacity, mode);
        // Still pending only if a cover was found, since FlushClear has lowered the flag
        // otherwise.
        if (m_clearPending)
            m_clearRegion -= covered;  // every pixel there was drawn over
    }
    // The general draw; the caller has flushed a pending clear.
    void DrawImage(const QImage& image, const QRectF& to, const QRectF& from, float opacity,
                   InterpolationMode mode) {
        // The opacity and the smoothing hint belong to this one draw; restore puts them back so
        // that later shapes are not faded.
        m_painter.save();
        m_painter.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform,
                                mode == InterpolationMode::kLinear);
        m_painter.drawImage(to, image, from);
        m_painter.restore();
    }
    void DrawText(const char* utf8, uint32_t length, TextFormat* format, const RectF& box,
                  Brush* brush) override {
        // Makes a layout for this one call, as wide and high as the box, draws it from the box's
        // top left corner and releases it. A layout that cannot be made is noted as a fault.
        TextLayout* layout = nullptr;
        const Result r =
            CreateLayout(utf8, length, format, box.right - box.left, box.bottom - box.top, &layout);
        if (Failed(r)) {
            Fault(r);
            return;
        }
        DrawTextLayout(PointF{box.left, box.top}, layout, brush);
        layout->Release();
    }
    void DrawTextLayout(PointF origin, TextLayout* layout, Brush* brush) override {
        QBrush b;
        if (layout == nullptr) {
            Fault(kPointer);
            return;
        }
        // Besides checking the brush, this fills a pending clear, so the glyphs blend over the
        // cleared colour.
        if (!Fill(brush, &b))
            return;
        auto* renderer = new PaintRendererQt(&m_painter, b, m_transform);
        const Result r = layout->Draw(nullptr, renderer, origin.x, origin.y);
        // The object began with one reference, held here. The painter pointer inside it is meant
        // for this draw alone.
        renderer->Release();
        if (Failed(r))
            Fault(r);
    }

protected:
    // The pixels drawn into; null or a null image draws nothing.
    virtual QImage* Surface() = 0;
    // The two hooks are for targets that must claim or pass on their pixels around a frame; by
    // default a frame simply starts and ends.
    virtual bool OnBeginDraw() { return true; }
    virtual void OnEndDraw(Result) {}
    bool Drawing() const { return m_drawing; }

    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kRenderTarget)
            return static_cast<RenderTarget*>(this);
        return ComObject<Iface>::Cast(id);
    }

private:
    // The gate for lines, shapes and text, reached through Fill. DrawBitmap makes the same state
    // test itself, because it may leave the clear pending.
    bool Painting() {
        if (!m_drawing || !m_painter.isActive())
            return false;
        FlushClear();
        return true;
    }
    void FlushClear() {
        if (!m_clearPending)
            return;
        // The region may be empty by now if opaque bitmaps have covered the whole target, and then
        // nothing is filled.
        m_clearPending = false;
        FillClear(m_clearRegion);
        m_clearRegion = QRegion();
    }
    void FillClear(const QRegion& region) {
        for (const QRect& r : region)
            FillSurface(r);
    }
    // The pixels a draw of an opaque bitmap overwrites whatever they held: a
    // whole-pixel rectangle inside the target, not rotated or skewed; empty
    // where that is not so.
    QRect OpaqueCover(const BitmapQt& bitmap, const QRectF& to, float opacity) const {
        const Matrix3x2F& m = m_transform;
        // Scaling, turning or skewing could leave edge pixels only partly covered, and an opacity
        // below 1 lets the old pixels show through; in these cases the clear has to be filled
        // first.
        if (!m_clearPending || !bitmap.Opaque() || opacity < 1.0f || m.m11 != 1.0f ||
            m.m12 != 0.0f || m.m21 != 0.0f || m.m22 != 1.0f)
            return {};
        const QRectF at = to.translated(m.dx, m.dy);
        const QRect r = at.toRect();
        // Moving (10, 20) by (5, 0) gives (15, 20), which rounding leaves alone. Moving it by
        // (0.5, 0) gives 10.5, which rounding changes, so there is no cover.
        if (at != QRectF(r) || r.isEmpty() ||
            !const_cast<TargetQt*>(this)->Surface()->rect().contains(r))
            return {};
        return r;
    }
    void FillSurface(const QRect& r) {
        m_painter.save();
        // The rectangles of the clear are in target pixels, so the current transform must not act
        // on them.
        m_painter.resetTransform();
        // Source mode replaces the pixels. With the default blending, a half-transparent clear
        // colour would let the earlier frame show through.
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        m_painter.fillRect(r, m_clear);
        m_painter.restore();
    }
    // A bitmap drawn at its own size at whole-pixel offsets, inside the
    // target: the raster engine's source-over of an opaque pixel stores the
    // pixel, so opaque rows are copied; other rows take the general draw.
    // Returns false where the general draw must do it all.
    bool CopyUnscaled(const QImage& image, const QRectF& to, const QRectF& from,
                      InterpolationMode mode) {
        const Matrix3x2F& m = m_transform;
        if (m.m11 != 1.0f || m.m12 != 0.0f || m.m21 != 0.0f || m.m22 != 1.0f)
            return false;
        const QRectF at = to.translated(m.dx, m.dy);
        const QImage::Format format = image.format();
        QImage* surface = Surface();
        // The whole bitmap has to land pixel for pixel inside the surface. Straight-alpha images
        // are left out, because their rows may need premultiplying; in the two formats allowed
        // here an opaque pixel has the same bits as on the surface.
        if (from != QRectF(image.rect()) || to.size() != from.size() || at != QRectF(at.toRect()) ||
            !surface->rect().contains(at.toRect()) || image.isNull() ||
            surface->format() != QImage::Format_ARGB32_Premultiplied ||
            (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32))
            return false;
        const QRect r = at.toRect();
        const size_t width = static_cast<size_t>(r.width());
        // The rows are written straight into the surface, past the active painter, which was begun
        // on this same image.
        uchar* bits = surface->bits();
        const qsizetype stride = surface->bytesPerLine();
        for (int y = 0; y < r.height(); ++y) {
            const auto* from32 = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            // The row offset is in bytes, while the left offset is added after the cast and so
            // counts pixels.
            auto* to32 = reinterpret_cast<uint32_t*>(bits + (r.top() + y) * stride) + r.left();
            if (AllOpaque(from32, width)) {
                std::memcpy(to32, from32, width * 4);
                continue;
            }
            // This row has to blend, so the cleared colour goes under it first, in this one-row
            // strip and only where it is still owed. In a picture with rounded corners, just the
            // rows with transparent pixels pay for this.
            if (m_clearPending)
                FillClear(m_clearRegion.intersected(QRect(r.left(), r.top() + y, r.width(), 1)));
            // The destination is given before the transform, as the painter adds the offset
            // itself; r already includes it and would shift the row twice.
            DrawImage(image, QRectF(to.left(), to.top() + y, to.width(), 1),
                      QRectF(0, y, from.width(), 1), 1.0f, mode);
        }
        // The whole rectangle is settled now: opaque rows were overwritten and the others had
        // their strip filled. Without this the later flush would paint over the bitmap.
        if (m_clearPending)
            m_clearRegion -= r;
        return true;
    }
    void Fault(Result r) {
        // The first error since BeginDraw is kept and later ones are dropped. Outside a frame
        // nothing is noted, as no EndDraw would report it.
        if (m_drawing && Succeeded(m_error))
            m_error = r;
    }
    void ApplyState() {
        m_painter.setTransform(ToQTransform(m_transform));
        m_painter.setRenderHint(QPainter::Antialiasing,
                                m_antialias == AntialiasMode::kPerPrimitive);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }
    // The brush is checked before the painter's state, so a wrong brush is reported even if the
    // target has no pixels. On success any pending clear has been filled and the painter is ready.
    bool Fill(Brush* brush, QBrush* out) {
        auto* b = dynamic_cast<BrushQt*>(brush);
        if (b == nullptr) {
            Fault(brush == nullptr ? kPointer : kInvalidArg);
            return false;
        }
        if (!Painting())
            return false;
        *out = b->ToQBrush();
        return true;
    }
    bool Pen(Brush* brush, float width, StrokeStyle* style, QPen* out) {
        QBrush b;
        if (!Fill(brush, &b))
            return false;
        // Written as a negated test so that NaN is refused too. Qt would draw a pen of width 0 as
        // a line one pixel wide, so it must not get that far.
        if (!(width > 0.0f))
            return false;  // a stroke without width covers nothing
        // Without a style, lines are solid with flat ends and mitered corners, with a miter limit
        // of 10. Apply then overrides the join, the limit and the caps.
        QPen pen(b, width, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
        pen.setMiterLimit(10.0);
        if (style != nullptr) {
            auto* s = dynamic_cast<StrokeStyleQt*>(style);
            // A style of another class cancels the stroke and is reported by EndDraw.
            if (s == nullptr) {
                Fault(kInvalidArg);
                return false;
            }
            s->Apply(pen);
        }
        *out = pen;
        return true;
    }
    void Stroke(const QPainterPath& path, Brush* brush, float width, StrokeStyle* style) {
        QPen pen;
        if (!Pen(brush, width, style, &pen))
            return;
        m_painter.strokePath(path, pen);
    }
    void FillPath(const QPainterPath& path, Brush* brush) {
        QBrush b;
        if (Fill(brush, &b))
            m_painter.fillPath(path, b);
    }

    QPainter m_painter;
    Matrix3x2F m_transform;
    AntialiasMode m_antialias = AntialiasMode::kPerPrimitive;
    // The first failure of the current frame; BeginDraw resets it.
    Result m_error = kOk;
    // Means something only while m_clearPending is set.
    QColor m_clear;
    QRegion m_clearRegion;  // what a pending clear has still to fill
    bool m_clearPending = false;
    bool m_drawing = false;
};

// Draws into an image that it shares with the bitmaps it hands out, which is how an off-screen
// picture reaches another target without a copy.
class BitmapTargetQt final : public TargetQt<BitmapTarget> {
public:
    explicit BitmapTargetQt(SizeU size)
        : m_size(size),
          m_image(std::make_shared<QImage>(static_cast<int>(size.width),
                                           static_cast<int>(size.height),
                                           QImage::Format_ARGB32_Premultiplied)) {
        // The target starts out fully transparent, since QImage does not initialise its pixels.
        m_image->fill(0u);
    }

    // Kept apart from the image: a 0 x N target has no pixels but that size.
    SizeU GetPixelSize() const override { return m_size; }

    // Wraps the live image, so later draws on this target show in the bitmap too. The opaque flag
    // stays false, because such draws can change the alpha at any time.
    Result GetBitmap(Bitmap** bitmap) override {
        if (bitmap == nullptr)
            return kPointer;
        *bitmap = new BitmapQt(m_image, 96.0f, 96.0f);
        return kOk;
    }

protected:
    QImage* Surface() override { return m_image.get(); }
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kBitmapTarget)
            return static_cast<BitmapTarget*>(this);
        return TargetQt::Cast(id);
    }

private:
    SizeU m_size;
    std::shared_ptr<QImage> m_image;  // shared with the bitmaps handed out
};

template <typename Iface>
Result TargetQt<Iface>::CreateCompatibleRenderTarget(const SizeF* size, BitmapTarget** target) {
    if (target == nullptr)
        return kPointer;
    // Asks the target for its size and not its image, so it also works for an image target that is
    // not drawing and so has no reachable pixels.
    SizeU pixels = GetPixelSize();
    if (size != nullptr) {
        // The negated form refuses NaN as well, which lround could not turn into a usable size.
        if (!(size->width >= 0.0f && size->height >= 0.0f && size->width <= 32768.0f &&
              size->height <= 32768.0f))
            return kInvalidArg;
        // Rounds to the nearest pixel: 100.5 becomes 101 and 0.4 becomes 0, which gives a target
        // without pixels.
        pixels = {static_cast<uint32_t>(std::lround(size->width)),
                  static_cast<uint32_t>(std::lround(size->height))};
    }
    *target = new BitmapTargetQt(pixels);
    return kOk;
}

// Draws into m_image, which is only a view over the byte buffer m_pixels. EndDraw offers that
// buffer to the window, which may keep it and leave another in its place, so the view has to be
// renewed whenever the buffer changes.
class WindowTargetQt final : public TargetQt<WindowTarget> {
public:
    WindowTargetQt(WindowSurface* window, SizeU size) : m_window(window) { Allocate(size); }

    SizeU GetPixelSize() const override { return m_size; }

    Result Resize(SizeU size) override {
        // The painter is working on the current buffer, which Allocate would replace under it.
        if (Drawing())
            return kWrongState;
        if (size.width > 32768 || size.height > 32768)
            return kInvalidArg;
        Allocate(size);
        return kOk;
    }

protected:
    QImage* Surface() override { return &m_image; }
    // Presents the picture even when the frame had an error, as the result is not looked at.
    void OnEndDraw(Result) override {
        PixelView view;
        view.data = m_image.isNull() ? nullptr : m_image.constBits();
        view.width = static_cast<uint32_t>(m_image.width());
        view.height = static_cast<uint32_t>(m_image.height());
        view.stride = static_cast<uint32_t>(m_image.bytesPerLine());
        // With the vector itself in hand the window can swap it for its own and so avoid copying
        // the picture.
        view.buffer = m_image.isNull() ? nullptr : &m_pixels;
        m_window->Present(view);
        // The same address means that the window left the buffer here, so the view is still good.
        if (m_image.isNull() || m_pixels.data() == m_image.constBits())
            return;
        // The window took the pixels and handed back its earlier buffer.
        if (m_pixels.size() == Bytes(m_size))
            Wrap();
        else
            Allocate(m_size);
    }
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kWindowTarget)
            return static_cast<WindowTarget*>(this);
        return TargetQt::Cast(id);
    }

private:
    static size_t Bytes(SizeU size) { return static_cast<size_t>(size.width) * size.height * 4; }
    void Allocate(SizeU size) {
        m_size = size;
        // Drops the view before the buffer is reassigned, which may free the memory it points to.
        m_image = QImage();
        try {
            m_pixels.assign(Bytes(size), 0);
        } catch (const std::bad_alloc&) {
            // Without memory the buffer stays empty and Wrap leaves a null image: drawing then
            // does nothing and the window is presented a view without data, while GetPixelSize
            // still gives the size asked for.
            m_pixels.clear();
        }
        Wrap();
        // Turns the zeroed, transparent pixels into opaque black.
        if (!m_image.isNull())
            m_image.fill(0xFF000000u);
    }
    // The image over the pixel buffer; rows are packed, so the window can
    // keep the buffer as its picture.
    void Wrap() {
        // Covers a zero side and a failed allocation alike. The size test keeps the image from
        // reaching past the end of the buffer.
        if (m_pixels.empty() || m_pixels.size() != Bytes(m_size)) {
            m_image = QImage();
            return;
        }
        // This QImage does not own its memory, so m_pixels must not be resized while the view is
        // in use. A width of 640 gives rows of 2560 bytes, without padding.
        m_image =
            QImage(m_pixels.data(), static_cast<int>(m_size.width), static_cast<int>(m_size.height),
                   static_cast<qsizetype>(m_size.width) * 4, QImage::Format_ARGB32_Premultiplied);
    }

    WindowSurface* m_window;  // outlives the target
    SizeU m_size;
    // Declared before m_image so that the view is destroyed first.
    std::vector<uint8_t> m_pixels;  // what m_image draws into
    QImage m_image;
};

// Draws into a caller's bitmap. It claims the pixels in BeginDraw and gives them up in EndDraw, so
// between frames the bitmap can be locked or drawn on by another target.
class ImageTargetQt final : public TargetQt<RenderTarget> {
public:
    ImageTargetQt(ImageBitmap* bitmap, ImageBitmapQt* pixels) : m_bitmap(bitmap), m_pixels(pixels) {
        m_bitmap->AddRef();
    }
    ~ImageTargetQt() override { m_bitmap->Release(); }

    // The pixels are reachable only while drawing; the size always is.
    SizeU GetPixelSize() const override {
        SizeU size;
        m_bitmap->GetSize(&size.width, &size.height);
        return size;
    }

protected:
    // Null unless this target holds the claim, so the painter cannot start on a bitmap that
    // someone else has locked.
    QImage* Surface() override { return m_using ? m_pixels->Pixels() : nullptr; }
    bool OnBeginDraw() override {
        m_using = m_pixels->BeginUse();
        return m_using;
    }
    void OnEndDraw(Result) override {
        // Gives back only a claim this target took. After a failed BeginDraw the flag belongs to
        // another holder, and lowering it would open the bitmap while it is still in use.
        if (m_using)
            m_pixels->EndUse();
        m_using = false;
    }

private:
    ImageBitmap* m_bitmap;  // reference held
    // The same object as m_bitmap under its other interface, kept alive by that reference.
    ImageBitmapQt* m_pixels;
    bool m_using = false;
};

// Has no state beyond its reference count, so threads can share it. The objects it makes start
// with one reference, which belongs to the caller.
class FactoryQt final : public ComObject<Factory> {
public:
    Result CreateWindowTarget(WindowSurface* window, SizeU size, WindowTarget** target) override {
        if (window == nullptr || target == nullptr)
            return kPointer;
        if (size.width > 32768 || size.height > 32768)
            return kInvalidArg;
        *target = new WindowTargetQt(window, size);
        return kOk;
    }
    Result CreateImageTarget(ImageBitmap* image, RenderTarget** target) override {
        if (image == nullptr || target == nullptr)
            return kPointer;
        // The pixels can be reached only through ImageBitmapQt, so an image bitmap of another
        // class is refused.
        auto* pixels = dynamic_cast<ImageBitmapQt*>(image);
        if (pixels == nullptr)
            return kInvalidArg;
        PixelFormat format = PixelFormat::kUnknown;
        image->GetPixelFormat(&format);
        if (format != PixelFormat::kBgra32Premultiplied)
            return kInvalidArg;  // targets draw premultiplied pixels only
        *target = new ImageTargetQt(image, pixels);
        return kOk;
    }
    Result CreateStrokeStyle(const StrokeStyleProperties& props, const float* dashes,
                             uint32_t count, StrokeStyle** style) override {
        if (style == nullptr)
            return kPointer;
        if (props.dashStyle == DashStyle::kCustom) {
            if (dashes == nullptr || count == 0)
                return kInvalidArg;
            // The negated test turns away NaN along with negative lengths; zero is allowed.
            for (uint32_t i = 0; i < count; ++i)
                if (!(dashes[i] >= 0.0f))
                    return kInvalidArg;
        } else if (count > 0) {
            return kInvalidArg;  // dashes only go with the custom style
        }
        *style = new StrokeStyleQt(props, std::vector<float>(dashes, dashes + count));
        return kOk;
    }
    Result CreatePathGeometry(PathGeometry** geometry) override {
        if (geometry == nullptr)
            return kPointer;
        *geometry = new PathGeometryQt();
        return kOk;
    }
    Result CreateTransformedGeometry(Geometry* source, const Matrix3x2F& transform,
                                     Geometry** geometry) override {
        if (source == nullptr || geometry == nullptr)
            return kPointer;
        auto* g = dynamic_cast<GeometryQt*>(source);
        if (g == nullptr)
            return kInvalidArg;
        // Takes the source's path as it stands now. A path geometry whose sink is not closed yet
        // gives an empty result, and closing it later does not change that.
        QPainterPath path = ToQTransform(transform).map(g->Path());
        // States the rule again, so that the result fills like its source without relying on map
        // to carry it over.
        path.setFillRule(g->Path().fillRule());
        *geometry = new TransformedGeometryQt(path);
        return kOk;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kFactory)
            return static_cast<Factory*>(this);
        return ComObject::Cast(id);
    }
};

}  // namespace
}  // namespace qt

Result CreateFactory(FactoryType, Factory** factory) {
    if (factory == nullptr)
        return kPointer;
    // Every object of the layer can be used from any one thread at a time, so
    // both factory types are the same.
    *factory = new qt::FactoryQt();
    return kOk;
}

}  // namespace pv::gfx
