// Snapshot rendering of the output jobs: the thermal image (and the visible
// one beside it) drawn off screen with the face boxes, temperatures,
// blackbody area and date, then written as a JPEG. Runs on the job's thread.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "camlink/irvex.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/OutputManager.h"

using namespace pv::gfx;

namespace {

constexpr uint32_t kTextBlackBody = 50138;
constexpr uint32_t kTextNoVisibleCamera = 50190;
// The value is in COLORREF order, with blue in the highest of the three bytes and red in the
// lowest, so 0xFF0000 is pure blue. DrawFaceBoxes passes it through ColorRefToD2D like the
// configured colour, which keeps both in the same byte order.
constexpr uint32_t kBlueColorRef = 0xFF0000;
const ColorF kYellow{1.0f, 1.0f, 0.0f, 1.0f};
const ColorF kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const ColorF kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// An image coordinate scaled into the render and truncated; far-off values
// are held where the int conversion stays defined.
int32_t Scale(int32_t v, float scale) {
    // The product is taken in double and cut toward zero, not down: -3 at scale 0.5 gives -1.5 and
    // ends as -1.
    const double s = std::trunc(static_cast<double>(v) * scale);
    return static_cast<int32_t>(std::clamp(s, -1.0e6, 1.0e6));
}

pv::Rect ScaleRect(const pv::Rect& r, float sx, float sy) {
    return {Scale(r.left, sx), Scale(r.top, sy), Scale(r.right, sx), Scale(r.bottom, sy)};
}

pv::Rect RenderRect(RenderTarget* target) {
    const SizeU size = target->GetPixelSize();
    return {0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
}

}  // namespace

// Creates the three factories on first use and keeps them in members shared by the jobs, so the
// whole check runs under m_lockFactories. Each pointer is tested by itself: after a failure the
// next call keeps what already exists and tries again from the missing one.
bool COutputManager::EnsureFactories() {
    CLockGuard guard(&m_lockFactories);
    if (m_pFactory == nullptr && Failed(CreateFactory(FactoryType::kMultiThreaded, &m_pFactory)))
        return false;
    if (m_pWICFactory == nullptr) {
        const Result init = InitializeThread();
        const Result hr = CreateImagingFactory(&m_pWICFactory);
        // The undo comes before the test of hr, so a failed creation does not skip it. It is
        // paired with an InitializeThread that returned kOk.
        if (init == kOk)
            UninitializeThread();
        if (Failed(hr))
            return false;
    }
    return m_pDWriteFactory != nullptr || Succeeded(CreateWriteFactory(&m_pDWriteFactory));
}

// Keeps one off-screen image and its target per render slot and rebuilds them when the requested
// size differs from the recorded one. The size is stored last, after both objects exist, so a
// failed rebuild is never recorded as a usable size.
bool COutputManager::PrepareRender(STRUCT_OUTPUT_RENDER& render, uint32_t width, uint32_t height) {
    if (render.pTarget != nullptr && render.nWidth == width && render.nHeight == height)
        return true;
    SafeRelease(render.pTarget);
    SafeRelease(render.pImage);
    if (!EnsureFactories() ||
        Failed(m_pWICFactory->CreateBitmap(width, height, PixelFormat::kBgra32Premultiplied,
                                           &render.pImage)) ||
        Failed(m_pFactory->CreateImageTarget(render.pImage, &render.pTarget))) {
        SafeRelease(render.pImage);
        return false;
    }
    render.nWidth = width;
    render.nHeight = height;
    return true;
}

// Uploads the source as a bitmap, lets one of the two overlay methods draw it stretched over the
// whole target, then locks the image behind the target and copies its pixels into out.
// PrepareRender must have succeeded for the same slot before, since neither pTarget nor pImage is
// checked here.
bool COutputManager::RenderInto(STRUCT_OUTPUT_JOB* job, STRUCT_OUTPUT_RENDER& render,
                                const cv::Mat& source, bool thermal, cv::Mat& out) {
    RenderTarget* target = render.pTarget;
    BitmapProperties props;
    props.alphaMode = AlphaMode::kIgnore;
    props.dpiX = static_cast<float>(Context().m_nDpiX);
    props.dpiY = static_cast<float>(Context().m_nDpiY);
    Bitmap* bitmap = nullptr;
    Result hr = target->CreateBitmap(
        {static_cast<uint32_t>(source.cols), static_cast<uint32_t>(source.rows)}, source.data,
        static_cast<uint32_t>(source.step), props, &bitmap);
    if (Failed(hr))
        return false;
    hr = thermal ? DrawIrOverlay(target, bitmap, job) : DrawRealOverlay(target, bitmap, job);
    SafeRelease(bitmap);
    if (Failed(hr))
        return false;

    // The lock is taken only after the overlay method has ended its drawing, so the pixels read
    // here are complete.
    BitmapLock* lock = nullptr;
    const RectU all{0, 0, render.nWidth, render.nHeight};
    if (Failed(render.pImage->Lock(&all, LockFlags::kRead, &lock)))
        return false;
    uint32_t stride = 0, size = 0;
    uint8_t* data = nullptr;
    const bool ok = Succeeded(lock->GetStride(&stride)) &&
                    Succeeded(lock->GetDataPointer(&size, &data)) && data != nullptr &&
                    size >= stride * render.nHeight;
    if (ok) {
        out.create(static_cast<int>(render.nHeight), static_cast<int>(render.nWidth), CV_8UC4);
        // Rows are copied one at a time because the locked image may pad them. A render 640 pixels
        // wide copies 2560 bytes per row, however large the stride is.
        for (uint32_t y = 0; y < render.nHeight; ++y)
            std::memcpy(out.ptr(static_cast<int>(y)), data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(render.nWidth) * 4);
    }
    SafeRelease(lock);
    return ok;
}

void COutputManager::LogSaveFail(STRUCT_OUTPUT_JOB* job, const char* reason) {
    std::string path;
    {
        // The path is copied under the lock and the log call runs outside it, so logging does not
        // hold up other users of m_lock.
        CLockGuard guard(&m_lock);
        path = job->m_strPath;
    }
    CLoggerEx::GetInstance().Log("[ PVT ] %s Save Fail. %s Path[ %s ]",
                                 GetKindName(job->m_nKind).c_str(), reason, path.c_str());
}

// Writes m_pOutMat to the job's path. The path is copied first, so the slow encode and disk write
// run without m_lock. An empty matrix, a false return and an OpenCV exception all end as the same
// logged failure, and no cv::Exception from the write leaves this method.
bool COutputManager::WriteJpeg(STRUCT_OUTPUT_JOB* job) {
    std::string path;
    {
        CLockGuard guard(&m_lock);
        path = job->m_strPath;
    }
    bool written = false;
    try {
        written = !job->m_pOutMat.empty() && cv::imwrite(path, job->m_pOutMat);
    } catch (const cv::Exception&) {
        written = false;
    }
    if (!written)
        LogSaveFail(job, "JPEG Write Error.");
    return written;
}

bool COutputManager::SaveSingleJpeg(STRUCT_OUTPUT_JOB* job) {
    if (!job->m_bThermalFrame) {
        LogSaveFail(job, "No Frame.");
        return false;
    }
    // Slot 0 also serves the thermal half of SaveDualJpeg. If a job goes from one kind of picture
    // to the other and the sizes differ, PrepareRender rebuilds the slot.
    if (!PrepareRender(job->m_render[0], kSingleWidth, kSingleHeight) ||
        !RenderInto(job, job->m_render[0], job->m_matThermalSource, true, job->m_pOutMat)) {
        LogSaveFail(job, "Render Error.");
        return false;
    }
    return WriteJpeg(job);
}

bool COutputManager::SaveDualJpeg(STRUCT_OUTPUT_JOB* job) {
    if (!job->m_bThermalFrame) {
        LogSaveFail(job, "No Frame.");
        return false;
    }
    // Only the thermal frame is required. A missing visible frame is replaced by a black one of
    // the half size, and DrawRealOverlay then writes its notice over it.
    if (!job->m_bRealFrame)
        job->m_matRealSource = cv::Mat::zeros(kDualHalfHeight, kDualHalfWidth, CV_8UC4);
    if (!PrepareRender(job->m_render[0], kDualHalfWidth, kDualHalfHeight) ||
        !PrepareRender(job->m_render[1], kDualHalfWidth, kDualHalfHeight) ||
        !RenderInto(job, job->m_render[0], job->m_matThermalSource, true, job->m_pThermalMat) ||
        !RenderInto(job, job->m_render[1], job->m_matRealSource, false, job->m_pRealMat)) {
        LogSaveFail(job, "Render Error.");
        return false;
    }
    // hconcat needs equal row counts and types. Both halves meet that, as RenderInto creates them
    // as CV_8UC4 at the render size and both slots use kDualHalfHeight. The thermal half ends up
    // on the left.
    cv::hconcat(job->m_pThermalMat, job->m_pRealMat, job->m_pOutMat);
    return WriteJpeg(job);
}

// Draws a box and a temperature label for each target of the job. With visible false the face
// rectangle is only scaled; with visible true its corners are first mapped into the visible image.
// The brush is left in the colour of the last face drawn.
void COutputManager::DrawFaceBoxes(RenderTarget* target, SolidColorBrush* brush,
                                   STRUCT_OUTPUT_JOB* job, bool visible) {
    const STRUCT_CAMERA_RECORD& record = *m_pCameraRecord.load();
    const int unit = record.env.TEMPERATURE_FORMAT;
    const bool fah = unit == 1;
    float upper = record.env.ALARM_TEMP1, lower = record.env.ALARM_TEMP2;
    // The limits go through the same conversion as the readings below, so the comparison and the
    // printed value share one unit.
    if (fah) {
        upper = ConvertCelsToFah(upper);
        lower = ConvertCelsToFah(lower);
    }
    const bool alarm = record.imageConfig.ALARM != 0;
    const uint32_t aboveColor = record.env.ABOVE_FACE_COLOR;
    const pv::Rect bounds = RenderRect(target);
    for (int i = 0; i < job->m_nTargetCount; ++i) {
        const STRUCT_TARGET_INFO& face = job->m_aTargets[i];
        const float t = fah ? ConvertCelsToFah(face.fTemp) : face.fTemp;
        pv::Rect box;
        if (!visible) {
            box = ScaleRect(face.rcFace, m_fScaleX, m_fScaleY);
        } else {
            cv::Point2f tl, br;
            // The two corners are mapped separately, and a face with either one unmapped gets no
            // box or label. It still uses up its index, so the above and below pattern of the
            // later faces does not shift.
            if (!Context().MapFeverToRealImage(face.rcFace.left, face.rcFace.top, tl) ||
                !Context().MapFeverToRealImage(face.rcFace.right, face.rcFace.bottom, br))
                continue;
            // Same cut and limits as Scale, but on a float, so the mapped fraction counts: 10.6 at
            // scale 2 gives 21, where cutting first would give 20.
            auto scale = [](float v, float s) {
                return static_cast<int32_t>(
                    std::clamp(std::trunc(static_cast<double>(v) * s), -1.0e6, 1.0e6));
            };
            box = {scale(tl.x, m_fRealScaleX), scale(tl.y, m_fRealScaleY),
                   scale(br.x, m_fRealScaleX), scale(br.y, m_fRealScaleY)};
        }
        ColorF colour;
        // The band includes its lower limit and excludes its upper one. With limits 37.5 and 42.0
        // and the alarm on, 37.5 takes the configured colour while 42.0 is drawn blue, as is
        // everything when the alarm is off.
        ColorRefToD2D(&colour, alarm && lower <= t && t < upper ? aboveColor : kBlueColorRef, 1.0f);
        brush->SetColor(colour);
        target->DrawRectangle(ToRectF(box), brush, 1.0f);

        // Labels alternate above and below, so neighbouring faces keep theirs apart.
        const int32_t mx = (box.left + box.right) / 2;
        pv::Rect label = i % 2 == 0 ? pv::Rect{mx - 35, box.top - 30, mx + 35, box.top}
                                    : pv::Rect{mx - 35, box.bottom, mx + 35, box.bottom + 30};
        // A box at the top edge would put its upper label at y from -30 to 0, outside the picture,
        // hence the pass through KeepRectInside.
        label = KeepRectInside(bounds, label);
        const std::string text = unit == 0 || unit == 1 ? pv::StrFormat("%.1f", t) : "";
        STRUCT_OUTLINE_TEXT request(text, "Arial", 20.0f, label, TextAlignment::kCenter, colour,
                                    kWhite, 1.0f, 950);
        D2DDrawText(m_pFactory, target, m_pDWriteFactory, &request);
    }
}

void COutputManager::DrawDateText(RenderTarget* target, STRUCT_OUTPUT_JOB* job) {
    const pv::Rect r = RenderRect(target);
    // This mode stays set on the target. Both overlay methods call this one last and set kAliased
    // again when they start, so boxes keep their hard edges.
    target->SetAntialiasMode(AntialiasMode::kPerPrimitive);
    STRUCT_OUTLINE_TEXT request(FormatDateTime(job, m_pCameraRecord.load()->env.DATETIME_FORMAT),
                                "Arial", 20.0f,
                                pv::Rect{r.right - 805, r.bottom - 25, r.right - 5, r.bottom - 5},
                                TextAlignment::kTrailing, kWhite, kBlack, 0.7f, 700);
    D2DDrawText(m_pFactory, target, m_pDWriteFactory, &request);
}

Result COutputManager::DrawIrOverlay(RenderTarget* target, Bitmap* bitmap, STRUCT_OUTPUT_JOB* job) {
    const pv::Rect bounds = RenderRect(target);
    const RectF all = ToRectF(bounds);
    target->BeginDraw();
    // The order is the stacking order: image first, then the blackbody area, the faces and the
    // date on top.
    target->SetAntialiasMode(AntialiasMode::kAliased);
    target->DrawBitmap(bitmap, &all, 1.0f, InterpolationMode::kLinear);
    SolidColorBrush* brush = nullptr;
    if (Failed(target->CreateSolidColorBrush(kYellow, &brush))) {
        // The target is kept for later pictures, so the BeginDraw above must be closed on this
        // path too.
        target->EndDraw();
        return kFail;
    }
    // The area has to be drawn before DrawFaceBoxes, which recolours the shared brush.
    if (job->m_bBlackBody) {
        const pv::Rect area = ScaleRect(job->m_rcBlackBody, m_fScaleX, m_fScaleY);
        target->DrawRectangle(ToRectF(area), brush, 1.0f);
        const int32_t cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        // The label is 100 by 20 pixels and sits 15 above the centre: with cy at 100 it spans 75
        // to 95.
        const pv::Rect label =
            KeepRectInside(bounds, pv::Rect{cx - 50, cy - 10 - 15, cx + 50, cy + 10 - 15});
        STRUCT_OUTLINE_TEXT request(
            pv::StrFormat("[ %s ]", Context().LoadText(kTextBlackBody).c_str()), "Arial", 10.0f,
            label, TextAlignment::kCenter, kYellow, kBlack, 0.5f, 800);
        D2DDrawText(m_pFactory, target, m_pDWriteFactory, &request);
    }
    DrawFaceBoxes(target, brush, job, false);
    // With m_bUseRealCam set the thermal picture carries no date; in a dual picture
    // DrawRealOverlay puts it on the visible half.
    if (!Context().m_bUseRealCam)
        DrawDateText(target, job);
    SafeRelease(brush);
    // The draw calls return no status of their own. Direct2D reports their errors here, so this
    // result decides whether RenderInto goes on to read the pixels.
    return target->EndDraw();
}

Result COutputManager::DrawRealOverlay(RenderTarget* target, Bitmap* bitmap,
                                       STRUCT_OUTPUT_JOB* job) {
    const pv::Rect bounds = RenderRect(target);
    const RectF all = ToRectF(bounds);
    target->BeginDraw();
    target->SetAntialiasMode(AntialiasMode::kAliased);
    target->DrawBitmap(bitmap, &all, 1.0f, InterpolationMode::kLinear);
    // The job flag, not the bitmap, tells a real picture from the black replacement. The boxes and
    // the date below are drawn in both cases.
    if (!job->m_bRealFrame) {
        STRUCT_OUTLINE_TEXT request(Context().LoadText(kTextNoVisibleCamera), "Arial", 30.0f,
                                    bounds, TextAlignment::kCenter, kWhite, kWhite, 1.0f, 950);
        D2DDrawText(m_pFactory, target, m_pDWriteFactory, &request);
    }
    SolidColorBrush* brush = nullptr;
    if (Failed(target->CreateSolidColorBrush(kWhite, &brush))) {
        target->EndDraw();
        return kFail;
    }
    DrawFaceBoxes(target, brush, job, true);
    DrawDateText(target, job);
    SafeRelease(brush);
    return target->EndDraw();
}
