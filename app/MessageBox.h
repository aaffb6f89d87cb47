// The program's message box: every question and warning goes through
// ShowMessageBox, which runs a CMSGBox modally. Tests replace the box with
// one seam that all callers' boxes pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/dialog.h"

// Styles (the values of the system's message box).
constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_OKCANCEL = 0x0001;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
constexpr uint32_t MB_YESNOCANCEL = 0x0003;
constexpr uint32_t MB_YESNO = 0x0004;
constexpr uint32_t MB_RETRYCANCEL = 0x0005;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x0006;
constexpr uint32_t MB_ICONHAND = 0x0010;
constexpr uint32_t MB_ICONQUESTION = 0x0020;
constexpr uint32_t MB_ICONEXCLAMATION = 0x0030;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x0040;
constexpr uint32_t MB_DEFBUTTON2 = 0x0100;
constexpr uint32_t MB_DEFBUTTON3 = 0x0200;
constexpr uint32_t MB_DEFBUTTON4 = 0x0300;
constexpr uint32_t MB_SETFOREGROUND = 0x00010000;
constexpr uint32_t MB_TOPMOST = 0x00040000;

// Button ids (results).
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDTRYAGAIN = 10, IDCONTINUE = 11;

// Runs the box modally over owner (also its parent; null: centred on the
// screen) and returns the id of the button that closed it. UI thread.
int ShowMessageBox(pv::kit::Window* owner, const std::string& text, const std::string& caption,
                   uint32_t style);

// Test seam: while set, ShowMessageBox returns what it returns instead of
// showing a box. Null restores the box; returns the previous seam.
using MessageBoxSeam = std::function<int(pv::kit::Window* owner, const std::string& text,
                                         const std::string& caption, uint32_t style)>;
MessageBoxSeam SetMessageBoxSeam(MessageBoxSeam seam);

// The box itself.
class CMSGBox : public pv::kit::Dialog {
public:
    CMSGBox(pv::kit::Window* owner, const std::string& text, const std::string& caption,
            uint32_t style);

    // The button ids of a style's button bits, in order.
    static std::vector<int> ButtonsOf(uint32_t style);
    // The text Ctrl+C puts on the clipboard.
    std::string CopyText() const;
    // The id of the button drawn as default.
    int GetDefaultButton() const { return m_nDefault; }

protected:
    bool OnInitDialog() override;
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnCommand(uint32_t id, uint32_t code) override;
    // The close box and Escape follow the same rule as the buttons.
    void OnOK() override { OnCommand(static_cast<uint32_t>(IDOK), pv::kit::kBnClicked); }
    void OnCancel() override { OnCommand(static_cast<uint32_t>(IDCANCEL), pv::kit::kBnClicked); }
    void OnKeyDown(uint32_t virtualKey) override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    static pv::kit::DialogTemplate BuildTemplate(const std::string& text,
                                                 const std::string& caption, uint32_t style);
    bool HasCancel() const;

    std::string m_strText;
    std::string m_strCaption;
    uint32_t m_nStyle;
    std::vector<int> m_buttons;
    int m_nDefault = IDOK;
    pv::Rect m_rcMessage{0, 0, 0, 0};  // icon and message area, pixels
};
