// The drawing layer's render interfaces: a factory, render targets (window,
// compatible off-screen, image-backed), bitmaps, brushes, stroke styles and
// path geometries. Objects are reference counted; every call returns a Result.
// A target and what was created on it are used by one thread at a time; the
// factory may be used by any thread.
#pragma once

#include <cstdint>

#include "platform/gfx/result.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/types.h"
#include "platform/gfx/unknown.h"

namespace pv::gfx {

class ImageSource;
class ImageBitmap;
class TextFormat;
class TextLayout;

// A picture that belongs to the target it was created on.
class Bitmap : public Unknown {
public:
    virtual SizeF GetSize() const = 0;  // in DIPs (pixels at 96 DPI)
    virtual SizeU GetPixelSize() const = 0;
    // Copies 32-bit BGRA rows into the bitmap; dst null means the whole bitmap.
    virtual Result CopyFromMemory(const RectU* dst, const void* src, uint32_t pitch) = 0;
};

class Brush : public Unknown {
public:
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
};

class SolidColorBrush : public Brush {
public:
    virtual void SetColor(const ColorF& color) = 0;
    virtual ColorF GetColor() const = 0;
};

class LinearGradientBrush : public Brush {
public:
    virtual PointF GetStartPoint() const = 0;
    virtual PointF GetEndPoint() const = 0;
    // The stops as the brush uses them: positions clamped to 0..1 and sorted.
    virtual uint32_t GetStopCount() const = 0;
    virtual GradientStop GetStop(uint32_t index) const = 0;
};

class StrokeStyle : public Unknown {
public:
    virtual StrokeStyleProperties GetProperties() const = 0;
    virtual uint32_t GetDashesCount() const = 0;
    virtual float GetDash(uint32_t index) const = 0;
};

// Receives the figures of a path: lines and curves, in the order drawn.
class GeometrySink : public Unknown {
public:
    virtual void SetFillMode(FillMode mode) = 0;
    virtual void BeginFigure(PointF start, FigureBegin begin) = 0;
    virtual void AddLine(PointF point) = 0;
    virtual void AddLines(const PointF* points, uint32_t count) = 0;
    virtual void AddBezier(const BezierSegment& bezier) = 0;
    virtual void AddQuadraticBezier(const QuadraticBezierSegment& bezier) = 0;
    virtual void EndFigure(FigureEnd end) = 0;
    // Ends the description; kWrongState when called twice.
    virtual Result Close() = 0;
};

class Geometry : public Unknown {
public:
    // Bounds of the filled area after the transform (null: none).
    virtual Result GetBounds(const Matrix3x2F* transform, RectF* bounds) const = 0;
    virtual Result FillContainsPoint(PointF point, const Matrix3x2F* transform,
                                     bool* contains) const = 0;
};

class PathGeometry : public Geometry {
public:
    // Once only: the sink describes the path until it is closed.
    virtual Result Open(GeometrySink** sink) = 0;
    virtual Result GetFigureCount(uint32_t* count) const = 0;
};

class BitmapTarget;

// What every target offers. Drawing calls between BeginDraw and EndDraw;
// errors of the drawing calls are reported by EndDraw.
class RenderTarget : public Unknown {
public:
    virtual void BeginDraw() = 0;
    // kWrongState without BeginDraw, else the first error since BeginDraw.
    virtual Result EndDraw() = 0;
    virtual void Clear(const ColorF& color) = 0;

    virtual void SetTransform(const Matrix3x2F& transform) = 0;
    virtual Matrix3x2F GetTransform() const = 0;
    virtual void SetAntialiasMode(AntialiasMode mode) = 0;
    virtual AntialiasMode GetAntialiasMode() const = 0;

    virtual SizeF GetSize() const = 0;
    virtual SizeU GetPixelSize() const = 0;
    virtual void GetDpi(float* dpiX, float* dpiY) const = 0;

    // Bitmaps: from 32-bit BGRA memory (src may be null: uninitialised pixels),
    // or from a decoded image.
    virtual Result CreateBitmap(SizeU size, const void* src, uint32_t pitch,
                                const BitmapProperties& properties, Bitmap** bitmap) = 0;
    virtual Result CreateBitmapFromImage(ImageSource* source, const BitmapProperties* properties,
                                         Bitmap** bitmap) = 0;

    virtual Result CreateSolidColorBrush(const ColorF& color, SolidColorBrush** brush) = 0;
    // Stops may lie outside 0..1 or out of order: they are clamped and sorted.
    virtual Result CreateLinearGradientBrush(PointF start, PointF end, const GradientStop* stops,
                                             uint32_t count, LinearGradientBrush** brush) = 0;
    // A target of this one's pixel size and format (size null: the same size).
    virtual Result CreateCompatibleRenderTarget(const SizeF* size, BitmapTarget** target) = 0;

    virtual void DrawLine(PointF p0, PointF p1, Brush* brush, float width = 1.0f,
                          StrokeStyle* style = nullptr) = 0;
    virtual void DrawRectangle(const RectF& rect, Brush* brush, float width = 1.0f,
                               StrokeStyle* style = nullptr) = 0;
    virtual void FillRectangle(const RectF& rect, Brush* brush) = 0;
    virtual void DrawRoundedRectangle(const RoundedRect& rect, Brush* brush, float width = 1.0f,
                                      StrokeStyle* style = nullptr) = 0;
    virtual void FillRoundedRectangle(const RoundedRect& rect, Brush* brush) = 0;
    virtual void DrawEllipse(const Ellipse& ellipse, Brush* brush, float width = 1.0f,
                             StrokeStyle* style = nullptr) = 0;
    virtual void FillEllipse(const Ellipse& ellipse, Brush* brush) = 0;
    virtual void DrawGeometry(Geometry* geometry, Brush* brush, float width = 1.0f,
                              StrokeStyle* style = nullptr) = 0;
    virtual void FillGeometry(Geometry* geometry, Brush* brush) = 0;
    // dst null: the bitmap's size at the origin; src null: the whole bitmap.
    virtual void DrawBitmap(Bitmap* bitmap, const RectF* dst = nullptr, float opacity = 1.0f,
                            InterpolationMode mode = InterpolationMode::kLinear,
                            const RectF* src = nullptr) = 0;
    // Plain text in the box, wrapped as the format says.
    virtual void DrawText(const char* utf8, uint32_t length, TextFormat* format, const RectF& box,
                          Brush* brush) = 0;
    virtual void DrawTextLayout(PointF origin, TextLayout* layout, Brush* brush) = 0;
};

// Off-screen target; its bitmap is drawn onto the window target.
class BitmapTarget : public RenderTarget {
public:
    // A new reference on the target's bitmap (its current pixels).
    virtual Result GetBitmap(Bitmap** bitmap) = 0;
};

// Target of a window: EndDraw presents the picture to the window.
class WindowTarget : public RenderTarget {
public:
    virtual Result Resize(SizeU pixelSize) = 0;
};

class Factory : public Unknown {
public:
    // The window must outlive the target.
    virtual Result CreateWindowTarget(WindowSurface* window, SizeU pixelSize,
                                      WindowTarget** target) = 0;
    // A target drawing into the caller's image bitmap (premultiplied BGRA).
    virtual Result CreateImageTarget(ImageBitmap* image, RenderTarget** target) = 0;
    virtual Result CreateStrokeStyle(const StrokeStyleProperties& properties, const float* dashes,
                                     uint32_t dashCount, StrokeStyle** style) = 0;
    virtual Result CreatePathGeometry(PathGeometry** geometry) = 0;
    virtual Result CreateTransformedGeometry(Geometry* source, const Matrix3x2F& transform,
                                             Geometry** geometry) = 0;
};

Result CreateFactory(FactoryType type, Factory** factory);

}  // namespace pv::gfx
