// Faces of the live view: once per newly taken frame the alarm step, the
// tracking that keeps boxes steady, the face value for the value panel and
// the face-snapshot job; on every paint the boxes and labels of the frame on
// show.
#include <algorithm>
#include <string>

#include "camera/DetectFace.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/util/Util.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/DrawEx.h"
#include "view/DrawStaticEx.h"
#include "view/OutputManager.h"

using namespace pv::gfx;

namespace {

constexpr uint32_t kNoAlarmColour = 0xFF0000;
constexpr float kTrackOverlap = 80.0f;

}  // namespace

bool CDrawEx::DebugView() const {
    return m_env.Config().m_nDebugView != 0;
}

void CDrawEx::CheckAlarmStatus(const STRUCT_TARGET_INFO* faces, int count) {
    if (m_pRecord != nullptr)
        m_alarm.CheckAlarmStatus(*m_pRecord, faces, count);
}

uint32_t CDrawEx::FaceColour(float celsius) const {
    const float t = CAlarmStatus::ToDisplayUnit(*m_pRecord, celsius);
    const float lower = CAlarmStatus::ToDisplayUnit(*m_pRecord, m_pRecord->env.ALARM_TEMP2);
    const float upper = CAlarmStatus::ToDisplayUnit(*m_pRecord, m_pRecord->env.ALARM_TEMP1);
    // The upper bound itself is outside the coloured band, though it alarms.
    if (m_pRecord->imageConfig.ALARM && lower <= t && t < upper)
        return m_pRecord->env.ABOVE_FACE_COLOR;
    return kNoAlarmColour;
}

void CDrawEx::StartFaceJob() {
    COutputManager& output = m_env.Output();
    if (output.FindJob(OUTPUT_FACE_DETECTION_JPEG, nullptr))
        return;
    output.StartJob(OUTPUT_FACE_DETECTION_JPEG, m_pRecord->env.nJobRepeatMs, false);
}

void CDrawEx::StopFaceJob() {
    COutputManager& output = m_env.Output();
    int index = kOutputJobCount;
    if (output.FindJob(OUTPUT_FACE_DETECTION_JPEG, &index))
        output.StopJob(index);
}

void CDrawEx::StepFaces(STRUCT_TARGET_INFO* faces, int n) {
    if (m_pRecord == nullptr)
        return;
    const CDetectFace* detector = m_env.Context().GetDetectFace();
    if (m_pValuePanel != nullptr && m_pValuePanel->IsWindow())
        m_pValuePanel->Invalidate();
    if (detector != nullptr && detector->m_nState == kDetectLearning)
        return;
    if (faces == nullptr)
        n = 0;
    CheckAlarmStatus(faces, n);

    const uint32_t now = m_env.Now();
    float v = 0.0f;
    if (n == 0) {
        v = m_fMaxFaceTemp;
        if (m_bFaceShown) {
            m_bFaceShown = 0;
            m_dwNoFaceTick = now;
        }
    }

    if (n == 0) {
        ClearFaceTracks();
        m_bTracksStarted = 0;
    } else if (!m_bTracksStarted) {
        for (int i = 0; i < n; ++i)
            m_faceTracks.push_back(
                CCountedPtr<STRUCT_FACE_TRACK>(new STRUCT_FACE_TRACK{faces[i].rcFace, 0}));
        m_bTracksStarted = 1;
    } else {
        for (auto& track : m_faceTracks) {
            track->bMatched = 0;
            for (int i = 0; i < n && !track->bMatched; ++i)
                track->bMatched =
                    GetOverlapPercent(track->rcFace, faces[i].rcFace) >= kTrackOverlap;
        }
        m_faceTracks.remove_if(
            [](const CCountedPtr<STRUCT_FACE_TRACK>& t) { return !t->bMatched; });
        pv::Rect boxes[kMaxTargets];
        for (int i = 0; i < n; ++i) {
            bool matched = false;
            const pv::Rect face = faces[i].rcFace;
            boxes[i] = face;
            for (auto& track : m_faceTracks) {
                if (GetOverlapPercent(face, track->rcFace) >= kTrackOverlap) {
                    track->bMatched = 1;
                    boxes[i] = track->rcFace;  // the last matching track wins
                    matched = true;
                }
            }
            if (!matched)
                m_faceTracks.push_back(
                    CCountedPtr<STRUCT_FACE_TRACK>(new STRUCT_FACE_TRACK{face, 0}));
        }
        // The frame is published: job threads copy its faces for the snapshots.
        m_env.Pool().WriteCurrentFever([&] {
            for (int i = 0; i < n; ++i)
                faces[i].rcFace = boxes[i];
        });
    }

    const int w = m_pRecord->viewFever.nImageWidth, h = m_pRecord->viewFever.nImageHeight;
    for (int i = 0; i < n; ++i) {
        const float t = CAlarmStatus::ToDisplayUnit(*m_pRecord, faces[i].fTemp);
        if (t <= v)
            continue;
        const pv::Rect& b = faces[i].rcFace;
        // A face at the image border is measured badly: it does not raise the value.
        if (b.left >= 50 && b.top >= 30 && b.right <= w - 50 && b.bottom <= h - 30) {
            v = t;
            m_bFaceShown = 1;
        } else {
            v = m_fMaxFaceTemp;
        }
    }

    if (m_pRecord->imageConfig.ALARM) {
        if (n > 0 && m_pRecord->env.NORMAL_FACE_SAVE)
            StartFaceJob();
        else
            StopFaceJob();
    }

    const int keep = m_env.Config().m_nKeepDrawTemp;
    if (n == 0 && keep != 0 && now - m_dwNoFaceTick > static_cast<uint32_t>(keep)) {
        m_dwNoFaceTick = now;
        v = 0.0f;
    }

    if (m_pValuePanel != nullptr && m_pValuePanel->IsWindow()) {
        const float lower = CAlarmStatus::ToDisplayUnit(*m_pRecord, m_pRecord->env.ALARM_TEMP2);
        const float upper = CAlarmStatus::ToDisplayUnit(*m_pRecord, m_pRecord->env.ALARM_TEMP1);
        m_pValuePanel->m_fValue = v;
        m_pValuePanel->m_clrValue =
            v != 0.0f && m_pRecord->imageConfig.ALARM && lower <= v && v < upper
                ? static_cast<uint32_t>(m_pRecord->env.ABOVE_FACE_COLOR)
                : kNoAlarmColour;
        m_pValuePanel->Invalidate();
    }
    m_fMaxFaceTemp = v;
}

void CDrawEx::DrawFaceInfo() {
    if (m_pRecord == nullptr)
        return;
    const CDetectFace* detector = m_env.Context().GetDetectFace();
    const bool learning = detector != nullptr && detector->m_nState == kDetectLearning;
    // Once per newly taken frame; a repaint of the frame on show only draws.
    if (m_bNewFrame && m_pCurFrame != nullptr) {
        m_bNewFrame = false;
        m_dwFrameTakenTick = m_env.Now();
        StepFaces(m_pCurFrame->targets, std::clamp(m_pCurFrame->nTargetCount, 0, kMaxTargets));
    }
    if (learning || m_pCurFrame == nullptr)
        return;

    pv::Rect r1, r2;
    if (GetOverlayRects(r1, r2))
        DrawFaceBoxes(r1, r2);
}

void CDrawEx::DrawFaceBoxes(const pv::Rect& r1, const pv::Rect& r2) {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    if (brush == nullptr)
        return;
    const int type = m_pRecord->nDisplayType;
    const STRUCT_VIEW_SCALE& scale = m_pRecord->viewFever;
    const int n = std::clamp(m_pCurFrame->nTargetCount, 0, kMaxTargets);
    for (int i = 0; i < n; ++i) {
        const STRUCT_TARGET_INFO& face = m_pCurFrame->targets[i];
        const uint32_t colour = FaceColour(face.fTemp);
        const pv::Rect& b = face.rcFace;
        auto drawBox = [&](const pv::Rect& box) {
            brush->SetColor(ColorOf(colour));
            brush->SetOpacity(1.0f);
            target->DrawRectangle({static_cast<float>(box.left), static_cast<float>(box.top),
                                   static_cast<float>(box.right), static_cast<float>(box.bottom)},
                                  brush, 2.0f);
        };
        if (m_nFeverState == FEVER_STATE_DELIVERING && type != DISPLAY_REAL_ONLY) {
            const PointF tl = scale.ToView(b.left, b.top), br = scale.ToView(b.right, b.bottom);
            pv::Rect box{static_cast<int>(tl.x), static_cast<int>(tl.y), static_cast<int>(br.x),
                         static_cast<int>(br.y)};
            const int dx = type == DISPLAY_REAL_PIP ? r1.left : 0;
            const int dy = type == DISPLAY_SIDE_BY_SIDE || type == DISPLAY_REAL_PIP ? r1.top : 0;
            box = {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
            drawBox(box);
            if (type != DISPLAY_REAL_PIP)
                DrawFaceLabel(i, box, r1, face, colour, true);
        }
        if (m_nRealState == REAL_STATE_DELIVERING && type != DISPLAY_THERMAL_ONLY) {
            pv::Point tl, br;
            CAppContext& context = m_env.Context();
            if (!context.MapFeverToReal(b.left, b.top, m_pRecord, tl) ||
                !context.MapFeverToReal(b.right, b.bottom, m_pRecord, br))
                continue;
            const bool move = type == DISPLAY_SIDE_BY_SIDE || type == DISPLAY_THERMAL_PIP;
            const int dx = move ? r2.left : 0, dy = move ? r2.top : 0;
            const pv::Rect box{tl.x + dx, tl.y + dy, br.x + dx, br.y + dy};
            drawBox(box);
            if (type != DISPLAY_THERMAL_PIP)
                DrawFaceLabel(i, box, r2, face, colour, false);
        }
    }
}

void CDrawEx::DrawFaceLabel(int index, const pv::Rect& b, const pv::Rect& image,
                            const STRUCT_TARGET_INFO& face, uint32_t colour, bool thermal) {
    const int mx = (b.left + b.right) / 2;
    // Alternating above and below keeps the labels of neighbouring faces apart.
    pv::Rect box = index % 2 == 0 ? pv::Rect{mx - 45, b.top - 30, mx + 45, b.top}
                                  : pv::Rect{mx - 45, b.bottom, mx + 45, b.bottom + 30};
    const float t = CAlarmStatus::ToDisplayUnit(*m_pRecord, face.fTemp);
    std::string text = pv::StrFormat("%.1f", t);
    float size = 25.0f;
    if (thermal && DebugView()) {
        box.left -= 100;
        box.right += 100;
        text = pv::StrFormat("%.1f,[%.3f],[%d]", t, face.fCompensation, face.nPixelCount);
        size = 20.0f;
    }
    box = KeepRectInside(image, box);
    STRUCT_OUTLINE_TEXT request(text, "Arial", size, box, TextAlignment::kCenter, ColorOf(colour),
                                {1.0f, 1.0f, 1.0f, 1.0f}, 1.5f, 950);
    D2DDrawText(m_pRecord->d2d.m_pFactory, m_pRecord->d2d.m_pBitmapTarget,
                m_pRecord->d2d.m_pDWriteFactory, &request);
}

void CDrawEx::WatchFrames() {
    if (m_pRecord == nullptr)
        return;
    // A silent thermal stream invalidates nothing: the paint that finds it
    // silent for 5000 ms shows the notice instead of a frozen picture.
    if (m_pCurFrame != nullptr && m_pRecord->nDisplayType == DISPLAY_SIDE_BY_SIDE &&
        m_nFeverState == FEVER_STATE_DELIVERING && m_env.Now() - m_dwFeverFrameTick > kNoFrameMs &&
        IsWindow())
        Invalidate();
    // Before the first frame there is nothing to end. After it, a reconnect
    // (Init) or a reallocated pool drops the frame on show, yet an alarm
    // raised on it must still end.
    if (!m_bFrameTaken)
        return;
    // Frames stopped: the faces count as gone, so an alarm ends by its delay
    // and the face job stops instead of saving the last frame for ever.
    if (m_env.Now() - m_dwFrameTakenTick > kStaleFrameMs)
        StepFaces(nullptr, 0);
}
