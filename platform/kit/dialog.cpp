/*
 * Turns a dialog template into a window: dialog units are scaled to pixels through the measured
 * font, Build creates the frame and its controls, and DoModal or CreateModeless shows the result.
 * Controls bound beforehand are borrowed, the others are owned by m_controls. EndDialog can arrive
 * during OnInitDialog, inside the modal loop or on a modeless dialog; m_ended, m_loop and the
 * widget's modality tell these cases apart. Return and Escape become button commands, which
 * OnCommand passes on to OnOK or OnCancel.
 */
#include "platform/kit/dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "platform/kit/application.h"
#include "platform/kit/host_qt.h"

namespace pv::kit {

namespace {

// Rounds to the nearest integer, halves away from zero, for a positive c; the 64-bit product
// cannot overflow. For 8, 96, 72 it gives (768 + 36) / 72 = 11, where plain division gives 10.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    const int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Rect ScreenWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return Rect{0, 0, 1024, 768};
    // QRect::right() is left + width - 1, so the exclusive edges are built from width and height
    // instead.
    const QRect r = screen->availableGeometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

std::string MapFontName(const std::string& faceName) {
    const std::string lower = Lower(faceName);
    // The Windows dialog and interface fonts that Debian lacks.
    for (const char* name : {"ms shell dlg", "ms shell dlg 2", "microsoft sans serif",
                             "ms sans serif", "arial", "tahoma", "segoe ui"}) {
        if (lower == name)
            return "Liberation Sans";
    }
    return faceName;
}

int32_t PointsToPixels(int32_t pointSize) {
    return MulDiv(pointSize, 96, 72);
}

DialogBaseUnits GetDialogBaseUnits(const std::string& fontName, int32_t pointSize) {
    QFont font(QString::fromStdString(MapFontName(fontName)));
    font.setPixelSize(std::max(1, PointsToPixels(pointSize)));
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, as the system measures a dialog font.
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // There are 52 letters, so width / 26 is twice the average, and adding 1 before halving rounds
    // it: a width of 338 gives 13, then 7.
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

Rect MapDialogRect(const DialogBaseUnits& units, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    // Origin and extent are scaled separately, so controls of equal size in units stay equal in
    // pixels wherever they sit. With units.cx 6, x 7 and cx 50 give left 11 and right 11 + 75 =
    // 86.
    const int32_t left = MulDiv(x, units.cx, 4);
    const int32_t top = MulDiv(y, units.cy, 8);
    return Rect{left, top, left + MulDiv(cx, units.cx, 4), top + MulDiv(cy, units.cy, 8)};
}

Rect CenterRect(int32_t cx, int32_t cy, const Rect& area) {
    const int32_t left = area.left + (area.Width() - cx) / 2;
    const int32_t top = area.top + (area.Height() - cy) / 2;
    return Rect{left, top, left + cx, top + cy};
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent)
    : m_template(dialogTemplate), m_owner(parent) {}

Dialog::~Dialog() {
    DestroyWindow();
}

DialogBaseUnits Dialog::BaseUnits() const {
    return GetDialogBaseUnits(m_template.fontName, m_template.pointSize);
}

Rect Dialog::MapDialogRect(int32_t x, int32_t y, int32_t cx, int32_t cy) const {
    return pv::kit::MapDialogRect(BaseUnits(), x, y, cx, cy);
}

// Only the address is kept, so member must still exist when Build runs. Binding an id again
// replaces the earlier member.
void Dialog::BindControl(uint32_t id, Window& member) {
    m_bound[id] = &member;
}

bool Dialog::Build(Window* parent, bool modal) {
    const DialogBaseUnits units = BaseUnits();
    const Rect client = pv::kit::MapDialogRect(units, 0, 0, m_template.cx, m_template.cy);
    uint32_t style = 0;
    if ((m_template.style & kDialogChild) != 0)
        style = kStyleChild;
    else if ((m_template.style & kDialogCaption) != 0)
        style = kStyleCaption;
    else
        style = kStylePopup;
    if ((m_template.style & kDialogThinBorder) != 0)
        style |= kStyleThinBorder;
    if ((m_template.style & kDialogNoClose) != 0)
        style |= kStyleNoClose;
    if (!Create(parent, client, style, m_template.caption))
        return false;
    QWidget* widget = Widget();
    QFont font(QString::fromStdString(MapFontName(m_template.fontName)));
    font.setPixelSize(PointsToPixels(m_template.pointSize));
    widget->setFont(font);
    if ((style & kStyleChild) == 0 && (m_template.style & kDialogResizable) == 0)
        widget->setFixedSize(client.Width(), client.Height());
    // Must precede show(), since Qt does not apply a modality change to a visible window.
    // EndDialog also reads it to recognise a modeless dialog.
    if (modal)
        widget->setWindowModality(Qt::ApplicationModal);
    for (const ControlTemplate& control : m_template.controls) {
        const Rect rect =
            pv::kit::MapDialogRect(units, control.x, control.y, control.cx, control.cy);
        Window* target = nullptr;
        // A bound member is created in place and stays with its owner; other ids get a control
        // that m_controls owns.
        if (auto it = m_bound.find(control.id); it != m_bound.end()) {
            target = it->second;
        } else {
            m_controls.push_back(MakeControl(control.kind));
            target = m_controls.back().get();
        }
        target->SetDlgCtrlID(control.id);
        target->CreateForTemplate(this, control, rect);
    }
    if ((style & kStyleChild) == 0) {
        Rect area = ScreenWorkArea();
        if (parent != nullptr && parent->IsWindow())
            area = parent->GetWindowRect();
        const Rect r = CenterRect(client.Width(), client.Height(), area);
        widget->move(r.left, r.top);
    }
    return true;
}

int Dialog::DoModal() {
    if (!CheckUiThread("Dialog::DoModal") || IsWindow())
        return -1;
    // Reset on each run, so one object can be shown again and an old EndDialog code does not leak
    // into the new result.
    m_ended = false;
    m_result = -1;
    if (!Build(m_owner, true))
        return -1;
    bool init = false;
    {
        // Keeps the widget alive until OnInitDialog returns, even if the handler destroys the
        // window.
        detail::DispatchScope scope;
        init = OnInitDialog();
    }
    // When OnInitDialog has already called EndDialog, the loop is skipped: nothing would be left
    // to end it.
    if (!m_ended && IsWindow()) {
        Widget()->show();
        if (init)
            Widget()->activateWindow();
        QEventLoop loop;
        m_loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_loop = nullptr;
    }
    // The window goes before the control objects. Clearing m_controls lets a later DoModal start
    // with new ones, while the bindings in m_bound remain.
    DestroyWindow();
    m_controls.clear();
    return m_result;
}

bool Dialog::CreateModeless(Window* parent) {
    if (!CheckUiThread("Dialog::CreateModeless") || IsWindow())
        return false;
    m_ended = false;
    if (!Build(parent, false))
        return false;
    {
        detail::DispatchScope scope;
        OnInitDialog();
    }
    // EndDialog inside OnInitDialog destroys a modeless window at once, so there may be nothing to
    // show.
    if (IsWindow())
        Widget()->show();
    return true;
}

void Dialog::EndDialog(int code) {
    if (!CheckUiThread("Dialog::EndDialog"))
        return;
    m_result = code;
    m_ended = true;
    // exit() only asks the loop to stop. DoModal destroys the window after exec() returns, so the
    // handler that called EndDialog can finish first; DoModal returns m_result, not the loop's
    // exit code.
    if (m_loop != nullptr) {
        if (IsWindow())
            Widget()->hide();
        m_loop->exit(code);
    } else if (IsWindow() && Widget()->windowModality() == Qt::NonModal) {
        DestroyWindow();
    }
    // Otherwise DoModal is still in OnInitDialog: it sees m_ended and returns.
}

void Dialog::OnKeyDown(uint32_t virtualKey) {
    if (virtualKey == 0x0D) {
        uint32_t id = static_cast<uint32_t>(kIdOk);
        // There is no break, so the last control with kButtonDefault wins if several carry it.
        for (const ControlTemplate& control : m_template.controls) {
            if ((control.style & kButtonDefault) != 0)
                id = control.id;
        }
        // The high half of the parameter is zero, which is kBnClicked, so the key looks like a
        // button click to OnCommand.
        Dispatch(*this, kWmCommand, id, 0);
    } else if (virtualKey == 0x1B) {
        Dispatch(*this, kWmCommand, static_cast<uint32_t>(kIdCancel), 0);
    }
}

void Dialog::OnCommand(uint32_t id, uint32_t code) {
    if (code != kBnClicked)  // focus and change notices of the buttons
        return;
    if (id == static_cast<uint32_t>(kIdOk))
        OnOK();
    else if (id == static_cast<uint32_t>(kIdCancel))
        OnCancel();
}

}  // namespace pv::kit
