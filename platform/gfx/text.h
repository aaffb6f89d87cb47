// The drawing layer's text interfaces: text formats, text layouts with
// metrics, trimming and drawing effects, and the renderer callback that a
// layout calls for each glyph run (with its font face, so outlines can be
// taken). Text is UTF-8 at the interface; ranges count UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/render.h"
#include "platform/gfx/result.h"
#include "platform/gfx/types.h"
#include "platform/gfx/unknown.h"

namespace pv::gfx {

struct GlyphOffset {
    float advanceOffset = 0.0f;   // along the baseline
    float ascenderOffset = 0.0f;  // upwards from the baseline
};

class FontFace : public Unknown {
public:
    // The outline of the glyphs at emSize, relative to the run's baseline
    // origin (y up is negative), fed into the sink as filled figures.
    virtual Result GetGlyphRunOutline(float emSize, const uint16_t* glyphIndices,
                                      const float* glyphAdvances, const GlyphOffset* glyphOffsets,
                                      uint32_t glyphCount, bool isSideways, bool isRightToLeft,
                                      GeometrySink* sink) = 0;
};

struct GlyphRun {
    FontFace* fontFace = nullptr;
    float fontEmSize = 0.0f;
    uint32_t glyphCount = 0;
    const uint16_t* glyphIndices = nullptr;
    const float* glyphAdvances = nullptr;
    const GlyphOffset* glyphOffsets = nullptr;
    bool isSideways = false;
    uint32_t bidiLevel = 0;
};

struct GlyphRunDescription {
    const char16_t* string = nullptr;
    uint32_t stringLength = 0;
    uint32_t textPosition = 0;
};

struct Underline {
    float width = 0.0f;
    float thickness = 0.0f;
    float offset = 0.0f;
};

// A trimming sign or other object inside a line of text.
class InlineObject : public Unknown {};

// Implemented by whoever draws a layout's glyphs; a layout calls it from Draw.
class TextRenderer : public Unknown {
public:
    virtual Result IsPixelSnappingDisabled(void* context, bool* disabled) = 0;
    virtual Result GetCurrentTransform(void* context, Matrix3x2F* transform) = 0;
    virtual Result GetPixelsPerDip(void* context, float* pixelsPerDip) = 0;
    virtual Result DrawGlyphRun(void* context, float baselineOriginX, float baselineOriginY,
                                MeasuringMode mode, const GlyphRun* glyphRun,
                                const GlyphRunDescription* description, Unknown* effect) = 0;
    virtual Result DrawUnderline(void* context, float baselineOriginX, float baselineOriginY,
                                 const Underline* underline, Unknown* effect) = 0;
    virtual Result DrawStrikethrough(void* context, float baselineOriginX, float baselineOriginY,
                                     const Underline* strikethrough, Unknown* effect) = 0;
    virtual Result DrawInlineObject(void* context, float originX, float originY,
                                    InlineObject* object, bool isSideways, bool isRightToLeft,
                                    Unknown* effect) = 0;
};

class TextFormat : public Unknown {
public:
    virtual Result SetTextAlignment(TextAlignment alignment) = 0;
    virtual Result SetParagraphAlignment(ParagraphAlignment alignment) = 0;
    virtual Result SetWordWrapping(WordWrapping wrapping) = 0;
    // sign null: cut without a sign.
    virtual Result SetTrimming(const Trimming& trimming, InlineObject* sign) = 0;
    virtual TextAlignment GetTextAlignment() const = 0;
    virtual ParagraphAlignment GetParagraphAlignment() const = 0;
    virtual WordWrapping GetWordWrapping() const = 0;
    virtual std::string GetFontFamilyName() const = 0;  // as asked for
    virtual FontWeight GetFontWeight() const = 0;
    virtual FontStyle GetFontStyle() const = 0;
    virtual FontStretch GetFontStretch() const = 0;
    virtual float GetFontSize() const = 0;
};

class TextLayout : public TextFormat {
public:
    virtual Result SetMaxWidth(float width) = 0;
    virtual Result SetMaxHeight(float height) = 0;
    virtual Result SetDrawingEffect(Unknown* effect, TextRange range) = 0;
    virtual Result GetMetrics(TextMetrics* metrics) = 0;
    // Calls the renderer for every glyph run, relative to the origin.
    virtual Result Draw(void* context, TextRenderer* renderer, float originX, float originY) = 0;
};

class WriteFactory : public Unknown {
public:
    // size in DIPs; weight 1..999. Fonts the platform lacks map to a
    // metric-compatible face.
    virtual Result CreateTextFormat(const std::string& family, FontWeight weight, FontStyle style,
                                    FontStretch stretch, float size, const std::string& locale,
                                    TextFormat** format) = 0;
    virtual Result CreateTextLayout(const char* utf8, uint32_t length, TextFormat* format,
                                    float maxWidth, float maxHeight, TextLayout** layout) = 0;
    virtual Result CreateEllipsisTrimmingSign(TextFormat* format, InlineObject** sign) = 0;
};

Result CreateWriteFactory(WriteFactory** factory);

}  // namespace pv::gfx
