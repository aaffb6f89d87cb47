/*
 * Shows a modal message box whose size and buttons follow from its text and style bits.
 * ShowMessageBox asks the seam first and otherwise runs a CMSGBox, whose template is measured and
 * built before the dialog itself exists. OnInitDialog then picks the default button and fixes the
 * message area that OnPaint draws into. Clicks, Return, Escape and the close box all end in
 * OnCommand, which alone decides whether the box closes and with which id.
 */
#include "app/MessageBox.h"

#include <algorithm>
#include <sstream>

#include "platform/kit/application.h"
#include "platform/kit/painter.h"

namespace {

MessageBoxSeam g_seam;  // UI thread

// The style is cut into hex digits: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124, which
// gives type 4, icon 0x20 and default 0x100.
constexpr uint32_t kTypeMask = 0x000F;
constexpr uint32_t kIconMask = 0x00F0;
constexpr uint32_t kDefMask = 0x0F00;
// One above kUserMessage, because OnMessage answers that one as the query for the default button.
constexpr uint32_t kSetDefault = pv::kUserMessage + 1;  // a focused button becomes the default

// Layout of the box in pixels.
constexpr int32_t kMargin = 12;
constexpr int32_t kIconSize = 32;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kButtonGap = 6;
constexpr int32_t kMinTextWidth = 100;
constexpr int32_t kMaxTextWidth = 600;

// Used both to measure the text and to draw it; with two different fonts the box would no longer
// fit its message.
const pv::kit::FontSpec kMessageFont{"MS Shell Dlg", 12, 400};

// The ampersand marks the access key of a button; CopyText removes it again.
std::string ButtonText(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "&Abort";
        case IDRETRY:
            return "&Retry";
        case IDIGNORE:
            return "&Ignore";
        case IDYES:
            return "&Yes";
        case IDNO:
            return "&No";
        case IDTRYAGAIN:
            return "&Try Again";
        case IDCONTINUE:
            return "&Continue";
        default:
            return {};
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // An empty message still counts as one line, so the measuring loop runs at least once and sets
    // a line height.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

}  // namespace

MessageBoxSeam SetMessageBoxSeam(MessageBoxSeam seam) {
    // The moved-from seam has no defined content until the next line assigns it.
    MessageBoxSeam previous = std::move(g_seam);
    g_seam = std::move(seam);
    return previous;
}

int ShowMessageBox(pv::kit::Window* owner, const std::string& text, const std::string& caption,
                   uint32_t style) {
    if (g_seam)
        return g_seam(owner, text, caption, style);
    // The box lives only for this call; DoModal returns the id that OnCommand passed to EndDialog.
    CMSGBox box(owner, text, caption, style);
    return box.DoModal();
}

std::vector<int> CMSGBox::ButtonsOf(uint32_t style) {
    switch (style & kTypeMask) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        // Covers MB_OK and unknown types, so the list is never empty; OnInitDialog relies on that
        // when it falls back to the first button.
        default:
            return {IDOK};
    }
}

// Static, because it runs while the base class is being constructed, before any member is set.
pv::kit::DialogTemplate CMSGBox::BuildTemplate(const std::string& text, const std::string& caption,
                                               uint32_t style) {
    // The message decides the width: widened in steps of 10 pixels until its
    // longest line fits (longer lines wrap at the widest box).
    pv::kit::Painter measure(1, 1);
    measure.SetFont(kMessageFont);
    int32_t longest = 0;
    int32_t lines = 0;
    int32_t lineHeight = 0;
    for (const std::string& line : Lines(text)) {
        const pv::Point size = measure.MeasureText(line);
        longest = std::max(longest, size.x);
        lineHeight = size.y;
        // Rounds up to the number of widest-box rows a line fills: 1300 pixels count as 3. An
        // empty line would give 0 and is raised to 1.
        lines += std::max(1, (size.x + kMaxTextWidth - 1) / kMaxTextWidth);
    }
    int32_t textWidth = kMinTextWidth;
    // A longest line of 437 pixels gives 440. The two limits must differ by a multiple of 10, or
    // the loop would step past the maximum.
    while (textWidth < longest && textWidth < kMaxTextWidth)
        textWidth += 10;
    const bool icon = (style & kIconMask) != 0;
    const int32_t textLeft = icon ? kMargin + kIconSize + kMargin : kMargin;
    const int32_t textHeight = std::max(icon ? kIconSize : 0, lines * lineHeight);
    const std::vector<int> buttons = ButtonsOf(style);
    const int32_t n = static_cast<int32_t>(buttons.size());
    // Three buttons need 3 * 75 + 2 * 6 = 237 pixels, so such a box is at least 261 wide however
    // short its text.
    const int32_t buttonsWidth = n * kButtonWidth + (n - 1) * kButtonGap;
    const int32_t width = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
    const int32_t buttonsTop = kMargin + textHeight + kMargin;
    const int32_t height = buttonsTop + kButtonHeight + kMargin;

    pv::kit::DialogTemplate t;
    t.id = 17302;
    t.caption = caption;
    t.style = pv::kit::kDialogCaption;
    // With several buttons and no Cancel, as in Yes/No, closing would have no answer to return, so
    // the close box is taken away. A lone OK button keeps it.
    const bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
    if (!hasCancel && buttons.size() > 1)
        t.style |= pv::kit::kDialogNoClose;
    const pv::kit::DialogBaseUnits units = pv::kit::GetDialogBaseUnits(t.fontName, t.pointSize);
    // Turns pixels into dialog units, rounding up so that nothing ends up smaller than asked. With
    // a horizontal base of 6, 77 pixels become 52 units, which are 78 pixels.
    auto du = [&](int32_t px, bool vertical) {
        const int32_t base = vertical ? units.cy : units.cx;
        const int32_t per = vertical ? 8 : 4;
        return (px * per + base - 1) / base;
    };
    t.cx = du(width, false);
    t.cy = du(height, true);
    // Buttons right-aligned in the bottom band.
    const int32_t clientWidth = pv::kit::MapDialogRect(units, 0, 0, t.cx, 0).Width();
    // Measured from the rounded width as mapped back to pixels, not from the width asked for, so
    // the right margin stays correct.
    int32_t x = clientWidth - kMargin - buttonsWidth;
    for (int id : buttons) {
        t.controls.push_back({static_cast<uint32_t>(id), pv::kit::ControlKind::Button, du(x, false),
                              du(buttonsTop, true), du(kButtonWidth, false),
                              du(kButtonHeight, true), ButtonText(id)});
        x += kButtonWidth + kButtonGap;
    }
    return t;
}

CMSGBox::CMSGBox(pv::kit::Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style)
    : Dialog(BuildTemplate(text, caption, style), owner),
      m_strText(text),
      m_strCaption(caption),
      m_nStyle(style),
      m_buttons(ButtonsOf(style)) {}

bool CMSGBox::HasCancel() const {
    return std::find(m_buttons.begin(), m_buttons.end(), IDCANCEL) != m_buttons.end();
}

bool CMSGBox::OnInitDialog() {
    // The default bits are a zero-based index: MB_DEFBUTTON3 gives 2. In a Yes/No box that is out
    // of range, and the first button, Yes, is used.
    const size_t def = (m_nStyle & kDefMask) >> 8;
    m_nDefault = m_buttons[def < m_buttons.size() ? def : 0];
    if (pv::kit::Window* button = GetDlgItem(static_cast<uint32_t>(m_nDefault)))
        button->SetFocus();
    const pv::Rect client = GetClientRect();
    // All of the client area above the button band, taken from the real client size, not from the
    // one BuildTemplate asked for.
    m_rcMessage = pv::Rect{kMargin, kMargin, client.right - kMargin,
                           client.bottom - kMargin - kButtonHeight - kMargin};
    pv::kit::Application::Beep(m_nStyle & kIconMask);
    if ((m_nStyle & (MB_TOPMOST | MB_SETFOREGROUND)) != 0)
        SetTopmost(true);
    return false;  // the focus is set
}

void CMSGBox::OnPaint() {
    pv::kit::MemoryDC dc(*this);
    const pv::kit::Theme& theme = pv::kit::Application::GetTheme();
    // The icon and message area is always erased and drawn again.
    dc.FillRect(GetClientRect(), theme.dialogBack);
    dc.FillRect(m_rcMessage, theme.dialogBack);
    int32_t textLeft = m_rcMessage.left;
    const uint32_t icon = m_nStyle & kIconMask;
    if (icon != 0) {
        // A fixed square at the top left of the message area; BuildTemplate reserved the same
        // width for it and at least its height.
        const pv::Rect r{m_rcMessage.left, m_rcMessage.top, m_rcMessage.left + kIconSize,
                         m_rcMessage.top + kIconSize};
        // Colours are 0x00BBGGRR. Icon bits that match neither branch below keep this blue, with
        // "i" unless they ask for the question mark.
        uint32_t back = 0x00D77800;  // information and question: blue
        std::string mark = icon == MB_ICONQUESTION ? "?" : "i";
        if (icon == MB_ICONEXCLAMATION) {
            back = 0x0000C8FF;  // amber
            mark = "!";
        } else if (icon == MB_ICONHAND) {
            back = 0x002020D0;  // red
            mark = "X";
        }
        dc.FillRect(r, back);
        dc.SetFont(pv::kit::FontSpec{"MS Shell Dlg", 24, 700});
        dc.SetTextColor(icon == MB_ICONEXCLAMATION ? 0x00000000 : 0x00FFFFFF);
        dc.DrawText(mark, r,
                    pv::kit::kDtCenter | pv::kit::kDtVCenter | pv::kit::kDtSingleLine |
                        pv::kit::kDtNoPrefix);
        // Without an icon the text starts at the left edge of the message area instead.
        textLeft = r.right + kMargin;
    }
    dc.SetFont(kMessageFont);
    dc.SetTextColor(theme.text);
    // Without prefix handling an ampersand in the message is drawn as it is.
    dc.DrawText(m_strText,
                pv::Rect{textLeft, m_rcMessage.top, m_rcMessage.right, m_rcMessage.bottom},
                pv::kit::kDtLeft | pv::kit::kDtNoPrefix);
}

void CMSGBox::OnCommand(uint32_t id, uint32_t code) {
    // Moving the focus to a button makes it the default, so Return presses the button the user
    // last reached.
    if (code == pv::kit::kBnSetFocus) {
        SendMessage(kSetDefault, id, 0);
        return;
    }
    if (code != pv::kit::kBnClicked || id < 1 || id > 65534)
        return;
    if (id == 9)  // IDHELP: the program has no help
        return;
    // In a plain OK box each id that gets this far means OK, so Escape and the close box return
    // IDOK, not IDCANCEL.
    if ((m_nStyle & kTypeMask) == MB_OK && m_buttons.size() == 1) {
        EndDialog(IDOK);
        return;
    }
    // Escape in a Yes/No box is ignored, so the caller only gets an answer the box offered.
    if (id == static_cast<uint32_t>(IDCANCEL) && !HasCancel())
        return;
    EndDialog(static_cast<int>(id));
}

// Turns Return (0x0D) and Escape (0x1B) into button clicks, so the rules of OnCommand hold for
// keys too.
void CMSGBox::OnKeyDown(uint32_t virtualKey) {
    if (virtualKey == 0x0D)
        OnCommand(static_cast<uint32_t>(m_nDefault), pv::kit::kBnClicked);
    else if (virtualKey == 0x1B)
        OnCommand(static_cast<uint32_t>(IDCANCEL), pv::kit::kBnClicked);
}

bool CMSGBox::PreTranslateMessage(const pv::kit::Msg& msg) {
    const bool ctrl = (msg.lParam & pv::kit::kMkControl) != 0;
    // Ctrl+C (0x43) and Ctrl+Insert (0x2D) copy the whole box as text.
    if (msg.message == pv::kit::kWmKeyDown && ctrl && (msg.wParam == 0x43 || msg.wParam == 0x2D)) {
        pv::kit::Application::SetClipboardText(CopyText());
        return true;
    }
    // Return presses the button drawn as default, whichever control has the focus.
    if (msg.message == pv::kit::kWmKeyDown && (msg.wParam == 0x0D || msg.wParam == 0x1B)) {
        OnKeyDown(static_cast<uint32_t>(msg.wParam));
        return true;
    }
    return false;
}

intptr_t CMSGBox::OnMessage(uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == kSetDefault) {
        m_nDefault = static_cast<int>(wParam);
        Invalidate();
        return 1;
    }
    // The id is in the low word and the mark in the high word: IDNO gives 0x534B0007.
    if (message == pv::kUserMessage)  // DM_GETDEFID: the id, marked as a default id
        return static_cast<intptr_t>(m_nDefault) | (intptr_t{0x534B} << 16);
    return 0;
}

// Caption, message and button row stand between rules. Each label loses its ampersand and is
// followed by three spaces, so Yes/No reads "Yes   No   ".
std::string CMSGBox::CopyText() const {
    const std::string rule = "---------------------------\n";
    std::string out = rule + m_strCaption + "\n" + rule + m_strText + "\n" + rule;
    for (int id : m_buttons) {
        std::string text = ButtonText(id);
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        out += text + "   ";
    }
    return out + "\n" + rule;
}
