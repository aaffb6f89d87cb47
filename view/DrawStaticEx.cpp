/*
 * Paints a panel showing one temperature or a waiting text. Init needs an existing window, because
 * it makes the drawing objects from the client rectangle; OnPaint does nothing while either target
 * is missing. A paint goes through Draw into an off-screen back target, which is then presented to
 * the window in one go. While waiting, Draw also moves the highlight one step, so the speed of the
 * animation follows the number of paints.
 */
#include "view/DrawStaticEx.h"

#include <string>

#include "camera/CameraManager.h"
#include "camera/DetectFace.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/config/ConfigIni.h"
#include "core/log/LoggerEx.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"

using namespace pv::gfx;

namespace {

constexpr uint32_t kTextWaiting = 50210;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;

}  // namespace

bool IsDialogCloseKey(const pv::kit::Msg& msg) {
    return msg.message == pv::kit::kWmKeyDown &&
           (msg.wParam == kVkReturn || msg.wParam == kVkEscape);
}

CDrawStaticEx::CDrawStaticEx() = default;

CDrawStaticEx::CDrawStaticEx(STRUCT_LIVE_VIEW_ENV env) : m_env(std::move(env)) {}

CDrawStaticEx::~CDrawStaticEx() {
    DebugPrint("[ %s ] Start.", "CDrawStaticEx::~CDrawStaticEx");
    SafeRelease(m_pBackTarget);
    SafeRelease(m_pDWriteFactory);
    SafeRelease(m_pWICFactory);
    SafeRelease(m_pHwndTarget);
    SafeRelease(m_pD2DFactory);
    DebugPrint("[ %s ] End.", "CDrawStaticEx::~CDrawStaticEx");
    DestroyWindow();
}

void CDrawStaticEx::Init(STRUCT_CAMERA_RECORD* record) {
    const pv::Rect client = GetClientRect();
    UseEnableD2D(this, &client, &m_pD2DFactory, &m_pHwndTarget, &m_pWICFactory, &m_pDWriteFactory,
                 &m_pBackTarget);
    m_pCameraRecord = record;
}

void CDrawStaticEx::OnClose() {
    DebugPrint("[ %s ] Start.", "CDrawStaticEx::OnClose");
    Window::OnClose();
    DebugPrint("[ %s ] End.", "CDrawStaticEx::OnClose");
}

void CDrawStaticEx::OnDestroy() {
    DebugPrint("[ %s ] Start.", "CDrawStaticEx::OnDestroy");
    Window::OnDestroy();
    DebugPrint("[ %s ] End.", "CDrawStaticEx::OnDestroy");
}

// Only the window target is resized here; the next OnPaint sees that the back target differs in
// size and remakes it. Negative sizes become 0 first, since -1 cast to unsigned would ask for
// 4294967295 pixels.
void CDrawStaticEx::OnSize(uint32_t, int32_t cx, int32_t cy) {
    if (m_pHwndTarget != nullptr)
        m_pHwndTarget->Resize(
            {static_cast<uint32_t>(cx < 0 ? 0 : cx), static_cast<uint32_t>(cy < 0 ? 0 : cy)});
}

// Only a height of exactly 1080 gets the larger pair: a value is drawn at 70 there, but at 45 on a
// monitor 1440 high.
float CDrawStaticEx::FontSize(int monitorHeight, bool waiting) {
    if (monitorHeight == 1080)
        return waiting ? 40.0f : 70.0f;
    return waiting ? 25.0f : 45.0f;
}

// A missing detector counts as waiting too, so the panel shows no value before one exists.
bool CDrawStaticEx::IsWaiting() const {
    const CDetectFace* detector = m_env.Context().GetDetectFace();
    return detector == nullptr || detector->m_nState == kDetectLearning;
}

// The position turns round one step before either end: it climbs from 0.005 to about 0.995 in some
// 198 calls, then falls back. This keeps the peak of the highlight inside 0..1.
void CDrawStaticEx::AdvanceSweep() {
    if (m_bSweepForward) {
        m_fSweepPos += kSweepStep;
        if (m_fSweepPos >= 1.0f - kSweepStep)
            m_bSweepForward = 0;
    } else {
        m_fSweepPos -= kSweepStep;
        if (m_fSweepPos <= kSweepStep)
            m_bSweepForward = 1;
    }
}

void CDrawStaticEx::OnPaint() {
    if (m_pHwndTarget == nullptr || m_pBackTarget == nullptr)
        return;
    const SizeU window = m_pHwndTarget->GetPixelSize();
    const SizeU back = m_pBackTarget->GetPixelSize();
    if (window.width != back.width || window.height != back.height) {
        // The old target must go before the call below stores a new pointer in the same member, or
        // it would leak.
        SafeRelease(m_pBackTarget);
        if (Failed(m_pHwndTarget->CreateCompatibleRenderTarget(nullptr, &m_pBackTarget)))
            return;
        // The mode belongs to the target, not the window, so each newly made one needs it again.
        m_pBackTarget->SetAntialiasMode(AntialiasMode::kAliased);
    }
    const pv::Rect client = GetClientRect();
    Draw(m_pBackTarget, client);
    D2DPresentBackBuffer(m_pHwndTarget, m_pBackTarget, client);
}

void CDrawStaticEx::Draw(RenderTarget* target, const pv::Rect& client) {
    CAppContext& context = m_env.Context();
    const CConfigIni& config = m_env.Config();
    const ColorF background = ColorOf(context.m_clrDlgBack);
    const ColorF highlight = ColorOf(config.m_clrHighlight);
    const RectF rect = ToRectF(client);

    target->BeginDraw();
    target->Clear(background);
    target->SetTransform(Matrix3x2F::Identity());
    // Stays null if the brush can't be made; the border at the end is then left out and the rest
    // is still drawn.
    SolidColorBrush* border = nullptr;
    target->CreateSolidColorBrush({80 / 255.0f, 80 / 255.0f, 80 / 255.0f, 1.0f}, &border);

    // Read once, so that the sweep, text, size and colour agree within a frame.
    const bool waiting = IsWaiting();
    if (waiting) {
        // The highlight is a band 0.1 wide that fades into the background on both sides: at
        // position 0.5 it starts at 0.45, peaks at 0.5 and ends at 0.55.
        const GradientStop stops[] = {{0.0f, background},
                                      {m_fSweepPos - 0.05f, background},
                                      {m_fSweepPos, highlight},
                                      {m_fSweepPos + 0.05f, background},
                                      {1.0f, background}};
        LinearGradientBrush* sweep = nullptr;
        // The stops move with every step, so the brush is made anew for each frame and released
        // right after use.
        if (Succeeded(target->CreateLinearGradientBrush(
                {rect.left, rect.top}, {rect.right, rect.top}, stops, 5, &sweep))) {
            target->FillRoundedRectangle({rect, 4.0f, 4.0f}, sweep);
            sweep->Release();
        }
        AdvanceSweep();
    }

    // Without a connected camera no text is drawn, not even the dash; background, border and any
    // sweep remain.
    if (m_env.Camera().m_bConnected) {
        // Waiting wins over a value, and exactly 0 gives the dash. The value is not converted
        // here, only labelled: 36.62 becomes "36.6 °C", or "36.6 °F" when the record's format is
        // 1. A missing record means °C.
        std::string text;
        if (waiting)
            text = context.LoadText(kTextWaiting);
        else if (m_fValue != 0.0f)
            text = pv::StrFormat(
                "%.1f %s", m_fValue,
                m_pCameraRecord != nullptr && m_pCameraRecord->env.TEMPERATURE_FORMAT == 1 ? "°F"
                                                                                           : "°C");
        else
            text = "-";
        const pv::Rect monitor =
            context.GetMonitorRect(static_cast<unsigned>(context.m_nMonitorSeq));
        STRUCT_OUTLINE_TEXT request(
            text, "Arial", FontSize(monitor.Height(), waiting), client, TextAlignment::kCenter,
            waiting ? highlight : ColorOf(m_clrValue), {1.0f, 1.0f, 1.0f, 1.0f}, 2.0f, 950);
        D2DDrawText(m_pD2DFactory, target, m_pDWriteFactory, &request);
    }

    if (border != nullptr) {
        const RectF frame{1.0f, 1.0f, rect.right, rect.bottom};
        target->DrawRoundedRectangle({frame, 4.0f, 4.0f}, border, 1.0f);
        border->Release();
    }
    target->EndDraw();
}
