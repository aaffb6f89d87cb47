// Pointer input of the live view. The region editor (display types 3, 4 and
// 6), the isotherm bar (DEBUG_VIEW only), the overlay buttons of full view
// and the picture-in-picture rectangle share the pointer; the cursor shows
// the PIP handle under it, and a resting pointer is noted for the cursor
// temperature of the paint.
#include <algorithm>
#include <string>

#include "camera/CameraManager.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/Messages.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/gfx/resource.h"
#include "platform/kit/menu.h"
#include "view/D2DHelper.h"
#include "view/DrawEx.h"
#include "view/IsothermBar.h"
#include "view/LibraryMenu.h"
#include "view/ROIManager.h"
#include "view/ResourceIds.h"

using namespace pv::gfx;

namespace {

// Hit codes of the PIP (the application context keeps the last one).
constexpr int kHitNone = 0;
// The codes run clockwise from the top left corner and index kHandleEdges, so renumbering one
// means reordering that table. kHitInside lies past the table's end, and the range check in
// ResizePipRect keeps it from being used as an index.
constexpr int kHitTopLeft = 1, kHitTop = 2, kHitTopRight = 3, kHitRight = 4;
constexpr int kHitBottomRight = 5, kHitBottom = 6, kHitBottomLeft = 7, kHitLeft = 8;
constexpr int kHitInside = 12;

// The edges each handle moves, by hit code.
struct HandleEdges {
    bool left, top, right, bottom;
};
// A corner sets one horizontal and one vertical edge, a side sets a single edge. No row moves both
// left and right or both top and bottom, so the opposite edge can serve as the fixed point of the
// size limits.
constexpr HandleEdges kHandleEdges[] = {
    {false, false, false, false},  // 0: none
    {true, true, false, false},   {false, true, false, false}, {false, true, true, false},
    {false, false, true, false},  {false, false, true, true},  {false, false, false, true},
    {true, false, false, true},   {true, false, false, false},
};

// Width and height are limited independently. Both extremes are 4:3, but a drag may leave any
// ratio between them.
constexpr int kPipMinWidth = 192, kPipMaxWidth = 384;
constexpr int kPipMinHeight = 144, kPipMaxHeight = 288;
constexpr int kPipBand = 3;  // half the width of the grip band around the PIP's edge
// Extra reach of the corner squares beyond the band on each side: with a band of 3 and a corner of
// 2, a square spans 5 pixels either way from the PIP's corner, 10 in all.
constexpr int kPipCorner = 2;

// Overlay buttons with a visible camera: the layout buttons, then full view.
struct LayoutButton {
    uint32_t textId;
    int displayType;
};
// A button's place in this table is also its index in the strip. InitMenuButtons fills the strip
// in this order and OnMenuButtonUp reads the display type back by the same index.
constexpr LayoutButton kLayoutButtons[] = {
    {50163, DISPLAY_SIDE_BY_SIDE}, {50165, DISPLAY_THERMAL_PIP},  {50164, DISPLAY_REAL_PIP},
    {50167, DISPLAY_REAL_ONLY},    {50166, DISPLAY_THERMAL_ONLY},
};
constexpr int kLayoutButtonCount = sizeof(kLayoutButtons) / sizeof(kLayoutButtons[0]);
constexpr uint32_t kTextFullView = 50162;

// Right and bottom edges are excluded, so adjoining areas never both claim a pixel and an empty
// rectangle contains no point.
bool Inside(const pv::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Decides whether the pointer goes to the region editor at all. DISPLAY_REAL_PIP is left out
// although DrawImages draws the regions there too.
bool EditsRegions(int type) {
    return type == DISPLAY_SIDE_BY_SIDE || type == DISPLAY_THERMAL_PIP ||
           type == DISPLAY_THERMAL_ONLY;
}

// The size limits, moving the edge that the handle moved.
void LimitWidthOnLeft(pv::Rect& r) {
    // The right edge stays fixed. With right at 500, a drag of left to 50 gives a width of 450 and
    // puts left back at 116; a drag past the right edge to 520 gives a negative width, which the
    // minimum turns into left at 308.
    if (r.Width() > kPipMaxWidth)
        r.left = r.right - kPipMaxWidth;
    if (r.Width() < kPipMinWidth)
        r.left = r.right - kPipMinWidth;
}
void LimitWidthOnRight(pv::Rect& r) {
    if (r.Width() > kPipMaxWidth)
        r.right = r.left + kPipMaxWidth;
    if (r.Width() < kPipMinWidth)
        r.right = r.left + kPipMinWidth;
}
void LimitHeightOnTop(pv::Rect& r) {
    if (r.Height() > kPipMaxHeight)
        r.top = r.bottom - kPipMaxHeight;
    if (r.Height() < kPipMinHeight)
        r.top = r.bottom - kPipMinHeight;
}
void LimitHeightOnBottom(pv::Rect& r) {
    if (r.Height() > kPipMaxHeight)
        r.bottom = r.top + kPipMaxHeight;
    if (r.Height() < kPipMinHeight)
        r.bottom = r.top + kPipMinHeight;
}

ColorF Grey(int level) {
    const float v = static_cast<float>(level) / 255.0f;
    return {v, v, v, 1.0f};
}

}  // namespace

bool CDrawEx::IsCameraConnected() const {
    return m_env.Camera().m_bConnected != 0;
}

// While an isotherm marker is dragged, a press keeps the region selection and the release is not
// offered to the region editor.
bool CDrawEx::IsMarkerInHand() const {
    if (m_pIsothermBar == nullptr)
        return false;
    for (const STRUCT_ISOTHERM& iso : m_pIsothermBar->m_aIsotherm) {
        if (iso.m_bDrag)
            return true;
    }
    return false;
}

void CDrawEx::SetMenuFontFromContext() {
    SetKitMenuFont(m_env.Context().m_lfSmall);
}

// Fills the strip from scratch for the current camera setup and theme, then lays it out to the
// client width and loads its resources. The button count and the position of full view depend on
// m_bUseRealCam, which OnMenuButtonUp reads again to interpret a click.
void CDrawEx::InitMenuButtons() {
    CImageButtonStrip& strip = m_btnStrip;
    strip.ResetStates();
    strip.m_pCameraRecord = m_pRecord;
    strip.m_nRightMargin = 0;
    strip.m_nSpacing = 10;
    strip.m_nImageWidth = 32;
    strip.m_nImageHeight = 32;
    strip.m_nButtonWidth = 130;
    strip.m_nButtonHeight = 60;
    const CAppContext& context = m_env.Context();
    auto set = [&](int index, uint32_t textId, uint32_t imageId) {
        STRUCT_STRIP_BUTTON& b = strip.m_aButtons[index];
        b.m_nCommand = index;
        b.m_strText = context.LoadText(textId);
        b.m_nImageId = static_cast<int>(imageId);
        b.m_bHasMenu = 0;
        b.m_nMenuId = 0;
    };
    // With a visible camera the layout buttons take indexes 0 to 4 and full view takes 5. Without
    // one there is no layout to choose, and full view is the single button at index 0.
    if (context.m_bUseRealCam) {
        const uint32_t layoutImage =
            context.m_bDarkTheme ? res::kViewLayoutDark : res::kViewLayoutLight;
        for (int i = 0; i < kLayoutButtonCount; ++i)
            set(i, kLayoutButtons[i].textId, layoutImage);
        set(kLayoutButtonCount, kTextFullView, res::kViewFullView);
        strip.m_nCount = kLayoutButtonCount + 1;
    } else {
        set(0, kTextFullView, res::kViewFullView);
        strip.m_nCount = 1;
    }
    strip.Layout(GetClientRect().right);
    strip.LoadResources();
}

void CDrawEx::DrawMenuButtons() {
    if (m_pRecord == nullptr)
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (target == nullptr || brush == nullptr)
        return;
    const ColorF highlight = ColorOf(m_env.Config().m_clrHighlight);
    // The count is clamped to the array's capacity, so a bad value cannot make the loop read past
    // m_aButtons.
    const int count = std::clamp(m_btnStrip.m_nCount, 0, CImageButtonStrip::kMaxButtons);
    for (int i = 0; i < count; ++i) {
        const STRUCT_STRIP_BUTTON& b = m_btnStrip.m_aButtons[i];
        RectF image = ToRectF(b.m_rcImage);
        ColorF caption = Grey(130);
        // Pressed takes precedence over hover. The image grows by 3 pixels on each side in a local
        // copy, so the strip's own layout is untouched.
        if (b.m_bPressed) {
            FillRect(b.m_rcButton, Grey(150), 1.0f);
            image = {image.left - 3.0f, image.top - 3.0f, image.right + 3.0f, image.bottom + 3.0f};
            caption = Grey(200);
        } else if (b.m_bHover) {
            FillRect(b.m_rcButton, highlight, 1.0f);
            caption = highlight;
        }
        if (b.m_pImage != nullptr)
            target->DrawBitmap(b.m_pImage, &image, 1.0f, InterpolationMode::kLinear);
        if (b.m_pTextFormat != nullptr && !b.m_strText.empty()) {
            const pv::Rect& r = b.m_rcButton;
            brush->SetColor(caption);
            brush->SetOpacity(1.0f);
            // The caption sits below the button, from 2 to 22 pixels under it and 10 pixels wider
            // on each side, so it lies outside the button's own rectangle.
            target->DrawText(
                b.m_strText.c_str(), static_cast<uint32_t>(b.m_strText.size()), b.m_pTextFormat,
                ToRectF({r.left - 10, r.bottom + 2, r.right + 10, r.bottom + 22}), brush);
        }
    }
}

int CDrawEx::OnMenuButtonUp(int x, int y) {
    // Only a press on a button makes a click: a drag that merely ends over
    // one (a region or the PIP let go there) does not.
    const bool pressed = m_btnStrip.m_nPressed != -1;
    // The pressed index was read before this call, so the test does not depend on what the strip
    // does to its state while handling the release.
    if (!m_btnStrip.OnLButtonUp({x, y}) || !pressed)
        return 0;
    ReleaseCapture();
    const int index = m_btnStrip.m_nHover;
    // Mirrors the numbering of InitMenuButtons: indexes below this one are layouts, this one is
    // full view.
    const int fullView = m_env.Context().m_bUseRealCam ? kLayoutButtonCount : 0;
    if (index == fullView) {
        // Full view is not switched here; the owner window is told by message and carries it out.
        if (m_hOwner != nullptr)
            m_hOwner->PostMessage(UM_UPDATE_UI, UI_UPDATE_FULL_VIEW, 0);
    } else if (index >= 0 && index < fullView && m_pRecord != nullptr) {
        // The new type must be in the record before UpdateLayout runs. OnPaint draws from the same
        // field.
        m_pRecord->nDisplayType = kLayoutButtons[index].displayType;
        UpdateLayout();
    }
    return 1;
}

// Finds the PIP handle under a point and stores its code in the context for OnSetCursor and
// ResizePipRect. kHitInside is the answer for every point off the handles, even one outside the
// PIP, so callers must read it as "no handle" and use m_bPipHover to learn whether the pointer is
// on the PIP.
int CDrawEx::HitTestPipRect(int x, int y) {
    const int type = m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0;
    int code = kHitInside;
    // These layouts show no inset, so no handle can be hit and a press cannot start a resize.
    if (type != DISPLAY_SIDE_BY_SIDE && type != DISPLAY_THERMAL_ONLY && type != DISPLAY_REAL_ONLY) {
        const pv::Rect& p = m_rcPip;
        const pv::Rect o{p.left - kPipBand, p.top - kPipBand, p.right + kPipBand,
                         p.bottom + kPipBand};
        const pv::Rect i{p.left + kPipBand, p.top + kPipBand, p.right - kPipBand,
                         p.bottom - kPipBand};
        const int c = kPipCorner;
        // Corners first: their squares reach past the bands, so they win at the ends.
        const struct {
            int code;
            pv::Rect area;
        } handles[] = {
            {kHitTopLeft, {o.left - c, o.top - c, i.left + c, i.top + c}},
            {kHitTopRight, {i.right - c, o.top - c, o.right + c, i.top + c}},
            {kHitBottomLeft, {o.left - c, i.bottom - c, i.left + c, o.bottom + c}},
            {kHitBottomRight, {i.right - c, i.bottom - c, o.right + c, o.bottom + c}},
            {kHitTop, {i.left, o.top, i.right, i.top}},
            {kHitLeft, {o.left, i.top, i.left, i.bottom}},
            {kHitRight, {i.right, i.top, o.right, i.bottom}},
            {kHitBottom, {i.left, i.bottom, i.right, o.bottom}},
        };
        // The first match wins. For a PIP at 100, 100 the point 101, 104 lies in both the corner
        // square (95 to 105) and the left band (from y 103), and the corner is reported.
        for (const auto& h : handles) {
            if (Inside(h.area, x, y)) {
                code = h.code;
                break;
            }
        }
    }
    m_env.Context().m_nPipHitCode = code;
    return code;
}

// Works from the stored hit code and does not test the point again, so the handle stays in hand
// when a fast pointer runs ahead of the edge or a size limit stops the edge.
void CDrawEx::ResizePipRect(int x, int y) {
    const int code = m_env.Context().m_nPipHitCode;
    if (code < kHitTopLeft || code > kHitLeft)
        return;  // no handle in hand
    const HandleEdges& edges = kHandleEdges[code];
    // The edges move in a copy. m_rcPip changes once, after the size limits and the fit to the
    // client area have been applied.
    pv::Rect r = m_rcPip;
    if (edges.left) {
        r.left = x;
        LimitWidthOnLeft(r);
    }
    if (edges.right) {
        r.right = x;
        LimitWidthOnRight(r);
    }
    if (edges.top) {
        r.top = y;
        LimitHeightOnTop(r);
    }
    if (edges.bottom) {
        r.bottom = y;
        LimitHeightOnBottom(r);
    }
    m_rcPip = KeepRectInside(GetClientRect(), r);
    ApplyPipRect();
}

// Keeps the grabbed point under the pointer. A PIP with left at 100 pressed at x 130 has a grab
// offset of 30, so a pointer at 200 puts left at 170; width and height stay as they are.
void CDrawEx::MovePip(int x, int y) {
    const pv::Rect moved{x - m_ptPipGrab.x, y - m_ptPipGrab.y, x - m_ptPipGrab.x + m_rcPip.Width(),
                         y - m_ptPipGrab.y + m_rcPip.Height()};
    m_rcPip = KeepRectInside(GetClientRect(), moved);
    ApplyPipRect();
}

// Passes a changed m_rcPip on to its users: the context's copy, the scale of the inset image and
// the region editor. Code that alters m_rcPip has to call this, or they keep the old rectangle.
void CDrawEx::ApplyPipRect() {
    m_env.Context().m_rcLivePip = m_rcPip;
    if (m_pRecord != nullptr) {
        const int type = m_pRecord->nDisplayType;
        // The inset is the thermal image in DISPLAY_REAL_PIP and the visible one in
        // DISPLAY_THERMAL_PIP. Other layouts have no inset, and neither view is touched.
        STRUCT_VIEW_SCALE* view = type == DISPLAY_REAL_PIP      ? &m_pRecord->viewFever
                                  : type == DISPLAY_THERMAL_PIP ? &m_pRecord->viewReal
                                                                : nullptr;
        if (view != nullptr) {
            view->rcView = m_rcPip;
            view->Update();
        }
    }
    // The regions on a thermal PIP sit at its corner: the editor follows
    // every move and resize.
    m_env.Roi().SetLivePipRect(m_rcPip);
}

// Finishes whichever gesture is running at the release point and gives up the capture. With none
// running it does nothing, so OnLButtonUp can call it on every path.
void CDrawEx::EndPipGesture(int x, int y) {
    if (m_bPipResizing) {
        // The last resize comes before the hit code is cleared, because ResizePipRect returns at
        // once without a handle code.
        ResizePipRect(x, y);
        m_env.Context().m_nPipHitCode = kHitNone;
        m_bPipResizing = 0;
        ReleaseCapture();
    } else if (m_bPipMoving) {
        ReleaseCapture();
        m_bPipMoving = 0;
        MovePip(x, y);
    }
}

// Chooses the cursor from the stored hit code alone. Opposite handles share a cursor, since they
// stretch along the same line.
bool CDrawEx::OnSetCursor() {
    switch (m_env.Context().m_nPipHitCode) {
        case kHitTopLeft:
        case kHitBottomRight:
            SetCursor(pv::kit::Cursor::SizeNWSE);
            break;
        case kHitTop:
        case kHitBottom:
            SetCursor(pv::kit::Cursor::SizeNS);
            break;
        case kHitTopRight:
        case kHitBottomLeft:
            SetCursor(pv::kit::Cursor::SizeNESW);
            break;
        case kHitRight:
        case kHitLeft:
            SetCursor(pv::kit::Cursor::SizeWE);
            break;
        // Because HitTestPipRect gives this code for every point off the handles, the live cursor
        // covers the whole view and not just the PIP. The arrow stands in if the resource cannot
        // be found.
        case kHitInside: {
            const uint8_t* data = nullptr;
            size_t size = 0;
            if (Succeeded(FindResource(res::kLiveCursor, res::kCursor, &data, &size)))
                SetCursorImage(data, size, {res::kLiveCursorHotX, res::kLiveCursorHotY});
            else
                SetCursor(pv::kit::Cursor::Arrow);
            break;
        }
        default:
            SetCursor(pv::kit::Cursor::Arrow);
            break;
    }
    return true;
}

void CDrawEx::OnMouseMove(uint32_t, pv::Point pt) {
    if (!IsCameraConnected())
        return;
    const int x = pt.x, y = pt.y;
    // Only a real change of position restarts the rest time; a repeated message for the same point
    // must not, or the cursor temperature would be put off.
    if (!(pt == m_ptCursor)) {
        m_ptCursor = pt;
        m_dwCursorRestTick = m_env.Now();
    }
    const int type = m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0;
    bool repaint = EditsRegions(type) && m_env.Roi().OnMouseMove(x, y) != 0;
    if (m_bShowButtons) {
        if (DebugView() && m_pIsothermBar != nullptr)
            m_pIsothermBar->OnMouseMove(pt);
        if (IsFullView())
            m_btnStrip.OnMouseMove(pt);
        repaint = true;
    }
    // Hover is dropped during a resize, which also stops OnLButtonDown from starting a move then.
    // DrawPipFrame tests m_bPipResizing as well, so the frame keeps its hover colour.
    m_bPipHover = Inside(m_rcPip, x, y) && !m_bPipResizing;
    if (m_bPipResizing) {
        ResizePipRect(x, y);
    } else if (m_bPipMoving) {
        MovePip(x, y);
    } else {
        HitTestPipRect(x, y);
        // Leaving the window clears the hit code (the arrow on return); not
        // asked for during a move or resize, which keep their handle.
        TrackMouseEvent(true, false);
    }
    if (repaint)
        Invalidate();
}

// Offers the press to the region editor, then the overlay buttons, then the PIP. These are not
// exclusive: one press may be taken by several of them, and OnLButtonUp has to end each.
void CDrawEx::OnLButtonDown(uint32_t, pv::Point pt) {
    if (!IsCameraConnected())
        return;
    SetMenuFontFromContext();
    const int x = pt.x, y = pt.y;
    const int type = m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0;
    CROIManager& roi = m_env.Roi();
    bool repaint = EditsRegions(type) && roi.OnLButtonDown(x, y) != 0;
    if (IsFullView() && m_btnStrip.OnLButtonDown(pt)) {
        SetCapture();
        repaint = true;
    }
    // Runs after the editor has seen the press: if it is still idle and no isotherm marker is
    // dragged, the press hit nothing to edit and the selection is dropped.
    if (roi.IsIdle() && !IsMarkerInHand())
        roi.ClearSelection();
    // Relies on the hover flag of the last mouse move. The offset from the PIP's corner is kept
    // for MovePip.
    if (!m_bPipResizing && m_bPipHover) {
        SetCapture();
        m_ptPipGrab = {x - m_rcPip.left, y - m_rcPip.top};
        m_bPipMoving = 1;
    }
    // A press on a handle turns the move this press started into a resize.
    if (HitTestPipRect(x, y) != kHitInside) {
        m_bPipResizing = 1;
        m_bPipMoving = 0;
        SetCapture();
    }
    // Leave and hover messages overwrite the hit code, and a resize that lost its code would stop
    // following the pointer, so tracking is off until a move without a gesture asks for it again.
    if (m_bPipMoving || m_bPipResizing)
        TrackMouseEvent(false, false);
    if (repaint)
        Invalidate();
}

void CDrawEx::OnLButtonUp(uint32_t, pv::Point pt) {
    if (!IsCameraConnected())
        return;
    SetMenuFontFromContext();
    const int x = pt.x, y = pt.y;
    const int type = m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0;
    if (!IsMarkerInHand() && EditsRegions(type) && m_env.Roi().OnLButtonUp(x, y) != 0) {
        // The same press may have started a PIP move too (a region under the
        // PIP): it ends here as well, or the PIP would follow a free pointer.
        EndPipGesture(x, y);
        Invalidate();
        return;
    }
    // The button is handled first, but the PIP gesture ends whether or not a button took the
    // release.
    const bool repaint = IsFullView() && OnMenuButtonUp(x, y) != 0;
    EndPipGesture(x, y);
    if (repaint)
        Invalidate();
}

void CDrawEx::OnRButtonDown(uint32_t, pv::Point pt) {
    if (!IsCameraConnected())
        return;
    SetMenuFontFromContext();
    if (DebugView() && m_pIsothermBar != nullptr)
        m_pIsothermBar->OnRButtonDown(pt);
}

void CDrawEx::OnRButtonUp(uint32_t, pv::Point) {
    if (!IsCameraConnected())
        return;
    SetMenuFontFromContext();
    Invalidate();
}

void CDrawEx::OnMouseLeave() {
    m_env.Context().m_nPipHitCode = kHitNone;
    DebugPrint("Leave");
}

// Overwrites a handle code too, so the cursor may change over a handle. The next move or press
// tests the point again, so the handle can still be grabbed.
void CDrawEx::OnMouseHover(uint32_t, pv::Point) {
    m_env.Context().m_nPipHitCode = kHitInside;
    DebugPrint("Hover");
}
