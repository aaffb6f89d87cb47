/*
 * Prepares the live view for a camera record and decides where its two images go. Init stores the
 * record and the other partners first, because creating the drawing resources and the layout read
 * them. OnSize fits the window target and the buttons to the new size, then UpdateLayout writes
 * the image rectangles for the display type into the record's views. Bitmaps belong to the
 * record's off-screen target, so they are released and created anew along with it. Without a
 * record, resource creation stops early and the layout leaves the views alone.
 */
#include "view/DrawEx.h"

#include "camera/CameraManager.h"
#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "view/D2DHelper.h"
#include "view/DrawStaticEx.h"
#include "view/IsothermBar.h"
#include "view/OutputManager.h"
#include "view/ResourceIds.h"

using namespace pv::gfx;

CDrawEx::CDrawEx() : CDrawEx(STRUCT_LIVE_VIEW_ENV{}) {}

// The clock passed to the alarm reads m_env, which is declared before m_alarm and so already
// exists when the alarm is built.
CDrawEx::CDrawEx(STRUCT_LIVE_VIEW_ENV env)
    : m_env(std::move(env)), m_alarm(this, [this] { return m_env.Now(); }) {
    // Ticks left at 0 would make the first measured age as large as the clock itself.
    const uint32_t now = m_env.Now();
    m_dwFeverFrameTick = now;
    m_dwRealFrameTick = now;
    m_dwCursorRestTick = now;
}

// The window is destroyed here because in the base destructor this class's members and overrides
// would already be gone.
CDrawEx::~CDrawEx() {
    ReleaseD2DResources();
    ClearFaceTracks();
    DestroyWindow();
}

void CDrawEx::ReleaseD2DResources() {
    SafeRelease(m_pDebugBitmap1);
    SafeRelease(m_pDebugBitmap2);
    SafeRelease(m_pDebugBitmap3);
    SafeRelease(m_pFormat15);
    SafeRelease(m_pFormat20);
    SafeRelease(m_pFormat30);
    SafeRelease(m_pFeverBitmap);
    SafeRelease(m_pRealBitmap);
    SafeRelease(m_pLogoBitmap);
    // Newly created bitmaps hold no picture, so the flags that claim one must fall together with
    // the old bitmaps.
    m_bFeverShown = false;
    m_bRealShown = false;
}

void CDrawEx::Init(pv::MessageTarget* owner, CIsothermBar* isothermBar,
                   STRUCT_CAMERA_RECORD* record, CDrawStaticEx* valuePanel) {
    m_hOwner = owner;
    m_pIsothermBar = isothermBar;
    m_pRecord = record;
    m_pValuePanel = valuePanel;
    // The PIP rectangle is held here, in the context and by the ROI manager, and the three have to
    // change together.
    m_rcPip = kDefaultPip;
    m_env.Context().m_rcLivePip = m_rcPip;
    m_env.Roi().SetLivePipRect(m_rcPip);
    // A connect reallocates the pool: the frame on show is no longer ours.
    m_pCurFrame = nullptr;
    m_bNewFrame = false;
    InitD2DResources();
    InitMenuButtons();
    SetTimer(kFrameWatchTimer, kFrameWatchPeriodMs);
}

// With no record or a failed InitD2D this returns with the old formats and bitmaps released and no
// new ones made, so drawers must cope without them.
void CDrawEx::InitD2DResources() {
    ReleaseD2DResources();
    if (m_pRecord == nullptr)
        return;
    _screen_direct2d_& d2d = m_pRecord->d2d;
    // The stroke belongs to the record, so ReleaseD2DResources does not reach it; it is made again
    // once InitD2D has succeeded.
    SafeRelease(m_pRecord->d2d.m_pDashStroke);
    if (Failed(d2d.InitD2D(this, GetClientRect()))) {
        DebugPrint(">> [ E ] Direct2D Initailize Fail.");
        return;
    }
    m_pRecord->CreateDashStrokeStyle();
    D2DSetTextFormat(d2d.m_pDWriteFactory, "Arial", &m_pFormat15, 400, FontStyle::kNormal, 15.0f);
    D2DSetTextFormat(d2d.m_pDWriteFactory, "Arial", &m_pFormat20, 400, FontStyle::kNormal, 20.0f);
    D2DSetTextFormat(d2d.m_pDWriteFactory, "Arial", &m_pFormat30, 950, FontStyle::kNormal, 30.0f);
    D2DGetBitmapFromPNG(d2d.m_pWICFactory, d2d.m_pBitmapTarget, res::kLogo, res::kPng,
                        &m_pLogoBitmap);

    // The alpha byte of the camera pixels is ignored, so the images are opaque; at 96 DPI one
    // bitmap pixel is one DIP.
    const BitmapProperties props{AlphaMode::kIgnore, 96.0f, 96.0f};
    const int w = m_pRecord->viewFever.nImageWidth, h = m_pRecord->viewFever.nImageHeight;
    // A negative size would turn into a huge unsigned one, such as -1 into 4294967295, so it
    // becomes 0.
    const SizeU thermal{static_cast<uint32_t>(w > 0 ? w : 0), static_cast<uint32_t>(h > 0 ? h : 0)};
    auto create = [&](SizeU size, Bitmap** bitmap) {
        // No pixels are supplied, so there is nothing to show until a first copy. A failure is
        // traced and the remaining bitmaps are still tried.
        const Result hr = d2d.m_pBitmapTarget->CreateBitmap(size, nullptr, 0, props, bitmap);
        if (Failed(hr))
            TraceD2DFail("CDrawEx CreateBitmap", hr);
    };
    create(thermal, &m_pFeverBitmap);
    create({kRealFrameWidth, kRealFrameHeight}, &m_pRealBitmap);
    create(thermal, &m_pDebugBitmap1);
    create(thermal, &m_pDebugBitmap2);
    create(thermal, &m_pDebugBitmap3);
    // D2DDrawText leaves the target in this same mode after a successful draw.
    d2d.m_pBitmapTarget->SetAntialiasMode(AntialiasMode::kAliased);
}

// Each band takes half the width and is centred vertically. A 1280x720 client gives mid 640,
// height 360 and top 180, so left is {0, 180, 640, 540} and right is {640, 180, 1280, 540}. The
// divisor lies just under 16/9, so the cast yields 360 and not 359. Client height is no limit: at
// 1280x300 the top is -30.
void CDrawEx::GetBands(const pv::Rect& client, pv::Rect& left, pv::Rect& right) {
    const int mid = (client.left + client.right) / 2;
    const int h = static_cast<int>(static_cast<float>(mid - client.left) / 1.77777f);
    const int top = (client.top + client.bottom) / 2 - h / 2;
    left = {client.left, top, mid, top + h};
    right = {mid, top, client.right, top + h};
}

void CDrawEx::GetViewRect(pv::Rect& out, bool thermal) const {
    const pv::Rect client = GetClientRect();
    const pv::Rect empty{0, 0, 0, 0};
    pv::Rect left, right;
    GetBands(client, left, right);
    // A missing record counts as display type 0. An image that the layout leaves out gets an empty
    // rectangle here, unlike in GetOverlayRects.
    switch (m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0) {
        case DISPLAY_SIDE_BY_SIDE:
            out = thermal ? left : right;
            break;
        case DISPLAY_THERMAL_PIP:
            out = thermal ? client : m_rcPip;
            break;
        case DISPLAY_REAL_PIP:
            out = thermal ? m_rcPip : client;
            break;
        case DISPLAY_THERMAL_ONLY:
            out = thermal ? client : empty;
            break;
        case DISPLAY_REAL_ONLY:
            out = thermal ? empty : client;
            break;
        default:
            out = empty;
            break;
    }
}

bool CDrawEx::GetOverlayRects(pv::Rect& thermal, pv::Rect& visible) const {
    const pv::Rect client = GetClientRect();
    // Both start as the client, so the cases below replace just the image that does not fill it.
    thermal = visible = client;
    switch (m_pRecord != nullptr ? static_cast<int>(m_pRecord->nDisplayType) : 0) {
        case DISPLAY_SIDE_BY_SIDE:
            GetBands(client, thermal, visible);
            return true;
        case DISPLAY_THERMAL_PIP:
        case DISPLAY_THERMAL_ONLY:
            visible = m_rcPip;
            return true;
        case DISPLAY_REAL_PIP:
        case DISPLAY_REAL_ONLY:
            thermal = m_rcPip;
            return true;
        default:
            return false;
    }
}

void CDrawEx::UpdateLayout() {
    if (m_pRecord != nullptr) {
        const pv::Rect client = GetClientRect();
        pv::Rect left, right;
        GetBands(client, left, right);
        pv::Rect thermal = client, visible = client, bar{0, 0, 0, 0};
        bool hasBar = true;
        switch (static_cast<int>(m_pRecord->nDisplayType)) {
            case DISPLAY_SIDE_BY_SIDE:
                thermal = left;
                visible = right;
                bar = left;
                break;
            case DISPLAY_THERMAL_PIP:
                visible = m_rcPip;
                bar = client;
                break;
            case DISPLAY_REAL_PIP:
                thermal = m_rcPip;
                hasBar = false;
                break;
            case DISPLAY_THERMAL_ONLY:
                // The image not on show still gets a band for its view scale, where GetViewRect
                // would answer an empty rectangle.
                visible = right;
                bar = client;
                break;
            case DISPLAY_REAL_ONLY:
                thermal = left;
                hasBar = false;
                break;
            default:
                hasBar = false;
                break;
        }
        m_pRecord->viewFever.rcView = thermal;
        m_pRecord->viewFever.Update();
        m_pRecord->viewReal.rcView = visible;
        m_pRecord->viewReal.Update();
        // When the visible image fills the client, the bar keeps its previous rectangle.
        if (hasBar) {
            // The bar is 20 wide, ends 70 short of the right edge and is inset 30 at top and
            // bottom: a 1280x720 client gives {1190, 30, 1210, 690}, and full view moves the top
            // to 130.
            m_rcIsothermBar = {bar.right - 90, bar.top + 30, bar.right - 70, bar.bottom - 30};
            const int type = m_pRecord->nDisplayType;
            if ((type == DISPLAY_THERMAL_PIP || type == DISPLAY_THERMAL_ONLY) &&
                m_env.Context().m_bFullView)
                m_rcIsothermBar.top += 100;
            if (m_pIsothermBar != nullptr)
                m_pIsothermBar->m_rcBar = m_rcIsothermBar;
        }
    }
    // Comes after both views are updated, so the regions meet the new scales; it runs without a
    // record too.
    m_env.Roi().UpdateScreenCoords();
}

// Before a window target exists there is nothing to resize, as InitD2DResources takes the client
// size itself. Negative sizes become 0 before the unsigned cast.
void CDrawEx::OnSize(uint32_t, int32_t cx, int32_t cy) {
    if (m_pRecord != nullptr && m_pRecord->d2d.m_pHwndTarget != nullptr)
        m_pRecord->d2d.m_pHwndTarget->Resize(
            {static_cast<uint32_t>(cx < 0 ? 0 : cx), static_cast<uint32_t>(cy < 0 ? 0 : cy)});
    m_btnStrip.Layout(cx);
    UpdateLayout();
}

bool CDrawEx::PreTranslateMessage(const pv::kit::Msg& msg) {
    return IsDialogCloseKey(msg);
}

void CDrawEx::ClearFaceTracks() {
    m_faceTracks.clear();
}

bool CDrawEx::IsFullView() const {
    return m_env.Context().m_bFullView;
}

void CDrawEx::OnTimer(uint32_t id) {
    if (id == kFrameWatchTimer)
        WatchFrames();
}

// Called through the IAlarmOutputs pointer that m_alarm received at construction; the record is
// whichever one Init stored last.
void CDrawEx::StartAlarm(float temp, int count) {
    m_env.Output().StartAlarmOutputs(m_pRecord, temp, count);
}

void CDrawEx::EndAlarm() {
    m_env.Output().StopAlarmOutputs(m_pRecord);
}
