// The camera manager's blackbody step: status, log lines and the ROI slot.
#include "camera/BlackBodyDetector.h"
#include "core/config/AppContext.h"
#include "core/config/RoiItem.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"

namespace {

// Makes the slot the blackbody area and sends it; a failed send resets it.
void PutArea(IBlackBodySlot& slot, const pv::Rect& rc) {
    STRUCT_ROI_ITEM& item = slot.GetSlot();
    item.m_bUsed = 1;
    item.m_nType = 2;
    slot.SetRoiRect(rc);
    item.m_strName = CAppContext::GetInstance().LoadText(kBBRoiNameText);
    item.m_clrColor = kBBRoiColor;
    item.m_nPointCount = 8;
    // Sending comes last because the fields above are written straight into the slot through the
    // reference, so it goes out complete.
    if (!slot.SendSlot())
        slot.ResetSlot();
}

}  // namespace

// The result starts as a copy of the incoming status and area flag, and each path overwrites only
// what it changes. The caller has to carry both into the next frame: the flag decides whether the
// slot is set up or merely moved.
STRUCT_BB_STEP_RESULT RunBlackBodyStep(CBlackBodyDetector& detector, uint16_t* raw,
                                       const STRUCT_BB_STEP_INPUT& in, IBlackBodySlot& slot) {
    STRUCT_BB_STEP_RESULT out;
    out.nStatus = in.nStatus;
    out.bAreaSet = in.bAreaSet;
    CLoggerEx& log = CLoggerEx::GetInstance();
    pv::Rect rect{0, 0, 0, 0};
    int offset = 0;

    if (!in.bAuto) {
        const pv::Rect area = slot.GetSlot().m_rcImage;
        detector.Detect(raw, in.nWidth, in.nHeight, in.fMinTemp, in.fMaxTemp, in.fRefTemp, &rect,
                        &offset, true, area);
        // Logged only on the change into manual mode, not on every frame.
        if (in.nStatus != BBAD_MANUAL) {
            log.Log(
                "- [ FT-STRM ] BBAD Status : Manual Detection.  l[%d], t[%d], r[%d], b[%d], "
                "w[%d], h[%d]",
                area.left, area.top, area.right, area.bottom, area.Width(), area.Height());
        }
        out.nStatus = BBAD_MANUAL;
        // The area flag passes through unchanged, so a later switch back to automatic still knows
        // whether the slot was set up.
        out.bOffsetValid = true;
        out.nOffset = offset;
        return out;
    }

    const bool found =
        detector.Detect(raw, in.nWidth, in.nHeight, in.fMinTemp, in.fMaxTemp, in.fRefTemp, &rect,
                        &offset, false, {0, 0, in.nWidth, in.nHeight});
    // Frames 0 to 49 wait without touching the slot or reporting an offset; from frame 50 on, a
    // miss falls through to the default area.
    if (!found && in.nFrameCount < kBBDefaultAreaFrame) {
        if (in.nStatus != BBAD_DETECTING)
            log.Log("- [ FT-STRM ] BBAD Status : Detecting...");
        out.nStatus = BBAD_DETECTING;
        return out;
    }
    if (!found) {
        // Once an area is set, a miss leaves the slot where it is and changes only the status.
        if (!in.bAreaSet) {
            const pv::Rect& rc = kBBDefaultArea;
            PutArea(slot, rc);
            out.bAreaSet = 1;
            log.Log(
                "- [ FT-STRM ] BBAD Status : Detection Fail.  Default BBArea Setting. l[%d], "
                "t[%d], r[%d], b[%d], w[%d], h[%d]",
                rc.left, rc.top, rc.right, rc.bottom, rc.Width(), rc.Height());
        }
        out.nStatus = BBAD_DEFAULT_AREA;
    } else {
        if (in.bAreaSet) {
            // Small shifts are ignored, so the slot is not sent again for jitter: an overlap of 95
            // keeps it, 80 moves it.
            if (GetOverlapPercent(slot.GetSlot().m_rcImage, rect) < 90.0f) {
                slot.SetRoiRect(rect);
                slot.SendSlot();
            }
        } else {
            PutArea(slot, rect);
            out.bAreaSet = 1;
            log.Log(
                "- [ FT-STRM ] BBAD Status : Detection OK.  l[%d], t[%d], r[%d], b[%d], w[%d], "
                "h[%d]",
                rect.left, rect.top, rect.right, rect.bottom, rect.Width(), rect.Height());
        }
        out.nStatus = BBAD_DETECTED;
    }
    // Reached after a miss too, from frame 50 on, with the offset Detect gave for it.
    out.bOffsetValid = true;
    out.nOffset = offset;
    return out;
}
