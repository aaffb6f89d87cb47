// The DEBUG_VIEW overlay of the live view: the face-search margin, the
// engineering panels, the detector's three images, the trend graphs of the
// blackbody reading, the temperature list's mean and one chosen pixel, and
// the paint rate. It only shows; it changes no measurement.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/BlackBodyDetector.h"
#include "camera/CameraManager.h"
#include "camera/DetectFace.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/DrawEx.h"
#include "view/ROIManager.h"

using namespace pv::gfx;

namespace {

// Draws the overlay from the state left by other parts of the view, in two passes: first margin,
// panels and graphs, then the three image boxes on top. The pass with the graphs also does the
// bookkeeping: on a paint it may close the frame count and append readings to histories kept in
// the class, so a curve advances by paint, not by camera frame. A double click hands its pixel to
// that pass through two members, and the next overlay paint restarts the pixel history. The passes
// share one brush and the text formats, so code here sets colour, opacity and alignment before
// relying on them.
constexpr size_t kBlackbodyHistory = 50;
constexpr size_t kMeanHistory = 100;
constexpr size_t kPixelHistory = 50;
constexpr uint32_t kFpsPeriodMs = 1000;
constexpr int kDebugImageWidth = 300;

constexpr ColorF kYellow{1.0f, 1.0f, 0.0f, 1.0f};
constexpr ColorF kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ColorF kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorF kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorF kPink{1.0f, 193.0f / 255.0f, 203.0f / 255.0f, 1.0f};
constexpr ColorF kBlue{0.0f, 0.0f, 1.0f, 1.0f};

pv::Rect Offset(const pv::Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A view distance in image pixels, truncated; 0 before the view has a scale.
int ToImage(int distance, float scale) {
    // The cast truncates toward zero: at scale 2.0 a distance of 7 gives 3, and -1 gives 0, so a
    // cursor just outside the left edge still reads as column 0. Results are not limited to the
    // image size.
    return scale > 0.0f ? static_cast<int>(static_cast<float>(distance) / scale) : 0;
}

// Drops at most one value, the oldest, so the vector stays ordered from old to new and never grows
// past the limit. The limit must be at least 1, because with 0 an empty history would reach erase.
void Append(std::vector<float>& history, float value, size_t limit) {
    if (history.size() >= limit)
        history.erase(history.begin());
    history.push_back(value);
}

}  // namespace

void CDrawEx::DrawDebugOverlay() {
    if (!DebugView() || m_pRecord == nullptr)
        return;
    // With the real camera in use the overlay needs the side-by-side layout, whose free strips
    // hold its graphs and images. Without it the other display types pass as well.
    if (m_pRecord->nDisplayType != DISPLAY_SIDE_BY_SIDE && m_env.Context().m_bUseRealCam)
        return;
    DrawDebugInfo();
    DrawDebugImages();
}

void CDrawEx::DrawDebugImages() {
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (target == nullptr || brush == nullptr)
        return;
    pv::Rect t;
    GetViewRect(t, true);
    const pv::Rect client = GetClientRect();
    // With the real camera the boxes fill the strip between the window's top and the view, so
    // their height follows the layout. Otherwise they cover the lowest 200 pixels of the view
    // itself.
    const pv::Rect b1 =
        m_env.Context().m_bUseRealCam
            ? pv::Rect{t.left, client.top, t.left + kDebugImageWidth, t.top}
            : pv::Rect{t.left + 1, t.bottom - 200, t.left + 1 + kDebugImageWidth, t.bottom};
    // The second box moves by the first one's right edge, not by its width.
    const pv::Rect b2 = Offset(b1, b1.right + 10, 0);
    // With b2 from 310 to 610 the shift is 300 + 10, so b3 runs from 620 to 920.
    const pv::Rect b3 = Offset(b2, b2.Width() + 10, 0);
    const pv::Rect boxes[] = {b1, b2, b3};
    Bitmap* bitmaps[] = {m_pDebugBitmap1, m_pDebugBitmap2, m_pDebugBitmap3};
    // The boxes are in target pixels, so a transform left by earlier drawing would displace them.
    target->SetTransform(Matrix3x2F::Identity());
    for (int k = 0; k < 3; ++k) {
        const RectF box = ToRectF(boxes[k]);
        // A bitmap that does not exist yet is skipped, but its frame is still drawn and shows as
        // an empty box.
        if (bitmaps[k] != nullptr)
            target->DrawBitmap(bitmaps[k], &box, 1.0f, InterpolationMode::kLinear);
        brush->SetColor(kWhite);
        brush->SetOpacity(1.0f);
        target->DrawRectangle(box, brush, 1.0f);
    }
}

// Checks just the format and the text. Callers must already have made sure that the record, its
// target and its brush exist. The brush keeps the text colour afterwards.
void CDrawEx::DrawDebugText(const std::string& text, TextFormat* format, const pv::Rect& box,
                            const ColorF& colour) {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (format == nullptr || text.empty())
        return;
    brush->SetColor(colour);
    brush->SetOpacity(1.0f);
    m_pRecord->d2d.m_pBitmapTarget->DrawText(text.c_str(), static_cast<uint32_t>(text.size()),
                                             format, ToRectF(box), brush);
}

// Frame and axes are drawn even without data, so the place of a graph stays visible. The range
// comes from the caller and nothing clamps the curve, so mn and mx must span the history or the
// line leaves the plot.
void CDrawEx::DrawDebugGraph(const pv::Rect& box, const std::vector<float>& history, float mn,
                             float mx, const char* labelFormat, const ColorF& lineColour,
                             bool values) {
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    const float l = static_cast<float>(box.left), r = static_cast<float>(box.right);
    const float b = static_cast<float>(box.bottom);
    // The wider left margin holds the scale labels. A box of 300 by 200 leaves a plot of 230 by
    // 160.
    const float plotLeft = l + 50.0f, plotRight = r - 20.0f;
    const float plotTop = static_cast<float>(box.top) + 20.0f, plotBottom = b - 20.0f;
    brush->SetColor(kWhite);
    brush->SetOpacity(1.0f);
    target->DrawRectangle(ToRectF(box), brush, 1.0f);
    target->DrawLine({plotLeft, plotTop}, {plotLeft, plotBottom}, brush, 1.0f);
    target->DrawLine({plotLeft, plotBottom}, {plotRight, plotBottom}, brush, 1.0f);
    if (!values || history.empty())
        return;

    const int h = (box.bottom - 20) - (box.top + 20);
    // Each label box is 40 high and centred on its level. With h = 160 a third is 53, so the inner
    // labels sit 53 and 106 pixels above the lowest one; for a range of 36 to 39 they read 37 and
    // 38.
    const int third = h / 3;
    if (m_pFormat15 != nullptr) {
        m_pFormat15->SetTextAlignment(TextAlignment::kCenter);
        const pv::Rect top{box.left, box.top, box.left + 50, box.top + 40};
        const pv::Rect low{box.left, box.bottom - 40, box.left + 50, box.bottom};
        DrawDebugText(pv::StrFormat(labelFormat, mx), m_pFormat15, top, kWhite);
        DrawDebugText(pv::StrFormat(labelFormat, mn), m_pFormat15, low, kWhite);
        DrawDebugText(pv::StrFormat(labelFormat, mn + (mx - mn) / 3.0f), m_pFormat15,
                      Offset(low, 0, -third), kWhite);
        DrawDebugText(pv::StrFormat(labelFormat, mn + 2.0f * (mx - mn) / 3.0f), m_pFormat15,
                      Offset(low, 0, -2 * third), kWhite);
    }

    // A flat history (mx = mn) runs along the bottom of the plot.
    const size_t n = history.size();
    // Dividing by the count, not by the count less one, ends the curve one step before the right
    // edge: 50 values over 230 pixels are 4.6 apart and the last lies at 225.4. The step shrinks
    // while the history fills; once it is full, the curve scrolls.
    const float step = (plotRight - plotLeft) / static_cast<float>(n);
    auto at = [&](size_t i) {
        // For a range of 36 to 39 and h = 160, a value of 37 lies 53.3 pixels above the bottom.
        // The test also prevents a division by zero when all values are equal.
        const float y = mx > mn ? plotBottom - (history[i] - mn) * static_cast<float>(h) / (mx - mn)
                                : plotBottom;
        return PointF{plotLeft + static_cast<float>(i) * step, y};
    };
    // Set only now because the labels above have turned the shared brush white. A single value
    // draws no line, as each segment needs a predecessor.
    brush->SetColor(lineColour);
    for (size_t i = 1; i < n; ++i)
        target->DrawLine(at(i - 1), at(i), brush, 1.0f);
}

void CDrawEx::DrawDebugInfo() {
    if (m_pRecord == nullptr || m_pRecord->d2d.m_pBitmapTarget == nullptr ||
        m_pRecord->d2d.m_pBrush == nullptr)
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    CAppContext& context = m_env.Context();
    CCameraManager& camera = m_env.Camera();
    const CConfigIni& config = m_env.Config();
    // May be null; the text below then shows zeros for the detector's values.
    const CDetectFace* detect = context.GetDetectFace();
    const bool useReal = context.m_bUseRealCam;
    const bool useBlackbody = context.m_bUseBlackbody;
    const STRUCT_VIEW_SCALE& fever = m_pRecord->viewFever;
    const STRUCT_VIEW_SCALE& real = m_pRecord->viewReal;
    const int type = m_pRecord->nDisplayType;

    const pv::Rect w = GetClientRect();
    pv::Rect r1, r2;
    GetOverlayRects(r1, r2);
    target->SetTransform(Matrix3x2F::Identity());

    // Face-search margin: moved down to the thermal image, never right.
    const int iw = fever.nImageWidth, ih = fever.nImageHeight;
    // These are the same 50 and 30 pixel borders that StepFaces demands before a face may raise
    // the shown value, so the two places must change together. A 640 by 480 image gives corners
    // (50, 30) and (590, 450).
    const PointF m0 = fever.ToView(50, 30), m1 = fever.ToView(iw - 50, ih - 30);
    const pv::Rect margin{static_cast<int>(m0.x), static_cast<int>(m0.y) + r1.top,
                          static_cast<int>(m1.x), static_cast<int>(m1.y) + r1.top};
    brush->SetColor(kYellow);
    brush->SetOpacity(1.0f);
    target->DrawRectangle(ToRectF(margin), brush, 1.0f);

    const pv::Point cursor = IsWindow() ? ScreenToClient(GetCursorPos()) : pv::Point{0, 0};
    // The horizontal shift applies in DISPLAY_REAL_PIP alone, matching how DrawFaceBoxes places
    // its thermal boxes; in other layouts x counts from the window's left edge.
    const int feverX =
        ToImage(type == DISPLAY_REAL_PIP ? cursor.x - r1.left : cursor.x, fever.fScaleX);
    const int feverY = ToImage(cursor.y - r1.top, fever.fScaleY);
    const int realX = ToImage(cursor.x - r2.left, real.fScaleX);
    const int realY = ToImage(cursor.y - r2.top, real.fScaleY);

    // Paint rate: every paint counts once, in the second it falls in; the
    // paint that closes a second is the first of the next.
    const uint32_t now = m_env.Now();
    // A tick of 0 means that counting has not begun. Paints at 100, 500, 900 and 1150 ms count 1,
    // 2, 3; the last is 1050 ms after the start, so it publishes 3 and restarts at 1. The unsigned
    // difference stays right when the tick counter wraps.
    if (m_dwFpsTick == 0) {
        m_dwFpsTick = now;
        m_nDrawCount = 1;
    } else if (now - m_dwFpsTick >= kFpsPeriodMs) {
        m_nDrawFps = m_nDrawCount;
        m_nDrawCount = 1;
        m_dwFpsTick = now;
    } else {
        ++m_nDrawCount;
    }

    pv::Rect bb{0, 0, 0, 0};
    {
        CROIManager& roi = m_env.Roi();
        // The lock covers the lookup and the copy of the rectangle, since the item pointer may not
        // be used once it is released. Without such an item the sizes read 0.
        CLockGuard guard(roi.GetLock());
        if (const STRUCT_ROI_ITEM* item = roi.FindSlot(kBBRoiSlot))
            bb = item->m_rcImage;
    }
    const float zero = m_pRecord->imageConfig.ZERO_OFFSET;
    const float mean = camera.m_fTempMean;
    // The arguments must follow the order and types of the placeholders. The detector's values are
    // loaded one by one, so they need not belong to the same moment.
    const std::string feverText = pv::StrFormat(
        "FeverImgPos [ %d, %d ]\r\nScreenPos [ %d, %d ]\r\nDrawFPS [ %d ]\r\nCameraFPS [ %d "
        "]\r\nBB_W [ %d ], BB_H [ %d ]\r\nFrameSeq [ %d ]\r\nDetectMin [ %.1f ]\r\nDetectMax [ "
        "%.1f ]\r\nbkFreq [ %d ], CurrFreq[ %d ]\r\nThreshold [ %d ]\r\nretryConnect Cnt [ %d "
        "]\r\nUpdateValue [ %.3f ]\r\nQDX_min [ %.4f ]\r\nQDX_max [ %.4f ]\r\nBB Corr. offset [ "
        "%d ]",
        feverX, feverY, cursor.x, cursor.y, m_nDrawFps, static_cast<int>(camera.m_nFps),
        bb.right - bb.left, bb.bottom - bb.top,
        m_pCurFrame != nullptr ? static_cast<int>(m_pCurFrame->dwStamp) : 0,
        detect != nullptr ? static_cast<double>(detect->m_fHeatLow.load()) : 0.0,
        detect != nullptr ? static_cast<double>(detect->m_fHeatHigh.load()) : 0.0,
        detect != nullptr ? detect->m_nBgPeak.load() : 0,
        detect != nullptr ? detect->m_nCurPeak.load() : 0,
        detect != nullptr ? detect->m_nFgThreshold.load() : 0, 0,
        static_cast<double>(config.m_fUpdateFrame), static_cast<double>(mean + zero - 3.0f),
        static_cast<double>(mean + zero + 3.0f), static_cast<int>(m_pRecord->nBBRawOffset));
    const std::string realText =
        pv::StrFormat("RealImgPos [ %d, %d ]\r\nretryConnect Cnt [ %d ]", realX, realY, 0);

    const pv::Rect feverPanel = useReal ? pv::Rect{r1.left, w.bottom - 270, 230, w.bottom}
                                        : pv::Rect{r1.left, r1.top, r1.left + 230, r1.top + 270};
    const pv::Rect realPanel{r2.left, w.bottom - 50, r2.left + 200, w.bottom};
    // The graphs leave this shared format centred, so without the reset the panels would be
    // centred from the second paint on.
    if (m_pFormat15 != nullptr)
        m_pFormat15->SetTextAlignment(TextAlignment::kLeading);
    if (type != DISPLAY_REAL_ONLY) {
        FillRect(feverPanel, kBlack, 0.5f);
        DrawDebugText(feverText, m_pFormat15, feverPanel, kWhite);
    }
    if (type != DISPLAY_THERMAL_ONLY && useReal) {
        FillRect(realPanel, kBlack, 0.5f);
        DrawDebugText(realText, m_pFormat15, realPanel, kWhite);
    }

    if (useBlackbody) {
        // Without the real camera the graph lies over the thermal picture and ends 210 pixels
        // above its bottom, which keeps it clear of image boxes 200 high there.
        const pv::Rect g =
            useReal ? pv::Rect{r1.right - 300, r1.bottom, r1.right, w.bottom}
                    : pv::Rect{r1.left + 1, r1.bottom - 410, r1.left + 301, r1.bottom - 210};
        if (m_pCurFrame != nullptr) {
            const float reading = m_pCurFrame->roiStats[kBBRoiSlot].fMax;
            // Zero stands for no reading yet, so the first one sets both ends. Readings of 36.0,
            // 35.5 and 36.2 give 35.5 to 36.2. The ends are not recomputed when old readings leave
            // the history, so one spike keeps the scale wide after it has scrolled out.
            m_fBlackbodyMin =
                m_fBlackbodyMin == 0.0f ? reading : std::min(m_fBlackbodyMin, reading);
            m_fBlackbodyMax =
                m_fBlackbodyMax == 0.0f ? reading : std::max(m_fBlackbodyMax, reading);
            Append(m_vBlackbodyHistory, reading, kBlackbodyHistory);
        }
        DrawDebugGraph(g, m_vBlackbodyHistory, m_fBlackbodyMin, m_fBlackbodyMax, "%.1f", kWhite,
                       true);
    }

    const pv::Rect m{w.right - 300, w.top, w.right, r2.top};
    const float listMean = m_pRecord->fListMeanTemp;
    // A mean of zero counts as none, and a NaN or infinity must stay out of the history, where it
    // would spoil the curve until it had scrolled out. Without a mean the graph is an empty frame,
    // but the history is kept.
    const bool hasMean = listMean != 0.0f && std::isfinite(listMean);
    if (hasMean) {
        Append(m_vMeanHistory, listMean, kMeanHistory);
        // The range is searched afresh in the history, so unlike the blackbody's it narrows again
        // when an extreme drops out. The starting values assume means between 0 and 1000.
        m_fMeanMin = 1000.0f;
        m_fMeanMax = 0.0f;
        for (float v : m_vMeanHistory) {
            if (v < m_fMeanMin)
                m_fMeanMin = v;
            if (v > m_fMeanMax)
                m_fMeanMax = v;
        }
    }
    DrawDebugGraph(m, m_vMeanHistory, m_fMeanMin, m_fMeanMax, "%.2f", kRed, hasMean);
    if (hasMean && m_pFormat20 != nullptr) {
        m_pFormat20->SetTextAlignment(TextAlignment::kLeading);
        m_pFormat20->SetParagraphAlignment(ParagraphAlignment::kNear);
        // The box keeps the graph's size and moves left, so the text begins 280 pixels before the
        // graph, or 230 with the real camera.
        const pv::Rect box = Offset(m, useReal ? -280 + 50 : -280, 0);
        if (useReal) {
            DrawDebugText(pv::StrFormat("[ Talvi Type ]\r\nAvg : %.4f\r\nListCnt : %d\r\n",
                                        static_cast<double>(listMean),
                                        static_cast<int>(camera.m_nTempListCount)),
                          m_pFormat20, box, kYellow);
        } else if (!useBlackbody) {
            DrawDebugText(
                pv::StrFormat("[ AVG Type ]\r\nAvg : %.4f\r\nListCnt : %d\r\nMaxListCnt : "
                              "%d\r\nFIX Avg : %.4f\r\nFIX BkFreq : %d\r\nCurr BkFreq : "
                              "%d\r\nAutoOffset : %.4f",
                              static_cast<double>(listMean),
                              static_cast<int>(camera.m_nTempListCount), config.m_nMaxListCount,
                              static_cast<double>(mean), 0,
                              detect != nullptr ? detect->m_nBgPeak.load() : 0,
                              static_cast<double>(camera.m_fBaseOffset.Get())),
                m_pFormat20, box, kPink);
        }
    }

    // This pair means that no pixel is chosen; everything below needs one.
    if (m_ptDebugPixel == pv::Point{-1, -1})
        return;
    // The double click just raises the flag. Clearing here, before the append, keeps readings of
    // two pixels out of one curve.
    if (m_bNewDebugPixel) {
        m_vPixelHistory.clear();
        m_fPixelMin = m_fPixelMax = 0.0f;
        m_bNewDebugPixel = 0;
    }
    const PointF p = fever.ToView(m_ptDebugPixel.x, m_ptDebugPixel.y);
    const int px = static_cast<int>(p.x) + r1.left, py = static_cast<int>(p.y) + r1.top;
    const float fx = static_cast<float>(px), fy = static_cast<float>(py);
    brush->SetColor(kBlue);
    brush->SetOpacity(1.0f);
    target->DrawLine({fx - 10.0f, fy}, {fx + 10.0f, fy}, brush, 1.0f);
    target->DrawLine({fx, fy - 10.0f}, {fx, fy + 10.0f}, brush, 1.0f);
    // The label keeps the alignment a graph above left its format in.
    DrawDebugText(pv::StrFormat("[%d, %d]", m_ptDebugPixel.x, m_ptDebugPixel.y), m_pFormat15,
                  {px - 80, py - 40, px + 80, py - 20}, kBlue);

    pv::Rect box = useReal ? pv::Rect{r2.left, w.top, r2.left + 300, r2.top}
                           : pv::Rect{r1.left + 1, r1.bottom - 410, r1.left + 301, r1.bottom - 210};
    // The blackbody graph already occupies this rectangle, so the pixel's graph moves aside by its
    // width of 300 plus a gap of 10.
    if (!useReal && useBlackbody)
        box = Offset(box, 310, 0);
    // A pixel chosen on a larger image of an earlier camera has no reading here.
    if (m_pCurFrame != nullptr && m_ptDebugPixel.x < iw && m_ptDebugPixel.y < ih) {
        // Temperatures are stored row by row: pixel (10, 2) of an image 640 wide is element 1290.
        // The index relies on iw being the row length of this frame.
        const float reading = m_pCurFrame->pMeasuredTemp[m_ptDebugPixel.y * iw + m_ptDebugPixel.x];
        // An empty history marks the first reading, so a real 0.0 is a valid end of this range.
        // The append must therefore come after this test.
        if (m_vPixelHistory.empty()) {
            m_fPixelMin = m_fPixelMax = reading;
        } else {
            m_fPixelMin = std::min(m_fPixelMin, reading);
            m_fPixelMax = std::max(m_fPixelMax, reading);
        }
        Append(m_vPixelHistory, reading, kPixelHistory);
    }
    DrawDebugGraph(box, m_vPixelHistory, m_fPixelMin, m_fPixelMax, "%.1f", kWhite, true);
}

// Turns a click into image coordinates, not view coordinates, so the chosen pixel stays the same
// when the view is resized.
void CDrawEx::OnLButtonDblClk(uint32_t, pv::Point pt) {
    if (!DebugView() || m_pRecord == nullptr)
        return;
    pv::Rect t;
    GetViewRect(t, true);
    const STRUCT_VIEW_SCALE& s = m_pRecord->viewFever;
    // Both sizes must be positive before the clamp below, whose upper bound would otherwise fall
    // under its lower one, which std::clamp does not allow.
    const int w = s.nImageWidth, h = s.nImageHeight;
    // A click beside the thermal image chooses nothing: it has no pixel.
    if (pt.x < t.left || pt.x >= t.right || pt.y < t.top || pt.y >= t.bottom || w <= 0 || h <= 0 ||
        s.fScaleX <= 0.0f || s.fScaleY <= 0.0f)
        return;
    // The clamp catches rounding at the far edges: at scale 1.0, a view 641 pixels wide over 640
    // columns would give column 640, which becomes 639.
    m_ptDebugPixel = {std::clamp(ToImage(pt.x - t.left, s.fScaleX), 0, w - 1),
                      std::clamp(ToImage(pt.y - t.top, s.fScaleY), 0, h - 1)};
    // Raised even when the same pixel is chosen again, so a second double click there restarts its
    // curve.
    m_bNewDebugPixel = 1;
}
