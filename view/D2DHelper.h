// The drawing helpers every drawer of the program shares: creating the drawing
// objects of a window, centred text formats, bitmaps from the program's PNG
// resources, colour conversion and outlined text. Each runs on the thread
// that owns the target it is given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/os/geometry.h"

// One outlined-text request for D2DDrawText; built on the stack for one draw.
struct STRUCT_OUTLINE_TEXT {
    static constexpr int kMaxEffects = 4;

    std::string strText;
    std::string strFontName;
    float fFontSize = 0.0f;         // DIPs
    pv::Rect rcLayout{0, 0, 0, 0};  // laid out in its size, drawn at its top-left
    int32_t bFill = 1;
    pv::gfx::ColorF clrFill;
    int32_t bOutline = 1;
    pv::gfx::ColorF clrOutline;
    float fOutlineWidth = 0.0f;
    pv::gfx::FontWeight nFontWeight = 400;
    pv::gfx::FontStyle nFontStyle = pv::gfx::FontStyle::kNormal;
    pv::gfx::FontStretch nFontStretch = pv::gfx::FontStretch::kNormal;
    pv::gfx::TextAlignment nTextAlign = pv::gfx::TextAlignment::kLeading;
    pv::gfx::ParagraphAlignment nParagraphAlign = pv::gfx::ParagraphAlignment::kCenter;
    int nEffectCount = 0;
    struct {
        pv::gfx::TextRange range;
        pv::gfx::Unknown* pEffect = nullptr;  // reference owned by the request
    } effects[kMaxEffects];

    STRUCT_OUTLINE_TEXT() = default;
    STRUCT_OUTLINE_TEXT(const std::string& text, const std::string& fontName, float fontSize,
                        const pv::Rect& layout, pv::gfx::TextAlignment textAlign,
                        const pv::gfx::ColorF& fill, const pv::gfx::ColorF& outline,
                        float outlineWidth, pv::gfx::FontWeight weight);
    STRUCT_OUTLINE_TEXT(const STRUCT_OUTLINE_TEXT&) = delete;
    STRUCT_OUTLINE_TEXT& operator=(const STRUCT_OUTLINE_TEXT&) = delete;
    ~STRUCT_OUTLINE_TEXT();
};

// Creates the factory and window target of a window (client's size) and, for
// each out pointer given, the imaging factory, the text factory and an
// off-screen target compatible with the window target. Returns the result of
// the last step performed; what was created stays in the out pointers.
pv::gfx::Result UseEnableD2D(pv::gfx::WindowSurface* window, const pv::Rect* client,
                             pv::gfx::Factory** factory, pv::gfx::WindowTarget** target,
                             pv::gfx::ImagingFactory** wicFactory = nullptr,
                             pv::gfx::WriteFactory** writeFactory = nullptr,
                             pv::gfx::BitmapTarget** bitmapTarget = nullptr);

// Shows the picture of an off-screen target in its window target, scaled
// into dst over black: the last step of a back-buffered paint. False when
// the off-screen target has no picture.
bool D2DPresentBackBuffer(pv::gfx::WindowTarget* window, pv::gfx::BitmapTarget* back,
                          const pv::Rect& dst);

// Windows colour 0x00BBGGRR (red in the low byte) to a colour with that alpha.
pv::gfx::ColorF* ColorRefToD2D(pv::gfx::ColorF* out, uint32_t colorRef, float alpha);

// The same colour as a value, for the drawers that set brushes inline.
inline pv::gfx::ColorF ColorOf(uint32_t colorRef, float alpha = 1.0f) {
    pv::gfx::ColorF c;
    ColorRefToD2D(&c, colorRef, alpha);
    return c;
}

// A pixel rectangle in the drawing layer's floats.
inline pv::gfx::RectF ToRectF(const pv::Rect& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// A text format of the family, weight, style and size (normal stretch),
// centred both ways.
pv::gfx::Result D2DSetTextFormat(pv::gfx::WriteFactory* factory, const std::string& fontName,
                                 pv::gfx::TextFormat** format, pv::gfx::FontWeight weight,
                                 pv::gfx::FontStyle style, float size);

// The program's PNG resource id of the type as a bitmap of the target
// (premultiplied BGRA). The bitmap belongs to that target. On failure
// *bitmap is left alone.
pv::gfx::Result D2DGetBitmapFromPNG(pv::gfx::ImagingFactory* factory, pv::gfx::RenderTarget* target,
                                    uint32_t id, const std::string& type, pv::gfx::Bitmap** bitmap);

// Draws the request's text on one line (cut with an ellipsis when too long),
// filled and then outlined, with per-primitive antialiasing; after a
// successful draw the target is left aliased.
pv::gfx::Result D2DDrawText(pv::gfx::Factory* factory, pv::gfx::RenderTarget* target,
                            pv::gfx::WriteFactory* writeFactory, STRUCT_OUTLINE_TEXT* request);
