/*
 * Keeps four isotherm slots and converts between palette levels, temperatures and heights on a
 * strip. m_lstActive names the slots that can be hit; adding and deleting change the slot and that
 * list and send a record to the camera, and deleting also removes the stored row. The level table
 * is set from outside and may be null, which the public conversions answer with a fixed value.
 * Pointer handling builds a marker rectangle for each listed slot and turns a hit into
 * m_nSelected, which the menu and DeleteSelected use.
 */
#include "view/IsothermBar.h"

#include <cmath>

#include "camera/CameraManager.h"
#include "core/config/CameraRecord.h"
#include "core/db/QueryManager.h"
#include "platform/kit/menu.h"
#include "platform/kit/window.h"
#include "view/LibraryMenu.h"

namespace {
constexpr uint32_t kIsothermMenu = 100;
}  // namespace

bool ApplyIsotherm(const STRUCT_ISOTHERM* record) {
    return record != nullptr && CCameraManager::GetInstance().SetIsoTherm(record);
}

CIsothermBar::CIsothermBar() = default;

void CIsothermBar::Init(STRUCT_CAMERA_RECORD* record, pv::kit::Window* owner) {
    m_pCameraRecord = record;
    m_pOwner = owner;
    for (int i = 0; i < 4; ++i)
        m_aIsotherm[i].m_clrColor = STRUCT_ISOTHERM::kSlotColors[i];
}

bool CIsothermBar::SendToCamera(const STRUCT_ISOTHERM* record) {
    return CCameraManager::GetInstance().SetIsoTherm(record);
}

void CIsothermBar::DeleteStoredRow(const std::string& cameraId, int isoIndex) {
    CQueryManager::GetInstance().DeleteIsotherm(cameraId, isoIndex);
}

bool CIsothermBar::AddIsotherm(const STRUCT_ISOTHERM& record) {
    // Checked before anything is written, so a bad index changes nothing. A false from the camera
    // at the end is different: the slot is then already filled and listed.
    const int k = record.m_nIndex;
    if (k < 0 || k > 3)
        return false;  // no slot to copy into
    STRUCT_ISOTHERM& slot = m_aIsotherm[k];
    slot.m_nIndex = record.m_nIndex;
    slot.m_nTrackBy = record.m_nTrackBy;
    slot.m_fMinTemp = record.m_fMinTemp;
    slot.m_fMaxTemp = record.m_fMaxTemp;
    slot.m_nMinVal = record.m_nMinVal;
    slot.m_nMaxVal = record.m_nMaxVal;
    slot.m_clrColor = record.m_clrColor;
    slot.m_nType = record.m_nType;
    slot.m_bEnable = 1;
    m_lstActive.push_back(k);
    return SendToCamera(&record);
}

void CIsothermBar::DeleteSelected() {
    if (m_nSelected >= 0 && m_nSelected < 4)
        Delete(m_nSelected, true);
}

// Works on slot 0 whatever is selected, and leaves m_nSelected alone.
void CIsothermBar::DeleteAlarmIsotherm() {
    Delete(0, false);
}

void CIsothermBar::Delete(int k, bool clearSelection) {
    STRUCT_ISOTHERM& slot = m_aIsotherm[k];
    // The row is deleted first because its key is read from the slot, which Init resets next.
    DeleteStoredRow(m_pCameraRecord != nullptr ? m_pCameraRecord->GetCameraID() : std::string(),
                    slot.m_nIndex);
    slot.Init(k);
    if (!SendToCamera(&slot))
        return;
    for (auto it = m_lstActive.begin(); it != m_lstActive.end(); ++it) {
        if (*it == k) {
            // Erasing makes the iterator invalid, so the loop has to end here.
            m_lstActive.erase(it);
            break;
        }
    }
    if (clearSelection)
        m_nSelected = -1;
    if (m_pOwner != nullptr)
        m_pOwner->Invalidate();
}

// Interpolates between neighbouring entries: 100.25 gives t[100] plus a quarter of the step to
// t[101]. The caller must have checked that the table is not null. The negated test also turns NaN
// into 0, which keeps the index valid.
float CIsothermBar::TempAtLevelPos(float g) const {
    const float* t = m_pLevelTable;
    // A level outside 0..255 would read past the table: it is held at its ends.
    if (!(g > 0.0f))
        g = 0.0f;
    // 256 is the last entry and needs its own answer, because interpolating there would read
    // t[257].
    if (g >= 256.0f)
        return t[256];
    const int i = static_cast<int>(g);
    return t[i] + (g - static_cast<float>(i)) * (t[i + 1] - t[i]);
}

// Stretches 0..255 over table positions 0..256, so level 255 reaches the last entry. Level 51
// gives 51.2, whatever the height: with bottom 300 and height 200, y is 260 and 256 * 40 / 200 is
// 51.2 again.
float CIsothermBar::TempFromLevel(float level) const {
    if (m_pLevelTable == nullptr)
        return 0.0f;
    const float bottom = static_cast<float>(m_rcBar.bottom);
    const float h = static_cast<float>(m_rcBar.Height());
    float g = 256.0f * level / 255.0f;  // what the strip gives for any height
    if (h > 0.0f) {
        const float y = bottom - h * level / 255.0f;
        g = 256.0f * (bottom - y) / h;
    }
    return TempAtLevelPos(g);
}

int CIsothermBar::PosFromTemp(float temp) const {
    const int top = m_rcBar.top;
    const int bottom = m_rcBar.bottom;
    if (m_pLevelTable == nullptr)
        return bottom;
    const float* t = m_pLevelTable;
    int i = 0;
    // Finds the first entry not below the temperature. NaN matches none and ends at the top, like
    // a temperature above the table.
    while (i < kLevels && !(t[i] >= temp))
        ++i;
    if (i == kLevels || i == 256)
        return top;
    if (i == 0)
        return bottom;
    // The search guarantees t[i - 1] < temp <= t[i], so the divisor is above zero.
    const float f = (temp - t[i - 1]) / (t[i] - t[i - 1]);
    const float h = static_cast<float>(bottom - top);
    // f + i is at most 256, so the bracket is never positive and the result never lies above top.
    // On a strip from 0 to 256, i = 100 and f = 0.5 give y = 155.
    return top - static_cast<int>(std::trunc((f + static_cast<float>(i) - 256.0f) * h / 256.0f));
}

pv::Rect CIsothermBar::MarkerRect(const STRUCT_ISOTHERM& iso) const {
    pv::Rect r{m_rcBar.left, 0, m_rcBar.left + 10, 0};
    // Isotherms tracked by temperature move when the level table changes; the others stay at their
    // levels. For those, top 10, height 255 and levels 100..200 give 65..165.
    if (iso.m_nTrackBy == 1) {
        r.top = PosFromTemp(iso.m_fMaxTemp);
        r.bottom = PosFromTemp(iso.m_fMinTemp);
    } else {
        const double h = m_rcBar.Height();
        r.top = static_cast<int>(h - h * iso.m_nMaxVal / 255.0 + m_rcBar.top);
        r.bottom = static_cast<int>(h - h * iso.m_nMinVal / 255.0 + m_rcBar.top);
    }
    // At least one pixel must remain, since the hit test excludes the bottom edge and would never
    // match an empty marker. Type 2 grows upwards, the others downwards.
    if (r.bottom <= r.top) {
        if (iso.m_nType == 2)
            r.top = r.bottom - 1;
        else
            r.bottom = r.top + 1;
    }
    return r;
}

void CIsothermBar::HitTest(pv::Point pt) {
    if (m_lstActive.empty() || m_pLevelTable == nullptr)
        return;
    // Where markers overlap, the one listed first wins.
    for (int k : m_lstActive) {
        const pv::Rect r = MarkerRect(m_aIsotherm[k]);
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
            m_nSelected = k;
            return;
        }
    }
    m_nSelected = -1;
}

void CIsothermBar::OnMouseMove(pv::Point pt) {
    if (m_pLevelTable != nullptr)
        HitTest(pt);
}

bool CIsothermBar::OnRButtonDown(pv::Point pt) {
    HitTest(pt);
    // In add mode a right click only ends that mode and shows no menu.
    if (m_nAddMode != 0) {
        m_nAddMode = 0;
        return false;
    }
    if (m_nSelected == -1 || m_pOwner == nullptr)
        return false;
    std::vector<pv::kit::MenuItem> menu;
    if (!LoadPopupMenu(kIsothermMenu, menu))
        return false;
    // The main window (the live view's parent) receives the command.
    pv::kit::Window* target = m_pOwner->GetParent() != nullptr ? m_pOwner->GetParent() : m_pOwner;
    pv::kit::TrackPopupMenu(menu, m_pOwner->ClientToScreen(pt), *target);
    m_bMenuOpen = 1;
    return true;
}
