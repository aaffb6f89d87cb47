/*
 * Keeps the rectangles, pictures and mouse states of a row of buttons for an owner that forwards
 * mouse messages and does the painting. The owner sets the count and sizes and then calls Layout,
 * because hit tests rely on the rectangles it computes. Moving records the hovered button,
 * pressing takes that button, and releasing ends the press but leaves m_nHover in place for the
 * owner to read.
 */
#include "view/ImageButtonStrip.h"

#include "core/config/CameraRecord.h"
#include "view/D2DHelper.h"

namespace {

// The right and bottom edges lie outside, so buttons that touch never both claim a point.
bool Inside(const pv::Rect& r, pv::Point pt) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

}  // namespace

STRUCT_STRIP_BUTTON::~STRUCT_STRIP_BUTTON() {
    pv::gfx::SafeRelease(m_pTextFormat);
    pv::gfx::SafeRelease(m_pImage);
}

// m_nCount is public, so it is clamped before it bounds a loop over the array: 12 gives 10, -1
// gives 0.
int CImageButtonStrip::Used() const {
    return m_nCount < 0 ? 0 : (m_nCount > kMaxButtons ? kMaxButtons : m_nCount);
}

// Positions are counted back from the right edge. With right 500, two buttons 40 wide, spacing 10
// and margin 5, the second spans 450..490 and the first 400..440.
void CImageButtonStrip::Layout(int right) {
    const int n = Used();
    for (int i = 0; i < n; ++i) {
        STRUCT_STRIP_BUTTON& b = m_aButtons[i];
        const int left =
            right - (n - i - 1) * m_nSpacing - (n - i) * m_nButtonWidth - m_nRightMargin - 5;
        b.m_rcButton = pv::Rect{left, 5, left + m_nButtonWidth, m_nButtonHeight + 5};
        const int cx = (left + left + m_nButtonWidth) / 2;
        const int cy = (m_nButtonHeight + 10) / 2;
        // The picture is centred in the button. Halves are whole numbers, so an odd width of 25
        // gives a rectangle 24 wide.
        b.m_rcImage = pv::Rect{cx - m_nImageWidth / 2, cy - m_nImageHeight / 2,
                               cx + m_nImageWidth / 2, cy + m_nImageHeight / 2};
    }
}

void CImageButtonStrip::LoadImages(pv::gfx::ImagingFactory* wic, pv::gfx::RenderTarget* target) {
    for (int i = 0; i < Used(); ++i) {
        STRUCT_STRIP_BUTTON& b = m_aButtons[i];
        // Releasing first lets the pictures be loaded again, for instance for a new target.
        pv::gfx::SafeRelease(b.m_pImage);
        D2DGetBitmapFromPNG(wic, target, static_cast<uint32_t>(b.m_nImageId), "PNG", &b.m_pImage);
    }
}

void CImageButtonStrip::LoadResources() {
    if (m_pCameraRecord == nullptr)
        return;
    _screen_direct2d_& d2d = m_pCameraRecord->d2d;
    for (int i = 0; i < Used(); ++i) {
        STRUCT_STRIP_BUTTON& b = m_aButtons[i];
        pv::gfx::SafeRelease(b.m_pTextFormat);
        D2DSetTextFormat(d2d.m_pDWriteFactory, "Microsoft Sans Serif", &b.m_pTextFormat, 400,
                         pv::gfx::FontStyle::kNormal, 15.0f);
        pv::gfx::SafeRelease(b.m_pImage);
        D2DGetBitmapFromPNG(d2d.m_pWICFactory, d2d.m_pBitmapTarget,
                            static_cast<uint32_t>(b.m_nImageId), "PNG", &b.m_pImage);
    }
}

// While a button is held, m_nHover keeps naming it and no other button can become hovered.
bool CImageButtonStrip::OnMouseMove(pv::Point pt) {
    bool repaint = false;
    for (int i = 0; i < Used(); ++i) {
        STRUCT_STRIP_BUTTON& b = m_aButtons[i];
        const bool inside = Inside(b.m_rcButton, pt);
        if (inside && i == m_nPressed) {
            b.m_bHover = 0;
            b.m_bPressed = 1;
        } else if (inside && m_nPressed == -1) {
            b.m_bHover = 1;
            b.m_bPressed = 0;
            if (m_nHover != i) {
                m_nHover = i;
                repaint = true;
            }
        } else if (inside) {
            // Over another button while one is held: the held one shows as hovered.
            STRUCT_STRIP_BUTTON& held = m_aButtons[m_nPressed];
            if (held.m_bPressed)
                repaint = true;
            held.m_bHover = 1;
            held.m_bPressed = 0;
        } else if (i == m_nPressed) {
            if (b.m_bPressed)
                repaint = true;
            b.m_bHover = 1;
            b.m_bPressed = 0;
        } else {
            b.m_bHover = 0;
            b.m_bPressed = 0;
            // Clears the index only if it still names this button. Moving from button 1 to 0 has
            // already set it to 0 when the loop gets here, and that must survive.
            if (m_nHover == i) {
                m_nHover = -1;
                repaint = true;
            }
        }
    }
    return repaint;
}

bool CImageButtonStrip::OnLButtonDown(pv::Point pt) {
    // A press counts only on a button that an earlier move marked as hovered. The range and
    // position are checked again, as the count or layout may have changed since.
    if (m_nHover < 0 || m_nHover >= Used() || !Inside(m_aButtons[m_nHover].m_rcButton, pt))
        return false;
    STRUCT_STRIP_BUTTON& b = m_aButtons[m_nHover];
    b.m_bHover = 0;
    b.m_bPressed = 1;
    m_nPressed = m_nHover;
    return true;
}

bool CImageButtonStrip::OnLButtonUp(pv::Point pt) {
    if (m_nHover < 0 || m_nHover >= Used())
        return false;
    STRUCT_STRIP_BUTTON& b = m_aButtons[m_nHover];
    const bool inside = Inside(b.m_rcButton, pt);
    // Outside the button, a release matters only if a press is being held.
    if (!inside && m_nPressed == -1)
        return false;
    b.m_bHover = inside ? 1 : 0;
    b.m_bPressed = 0;
    m_nPressed = -1;
    return true;
}

void CImageButtonStrip::ResetStates() {
    for (int i = 0; i < Used(); ++i) {
        m_aButtons[i].m_bHover = 0;
        m_aButtons[i].m_bPressed = 0;
    }
    // With no hovered index left, the next move over a button reports a repaint even if it is the
    // same one.
    m_nHover = -1;
    m_nPressed = -1;
}
