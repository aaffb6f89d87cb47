// The slots, their geometry, the hand-off to the camera, the stored rows.
#include "view/ROIManager.h"

#include <algorithm>
#include <utility>

#include "camera/BlackBodyDetector.h"
#include "camera/CameraManager.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"

namespace {

// Keeps each region in image pixels and derives from them the screen outline and handle boxes used
// on the live view. A new or restored region is marked used, given its geometry through SetRoiRect
// or SetPolygonPoint, and then passed by SendRoi to the camera manager; when the send that creates
// it fails, its slot is reset. The screen side depends on the camera record's scale and display
// type and on m_rcPip, so UpdateScreenCoords has to run after any of these change. Methods nest
// freely under the one recursive lock.
constexpr int kRectType = 2;
constexpr int kPolygonType = 4;
constexpr int kRectPointCount = 8;
constexpr float kHandleHalf = 4.0f;

// A box of 8 by 8 centred on the point: (100, 50) gives {96, 46, 104, 54}.
pv::gfx::RectF HandleBox(pv::gfx::PointF p) {
    return {p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf, p.y + kHandleHalf};
}

// Slots a stored row may fill: 2 is the blackbody's and takes only its rectangle.
bool IsStoredSlot(int slot) {
    return slot == 1 || (slot >= 3 && slot < kRoiSlotCount);
}

}  // namespace

CROIManager& CROIManager::GetInstance() {
    static CROIManager s_instance;
    return s_instance;
}

CROIManager::CROIManager(CCameraManager* camera, CQueryManager* query)
    : m_pCamera(camera), m_pQuery(query) {
    // Each slot carries its own number, because AddPolygonRoi gets only a pointer from FindSlot
    // and reads the slot number back from m_nIndex.
    for (int i = 0; i < kRoiSlotCount; ++i)
        m_aRoi[i].m_nIndex = i;
}

CROIManager::~CROIManager() {
    DebugPrint("[ %s ] Start.", "CROIManager::~CROIManager");
    pv::gfx::SafeRelease(m_pLabelFormat);
    DebugPrint("[ %s ] End.", "CROIManager::~CROIManager");
}

// The singleton is looked up on each call instead of in the constructor, so building this manager
// does not build the camera manager too.
CCameraManager& CROIManager::Camera() {
    return m_pCamera ? *m_pCamera : CCameraManager::GetInstance();
}

CQueryManager& CROIManager::Query() {
    return m_pQuery ? *m_pQuery : CQueryManager::GetInstance();
}

// Only the pointer is kept, so the record must stay alive while it is set here. Regions already
// placed keep their old screen geometry until UpdateScreenCoords runs.
void CROIManager::SetCameraRecord(STRUCT_CAMERA_RECORD* record) {
    CLockGuard guard(&m_lock);
    m_pCameraRecord = record;
}

void CROIManager::SetWindow(IPointerCapture* window) {
    CLockGuard guard(&m_lock);
    m_hWnd = window;
}

void CROIManager::CreateTextFormats(pv::gfx::WriteFactory* factory) {
    if (!factory)
        return;
    CLockGuard guard(&m_lock);
    // The member is about to be overwritten, so the format from an earlier call has to be released
    // first or it would leak.
    pv::gfx::SafeRelease(m_pLabelFormat);
    D2DSetTextFormat(factory, "Arial", &m_pLabelFormat, 400, pv::gfx::FontStyle::kNormal, 18.0f);
}

// Without a record the size is 0, which callers read as unknown: SetPolygonPoint then skips
// clamping and SetRoiRect skips the shift at the far edge.
int CROIManager::ImageWidth() const {
    return m_pCameraRecord ? m_pCameraRecord->viewFever.nImageWidth.Get() : 0;
}

int CROIManager::ImageHeight() const {
    return m_pCameraRecord ? m_pCameraRecord->viewFever.nImageHeight.Get() : 0;
}

// Shared by ToScreen, which adds it, and ToImage, which subtracts it, so that drawing and pointer
// input agree. Side by side moves shapes down only; display types not listed have no offset.
pv::gfx::PointF CROIManager::ScreenOffset() const {
    if (!m_pCameraRecord)
        return {};
    switch (m_pCameraRecord->nDisplayType.Get()) {
        case DISPLAY_SIDE_BY_SIDE:
            return {0.0f, static_cast<float>(m_pCameraRecord->viewFever.rcView.top.Get())};
        case DISPLAY_REAL_PIP:
            // The thermal image is the picture-in-picture: shapes sit on it.
            return {static_cast<float>(m_rcPip.left), static_cast<float>(m_rcPip.top)};
        default:
            return {};
    }
}

pv::gfx::PointF CROIManager::ToScreen(int x, int y) const {
    if (!m_pCameraRecord)
        return {};
    const pv::gfx::PointF p = m_pCameraRecord->viewFever.ToView(x, y);
    const pv::gfx::PointF offset = ScreenOffset();
    return {p.x + offset.x, p.y + offset.y};
}

// Inverse of ToScreen: remove the offset, then divide by the scale. With an offset of 100 and a
// scale of 2, x = 150 becomes 25. The cast drops the fraction towards zero, and the result is not
// clamped, so a pointer outside the picture can give negative or too large coordinates.
pv::Point CROIManager::ToImage(int x, int y) const {
    if (!m_pCameraRecord)
        return {0, 0};
    const pv::gfx::PointF offset = ScreenOffset();
    const float sx = m_pCameraRecord->viewFever.fScaleX;
    const float sy = m_pCameraRecord->viewFever.fScaleY;
    // Before the first layout there is no scale: every point is the origin.
    const int xi = sx > 0.0f ? static_cast<int>((static_cast<float>(x) - offset.x) / sx) : 0;
    const int yi = sy > 0.0f ? static_cast<int>((static_cast<float>(y) - offset.y) / sy) : 0;
    return {xi, yi};
}

// The lock taken here ends with the call, while the returned pointer lives on. A free slot is not
// reserved either: the caller must set m_bUsed under the same outer lock, or a second search could
// return the same slot.
STRUCT_ROI_ITEM* CROIManager::FindSlot(int slot) {
    CLockGuard guard(&m_lock);
    if (slot >= 0 && slot < kRoiSlotCount)
        return &m_aRoi[slot];
    if (slot != -1)
        return nullptr;
    // The search starts at 3, so slots 0 to 2 are never given out as free ones; they must be asked
    // for by number.
    for (int i = 3; i < kRoiSlotCount; ++i) {
        if (!m_aRoi[i].m_bUsed)
            return &m_aRoi[i];
    }
    return nullptr;
}

// Points run clockwise from the top middle, so even indexes are edge middles and odd ones are
// corners, ending with the top left at 7. For {10, 20, 50, 40} point 0 is (30, 20) and point 3 is
// (50, 40). The index doubles as the handle number that kFlip in SetRoiRect relies on, so the two
// orders must change together.
void CROIManager::RebuildRectOutline(STRUCT_ROI_ITEM& item) {
    const pv::gfx::RectF& s = item.m_rcScreen;
    const float midX = s.left + (s.right - s.left) / 2.0f;
    const float midY = s.top + (s.bottom - s.top) / 2.0f;
    const pv::gfx::PointF points[kRectPointCount] = {
        {midX, s.top},    {s.right, s.top},   {s.right, midY}, {s.right, s.bottom},
        {midX, s.bottom}, {s.left, s.bottom}, {s.left, midY},  {s.left, s.top}};
    for (int k = 0; k < kRectPointCount; ++k) {
        item.m_pScreenPoints[k] = points[k];
        item.m_pHandles[k].rcBox = HandleBox(points[k]);
    }
}

// Takes corners in any order and stores them with left <= right and top <= bottom. It sets
// geometry only: m_bUsed and the type come from MarkRect, and the camera learns of the change only
// through SendRoi.
void CROIManager::SetRoiRect(int slot, int left, int top, int right, int bottom) {
    CLockGuard guard(&m_lock);
    if (slot < 0 || slot >= kRoiSlotCount)
        return;
    STRUCT_ROI_ITEM& item = m_aRoi[slot];
    const bool swapX = left > right;
    const bool swapY = top > bottom;
    if (swapX)
        std::swap(left, right);
    if (swapY)
        std::swap(top, bottom);
    if ((swapX || swapY) && m_bHandleDrag && slot == m_nHandleSlot && m_nHandle >= 0 &&
        m_nHandle < kRectPointCount) {
        // The handle under the pointer keeps following it across the other edge.
        static const int kFlip[kRectPointCount][3] = {{0, 4, 0}, {7, 3, 5}, {6, 2, 2}, {5, 1, 7},
                                                      {4, 0, 4}, {3, 7, 1}, {2, 6, 6}, {1, 5, 3}};
        // The columns stand for a swap in x only, in y only, and in both. Dragging the top right
        // corner, handle 1, past the left edge swaps x and makes it 7, the top left; past the
        // bottom edge it becomes 3, the bottom right.
        m_nHandle = kFlip[m_nHandle][swapX && swapY ? 2 : swapY ? 1 : 0];
    }
    if (left == right && top == bottom) {
        // A single pixel grows to 2 x 2, inwards where it sits on the far edge.
        right = left + 1;
        bottom = top + 1;
        // In an image 640 wide, a click at x = 639 first gives 639 to 640; the shift makes it 638
        // to 639, the last two columns. An unknown size of 0 leaves the rectangle as it is.
        const int w = ImageWidth(), h = ImageHeight();
        if (w > 1 && right > w - 1) {
            --left;
            --right;
        }
        if (h > 1 && bottom > h - 1) {
            --top;
            --bottom;
        }
    }
    const pv::gfx::PointF lt = ToScreen(left, top);
    const pv::gfx::PointF rb = ToScreen(right, bottom);
    item.m_rcScreen = {lt.x, lt.y, rb.x, rb.y};
    item.m_rcCorners = {left, top, right, bottom};
    RebuildRectOutline(item);
    item.m_rcImage = item.m_rcCorners;
}

// Does not raise m_nPointCount beyond the first point. A caller that appends must set the count to
// n + 1 beforehand, or the new point stays out of the bounding box computed below.
void CROIManager::SetPolygonPoint(int slot, pv::Point point, int n) {
    CLockGuard guard(&m_lock);
    if (slot < 0 || slot >= kRoiSlotCount || n < 0 || n >= STRUCT_ROI_ITEM::kMaxPoints)
        return;
    STRUCT_ROI_ITEM& item = m_aRoi[slot];
    const int w = ImageWidth(), h = ImageHeight();
    // The upper limit is size - 1, so clamp is only valid with a positive size; with an unknown
    // size the point is kept as given.
    if (w > 0 && h > 0)
        point = {std::clamp(point.x, 0, w - 1), std::clamp(point.y, 0, h - 1)};
    item.m_pScreenPoints[n] = ToScreen(point.x, point.y);
    item.m_pImagePoints[n] = point;
    // First point of a new polygon: handle boxes left from the slot's previous shape are cleared.
    if (item.m_nPointCount == 0) {
        item.m_pHandles.fill({});
        item.m_nPointCount = 1;
    }
    item.m_pHandles[n].rcBox = HandleBox(item.m_pScreenPoints[n]);
    const int count = std::clamp(item.m_nPointCount, 1, STRUCT_ROI_ITEM::kMaxPoints);
    // The bounding box starts at point 0 and grows over the counted points, with its right and
    // bottom edges on the outermost ones: (10, 20) and (30, 5) give {10, 5, 30, 20}.
    pv::Rect box{item.m_pImagePoints[0].x, item.m_pImagePoints[0].y, item.m_pImagePoints[0].x,
                 item.m_pImagePoints[0].y};
    for (int i = 1; i < count; ++i) {
        const pv::Point& p = item.m_pImagePoints[i];
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};
    }
    item.m_rcImage = box;
}

void CROIManager::MarkRect(STRUCT_ROI_ITEM& item, uint32_t colour, const std::string& name) {
    item.m_bUsed = 1;
    item.m_nType = kRectType;
    item.m_strName = name;
    item.m_clrColor = colour;
    item.m_nPointCount = kRectPointCount;
}

// Accepts the frame kind alone and works on kFrameRoiSlot whatever slot number is passed. The
// earlier frame region is overwritten before the send, so a refusal leaves the slot empty instead
// of bringing the old one back.
int CROIManager::AddRoi(int kind, const std::string& name, uint32_t colour, int, int left, int top,
                        int right, int bottom) {
    if (kind != kRoiKindFrame)
        return -1;
    CLockGuard guard(&m_lock);
    STRUCT_ROI_ITEM& item = m_aRoi[kFrameRoiSlot];
    // Has to come before SendRoi, which refuses a slot that is not marked used.
    MarkRect(item, colour, name);
    SetRoiRect(kFrameRoiSlot, left, top, right, bottom);
    if (!SendRoi(kFrameRoiSlot)) {
        ResetROI(kFrameRoiSlot);
        return -1;
    }
    return kFrameRoiSlot;
}

int CROIManager::AddPolygonRoi(pv::Point first, uint32_t colour, int slot) {
    CLockGuard guard(&m_lock);
    STRUCT_ROI_ITEM* item = FindSlot(slot);
    if (!item || item->m_nIndex == kFrameRoiSlot)
        return -1;
    item->m_bUsed = 1;
    item->m_nType = kPolygonType;
    item->m_strName.clear();
    item->m_clrColor = colour;
    item->m_pImagePoints.fill({0, 0});
    // A polygon always starts afresh at point 0, whatever the slot held.
    item->m_nPointCount = 0;
    SetPolygonPoint(item->m_nIndex, first, 0);
    if (!SendRoi(item->m_nIndex)) {
        ResetROI(item->m_nIndex);
        return -1;
    }
    return item->m_nIndex;
}

// Replacing the whole item also wipes its number, which is therefore written back. The item stays
// at the same address, so a pointer from FindSlot then sees an empty slot.
void CROIManager::ResetROI(int slot) {
    CLockGuard guard(&m_lock);
    if (slot < 0 || slot >= kRoiSlotCount)
        return;
    m_aRoi[slot] = STRUCT_ROI_ITEM{};
    m_aRoi[slot].m_nIndex = slot;
    // An editing state that named the slot would act on an empty one.
    m_lstSelected.remove(slot);
    if (m_nHover == slot)
        m_nHover = -1;
    if (m_nHandleSlot == slot) {
        m_nHandleSlot = -1;
        m_nHandle = -1;
        m_bOverHandle = 0;
        m_bHandleDrag = 0;
    }
}

// The slots' lock is held during the camera call, which is why the lock order puts it before the
// image-processing lock.
bool CROIManager::SendRoi(int slot) {
    CLockGuard guard(&m_lock);
    if (slot < 0 || slot >= kRoiSlotCount || !m_aRoi[slot].m_bUsed)
        return false;
    return Camera().SetConfigROI(&m_aRoi[slot]);
}

// Image points are the source and are left untouched, so repeated layout changes add up no
// rounding errors.
void CROIManager::RemapPolygon(STRUCT_ROI_ITEM& item) {
    const int count = std::clamp(item.m_nPointCount, 0, STRUCT_ROI_ITEM::kMaxPoints);
    for (int i = 0; i < count; ++i) {
        item.m_pScreenPoints[i] = ToScreen(item.m_pImagePoints[i].x, item.m_pImagePoints[i].y);
        item.m_pHandles[i].rcBox = HandleBox(item.m_pScreenPoints[i]);
    }
}

void CROIManager::UpdateScreenCoords() {
    CLockGuard guard(&m_lock);
    // The live view keeps its picture-in-picture rectangle in the application
    // context (its set-up and a move write it there) and then asks for this.
    m_rcPip = CAppContext::GetInstance().m_rcLivePip;
    // Slot 0 is left out, so its screen geometry stays as SetRoiRect last computed it.
    for (int s = 1; s < kRoiSlotCount; ++s) {
        STRUCT_ROI_ITEM& item = m_aRoi[s];
        if (!item.m_bUsed)
            continue;
        if (item.m_nType == kPolygonType) {
            RemapPolygon(item);
        } else {
            const pv::Rect& c = item.m_rcCorners;
            const pv::gfx::PointF lt = ToScreen(c.left, c.top);
            const pv::gfx::PointF rb = ToScreen(c.right, c.bottom);
            item.m_rcScreen = {lt.x, lt.y, rb.x, rb.y};
            RebuildRectOutline(item);
        }
    }
}

void CROIManager::SetLivePipRect(const pv::Rect& pip) {
    // The context copy must be written before UpdateScreenCoords, which reads m_rcPip back from
    // there and would otherwise restore the old rectangle.
    CAppContext::GetInstance().m_rcLivePip = pip;
    CLockGuard guard(&m_lock);
    m_rcPip = pip;
    UpdateScreenCoords();
}

std::string CROIManager::GetPolygonText(int slot) {
    CLockGuard guard(&m_lock);
    std::string text;
    if (slot < 0 || slot >= kRoiSlotCount || m_aRoi[slot].m_nType != kPolygonType)
        return text;
    const STRUCT_ROI_ITEM& item = m_aRoi[slot];
    const int count = std::clamp(item.m_nPointCount, 0, STRUCT_ROI_ITEM::kMaxPoints);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ':';
        text += pv::StrFormat("%d,%d", item.m_pImagePoints[i].x, item.m_pImagePoints[i].y);
    }
    return text;
}

// A rectangle is sent once, complete. A polygon goes through AddPolygonRoi with its first point,
// then gets the others one by one and is sent again. Slot and point count are checked before they
// are used as indexes.
void CROIManager::RestoreRoi(const STRUCT_ROI_ROW& row) {
    CLockGuard guard(&m_lock);
    const auto skip = [&row](const char* why) {
        CLoggerEx::GetInstance().Log(
            ">>> [E] ROI_INFO Row Skipped. IDX[%d], TYPE[%d], POINTS[%d], REASON[%s]", row.nIndex,
            row.nType, static_cast<int>(row.vecPoints.size()), why);
    };
    if (row.bMalformed)
        return skip("not a number");
    const int slot = row.nIndex;
    if (row.nType == kRectType) {
        if (slot != kBBRoiSlot && !IsStoredSlot(slot))
            return skip("slot");
        const bool blackBody = slot == kBBRoiSlot;
        // For the blackbody slot the stored colour and name are ignored in favour of the fixed
        // colour and the program's own text.
        MarkRect(m_aRoi[slot], blackBody ? kBBRoiColor : row.clrColor,
                 blackBody ? CAppContext::GetInstance().LoadText(kBBRoiNameText) : row.strName);
        const pv::Rect& c = row.rcCorners;
        SetRoiRect(slot, c.left, c.top, c.right, c.bottom);
        if (!SendRoi(slot))
            ResetROI(slot);
        return;
    }
    if (row.nType != kPolygonType)
        return skip("type");
    if (!IsStoredSlot(slot))
        return skip("slot");
    const int count = static_cast<int>(row.vecPoints.size());
    if (count < 1 || count > STRUCT_ROI_ITEM::kMaxPoints)
        return skip("points");
    if (AddPolygonRoi(row.vecPoints[0], row.clrColor, slot) == -1)
        return;
    for (int j = 1; j < count; ++j) {
        // The count goes up first so that SetPolygonPoint includes point j in the bounding box:
        // for j = 1 it must already be 2.
        m_aRoi[slot].m_nPointCount = j + 1;
        SetPolygonPoint(slot, row.vecPoints[static_cast<size_t>(j)], j);
    }
    // The send in AddPolygonRoi carried a single point; this one hands over the full outline.
    SendRoi(slot);
}

void CROIManager::SwitchOffAutoBlackBody() {
    Camera().m_bAutoBBDetect = 0;
}

void CROIManager::WriteRoi(int slot) {
    if (!m_pCameraRecord || slot < 0 || slot >= kRoiSlotCount)
        return;
    // The text is empty for a rectangle, whose corners travel in the slot item itself.
    Query().UpdateRoi(m_pCameraRecord->GetCameraID(), GetPolygonText(slot), m_aRoi[slot]);
}
