// The main window's own title bar: a child dialog (template 158) along the
// main window's top edge that paints the program title and version on the
// highlight band and carries the monitor, settings and exit buttons. It acts
// on none of them: each posts UM_CAPTION_COMMAND to the main window.
// UI thread only. Made with new: it deletes itself once its window is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/kit/dialog.h"
#include "platform/kit/menu.h"
#include "platform/os/message_target.h"
#include "view/ImageButtonStrip.h"

class CAppContext;

class CCaptionBarDlg : public pv::kit::Dialog {
public:
    static constexpr int kButtonCount = 3;
    static constexpr int kButtonWidth = 32;
    static constexpr int kButtonHeight = 24;
    static constexpr uint32_t kMonitorCommand = 50000;  // + monitor index

    // target hears UM_CAPTION_COMMAND; context null is the program's.
    CCaptionBarDlg(pv::MessageTarget* target, pv::kit::Window* parent,
                   CAppContext* context = nullptr);
    ~CCaptionBarDlg() override;

    // The monitor menu: one item per monitor of the context, 50000 + index,
    // the current monitor checked.
    static std::vector<pv::kit::MenuItem> BuildMonitorMenu(const CAppContext& context);
    // Checks item 50000 + index of the monitor menu and unchecks the others.
    void CheckMonitor(int index);
    // "%s %s" of the program title and the version text.
    static std::string TitleText();

    // Posts the button's command (0 monitor menu, 1 settings, 2 exit).
    void OnCaptionButton(int index);

    const CImageButtonStrip& GetStrip() const { return m_btnStrip; }

protected:
    bool OnInitDialog() override;
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnLButtonDown(uint32_t flags, pv::Point pt) override;
    void OnLButtonUp(uint32_t flags, pv::Point pt) override;
    void OnMouseMove(uint32_t flags, pv::Point pt) override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    // Escape and Return never close the bar.
    void OnOK() override {}
    void OnCancel() override {}

private:
    CAppContext& Context() const;
    void InitD2DResources();
    void InitCaptionButtons();
    void Draw(pv::gfx::RenderTarget* target);

    pv::MessageTarget* m_hTargetWnd;
    CAppContext* m_pContext;
    CImageButtonStrip m_btnStrip;
    int m_nPressedButton = -1;
    pv::gfx::Factory* m_pD2DFactory = nullptr;
    pv::gfx::WindowTarget* m_pHwndTarget = nullptr;
    pv::gfx::BitmapTarget* m_pBackTarget = nullptr;
    pv::gfx::ImagingFactory* m_pWICFactory = nullptr;
    pv::gfx::WriteFactory* m_pDWriteFactory = nullptr;
    pv::gfx::SolidColorBrush* m_pBrush = nullptr;
    pv::gfx::TextFormat* m_pTitleFormat = nullptr;  // "Arial" 950, 15
    pv::gfx::TextFormat* m_pLargeFormat = nullptr;  // "Arial" 950, 30; not drawn with
};
