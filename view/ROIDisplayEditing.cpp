// Drawing the regions on the live view and editing them with the pointer:
// hover, group drag, handle resize, polygon point moves, the database write
// on release.
#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/CameraManager.h"
#include "core/config/CameraRecord.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/ROIManager.h"

namespace {

constexpr int kRectType = 2;
constexpr int kPolygonType = 4;
constexpr int kPolygonReach = 7;  // a polygon is hit this far outside its edge

int Trunc(float v) {
    return static_cast<int>(v);
}

bool InHandle(const STRUCT_ROI_ITEM::Handle& h, int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= h.rcBox.left && fx <= h.rcBox.right && fy >= h.rcBox.top && fy <= h.rcBox.bottom;
}

// Right and bottom exclusive, on the square truncated to whole pixels.
bool InHandleSquare(const STRUCT_ROI_ITEM::Handle& h, int x, int y) {
    return x >= Trunc(h.rcBox.left) && x < Trunc(h.rcBox.right) && y >= Trunc(h.rcBox.top) &&
           y < Trunc(h.rcBox.bottom);
}

// Alternate (even-odd) fill rule.
bool InPolygon(const std::vector<pv::Point>& poly, int x, int y) {
    bool inside = false;
    const size_t n = poly.size();
    // Each edge runs from the previous point to the current one, starting with last to first,
    // which closes the polygon. With no points, n - 1 wraps around, but the loop never runs and
    // the result is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const pv::Point& a = poly[i];
        const pv::Point& b = poly[j];
        // Only edges with their ends on different sides of the line through y count. Horizontal
        // edges drop out, so the division below never meets zero, and a vertex shared by two edges
        // is not counted twice as the line passes through it.
        if ((a.y > y) != (b.y > y)) {
            const double cross =
                a.x + static_cast<double>(y - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
            // Counts the edges to the right of the point. For an edge from (0,0) to (10,10) and y
            // 4 the crossing is at 4, so x 3 flips the result and x 4 does not.
            if (x < cross)
                inside = !inside;
        }
    }
    return inside;
}

// The stored count is held to the array size, so loops over handles and points stay in range even
// if it is negative or too large.
int PointCount(const STRUCT_ROI_ITEM& item) {
    return std::clamp(item.m_nPointCount, 0, STRUCT_ROI_ITEM::kMaxPoints);
}

}  // namespace

// Works in screen pixels. The handles are tried first for both kinds of region, because they may
// stick out beyond the outline, and a pointer on one must still count as being on the region.
bool CROIManager::HitTest(const STRUCT_ROI_ITEM& item, int x, int y) const {
    const int count = PointCount(item);
    for (int k = 0; k < count; ++k) {
        if (InHandle(item.m_pHandles[k], x, y))
            return true;
    }
    if (item.m_nType == kPolygonType) {
        if (count < 1)
            return false;
        std::vector<pv::Point> poly;
        for (int i = 0; i < count; ++i)
            poly.push_back({Trunc(item.m_pScreenPoints[i].x), Trunc(item.m_pScreenPoints[i].y)});
        const int r = kPolygonReach;
        // The polygon is not really enlarged; the pointer and eight points 7 pixels around it are
        // tested instead, and one inside is enough. For a square from 100 to 200, x 94 hits
        // because 94 + 7 is 101, while x 92 reaches only 99.
        const pv::Point probes[] = {{x, y},         {x - r, y - r}, {x, y - r},
                                    {x + r, y - r}, {x + r, y},     {x + r, y + r},
                                    {x, y + r},     {x - r, y + r}, {x - r, y}};
        for (const pv::Point& p : probes) {
            if (InPolygon(poly, p.x, p.y))
                return true;
        }
        return false;
    }
    const pv::gfx::RectF& s = item.m_rcScreen;
    // Min and max allow for a rectangle whose edges have been swapped. The margin is 2 pixels and
    // the far side is exclusive: edges at 50 and 80 accept x from 48 to 81.
    const int l = std::min(Trunc(s.left), Trunc(s.right)) - 2;
    const int r = std::max(Trunc(s.left), Trunc(s.right)) + 2;
    const int t = std::min(Trunc(s.top), Trunc(s.bottom)) - 2;
    const int b = std::max(Trunc(s.top), Trunc(s.bottom)) + 2;
    return x >= l && x < r && y >= t && y < b;
}

bool CROIManager::IsSelected(int slot) const {
    return std::find(m_lstSelected.begin(), m_lstSelected.end(), slot) != m_lstSelected.end();
}

// Decides which region the pointer is on, with -1 for none. During a group drag nothing changes,
// so a fast pointer that runs ahead of the region does not lose it. Otherwise a selected region
// under the pointer wins over the rest, even over the one hovered so far.
void CROIManager::UpdateHover(int x, int y) {
    if (m_bDrag)
        return;
    if (!m_lstSelected.empty()) {
        int preferred = -1;
        // Slots start at 1 here and in the other searches; among several selected regions under
        // the pointer the lowest slot is taken.
        for (int s = 1; s < kRoiSlotCount && preferred == -1; ++s) {
            if (m_aRoi[s].m_bUsed && IsSelected(s) && HitTest(m_aRoi[s], x, y))
                preferred = s;
        }
        if (preferred != -1) {
            m_nHover = preferred;
            for (int s = 1; s < kRoiSlotCount; ++s)
                m_aRoi[s].m_bHover = s == preferred ? 1 : 0;
            return;
        }
    }
    // The hover stays with a region until the pointer leaves it, so an
    // overlapping one does not steal it.
    bool taken = false;
    // Slots are visited once in rising order, so a change of hover can take two moves. Going from
    // slot 5 to slot 2, slot 2 is passed while 5 still holds the hover, 5 is then cleared, and the
    // next move picks 2.
    for (int s = 1; s < kRoiSlotCount; ++s) {
        STRUCT_ROI_ITEM& item = m_aRoi[s];
        if (item.m_bUsed && HitTest(item, x, y)) {
            if (m_nHover == -1 && !taken) {
                m_nHover = s;
                item.m_bHover = 1;
                taken = true;
            }
        } else {
            item.m_bHover = 0;
            if (m_nHover == s)
                m_nHover = -1;
        }
    }
}

// Clears every hot flag, then looks for the handle under the pointer and leaves at most one hot.
// The result in m_nHandleSlot and m_nHandle is what OnLButtonDown and MoveHandle rely on.
void CROIManager::UpdateHandleHover(int x, int y) {
    for (STRUCT_ROI_ITEM& item : m_aRoi) {
        for (STRUCT_ROI_ITEM::Handle& h : item.m_pHandles)
            h.bHot = 0;
    }
    int slot = -1, handle = -1;
    for (int s = 1; s < kRoiSlotCount; ++s) {
        STRUCT_ROI_ITEM& item = m_aRoi[s];
        const int count = item.m_bUsed ? PointCount(item) : 0;
        for (int k = 0; k < count; ++k) {
            if (!InHandleSquare(item.m_pHandles[k], x, y))
                continue;
            // The first handle wins; a later one only for the hovered region.
            if (slot != -1 && s != m_nHover)
                continue;
            // The earlier choice gives up its flag before the new one is stored, or two handles
            // would be drawn filled.
            if (slot != -1)
                m_aRoi[slot].m_pHandles[handle].bHot = 0;
            slot = s;
            handle = k;
            item.m_pHandles[k].bHot = 1;
        }
    }
    m_bOverHandle = slot != -1 ? 1 : 0;
    m_nHandleSlot = slot;
    m_nHandle = handle;
    // Losing the handle also ends a handle drag, which is why OnMouseMove must not call this
    // method while one is running.
    if (slot == -1)
        m_bHandleDrag = 0;
}

// Places the group's bounding rectangle at the pointer plus the offset stored on the button press,
// moves it back into the image, then puts each selected region relative to it. Shifting the group
// as a whole keeps the distances between the regions.
bool CROIManager::DragGroup(pv::Point image) {
    if (!m_bDrag || m_bHandleDrag || m_nHover == -1 || !IsSelected(m_nHover))
        return false;
    const int w = ImageWidth(), h = ImageHeight();
    pv::Rect g{image.x + m_rcGroupOffset.left, image.y + m_rcGroupOffset.top,
               image.x + m_rcGroupOffset.right, image.y + m_rcGroupOffset.bottom};
    // Shifted back inside the image, its size kept.
    const int dx = g.right > w - 1 ? w - 1 - g.right : 0;
    const int dy = g.bottom > h - 1 ? h - 1 - g.bottom : 0;
    g = {g.left + dx, g.top + dy, g.right + dx, g.bottom + dy};
    // The left and top edges are corrected last and so have the final say: a group larger than the
    // image starts at 0 and overhangs on the right or bottom.
    const int dl = g.left < 0 ? -g.left : 0;
    const int dt = g.top < 0 ? -g.top : 0;
    g = {g.left + dl, g.top + dt, g.right + dl, g.bottom + dt};
    m_rcGroup = g;
    for (int s : m_lstSelected) {
        STRUCT_ROI_ITEM& item = m_aRoi[s];
        if (item.m_nType == kPolygonType) {
            // Entry 0 holds group corner minus first point, so it is subtracted. With the group at
            // 100 and the point at 120 it is -20; moving the group to 130 puts the point at 150.
            const pv::Point first{g.left - item.m_aDragOffset[0].x,
                                  g.top - item.m_aDragOffset[0].y};
            const int count = PointCount(item);
            for (int j = 0; j < count; ++j) {
                // Entry 0 is measured from the group corner and the others from the first point,
                // so it must not be added here.
                const pv::Point off = j == 0 ? pv::Point{0, 0} : item.m_aDragOffset[j];
                SetPolygonPoint(s, {first.x + off.x, first.y + off.y}, j);
            }
        } else {
            const pv::Rect& d = item.m_rcDragOffset;
            // In this offset left and top are the distance from the region to the group corner,
            // while right and bottom hold the region's width and height, so the size survives the
            // move.
            const int l = g.left - d.left, t = g.top - d.top;
            SetRoiRect(s, l, t, l + d.right, t + d.bottom);
            SwitchOffAutoBlackBody();
        }
        // Sent on each step of the drag; WriteRoi follows only when the button is released.
        SendRoi(s);
    }
    return true;
}

void CROIManager::ResizeRect(STRUCT_ROI_ITEM& item, int handle, pv::Point image) {
    const int w = ImageWidth(), h = ImageHeight();
    // The inner max keeps the upper bound from falling below the lower one when the image size is
    // 0, which std::clamp does not allow.
    const int x = std::clamp(image.x, 0, std::max(w - 1, 0));
    const int y = std::clamp(image.y, 0, std::max(h - 1, 0));
    if (handle < 0 || handle >= 8)
        return;
    // The edges each handle moves: left, top, right, bottom.
    static const bool kMoves[8][4] = {{false, true, false, false}, {false, true, true, false},
                                      {false, false, true, false}, {false, false, true, true},
                                      {false, false, false, true}, {true, false, false, true},
                                      {true, false, false, false}, {true, true, false, false}};
    const bool* m = kMoves[handle];
    const pv::Rect& c = item.m_rcCorners;
    // Edges that are not moved keep their stored value. Nothing here stops the left edge from
    // being pulled past the right one.
    SetRoiRect(item.m_nIndex, m[0] ? x : c.left, m[1] ? y : c.top, m[2] ? x : c.right,
               m[3] ? y : c.bottom);
}

bool CROIManager::MoveHandle(pv::Point image) {
    if (!m_bHandleDrag || m_nHandleSlot < 1 || m_nHandleSlot >= kRoiSlotCount)
        return false;
    STRUCT_ROI_ITEM& item = m_aRoi[m_nHandleSlot];
    if (!item.m_bUsed)
        return false;
    if (item.m_nType == kPolygonType) {
        // For a polygon the handle number is also the point number. The pointer position is passed
        // on as it is; only ResizeRect limits it to the image first.
        SetPolygonPoint(m_nHandleSlot, image, m_nHandle);
    } else {
        ResizeRect(item, m_nHandle, image);
        SwitchOffAutoBlackBody();
        // UpdateHandleHover does not run during a handle drag, so the flag of the dragged handle
        // is set again here.
        for (STRUCT_ROI_ITEM::Handle& h : item.m_pHandles)
            h.bHot = 0;
        if (m_nHandle >= 0 && m_nHandle < STRUCT_ROI_ITEM::kMaxPoints)
            item.m_pHandles[m_nHandle].bHot = 1;
    }
    SendRoi(m_nHandleSlot);
    return true;
}

// Runs hover, group drag, handle hover and handle drag in that order, since DragGroup needs the
// current hover. The hit tests take window coordinates, the moves take image coordinates from
// ToImage. Returns 1 when a region was changed.
int CROIManager::OnMouseMove(int x, int y) {
    CLockGuard guard(&m_lock);
    if (!m_bDrag && m_lstSelected.empty())
        m_rcGroup = {0, 0, 0, 0};
    const pv::Point image = ToImage(x, y);
    UpdateHover(x, y);
    bool changed = DragGroup(image);
    // The handle search is left out during any drag and while two or more regions are selected. In
    // a handle drag it would stop the resize as soon as the pointer slipped off the small square.
    if (!m_bDrag && !m_bHandleDrag && m_lstSelected.size() < 2)
        UpdateHandleHover(x, y);
    changed = MoveHandle(image) || changed;
    return changed ? 1 : 0;
}

// Does no hit test of its own: it acts on the hover and handle state left by the last OnMouseMove.
// A handle takes precedence over the region beneath it and starts a resize; otherwise the hovered
// region, or the group it belongs to, starts to move.
int CROIManager::OnLButtonDown(int x, int y) {
    CLockGuard guard(&m_lock);
    if (!m_bDrag && m_nHover == -1)
        m_rcGroup = {0, 0, 0, 0};
    const pv::Point image = ToImage(x, y);
    if (m_bOverHandle) {
        m_bHandleDrag = 1;
        // Capture keeps mouse messages coming when the pointer leaves the window, so the release
        // is still seen.
        if (m_hWnd)
            m_hWnd->SetCapture();
        return 0;
    }
    if (m_nHover == -1)
        return 0;
    // A press on a member of a multiple selection keeps the group. In the other cases the
    // selection shrinks to the hovered region, and its own rectangle becomes the group.
    if (m_lstSelected.size() < 2 || !IsSelected(m_nHover)) {
        m_lstSelected = {m_nHover};
        m_rcGroup = m_aRoi[m_nHover].m_rcImage;
    }
    const pv::Rect& g = m_rcGroup;
    // All edges are stored relative to the pointer. A group from 100 to 200 grabbed at 130 stores
    // -30 and 70, so with the pointer at 150 DragGroup puts it at 120 to 220.
    m_rcGroupOffset = {g.left - image.x, g.top - image.y, g.right - image.x, g.bottom - image.y};
    for (int s : m_lstSelected) {
        STRUCT_ROI_ITEM& item = m_aRoi[s];
        if (item.m_nType == kPolygonType) {
            const pv::Point first = item.m_pImagePoints[0];
            item.m_aDragOffset[0] = {g.left - first.x, g.top - first.y};
            const int count = PointCount(item);
            for (int j = 1; j < count; ++j)
                item.m_aDragOffset[j] = {item.m_pImagePoints[j].x - first.x,
                                         item.m_pImagePoints[j].y - first.y};
        } else {
            const pv::Rect& c = item.m_rcCorners;
            item.m_rcDragOffset = {g.left - c.left, g.top - c.top, c.right - c.left,
                                   c.bottom - c.top};
        }
    }
    m_bDrag = 1;
    if (m_hWnd)
        m_hWnd->SetCapture();
    return 0;
}

// Ends either kind of drag and writes the regions involved. Returns 1 when a region was hovered or
// dragged.
int CROIManager::OnLButtonUp(int, int) {
    CLockGuard guard(&m_lock);
    if (m_bHandleDrag) {
        WriteRoi(m_nHandleSlot);
        SwitchOffAutoBlackBody();
        m_bHandleDrag = 0;
        if (m_hWnd)
            m_hWnd->ReleaseCapture();
    } else {
        // This does not check for movement: a plain click on a region writes the selection as
        // well.
        for (int s : m_lstSelected)
            WriteRoi(s);
    }
    int result = 0;
    // A drag whose region was reset meanwhile (a refused blackbody area) ends too.
    if (m_nHover != -1 || m_bDrag) {
        m_bDrag = 0;
        if (m_hWnd)
            m_hWnd->ReleaseCapture();
        result = 1;
    }
    DebugPrint("up 2. m_bDrag : %d, IsHover : %d, HoverIdx : %d, UIOnPos : %d", m_bDrag,
               m_nHover != -1 ? 1 : 0, m_nHover, 0);
    return result;
}

bool CROIManager::IsIdle() {
    CLockGuard guard(&m_lock);
    return !m_bDrag && !m_bHandleDrag;
}

// Leaves the drag flags alone. A running group drag stops moving, since DragGroup needs a hovered
// region, and OnLButtonUp still ends it through m_bDrag.
void CROIManager::ClearSelection() {
    CLockGuard guard(&m_lock);
    m_nHover = -1;
    m_lstSelected.clear();
}

// Measures the text, centres a padded box in the given layout area, shifts that box into the image
// and draws the text there. Without a write factory or a label format no label is drawn.
void CROIManager::DrawLabel(const std::string& name, const pv::gfx::RectF& layout,
                            const pv::gfx::ColorF& fill, pv::gfx::Factory* factory,
                            pv::gfx::RenderTarget* target) {
    pv::gfx::WriteFactory* write = m_pCameraRecord->d2d.m_pDWriteFactory;
    if (!write || !m_pLabelFormat)
        return;
    const std::string text = pv::StrFormat("[ %s ]", name.c_str());
    const pv::Rect box{Trunc(layout.left), Trunc(layout.top), Trunc(layout.right),
                       Trunc(layout.bottom)};
    pv::gfx::TextLayout* measure = nullptr;
    if (write->CreateTextLayout(text.data(), static_cast<uint32_t>(text.size()), m_pLabelFormat,
                                static_cast<float>(box.Width()), static_cast<float>(box.Height()),
                                &measure) != pv::gfx::kOk)
        return;
    pv::gfx::TextMetrics metrics;
    measure->GetMetrics(&metrics);
    measure->Release();
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    // The padding is uneven, 10 on the left and 15 on the right: a text 60 wide centred at 100
    // gives a box from 60 to 145.
    pv::gfx::RectF label{cx - metrics.width / 2.0f - 10.0f, cy - metrics.height / 2.0f - 3.0f,
                         cx + metrics.width / 2.0f + 15.0f, cy + metrics.height / 2.0f + 3.0f};

    // Kept inside the image: in image units, without the display offset.
    const STRUCT_VIEW_SCALE& view = m_pCameraRecord->viewFever;
    const float sx = view.fScaleX, sy = view.fScaleY;
    // The scales are divisors below. If either is not positive, the label is drawn where it is,
    // without the shift.
    if (sx > 0.0f && sy > 0.0f) {
        const pv::gfx::PointF offset = ScreenOffset();
        const float w = static_cast<float>(ImageWidth()), h = static_cast<float>(ImageHeight());
        float l = (label.left - offset.x) / sx, t = (label.top - offset.y) / sy;
        float r = (label.right - offset.x) / sx, b = (label.bottom - offset.y) / sy;
        // The right edge is checked first: in an image 640 wide, a label ending at 660 moves by
        // -20. One wider than the image is lined up with the right edge and overhangs on the left.
        const float dx = r > w ? w - r : (l < 0.0f ? -l : 0.0f);
        const float dy = b > h ? h - b : (t < 0.0f ? -t : 0.0f);
        l += dx, r += dx, t += dy, b += dy;
        label = {l * sx + offset.x, t * sy + offset.y, r * sx + offset.x, b * sy + offset.y};
    }
    STRUCT_OUTLINE_TEXT request(
        text, "Arial", 15.0f,
        {Trunc(label.left) + 5, Trunc(label.top), Trunc(label.right) - 5, Trunc(label.bottom)},
        pv::gfx::TextAlignment::kCenter, fill, {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 800);
    D2DDrawText(factory, target, write, &request);
}

void CROIManager::DrawRect(const STRUCT_ROI_ITEM& item, bool selected,
                           pv::gfx::RenderTarget* target, pv::gfx::SolidColorBrush* brush) {
    if (selected) {
        for (int k = 0; k < PointCount(item); ++k) {
            const STRUCT_ROI_ITEM::Handle& h = item.m_pHandles[k];
            if (h.bHot)
                target->FillRectangle(h.rcBox, brush);
            else
                target->DrawRectangle(h.rcBox, brush, 1.0f);
        }
    }
    // The last column is one less than the width, so an edge there would stop short of the view:
    // at scale 2, column 639 of 640 lies at 1278, not 1280. Such an edge is drawn on the view
    // border instead; the stored rectangle is not touched.
    pv::gfx::RectF outline = item.m_rcScreen;
    const pv::Rect view = m_pCameraRecord->viewFever.rcView;
    if (item.m_rcCorners.right == ImageWidth() - 1)
        outline.right = static_cast<float>(view.right);
    if (item.m_rcCorners.bottom == ImageHeight() - 1)
        outline.bottom = static_cast<float>(view.bottom);
    target->DrawRectangle(outline, brush, 1.0f);
}

void CROIManager::DrawPolygon(const STRUCT_ROI_ITEM& item, bool selected, bool listed,
                              pv::gfx::Factory* factory, pv::gfx::RenderTarget* target,
                              pv::gfx::SolidColorBrush* brush) {
    const int count = PointCount(item);
    if (count < 1)
        return;
    pv::gfx::PathGeometry* path = nullptr;
    pv::gfx::GeometrySink* sink = nullptr;
    // A geometry can be drawn only after its sink was closed without error. If a step fails the
    // outline is missing, but the handles and the name are still drawn.
    if (factory->CreatePathGeometry(&path) == pv::gfx::kOk && path->Open(&sink) == pv::gfx::kOk) {
        sink->SetFillMode(pv::gfx::FillMode::kWinding);
        sink->BeginFigure(item.m_pScreenPoints[0], pv::gfx::FigureBegin::kHollow);
        // Point 0 is already the start of the figure, so only the remaining count - 1 points are
        // added; closing the figure adds the edge back to the start.
        sink->AddLines(item.m_pScreenPoints.data() + 1, static_cast<uint32_t>(count - 1));
        sink->EndFigure(pv::gfx::FigureEnd::kClosed);
        if (sink->Close() == pv::gfx::kOk)
            target->DrawGeometry(path, brush, 1.0f);
    }
    pv::gfx::SafeRelease(sink);
    pv::gfx::SafeRelease(path);
    target->SetAntialiasMode(pv::gfx::AntialiasMode::kAliased);

    if (selected) {
        for (int k = 0; k < count; ++k) {
            const STRUCT_ROI_ITEM::Handle& h = item.m_pHandles[k];
            if (h.bHot)
                target->FillRectangle(h.rcBox, brush);
            else
                target->DrawRectangle(h.rcBox, brush, listed ? 4.0f : 1.0f);
            // Numbers count from 1 while handles count from 0. The text area is centred 20 pixels
            // above the handle: a handle from 100 to 110 gets 70 to 100.
            if (m_pLabelFormat) {
                const std::string number = pv::StrFormat("%d", k + 1);
                target->DrawText(number.data(), static_cast<uint32_t>(number.size()),
                                 m_pLabelFormat,
                                 {h.rcBox.left - 20.0f, h.rcBox.top - 30.0f, h.rcBox.right + 20.0f,
                                  h.rcBox.bottom - 10.0f},
                                 brush);
            }
        }
    }
    // Only the top of the bounding box is needed, as the name hangs below it: with the highest
    // point at 100 the label area runs from 120 to 140.
    float minX = item.m_pScreenPoints[0].x, maxX = minX, minY = item.m_pScreenPoints[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, item.m_pScreenPoints[i].x);
        maxX = std::max(maxX, item.m_pScreenPoints[i].x);
        minY = std::min(minY, item.m_pScreenPoints[i].y);
    }
    const float cx = (minX + maxX) / 2.0f;
    DrawLabel(item.m_strName, {cx - 300.0f, minY + 20.0f, cx + 300.0f, minY + 40.0f},
              {0.0f, 1.0f, 1.0f, 1.0f}, factory, target);
}

// Draws the used regions in slot order, so a higher slot lies on top. The lock is held throughout,
// which keeps the mouse handlers from changing a region halfway through a frame.
void CROIManager::DrawAll(pv::gfx::Factory* factory, pv::gfx::RenderTarget* target) {
    CLockGuard guard(&m_lock);
    if (!factory || !target || !m_pCameraRecord)
        return;
    pv::gfx::SolidColorBrush* brush = m_pCameraRecord->d2d.m_pBrush;
    // The shared brush gets an extra reference, so the one Release at the end is right both for it
    // and for a brush created here.
    if (brush)
        brush->AddRef();
    else if (target->CreateSolidColorBrush({0.0f, 0.0f, 0.0f, 1.0f}, &brush) != pv::gfx::kOk)
        return;
    // Region coordinates are already in screen pixels, so a transform left on the target would
    // shift or scale them a second time.
    target->SetTransform(pv::gfx::Matrix3x2F::Identity());
    // Applies to rectangles only; polygon names are drawn in every display type.
    const bool showRectLabels = m_pCameraRecord->nDisplayType != DISPLAY_REAL_PIP;
    for (int s = 1; s < kRoiSlotCount; ++s) {
        const STRUCT_ROI_ITEM& item = m_aRoi[s];
        if (!item.m_bUsed)
            continue;
        const bool listed = IsSelected(s);
        // Handles are shown for a region that is merely hovered, too. DrawPolygon gets listed
        // separately, to draw thicker handle frames for regions that are really in the selection.
        const bool selected = s == m_nHover || (m_bOverHandle && s == m_nHandleSlot) || listed;
        pv::gfx::ColorF colour;
        ColorRefToD2D(&colour, item.m_clrColor, 1.0f);
        brush->SetColor(colour);
        brush->SetOpacity(1.0f);
        if (item.m_nType == kPolygonType) {
            DrawPolygon(item, selected, listed, factory, target, brush);
        } else {
            DrawRect(item, selected, target, brush);
            if (showRectLabels) {
                const pv::gfx::RectF& r = item.m_rcScreen;
                DrawLabel(item.m_strName,
                          {r.left - 300.0f, r.bottom - 30.0f, r.right + 300.0f, r.bottom - 10.0f},
                          colour, factory, target);
            }
        }
    }
    brush->Release();
}
