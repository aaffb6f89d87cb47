/*
 * Paints a title bar and turns clicks on its three buttons into messages posted to a target.
 * Drawing goes to an off-screen target that is then presented to the window's target; the button
 * pictures are loaded against the off-screen one, so both are renewed together after a size
 * change. The mouse handlers pass each point to m_btnStrip, whose hover and press states decide
 * what Draw highlights and whether a release counts as a click. OnInitDialog makes the drawing
 * resources before the buttons, because loading the pictures needs them.
 */
#include "app/CaptionBarDlg.h"

#include "app/res/CaptionBarDlgTemplate.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/Messages.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/os/format.h"
#include "view/D2DHelper.h"
#include "view/DrawStaticEx.h"
#include "view/LibraryMenu.h"
#include "view/ResourceIds.h"

using namespace pv::gfx;

CCaptionBarDlg::CCaptionBarDlg(pv::MessageTarget* target, pv::kit::Window* parent,
                               CAppContext* context)
    : Dialog(CaptionBarDlgTemplate(), parent), m_hTargetWnd(target), m_pContext(context) {}

CCaptionBarDlg::~CCaptionBarDlg() {
    DebugPrint("[ %s ] Start.", "CCaptionBarDlg::~CCaptionBarDlg");
    // Objects made from a target or a factory are released before it, so the D2D factory goes
    // last.
    SafeRelease(m_pLargeFormat);
    SafeRelease(m_pTitleFormat);
    SafeRelease(m_pBrush);
    SafeRelease(m_pBackTarget);
    SafeRelease(m_pDWriteFactory);
    SafeRelease(m_pWICFactory);
    SafeRelease(m_pHwndTarget);
    SafeRelease(m_pD2DFactory);
    DebugPrint("[ %s ] End.", "CCaptionBarDlg::~CCaptionBarDlg");
}

CAppContext& CCaptionBarDlg::Context() const {
    return m_pContext ? *m_pContext : CAppContext::GetInstance();
}

// The title comes from the configuration singleton, even when the dialog was given a context of
// its own.
std::string CCaptionBarDlg::TitleText() {
    return pv::StrFormat("%s %s", CConfigIni::GetInstance().GetProgramTitle().c_str(),
                         GetFileVersionText().c_str());
}

std::vector<pv::kit::MenuItem> CCaptionBarDlg::BuildMonitorMenu(const CAppContext& context) {
    std::vector<pv::kit::MenuItem> menu;
    const auto& monitors = context.GetMonitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        pv::kit::MenuItem item;
        // The id carries the position: the third monitor, index 2, gets 50002, and subtracting
        // kMonitorCommand gives the index back.
        item.id = kMonitorCommand + static_cast<uint32_t>(i);
        item.text = monitors[i]->strName;
        item.checked = static_cast<int>(i) == context.m_nMonitorSeq;
        menu.push_back(item);
    }
    return menu;
}

// Changes only the check marks of the menu kept in button 0; the context's m_nMonitorSeq stays as
// it is. An index that no item has leaves the whole menu unchecked.
void CCaptionBarDlg::CheckMonitor(int index) {
    for (auto& item : m_btnStrip.m_aButtons[0].m_menu)
        item.checked = item.id == kMonitorCommand + static_cast<uint32_t>(index);
}

bool CCaptionBarDlg::OnInitDialog() {
    InitD2DResources();
    InitCaptionButtons();
    Invalidate();
    return true;
}

void CCaptionBarDlg::InitD2DResources() {
    const pv::Rect client = GetClientRect();
    UseEnableD2D(this, &client, &m_pD2DFactory, &m_pHwndTarget, &m_pWICFactory, &m_pDWriteFactory,
                 &m_pBackTarget);
    // Without an off-screen target there is no brush either, and OnPaint returns early, so the
    // dialog still opens but the bar stays unpainted.
    if (m_pBackTarget)
        m_pBackTarget->CreateSolidColorBrush({1.0f, 1.0f, 1.0f, 1.0f}, &m_pBrush);
    D2DSetTextFormat(m_pDWriteFactory, "Arial", &m_pTitleFormat, 950, FontStyle::kNormal, 15.0f);
    D2DSetTextFormat(m_pDWriteFactory, "Arial", &m_pLargeFormat, 950, FontStyle::kNormal, 30.0f);
}

void CCaptionBarDlg::InitCaptionButtons() {
    // Count and sizes go in before Layout and LoadImages, which are not given them as arguments.
    m_btnStrip.m_nCount = kButtonCount;
    m_btnStrip.m_nButtonWidth = kButtonWidth;
    m_btnStrip.m_nButtonHeight = kButtonHeight;
    m_btnStrip.m_nImageWidth = kButtonWidth;
    m_btnStrip.m_nImageHeight = kButtonHeight;
    m_btnStrip.Layout(GetClientRect().Width());
    m_btnStrip.m_aButtons[0].m_menu = BuildMonitorMenu(Context());
    // The picture ids are picked from the theme once, here. OnPaint may load the pictures again
    // but does not choose new ids.
    const bool dark = Context().m_bDarkTheme;
    m_btnStrip.m_aButtons[0].m_nImageId =
        static_cast<int>(dark ? res::kCaptionMonitorDark : res::kCaptionMonitorLight);
    m_btnStrip.m_aButtons[1].m_nImageId =
        static_cast<int>(dark ? res::kCaptionSettingsDark : res::kCaptionSettingsLight);
    m_btnStrip.m_aButtons[2].m_nImageId =
        static_cast<int>(dark ? res::kCaptionExitDark : res::kCaptionExitLight);
    // Settings and exit post a plain command, so their menu flag is cleared; only button 0 comes
    // with a menu.
    m_btnStrip.m_aButtons[1].m_bHasMenu = 0;
    m_btnStrip.m_aButtons[2].m_bHasMenu = 0;
    m_btnStrip.LoadImages(m_pWICFactory, m_pBackTarget);
}

void CCaptionBarDlg::OnPaint() {
    if (m_pHwndTarget == nullptr || m_pBackTarget == nullptr)
        return;
    // OnSize resizes only the window's target, so a difference in size shows here that the
    // off-screen target is out of date.
    const SizeU window = m_pHwndTarget->GetPixelSize();
    const SizeU back = m_pBackTarget->GetPixelSize();
    if (window.width != back.width || window.height != back.height) {
        // The buttons' pictures belong to the old target.
        SafeRelease(m_pBrush);
        SafeRelease(m_pBackTarget);
        // On failure this paint ends with nothing drawn or presented.
        if (Failed(m_pHwndTarget->CreateCompatibleRenderTarget(nullptr, &m_pBackTarget)))
            return;
        // The mode, the brush and the pictures go with the target, so all three are set up again
        // before Draw uses the new one.
        m_pBackTarget->SetAntialiasMode(AntialiasMode::kPerPrimitive);
        m_pBackTarget->CreateSolidColorBrush({1.0f, 1.0f, 1.0f, 1.0f}, &m_pBrush);
        m_btnStrip.LoadImages(m_pWICFactory, m_pBackTarget);
    }
    // The bar is composed off screen and shown in one step; with OnEraseBkgnd erasing nothing, no
    // half-drawn state reaches the window.
    Draw(m_pBackTarget);
    D2DPresentBackBuffer(m_pHwndTarget, m_pBackTarget, GetClientRect());
}

void CCaptionBarDlg::Draw(RenderTarget* target) {
    const pv::Rect client = GetClientRect();
    target->BeginDraw();
    target->SetTransform(Matrix3x2F::Identity());
    target->Clear(ColorOf(Context().m_clrDlgBack));
    // Band, title and buttons all need the brush; without it only the cleared background appears.
    if (m_pBrush) {
        RectF band = ToRectF(client);
        // The band leaves 4 free above and 10 below: in a bar 50 high it runs from 4 to 40.
        band.top += 4.0f;
        band.bottom -= 10.0f;
        m_pBrush->SetColor(ColorOf(CConfigIni::GetInstance().m_clrHighlight));
        target->FillRectangle(band, m_pBrush);
        if (m_pTitleFormat) {
            const std::string title = TitleText();
            m_pBrush->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
            target->DrawText(title.c_str(), static_cast<uint32_t>(title.size()), m_pTitleFormat,
                             band, m_pBrush);
        }
        for (int i = 0; i < kButtonCount; ++i) {
            const STRUCT_STRIP_BUTTON& b = m_btnStrip.m_aButtons[i];
            // Pressed wins over hover when both are set. The fill is partly transparent, so the
            // band shows through, and it is drawn before the picture so that it lies behind it.
            if (b.m_bHover || b.m_bPressed) {
                m_pBrush->SetColor(b.m_bPressed
                                       ? ColorF{150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 0.7f}
                                       : ColorF{62 / 255.0f, 123 / 255.0f, 188 / 255.0f, 0.7f});
                target->FillRectangle(ToRectF(b.m_rcButton), m_pBrush);
            }
            if (b.m_pImage) {
                const RectF image = ToRectF(b.m_rcImage);
                target->DrawBitmap(b.m_pImage, &image);
            }
        }
    }
    target->EndDraw();
}

void CCaptionBarDlg::OnSize(uint32_t, int32_t cx, int32_t cy) {
    // The target takes unsigned sizes, so a negative width or height is held at 0 instead of
    // wrapping to a huge number.
    if (m_pHwndTarget)
        m_pHwndTarget->Resize(
            {static_cast<uint32_t>(cx < 0 ? 0 : cx), static_cast<uint32_t>(cy < 0 ? 0 : cy)});
    m_btnStrip.Layout(cx);
    Invalidate();
}

void CCaptionBarDlg::OnClose() {
    DebugPrint("[ %s ] Start.", "CCaptionBarDlg::OnClose");
    DestroyWindow();
    DebugPrint("[ %s ] End.", "CCaptionBarDlg::OnClose");
}

void CCaptionBarDlg::OnDestroy() {
    DebugPrint("[ %s ] Start.", "CCaptionBarDlg::OnDestroy");
    Dialog::OnDestroy();
    DebugPrint("[ %s ] End.", "CCaptionBarDlg::OnDestroy");
}

void CCaptionBarDlg::PostNcDestroy() {
    DebugPrint("[ %s ] Start.", "CCaptionBarDlg::PostNcDestroy");
    // As the object deletes itself once its window is gone, no member may be used after the base
    // call; the line that follows needs only literals.
    Dialog::PostNcDestroy();
    DebugPrint("[ %s ] End.", "CCaptionBarDlg::PostNcDestroy");
}

void CCaptionBarDlg::OnLButtonDown(uint32_t flags, pv::Point pt) {
    if (m_btnStrip.OnLButtonDown(pt)) {
        // The pressed index is copied because the strip handles the release before it is compared.
        // The capture brings that release here even when the mouse has left the bar.
        m_nPressedButton = m_btnStrip.m_nPressed;
        SetCapture();
        Invalidate();
        return;
    }
    Dialog::OnLButtonDown(flags, pt);
}

void CCaptionBarDlg::OnMouseMove(uint32_t flags, pv::Point pt) {
    if (m_btnStrip.OnMouseMove(pt))
        Invalidate();
    Dialog::OnMouseMove(flags, pt);
}

void CCaptionBarDlg::OnLButtonUp(uint32_t flags, pv::Point pt) {
    // Taken and cleared first, so every release, wherever it ends, leaves -1 for the next press.
    const int pressed = m_nPressedButton;
    m_nPressedButton = -1;
    if (HasCapture())
        ReleaseCapture();
    if (m_btnStrip.OnLButtonUp(pt)) {
        // Only a press that ends over the button it began on counts.
        if (pressed >= 0 && pressed == m_btnStrip.m_nHover &&
            m_btnStrip.m_aButtons[pressed].m_bHover)
            OnCaptionButton(pressed);
        // Reset whether or not a command was posted, so a press dragged off its button leaves no
        // highlight behind.
        m_btnStrip.ResetStates();
        Invalidate();
    }
    Dialog::OnLButtonUp(flags, pt);
}

void CCaptionBarDlg::OnCaptionButton(int index) {
    // The popup menu the main window opens uses the small font.
    SetKitMenuFont(Context().m_lfSmall);
    if (!m_hTargetWnd)
        return;
    switch (index) {
        case 0:
            // The message carries a pointer into this object's strip, not a copy, and is handled
            // after this call returns, so the dialog must still exist by then.
            m_hTargetWnd->PostMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_MENU,
                                      reinterpret_cast<intptr_t>(&m_btnStrip.m_aButtons[0]));
            break;
        case 1:
            m_hTargetWnd->PostMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_SETTINGS, 0);
            break;
        case 2:
            m_hTargetWnd->PostMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_EXIT, 0);
            break;
        default:
            break;
    }
}

bool CCaptionBarDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    // The base class is not asked: a close key is reported as handled here, and other messages go
    // on their normal way.
    return IsDialogCloseKey(msg);
}
