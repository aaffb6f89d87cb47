/*
 * Draws laid-out text as geometry, so that letters can carry an outline in a colour of their own.
 * A text layout calls back into the renderer: the base answers its questions about snapping,
 * transform and scale, and passes over the drawing calls with a success code. The outline renderer
 * takes over glyph runs: it builds a run's path at the origin, moves it to the baseline, fills it
 * and then strokes it. Target and factory are borrowed and must outlive the renderer, while the
 * brushes are counted.
 */
#include "view/D2DTextRender.h"

using namespace pv::gfx;

namespace {

// What the do-nothing drawing calls answer: positive, so a success.
constexpr Result kNotDrawn = 120;

}  // namespace

// The out pointer is not written, so a caller has to go by the result.
Result CD2DTextCustomRender::QueryInterface(InterfaceId, void**) {
    return kNoInterface;
}

uint32_t CD2DTextCustomRender::AddRef() {
    return ++m_nRefCount;
}

// The last release deletes the object, so it must come from new. One AddRef on a fresh object
// takes the count from 1 to 2, and two releases then end it.
uint32_t CD2DTextCustomRender::Release() {
    if (m_nRefCount > 0)
        --m_nRefCount;
    if (m_nRefCount > 0)
        return m_nRefCount;
    delete this;
    // The member went with the object, so a literal is returned.
    return 0;
}

// Answering false keeps pixel snapping on.
Result CD2DTextCustomRender::IsPixelSnappingDisabled(void*, bool* disabled) {
    if (disabled == nullptr)
        return kPointer;
    *disabled = false;
    return kOk;
}

// Read from the target at each call, so a transform has to be set before the layout is drawn.
Result CD2DTextCustomRender::GetCurrentTransform(void*, Matrix3x2F* transform) {
    if (transform == nullptr)
        return kPointer;
    *transform = m_pRenderTarget->GetTransform();
    return kOk;
}

// Only the horizontal DPI counts: 96 gives 1 pixel per DIP, 144 gives 1.5.
Result CD2DTextCustomRender::GetPixelsPerDip(void*, float* pixelsPerDip) {
    if (pixelsPerDip == nullptr)
        return kPointer;
    float dpiX = 96.0f, dpiY = 96.0f;
    m_pRenderTarget->GetDpi(&dpiX, &dpiY);
    *pixelsPerDip = dpiX / 96.0f;
    return kOk;
}

Result CD2DTextCustomRender::DrawGlyphRun(void*, float, float, MeasuringMode, const GlyphRun*,
                                          const GlyphRunDescription*, Unknown*) {
    return kNotDrawn;
}

// The outline renderer does not override this, the strikethrough or the inline-object call, so its
// text appears without those parts and without an error.
Result CD2DTextCustomRender::DrawUnderline(void*, float, float, const Underline*, Unknown*) {
    return kNotDrawn;
}

Result CD2DTextCustomRender::DrawStrikethrough(void*, float, float, const Underline*, Unknown*) {
    return kNotDrawn;
}

Result CD2DTextCustomRender::DrawInlineObject(void*, float, float, InlineObject*, bool, bool,
                                              Unknown*) {
    return kNotDrawn;
}

CD2DOutlineRender::CD2DOutlineRender(RenderTarget* target, float outlineWidth, Brush* outlineBrush,
                                     Brush* fillBrush, Factory* factory, int32_t fill,
                                     int32_t outline)
    : CD2DTextCustomRender(target),
      m_fOutlineWidth(outlineWidth),
      m_pOutlineBrush(outlineBrush),
      m_pFillBrush(fillBrush),
      m_pD2DFactory(factory),
      m_bFill(fill),
      m_bOutline(outline) {
    // Either brush may be null: a missing outline brush means no stroke, a missing fill brush is
    // replaced when a run needs it.
    if (m_pOutlineBrush != nullptr)
        m_pOutlineBrush->AddRef();
    if (m_pFillBrush != nullptr)
        m_pFillBrush->AddRef();
}

// Gives back the constructor's references and also that of a white fill brush made in
// DrawGlyphRun.
CD2DOutlineRender::~CD2DOutlineRender() {
    SafeRelease(m_pFillBrush);
    SafeRelease(m_pOutlineBrush);
}

Result CD2DOutlineRender::DrawGlyphRun(void*, float baselineOriginX, float baselineOriginY,
                                       MeasuringMode, const GlyphRun* glyphRun,
                                       const GlyphRunDescription*, Unknown* effect) {
    if (glyphRun == nullptr || glyphRun->fontFace == nullptr)
        return kPointer;
    FontFace* face = glyphRun->fontFace;
    face->AddRef();
    PathGeometry* path = nullptr;
    GeometrySink* sink = nullptr;
    Geometry* moved = nullptr;
    Result hr = kOk;
    // Runs once; a break leads to the shared releases below, with the pointers not reached still
    // null.
    do {
        hr = m_pD2DFactory->CreatePathGeometry(&path);
        if (Failed(hr)) {
            TraceD2DFail("Outline CreatePathGeometry", hr);
            break;
        }
        hr = path->Open(&sink);
        if (Failed(hr)) {
            TraceD2DFail("Outline Sink Open", hr);
            break;
        }
        // The outline is built around the point (0, 0). An odd bidi level means right to left, so
        // level 0 passes false and level 1 true.
        hr = face->GetGlyphRunOutline(glyphRun->fontEmSize, glyphRun->glyphIndices,
                                      glyphRun->glyphAdvances, glyphRun->glyphOffsets,
                                      glyphRun->glyphCount, glyphRun->isSideways,
                                      glyphRun->bidiLevel % 2 == 1, sink);
        if (Failed(hr)) {
            TraceD2DFail("Outline GetGlyphRunOutline", hr);
            break;
        }
        // A path geometry can be used only after its sink is closed.
        hr = sink->Close();
        if (Failed(hr)) {
            TraceD2DFail("Outline Sink Close", hr);
            break;
        }
        // Without the moved geometry there is nothing to fill or stroke.
        hr = m_pD2DFactory->CreateTransformedGeometry(
            path, Matrix3x2F::Translation(baselineOriginX, baselineOriginY), &moved);
        if (Failed(hr))
            break;

        // An effect brush replaces the fill colour for its run, even when m_bFill is 0; the break
        // then keeps the renderer's own brushes off it.
        if (effect != nullptr) {
            SolidColorBrush* colour = nullptr;
            if (Succeeded(effect->QueryInterface(InterfaceId::kSolidColorBrush,
                                                 reinterpret_cast<void**>(&colour)))) {
                m_pRenderTarget->FillGeometry(moved, colour);
                if (m_bOutline) {
                    // The stroke of such a run is white whatever the outline brush is. Failing to
                    // create it leaves the run filled but not outlined, and the result unchanged.
                    SolidColorBrush* white = nullptr;
                    if (Succeeded(m_pRenderTarget->CreateSolidColorBrush({1.0f, 1.0f, 1.0f, 1.0f},
                                                                         &white))) {
                        m_pRenderTarget->DrawGeometry(moved, white, m_fOutlineWidth);
                        white->Release();
                    }
                }
                colour->Release();
            }
            break;
        }
        if (m_bFill) {
            if (m_pFillBrush == nullptr) {
                SolidColorBrush* white = nullptr;
                hr = m_pRenderTarget->CreateSolidColorBrush({1.0f, 1.0f, 1.0f, 1.0f}, &white);
                if (Failed(hr)) {
                    TraceD2DFail("Outline CreateSolidColorBrush", hr);
                    break;
                }
                // The creation reference passes to the member, so later runs reuse the brush.
                m_pFillBrush = white;
            }
            m_pRenderTarget->FillGeometry(moved, m_pFillBrush);
        }
        // The stroke comes after the fill because it is centred on the edge: a width of 2 covers 1
        // unit of the filled side.
        if (m_bOutline && m_pOutlineBrush != nullptr)
            m_pRenderTarget->DrawGeometry(moved, m_pOutlineBrush, m_fOutlineWidth);
    } while (false);
    SafeRelease(face);
    SafeRelease(sink);
    SafeRelease(moved);
    SafeRelease(path);
    return hr;
}
