// Text renderers for layouts drawn by D2DDrawText: a base that answers the
// renderer calls with do-nothing defaults, and the outline renderer that
// fills each glyph run's outline and then strokes it.
#pragma once

#include <cstdint>

#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "view/D2DHelper.h"

class CD2DTextCustomRender : public pv::gfx::TextRenderer {
public:
    // The target is borrowed; the count starts at 1 for the creator.
    explicit CD2DTextCustomRender(pv::gfx::RenderTarget* target) : m_pRenderTarget(target) {}
    CD2DTextCustomRender(const CD2DTextCustomRender&) = delete;
    CD2DTextCustomRender& operator=(const CD2DTextCustomRender&) = delete;
    ~CD2DTextCustomRender() override = default;

    // Answers no interface, not even the base one.
    pv::gfx::Result QueryInterface(pv::gfx::InterfaceId id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    pv::gfx::Result IsPixelSnappingDisabled(void* context, bool* disabled) override;
    pv::gfx::Result GetCurrentTransform(void* context, pv::gfx::Matrix3x2F* transform) override;
    pv::gfx::Result GetPixelsPerDip(void* context, float* pixelsPerDip) override;
    // The drawing calls draw nothing and return 120, which counts as success,
    // so a layout goes on without what the renderer does not draw.
    pv::gfx::Result DrawGlyphRun(void* context, float baselineOriginX, float baselineOriginY,
                                 pv::gfx::MeasuringMode mode, const pv::gfx::GlyphRun* glyphRun,
                                 const pv::gfx::GlyphRunDescription* description,
                                 pv::gfx::Unknown* effect) override;
    pv::gfx::Result DrawUnderline(void* context, float baselineOriginX, float baselineOriginY,
                                  const pv::gfx::Underline* underline,
                                  pv::gfx::Unknown* effect) override;
    pv::gfx::Result DrawStrikethrough(void* context, float baselineOriginX, float baselineOriginY,
                                      const pv::gfx::Underline* strikethrough,
                                      pv::gfx::Unknown* effect) override;
    pv::gfx::Result DrawInlineObject(void* context, float originX, float originY,
                                     pv::gfx::InlineObject* object, bool isSideways,
                                     bool isRightToLeft, pv::gfx::Unknown* effect) override;

protected:
    pv::gfx::RenderTarget* m_pRenderTarget;  // not counted
    uint32_t m_nRefCount = 1;                // one drawing thread: no atomics needed
};

class CD2DOutlineRender : public CD2DTextCustomRender {
public:
    // Takes its own reference on each brush; a null fill brush is created
    // white on first need.
    CD2DOutlineRender(pv::gfx::RenderTarget* target, float outlineWidth,
                      pv::gfx::Brush* outlineBrush, pv::gfx::Brush* fillBrush,
                      pv::gfx::Factory* factory, int32_t fill, int32_t outline);
    ~CD2DOutlineRender() override;

    pv::gfx::Result DrawGlyphRun(void* context, float baselineOriginX, float baselineOriginY,
                                 pv::gfx::MeasuringMode mode, const pv::gfx::GlyphRun* glyphRun,
                                 const pv::gfx::GlyphRunDescription* description,
                                 pv::gfx::Unknown* effect) override;

private:
    float m_fOutlineWidth;
    pv::gfx::Brush* m_pOutlineBrush;
    pv::gfx::Brush* m_pFillBrush;
    pv::gfx::Factory* m_pD2DFactory;  // not counted
    int32_t m_bFill;
    int32_t m_bOutline;
};
