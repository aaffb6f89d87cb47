// Painting of the live view: one frame taken per paint, the layouts, the
// status screens of cameras that do not deliver, the date line, the cursor
// temperature and the full-view value box.
#include <algorithm>
#include <cstring>
#include <string>

#include "camera/BlackBodyDetector.h"
#include "camera/CameraManager.h"
#include "camlink/irvex.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/util/Util.h"
#include "platform/kit/window.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/DrawEx.h"
#include "view/IsothermBar.h"
#include "view/ROIManager.h"

using namespace pv::gfx;

namespace {

constexpr uint32_t kTextWaitingCameras = 50043;
constexpr uint32_t kTextNoMatchingInfo = 50174;
constexpr uint32_t kTextNoCamera = 50144;
constexpr uint32_t kTextGiveUp = 50142;
constexpr uint32_t kTextReconnecting = 50175;
// Shares its id with kTextNoCamera, so changing that text in the library changes both screens.
constexpr uint32_t kTextConnectFail = 50144;
constexpr uint32_t kTextInitFail = 50143;
constexpr uint32_t kTextNoFrame = 50176;
constexpr uint32_t kTextRealGiveUpNamed = 50191;
constexpr uint32_t kTextRealReconnecting = 50194;
// First of seven consecutive ids; DrawDateTime adds the day of the week, 0 for Sunday.
constexpr uint32_t kTextSunday = 50021;
// At 5 degrees a step the dots cover 175 degrees, just under half a circle. The shrink step in
// DrawSpinner is 10 / 35, so a change here needs a change there.
constexpr int kSpinnerDots = 35;

constexpr ColorF kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorF kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// Brings the back buffer to the window's size, draws one frame into it and presents it. Nothing is
// drawn without a record and both of its targets.
void CDrawEx::OnPaint() {
    if (m_pRecord == nullptr)
        return;
    _screen_direct2d_& d2d = m_pRecord->d2d;
    if (d2d.m_pHwndTarget == nullptr || d2d.m_pBitmapTarget == nullptr)
        return;
    const SizeU window = d2d.m_pHwndTarget->GetPixelSize();
    const SizeU back = d2d.m_pBitmapTarget->GetPixelSize();
    if (window.width != back.width || window.height != back.height) {
        if (Failed(d2d.RecreateCompatibleTarget()) || d2d.m_pBitmapTarget == nullptr)
            return;
        // A recreated target does not carry over the settings of the old one, so the mode is set
        // again.
        d2d.m_pBitmapTarget->SetAntialiasMode(AntialiasMode::kAliased);
    }
    DrawFrame();
    if (!D2DPresentBackBuffer(d2d.m_pHwndTarget, d2d.m_pBitmapTarget, GetClientRect()))
        return;
    // One frame per paint, and invalidations that arrive together make one
    // paint: while frames wait, paint again, or the queue never drains and
    // every frame is shown as late as the pool is deep.
    if (m_env.Pool().GetFeverReadyCount() > 0 && IsWindow())
        Invalidate();
}

// Makes the oldest waiting thermal frame the current one. False means no new frame came;
// m_pCurFrame may still hold the earlier one, which stays valid for painting.
bool CDrawEx::TakeFrame() {
    CFrameBufferPool& pool = m_env.Pool();
    // The pool was allocated anew (a reconnect): the frame we show went back
    // to its free queue and may be refilled, so it is dropped.
    if (m_pCurFrame != nullptr) {
        // The frame is still ours only if the pool also names it as current. The pointers are
        // compared and the old frame is not read, as it may already be filling with new data.
        bool ours = false;
        pool.ReadCurrentFever([&](const STRUCT_IR_FRAME* f) { ours = f == m_pCurFrame; });
        if (!ours) {
            // The bitmap flag goes with the frame, so the old image is not drawn again until a new
            // copy succeeds.
            m_pCurFrame = nullptr;
            m_bFeverShown = false;
        }
    }
    STRUCT_IR_FRAME* frame = pool.PopFeverReadBuffer();
    if (frame == nullptr)
        return false;
    CCameraManager& camera = m_env.Camera();
    {
        // The camera's pointer is switched under its lock and before the pool takes the old frame
        // back, so no one who reads it under that lock finds a frame already returned.
        CLockGuard guard(&camera.m_lockFrame);
        camera.m_pCurrentFrame = frame;
    }
    // The pool takes the frame shown before back now, never while it is shown.
    pool.SetCurrentFever(frame);
    m_pCurFrame = frame;
    m_bFrameTaken = true;
    // Restarts the silence timer that DrawImages compares with kNoFrameMs.
    m_dwFeverFrameTick = m_env.Now();
    // A stream that stalled and resumes without a reconnect delivers again.
    if (m_nFeverState == FEVER_STATE_NO_FRAME)
        m_nFeverState = FEVER_STATE_DELIVERING;
    return true;
}

// Copies the current frames into the bitmaps, each only when there is something new. The shown
// flags follow the result of the copy, so an image whose copy failed is left out instead of drawn
// stale.
void CDrawEx::CopyImages() {
    const int w = m_pRecord->viewFever.nImageWidth, h = m_pRecord->viewFever.nImageHeight;
    if (m_bNewFrame && m_pFeverBitmap != nullptr) {
        const SizeU size = m_pFeverBitmap->GetPixelSize();
        // CopyFromMemory reads as many rows and pixels as the bitmap has, so a bitmap of another
        // size than the image would read the wrong amount of the frame's memory.
        if (static_cast<int>(size.width) == w && static_cast<int>(size.height) == h && w > 0 &&
            w <= kIrFrameMaxWidth && h <= kIrFrameMaxHeight) {
            const int bits = m_env.Camera().m_nBitsPerPixel;
            // Bytes per row, rounded up to a multiple of 4: 640 pixels of 32 bits give (20480 +
            // 31) / 32 * 4 = 2560.
            const uint32_t pitch = static_cast<uint32_t>((bits * w + 31) / 32 * 4);
            // m_pCurFrame needs no null test here, because m_bNewFrame is set only when TakeFrame
            // has just stored a frame.
            const uint32_t* src =
                m_pCurFrame->bIsotherm ? m_pCurFrame->pIsotherm : m_pCurFrame->pPaletted;
            m_bFeverShown = Succeeded(m_pFeverBitmap->CopyFromMemory(nullptr, src, pitch));
        }
    }
    if (m_pRealBitmap != nullptr) {
        // 8 MB a copy: only a frame the visible-stream thread published since.
        const uint32_t tick = m_dwRealFrameTick;
        // The tick was read before the frame. If the stream thread moves it on during the copy,
        // the stored tick differs at the next paint and the frame is copied again instead of being
        // missed.
        m_env.Pool().ReadCurrentReal([&](const STRUCT_REAL_BUFFER* real) {
            // Pointer and tick must both match to skip the copy, since the same buffer can come
            // round again with a new picture. After a failed copy m_bRealShown is false, so the
            // next paint tries again.
            if (real == nullptr || real->matImage.empty() ||
                (m_bRealShown && real == m_pCurRealFrame && tick == m_dwRealCopiedTick))
                return;
            m_bRealShown = Succeeded(
                m_pRealBitmap->CopyFromMemory(nullptr, real->matImage.data, kRealFrameWidth * 4));
            m_pCurRealFrame = real;
            m_dwRealCopiedTick = tick;
        });
    }
}

// Takes a frame, then shows either a full status screen or the layout with its overlays. Order
// matters: states are settled and the layout forced before the view rectangles are read, and what
// is drawn later lies on top.
void CDrawEx::DrawFrame() {
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    const pv::Rect client = GetClientRect();
    // Comes before every early return, so waiting frames leave the queue even while a status
    // screen is shown.
    m_bNewFrame = TakeFrame();
    // Read once, so that all the tests below see the same state even if it changes during the
    // paint.
    const int viewState = m_nViewState;

    // Nothing to show yet while every camera delivers: the last picture stays.
    // A camera that does not deliver shows its status screen without a frame.
    if (m_pCurFrame == nullptr && viewState == VIEW_STATE_RUNNING &&
        m_nFeverState == FEVER_STATE_DELIVERING && m_nRealState == REAL_STATE_DELIVERING)
        return;

    // DrawStatusScreen opens and closes its own BeginDraw and EndDraw, so these cases must return
    // before the pair below begins.
    if (viewState == VIEW_STATE_WAITING) {
        DrawStatusScreen(kTextWaitingCameras, true);
        return;
    }
    if (viewState == VIEW_STATE_NO_MATCHING_INFO) {
        DrawStatusScreen(kTextNoMatchingInfo, false);
        return;
    }
    if (viewState == VIEW_STATE_NO_CAMERA) {
        DrawStatusScreen(kTextNoCamera, false);
        return;
    }

    CopyImages();
    // The table belongs to the frame, so the bar is pointed at the current one on each paint; the
    // table of an earlier frame may go back to the pool with it.
    if (m_pIsothermBar != nullptr && m_pCurFrame != nullptr)
        m_pIsothermBar->m_pLevelTable = m_pCurFrame->pLevelTemp;
    // Only the debug overlay shows the detector images.
    if (m_bNewFrame && DebugView())
        UpdateDebugBitmaps();

    target->BeginDraw();
    target->Clear(kBlack);
    target->SetTransform(Matrix3x2F::Identity());

    // A visible camera that sent nothing new since it was found silent is back.
    if (m_nRealState == REAL_STATE_NO_FRAME && m_dwRealFrameTick != m_dwRealStaleTick)
        m_nRealState = REAL_STATE_DELIVERING;
    // A camera that does not deliver forces the side-by-side layout, so both
    // halves can show their state.
    if (m_nFeverState != FEVER_STATE_DELIVERING || m_nRealState != REAL_STATE_DELIVERING) {
        // Checked first so that UpdateLayout runs once at the change and not on every paint.
        // DrawFrame does not restore the earlier layout when the camera is back.
        if (m_pRecord->nDisplayType != DISPLAY_SIDE_BY_SIDE) {
            m_pRecord->nDisplayType = DISPLAY_SIDE_BY_SIDE;
            UpdateLayout();
        }
    }
    pv::Rect thermal, visible;
    // Fetched after the layout may have been forced, so both rectangles match the type that is
    // drawn.
    GetViewRect(thermal, true);
    GetViewRect(visible, false);
    DrawImages(thermal, visible);

    // The overlays use client coordinates, so a transform left by the image drawing must not shift
    // them.
    target->SetTransform(Matrix3x2F::Identity());
    DrawDateTime();
    DrawFaceInfo();
    if (IsFullView() && m_bShowButtons)
        DrawMenuButtons();
    DrawCursorTemp(thermal);
    DrawDebugOverlay();
    if (IsFullView())
        DrawValueBox(client);
    target->EndDraw();
}

void CDrawEx::FillRect(const pv::Rect& rect, const ColorF& colour, float opacity) {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (brush == nullptr)
        return;
    brush->SetColor(colour);
    brush->SetOpacity(opacity);
    m_pRecord->d2d.m_pBitmapTarget->FillRectangle(ToRectF(rect), brush);
    // The brush is shared by all the drawing here, so a translucent fill must not leave its
    // opacity behind.
    brush->SetOpacity(1.0f);
}

// Draws the images and regions in the stacking order of the layout. In side-by-side it also
// notices a stream that has fallen silent and replaces that half by its status in the same paint.
void CDrawEx::DrawImages(const pv::Rect& thermal, const pv::Rect& visible) {
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    CROIManager& roi = m_env.Roi();
    Factory* factory = m_pRecord->d2d.m_pFactory;
    auto drawFever = [&] {
        if (m_bFeverShown) {
            const RectF dst = ToRectF(thermal);
            target->DrawBitmap(m_pFeverBitmap, &dst, 1.0f, InterpolationMode::kLinear);
        }
    };
    auto drawReal = [&] {
        if (m_bRealShown) {
            const RectF dst = ToRectF(visible);
            target->DrawBitmap(m_pRealBitmap, &dst, 1.0f, InterpolationMode::kLinear);
        }
    };
    const uint32_t now = m_env.Now();
    switch (static_cast<int>(m_pRecord->nDisplayType)) {
        case DISPLAY_SIDE_BY_SIDE:
            if (m_nFeverState != FEVER_STATE_DELIVERING) {
                DrawFeverCamStatus(thermal);
            } else if (now - m_dwFeverFrameTick > kNoFrameMs) {
                // The state changes once here; later paints take the branch above until TakeFrame
                // receives a frame and sets it back.
                m_dwFeverFrameTick = now;
                m_nFeverState = FEVER_STATE_NO_FRAME;
                DrawFeverCamStatus(thermal);
            } else {
                drawFever();
                roi.DrawAll(factory, target);
            }
            if (m_nRealState != REAL_STATE_DELIVERING) {
                DrawRealCamStatus(visible);
            } else if (now - m_dwRealFrameTick > kNoFrameMs) {
                // Both ticks get the same value on purpose. As soon as the stream thread stamps a
                // new frame they differ, which is how DrawFrame sees that the camera is back.
                m_dwRealFrameTick = now;
                m_dwRealStaleTick = now;
                m_nRealState = REAL_STATE_NO_FRAME;
                DrawRealCamStatus(visible);
            } else {
                drawReal();
            }
            if (m_pLogoBitmap != nullptr) {
                const pv::Rect c = GetClientRect();
                // Full view moves the logo down by 100 pixels, to start below the level where the
                // value box ends (c.top + 120).
                const int top = IsFullView() ? c.top + 130 : c.top + 30;
                const RectF logo = ToRectF({c.right - 286, top, c.right - 20, top + 64});
                target->DrawBitmap(m_pLogoBitmap, &logo, 1.0f, InterpolationMode::kLinear);
            }
            break;
        // The regions belong to the large thermal image, so the visible inset is drawn after them
        // and covers those beneath it.
        case DISPLAY_THERMAL_PIP:
            drawFever();
            roi.DrawAll(factory, target);
            drawReal();
            DrawPipFrame();
            break;
        // Here the thermal image is the inset, so the regions come last, or the inset and its
        // frame would hide them.
        case DISPLAY_REAL_PIP:
            drawReal();
            drawFever();
            DrawPipFrame();
            roi.DrawAll(factory, target);
            break;
        case DISPLAY_THERMAL_ONLY:
            drawFever();
            roi.DrawAll(factory, target);
            break;
        case DISPLAY_REAL_ONLY:
            drawReal();
            break;
        default:
            break;
    }
}

void CDrawEx::DrawPipFrame() {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (brush == nullptr)
        return;
    // The resize flag is tested too, because OnMouseMove clears the hover flag while a handle is
    // dragged.
    brush->SetColor(m_bPipHover || m_bPipResizing ? ColorOf(0x0000FF) : kBlack);
    brush->SetOpacity(1.0f);
    m_pRecord->d2d.m_pBitmapTarget->DrawRectangle(ToRectF(m_rcPip), brush, 1.0f);
}

// A complete picture with its own BeginDraw and EndDraw, so it must not be called while DrawFrame
// has the target open; the status of a single half goes through DrawFeverCamStatus or
// DrawRealCamStatus.
void CDrawEx::DrawStatusScreen(uint32_t textId, bool spinner) {
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    const pv::Rect client = GetClientRect();
    target->BeginDraw();
    target->Clear(kBlack);
    target->SetTransform(Matrix3x2F::Identity());
    DrawStatusText(client, m_env.Context().LoadText(textId));
    if (spinner)
        DrawSpinner(client);
    target->EndDraw();
}

void CDrawEx::DrawStatusText(const pv::Rect& view, const std::string& text) {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (brush == nullptr || m_pFormat30 == nullptr || text.empty())
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    target->SetTransform(Matrix3x2F::Identity());
    brush->SetColor(kWhite);
    brush->SetOpacity(1.0f);
    target->DrawText(text.c_str(), static_cast<uint32_t>(text.size()), m_pFormat30, ToRectF(view),
                     brush);
}

// Draws a tail of dots around a pivot 100 pixels below the middle of the view, at a radius of 50.
// From dot to dot the opacity rises from 1/35 to 1 while the radius shrinks from 10 to about 0.3.
void CDrawEx::DrawSpinner(const pv::Rect& view) {
    SolidColorBrush* brush = m_pRecord->d2d.m_pBrush;
    if (brush == nullptr)
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    const int mx = (view.left + view.right) / 2, my = (view.top + view.bottom) / 2;
    const PointF pivot{static_cast<float>(mx), static_cast<float>(my + 100)};
    RectF dot{static_cast<float>(mx - 10), static_cast<float>(my + 40), static_cast<float>(mx + 10),
              static_cast<float>(my + 60)};
    brush->SetColor(ColorOf(m_env.Config().m_clrHighlight));
    float angle = m_fSpinnerAngle;
    for (int i = 0; i < kSpinnerDots; ++i) {
        brush->SetOpacity(static_cast<float>(i + 1) / kSpinnerDots);
        // The dot stays near the top of the circle, and the rotation about the pivot carries it to
        // its place.
        target->SetTransform(Matrix3x2F::Rotation(angle, pivot));
        const Ellipse e{{(dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2},
                        (dot.right - dot.left) / 2,
                        (dot.bottom - dot.top) / 2};
        target->FillEllipse(e, brush);
        dot = {dot.left + 0.285714f, dot.top + 0.285714f, dot.right - 0.285714f,
               dot.bottom - 0.285714f};
        angle += 5.0f;
        // Keeps the angle after the first step, so each call starts 5 degrees further on. The
        // speed therefore follows the paint rate, and two spinners in one paint advance it twice.
        if (i == 0)
            m_fSpinnerAngle = angle;
    }
    brush->SetOpacity(1.0f);
    target->SetTransform(Matrix3x2F::Identity());
}

// Darkens the last thermal picture, if there is one, and writes the reason over it. Only the
// reconnecting state has a spinner, and a state without a case gets no text.
void CDrawEx::DrawFeverCamStatus(const pv::Rect& view) {
    if (view.IsEmpty())
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    target->SetTransform(Matrix3x2F::Identity());
    if (m_pFeverBitmap != nullptr && m_bFeverShown) {
        const RectF dst = ToRectF(view);
        target->DrawBitmap(m_pFeverBitmap, &dst, 1.0f, InterpolationMode::kLinear);
        // Black at 80 percent keeps a trace of the last picture visible while the white text stays
        // readable.
        FillRect(view, kBlack, 0.8f);
    }
    uint32_t id = 0;
    switch (static_cast<int>(m_nFeverState)) {
        case FEVER_STATE_GIVE_UP:
            id = kTextGiveUp;
            break;
        case FEVER_STATE_RETRY:
            id = kTextReconnecting;
            DrawSpinner(view);
            break;
        case FEVER_STATE_CONNECT_FAIL:
            id = kTextConnectFail;
            break;
        case FEVER_STATE_INIT_FAIL:
            id = kTextInitFail;
            break;
        case FEVER_STATE_NO_FRAME:
            id = kTextNoFrame;
            break;
        default:
            break;
    }
    if (id != 0)
        DrawStatusText(view, m_env.Context().LoadText(id));
}

void CDrawEx::DrawRealCamStatus(const pv::Rect& view) {
    if (view.IsEmpty())
        return;
    RenderTarget* target = m_pRecord->d2d.m_pBitmapTarget;
    target->SetTransform(Matrix3x2F::Identity());
    if (m_pRealBitmap != nullptr && m_bRealShown) {
        const RectF dst = ToRectF(view);
        target->DrawBitmap(m_pRealBitmap, &dst, 1.0f, InterpolationMode::kLinear);
        FillRect(view, kBlack, 0.7f);
    }
    CAppContext& context = m_env.Context();
    std::string text;
    switch (static_cast<int>(m_nRealState)) {
        case REAL_STATE_GIVE_UP:
            text = context.LoadText(kTextGiveUp);
            break;
        case REAL_STATE_CONNECTING:
            text = context.LoadText(kTextReconnecting);
            DrawSpinner(view);
            break;
        case REAL_STATE_FIRST_FAIL:
            text = context.LoadText(kTextConnectFail);
            break;
        case REAL_STATE_NO_FRAME:
            text = context.LoadText(kTextNoFrame);
            break;
        case REAL_STATE_GIVE_UP_NAMED: {
            // The library's text is a format with one "%s": the device name.
            const std::string format = context.LoadText(kTextRealGiveUpNamed);
            // The placeholder is replaced by hand and the text is not used as a format, so other
            // percent signs in it, or in the device name, stay as they are. Without a placeholder
            // the text is shown unchanged.
            const size_t at = format.find("%s");
            text = format;
            if (at != std::string::npos)
                text.replace(at, 2, context.GetRealCameraName());
            break;
        }
        case REAL_STATE_RECONNECTING:
            text = context.LoadText(kTextRealReconnecting);
            DrawSpinner(view);
            break;
        default:
            break;
    }
    DrawStatusText(view, text);
}

void CDrawEx::DrawDateTime() {
    const pv::LocalTime t = pv::GetLocalTime();
    CAppContext& context = m_env.Context();
    // The remainder keeps the id within the seven weekday texts, 50021 to 50027.
    const std::string weekday = context.LoadText(kTextSunday + (t.dayOfWeek % 7));
    const std::string text = pv::StrFormat(
        "%s %s", FormatDateTime(m_pRecord->env.DATETIME_FORMAT, t).c_str(), weekday.c_str());
    const pv::Rect c = GetClientRect();
    // The text is aligned to the right edge of its box, 15 pixels from the window's border, so a
    // longer date grows to the left.
    STRUCT_OUTLINE_TEXT request(
        text, "Arial", 35.0f, {c.right - 600, c.bottom - 60, c.right - 15, c.bottom - 15},
        TextAlignment::kTrailing, {245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1.0f}, kBlack, 1.0f,
        950);
    D2DDrawText(m_pRecord->d2d.m_pFactory, m_pRecord->d2d.m_pBitmapTarget,
                m_pRecord->d2d.m_pDWriteFactory, &request);
}

// Shows the mean temperature of the 3 by 3 pixels under a pointer that has rested on the thermal
// image for more than a second.
void CDrawEx::DrawCursorTemp(const pv::Rect& r) {
    if (m_pCurFrame == nullptr || !IsWindow())
        return;
    const pv::Point pt = ScreenToClient(GetCursorPos());
    // The real pointer position must equal the last one OnMouseMove stored; otherwise the pointer
    // has moved on without a message here, and the rest time does not apply to it.
    if (!(pt == m_ptCursor) || pt.x < r.left || pt.x >= r.right || pt.y < r.top ||
        pt.y >= r.bottom || m_env.Now() - m_dwCursorRestTick <= 1000)
        return;
    const STRUCT_VIEW_SCALE& scale = m_pRecord->viewFever;
    const int w = scale.nImageWidth, h = scale.nImageHeight;
    // The scales are divisors below, and a side under 3 would give std::clamp a lower bound above
    // its upper one, which is undefined.
    if (scale.fScaleX <= 0.0f || scale.fScaleY <= 0.0f || w < 3 || h < 3 || w > kIrFrameMaxWidth ||
        h > kIrFrameMaxHeight)
        return;
    // The scale is view pixels per image pixel: at a scale of 2, a pointer 101 pixels from the
    // left edge falls on image column 50.
    int xi = static_cast<int>((pt.x - r.left) / scale.fScaleX);
    int yi = static_cast<int>((pt.y - r.top) / scale.fScaleY);
    const pv::Rect square{xi - 1, yi - 1, xi + 1, yi + 1};
    // One pixel of margin keeps all nine samples inside the image. For a width of 384 the centre
    // stays within 1 to 382, so the columns read stay within 0 to 383.
    xi = std::clamp(xi, 1, w - 2);
    yi = std::clamp(yi, 1, h - 2);
    const bool fahrenheit = m_pRecord->env.TEMPERATURE_FORMAT == 1;
    float sum = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const float t = m_pCurFrame->pMeasuredTemp[(yi + dy) * w + xi + dx];
            sum += fahrenheit ? ConvertCelsToFah(t) : t;
        }
    }
    float value = sum / 9.0f;

    const int bbad = m_env.Camera().m_nBBADStatus;
    if (bbad == BBAD_DETECTED || bbad == BBAD_MANUAL) {
        CROIManager& roi = m_env.Roi();
        // Held while the slot is looked up and its rectangle read, so the item cannot be changed
        // by others who take this lock.
        CLockGuard guard(roi.GetLock());
        if (const STRUCT_ROI_ITEM* item = roi.FindSlot(kBBRoiSlot)) {
            const pv::Rect& bb = item->m_rcImage;
            // The whole sample square has to lie within the black body's region; a square across
            // its edge shows the measured mean.
            if (square.left >= bb.left && square.top >= bb.top && square.right <= bb.right &&
                square.bottom <= bb.bottom) {
                const float bbTemp = m_pRecord->env.BLACKBODY_TEMP;
                const float zero = m_pRecord->imageConfig.ZERO_OFFSET;
                // In Fahrenheit the offset counts as degrees Fahrenheit and is divided by 1.8
                // before the conversion. A black body of 35 °C with an offset of 0.9 gives 35.5
                // °C, which is 95.9 °F, or 95 plus 0.9.
                value = fahrenheit ? ConvertCelsToFah(bbTemp + zero / 1.8f) : bbTemp + zero;
            }
        }
    }
    const std::string text = pv::StrFormat(fahrenheit ? "[ %.1f °F ]" : "[ %.1f °C ]", value);
    // The label sits 15 to 45 pixels above the pointer, and KeepRectInside is given the thermal
    // view as its bounds.
    const pv::Rect box = KeepRectInside(r, {pt.x - 80, pt.y - 45, pt.x + 80, pt.y - 15});
    STRUCT_OUTLINE_TEXT request(text, "Arial", 25.0f, box, TextAlignment::kCenter, kWhite, kBlack,
                                1.0f, 950);
    D2DDrawText(m_pRecord->d2d.m_pFactory, m_pRecord->d2d.m_pBitmapTarget,
                m_pRecord->d2d.m_pDWriteFactory, &request);
}

void CDrawEx::DrawValueBox(const pv::Rect& c) {
    const STRUCT_ENVIRONMENT_INFO& env = m_pRecord->env;
    const float v = m_fMaxFaceTemp;
    // The limit is converted because m_fMaxFaceTemp is already in the display unit: it is printed
    // below with the unit sign and no conversion.
    const float lower = CAlarmStatus::ToDisplayUnit(*m_pRecord, env.ALARM_TEMP2);
    uint32_t colour = 0xFF0000;
    // The configured colours apply only with the alarm on. A value equal to the lower limit
    // already counts as above.
    if (m_pRecord->imageConfig.ALARM)
        colour = v < lower ? env.BELOW_FACE_COLOR : env.ABOVE_FACE_COLOR;
    // Exactly zero stands for "no value" and is shown as a dash.
    const std::string text =
        v == 0.0f ? std::string("-")
                  : pv::StrFormat("%.1f %s", v, env.TEMPERATURE_FORMAT == 1 ? "°F" : "°C");
    const pv::Rect box{c.left + 10, c.top + 20, c.left + 410, c.top + 120};
    STRUCT_OUTLINE_TEXT request(text, "Arial", 70.0f, box, TextAlignment::kCenter, ColorOf(colour),
                                kWhite, 2.0f, 950);
    D2DDrawText(m_pRecord->d2d.m_pFactory, m_pRecord->d2d.m_pBitmapTarget,
                m_pRecord->d2d.m_pDWriteFactory, &request);
    if (SolidColorBrush* brush = m_pRecord->d2d.m_pBrush) {
        brush->SetColor({80 / 255.0f, 80 / 255.0f, 80 / 255.0f, 1.0f});
        brush->SetOpacity(1.0f);
        m_pRecord->d2d.m_pBitmapTarget->DrawRoundedRectangle({ToRectF(box), 4.0f, 4.0f}, brush,
                                                             1.0f);
    }
}

// Turns the detector's three 8-bit images into bitmaps for the debug overlay. DrawFrame calls it
// only for a new frame with the debug view on, which saves the conversion otherwise.
void CDrawEx::UpdateDebugBitmaps() {
    if (m_pCurFrame == nullptr)
        return;
    const int w = m_pRecord->viewFever.nImageWidth, h = m_pRecord->viewFever.nImageHeight;
    if (w <= 0 || h <= 0 || w > kIrFrameMaxWidth || h > kIrFrameMaxHeight)
        return;
    const size_t n = static_cast<size_t>(w) * h;
    // The buffer is a member, so paints of the same image size reuse its memory.
    m_vGreyScratch.resize(n);
    const uint8_t* images[] = {m_pCurFrame->pBackground, m_pCurFrame->pDetect, m_pCurFrame->pMask};
    // Paired with the images by position, so both lists must keep the same order.
    Bitmap* bitmaps[] = {m_pDebugBitmap1, m_pDebugBitmap2, m_pDebugBitmap3};
    for (int k = 0; k < 3; ++k) {
        if (bitmaps[k] == nullptr)
            continue;
        const SizeU size = bitmaps[k]->GetPixelSize();
        // A bitmap of another size is skipped, because the copy would read the scratch buffer with
        // the wrong row count or width.
        if (static_cast<int>(size.width) != w || static_cast<int>(size.height) != h)
            continue;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t g = images[k][i];
            // The grey value goes into all three colour channels with full alpha: 0x80 becomes
            // 0xFF808080.
            m_vGreyScratch[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
        bitmaps[k]->CopyFromMemory(nullptr, m_vGreyScratch.data(), static_cast<uint32_t>(w) * 4);
    }
}
