/*
 * Puts windows with message-style handlers on top of Qt widgets. Attach ties a Window to its
 * widget through a Bridge, an event filter that turns Qt events into handler calls, and through a
 * channel shared with WindowRef, whose posted messages arrive as Qt events and end in Dispatch. A
 * handler may destroy its own window, so event and message handlers run inside a DispatchScope,
 * and DestroyWindow puts deletions off while one is open. The end can come from either side:
 * DestroyWindow takes the widget down, and WidgetGone detaches the Window when Qt deletes the
 * widget first.
 */
#include "platform/kit/window.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "platform/gfx/resource.h"
#include "platform/kit/application.h"
#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"

namespace pv::kit {

namespace {

// The window that holds the mouse grab, or null. DestroyWindow and WidgetGone clear it, so it does
// not point to a window whose widget has gone.
Window* g_capture = nullptr;  // UI thread
// Number of open DispatchScopes. Handlers can nest, so this is a count and not a flag; above zero,
// a handler may still be on the stack.
int g_dispatchDepth = 0;      // UI thread

// The casts cut the fraction off towards zero: 10.7 becomes 10 and -0.5 becomes 0.
Point ToPoint(const QPointF& p) {
    return Point{static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())};
}

Qt::CursorShape ToShape(Cursor cursor) {
    switch (cursor) {
        case Cursor::Arrow:
            return Qt::ArrowCursor;
        case Cursor::SizeNWSE:
            return Qt::SizeFDiagCursor;
        case Cursor::SizeNS:
            return Qt::SizeVerCursor;
        case Cursor::SizeNESW:
            return Qt::SizeBDiagCursor;
        case Cursor::SizeWE:
            return Qt::SizeHorCursor;
        case Cursor::SizeAll:
            return Qt::SizeAllCursor;
        case Cursor::Hand:
            return Qt::PointingHandCursor;
        case Cursor::Cross:
            return Qt::CrossCursor;
        case Cursor::Wait:
            return Qt::WaitCursor;
    }
    return Qt::ArrowCursor;
}

// The text property of the widget kinds the kit uses.
const char* TextProperty(const QWidget* widget) {
    // The first property found wins. A widget with none of them gives null, and the callers then
    // fall back to the window title.
    for (const char* name : {"text", "title", "plainText"}) {
        if (widget->metaObject()->indexOfProperty(name) >= 0)
            return name;
    }
    return nullptr;
}

}  // namespace

namespace detail {

QEvent::Type MessageEvent::Type() {
    // registerEventType hands out a new number per call, so the static keeps one number for the
    // whole run; senders and Handle must agree on it.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

DispatchScope::DispatchScope() {
    ++g_dispatchDepth;
}
DispatchScope::~DispatchScope() {
    --g_dispatchDepth;
}
bool DispatchScope::Active() {
    return g_dispatchDepth > 0;
}

// Climbs from an inner widget, such as a part of a composite control, to the nearest one that
// carries a Window pointer. The property is tested before isWindow, so a top-level kit window is
// still found. DestroyWindow clears the property, so a widget waiting for deletion no longer
// yields its Window.
Window* WindowOf(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property(kWindowProperty);
        if (v.isValid())
            return static_cast<Window*>(v.value<void*>());
        // Menus, choosers and palettes are windows of their own: their keys
        // are not their owner's.
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

// Maps Qt keys to Windows virtual key codes; 0 means no mapping. Digits depend on the keypad
// modifier: 5 gives 0x35 on the main block and 0x65 on the keypad. Letters and function keys are
// offsets from the first of their range, so F5 gives 0x70 + 4 = 0x74.
uint32_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint32_t>(key - Qt::Key_0) + (keypad ? 0x60u : 0x30u);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<uint32_t>(key - Qt::Key_A) + 0x41u;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint32_t>(key - Qt::Key_F1) + 0x70u;
    switch (key) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Shift:
            return 0x10;
        case Qt::Key_Control:
            return 0x11;
        case Qt::Key_Alt:
            return 0x12;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_Asterisk:
            // The main block has no virtual key for the asterisk alone, so just the keypad's key
            // gets a code.
            return keypad ? 0x6A : 0;
        case Qt::Key_Plus:
            return keypad ? 0x6B : 0xBB;
        case Qt::Key_Minus:
            return keypad ? 0x6D : 0xBD;
        case Qt::Key_Period:
            return keypad ? 0x6E : 0xBE;
        case Qt::Key_Slash:
            return keypad ? 0x6F : 0xBF;
        case Qt::Key_Comma:
            return 0xBC;
        default:
            return 0;
    }
}

// Describes the buttons held at the time of the event. On a release Qt has already taken the
// released button out, so OnLButtonUp sees flags without kMkLButton.
uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    if (buttons.testFlag(Qt::LeftButton))
        flags |= kMkLButton;
    if (buttons.testFlag(Qt::RightButton))
        flags |= kMkRButton;
    if (buttons.testFlag(Qt::MiddleButton))
        flags |= kMkMButton;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= kMkShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= kMkControl;
    return flags;
}

QFont ToQFont(const FontSpec& spec) {
    QFont f(QString::fromStdString(MapFontName(spec.face)));
    // Qt refuses pixel sizes of zero or less, hence the lower bound of 1.
    f.setPixelSize(std::max(1, spec.height));
    // A weight of zero or less means normal, 400; others are held to 100..900, so 1000 becomes 900
    // and 50 becomes 100.
    f.setWeight(
        static_cast<QFont::Weight>(spec.weight <= 0 ? 400 : std::clamp(spec.weight, 100, 900)));
    f.setItalic(spec.italic);
    return f;
}

uint32_t ChildStyleOf(const ControlTemplate& control) {
    uint32_t style = kStyleChild;
    // The template flags are negative ones: a control with neither flag comes out visible and
    // enabled.
    if ((control.style & kCtlHidden) == 0)
        style |= kStyleVisible;
    if ((control.style & kCtlDisabled) != 0)
        style |= kStyleDisabled;
    return style;
}

QColor ToQColor(uint32_t colorRef) {
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// The widget is the QObject parent, so the Bridge is deleted with it, and its destructor is how
// the Window learns of that.
Bridge::Bridge(Window* owner, QWidget* widget) : QObject(widget), owner(owner) {
    widget->installEventFilter(this);
}

Bridge::~Bridge() {
    // DestroyWindow sets owner to null before it deletes the widget, so this call is made just
    // when the widget dies by another way, for instance along with its Qt parent.
    if (owner != nullptr)
        owner->WidgetGone();
}

// Offers the message to the window and then to its parents until one takes it. The walk stops
// after the first window without kStyleChild, so keys of a dialog do not reach the dialog's owner.
// A window destroyed by its own handler has lost its parent, which ends the walk too.
bool Bridge::PreTranslate(const Msg& msg) {
    for (Window* w = msg.window; w != nullptr; w = w->GetParent()) {
        DispatchScope scope;
        if (w->PreTranslateMessage(msg))
            return true;
        if ((w->m_style & kStyleChild) == 0)
            break;
    }
    return false;
}

bool Bridge::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent())
        return false;
    if (owner == nullptr)
        return event->type() == MessageEvent::Type();  // drop what reaches a dead window
    // Held until Handle returns, so that the widget and this Bridge outlive a DestroyWindow called
    // by a handler.
    DispatchScope scope;
    return Handle(event);
}

bool Bridge::Handle(QEvent* event) {
    // A handler may call DestroyWindow, which sets owner to null while the Bridge itself lives on
    // until the scopes have closed. Test owner again before a second handler call or any use of
    // the widget after a handler.
    Window& w = *owner;
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const uint32_t flags = MouseFlags(e->buttons(), e->modifiers());
            w.OnSetCursor();
            if (owner != nullptr)
                w.OnMouseMove(flags, ToPoint(e->position()));
            // Each move starts the hover countdown again, so with 400 ms the hover comes 400 ms
            // after the last move.
            if (owner != nullptr && w.m_trackHover && w.m_widget != nullptr) {
                if (w.m_hoverTimer != 0)
                    w.m_widget->killTimer(w.m_hoverTimer);
                w.m_hoverTimer = w.m_widget->startTimer(static_cast<int>(w.m_hoverMs));
            }
            // False lets the widget process the event as well; a native control still needs its
            // mouse input.
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const uint32_t flags = MouseFlags(e->buttons(), e->modifiers());
            const Point pt = ToPoint(e->position());
            const bool left = e->button() == Qt::LeftButton;
            const bool right = e->button() == Qt::RightButton;
            if (event->type() == QEvent::MouseButtonPress) {
                if (left)
                    w.OnLButtonDown(flags, pt);
                else if (right)
                    w.OnRButtonDown(flags, pt);
            } else if (event->type() == QEvent::MouseButtonRelease) {
                if (left)
                    w.OnLButtonUp(flags, pt);
                else if (right)
                    w.OnRButtonUp(flags, pt);
            } else if (left) {
                // Qt sends a double click in place of the second press, so that press does not
                // arrive at OnLButtonDown.
                w.OnLButtonDblClk(flags, pt);
            }
            return false;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            // The wheel handler gets screen coordinates, unlike the button and move handlers with
            // their client coordinates. Its result decides whether the widget sees the event: true
            // keeps the widget from scrolling by itself.
            return w.OnMouseWheel(MouseFlags(e->buttons(), e->modifiers()), e->angleDelta().y(),
                                  ToPoint(e->globalPosition()));
        }
        case QEvent::Leave:
            if (w.m_trackLeave) {
                // One request gives one notice. The flag is cleared before the call, so the
                // handler can ask for the next one with TrackMouseEvent.
                w.m_trackLeave = false;
                w.OnMouseLeave();
            }
            return false;
        case QEvent::Resize: {
            auto* e = static_cast<QResizeEvent*>(event);
            // The minimized or maximized state belongs to the top-level window, so a child reports
            // that of the window it sits in.
            const QWidget* top = w.m_widget->window();
            const uint32_t type = top->isMinimized()   ? kSizeMinimized
                                  : top->isMaximized() ? kSizeMaximized
                                                       : kSizeRestored;
            w.OnSize(type, e->size().width(), e->size().height());
            return false;
        }
        case QEvent::Timer: {
            const int qtId = static_cast<QTimerEvent*>(event)->timerId();
            if (qtId == w.m_hoverTimer) {
                // Qt timers repeat, but a hover is reported once per request. Timer and flag are
                // reset before the handler runs, so it can start tracking again.
                w.m_widget->killTimer(qtId);
                w.m_hoverTimer = 0;
                if (w.m_trackHover) {
                    w.m_trackHover = false;
                    const QPoint p = w.m_widget->mapFromGlobal(QCursor::pos());
                    w.OnMouseHover(
                        MouseFlags(QApplication::mouseButtons(), QApplication::keyboardModifiers()),
                        Point{p.x(), p.y()});
                }
                return true;
            }
            // m_timers maps the window's own ids to Qt's ids, so the lookup here runs backwards.
            // It returns straight after OnTimer because the handler may change the map with
            // SetTimer or KillTimer, which would invalidate the loop. A timer not found here is
            // left to the widget.
            for (const auto& [id, q] : w.m_timers) {
                if (q == qtId) {
                    w.OnTimer(id);
                    return true;
                }
            }
            return false;
        }
        case QEvent::Close:
            // Qt must not close the widget by itself: the event is refused and swallowed, and
            // OnClose decides what happens.
            event->ignore();
            Dispatch(w, kWmClose, 0, 0);
            return true;
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            w.OnKeyDown(VirtualKeyOf(e->key(), e->modifiers()));
            return false;
        }
        default:
            // The type is registered at run time and so cannot be a case label.
            if (event->type() == MessageEvent::Type()) {
                auto* e = static_cast<MessageEvent*>(event);
                Dispatch(w, e->message, e->wParam, e->lParam);
                return true;
            }
            return false;
    }
}

void HostWidget::paintEvent(QPaintEvent*) {
    if (owner != nullptr) {
        // Keeps the widget alive until PaintHost and its painter have finished, even when OnPaint
        // destroys the window.
        DispatchScope scope;
        owner->PaintHost();
    }
}

}  // namespace detail

// Can be called from other threads. The lock is held across postEvent, so neither DestroyWindow
// nor WidgetGone can clear the target in between and the widget still exists while the event is
// queued. True means queued, not handled: a message that arrives after DestroyWindow is dropped by
// the event filter.
bool WindowRef::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_channel == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(m_channel->lock);
    if (m_channel->target == nullptr)
        return false;
    QCoreApplication::postEvent(m_channel->target,
                                new detail::MessageEvent(message, wParam, lParam));
    return true;
}

// A snapshot: for a caller on another thread the window may end right after the answer, so the
// result of PostMessage is what counts there.
bool WindowRef::IsAlive() const {
    if (m_channel == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(m_channel->lock);
    return m_channel->target != nullptr;
}

Window::Window() : m_channel(std::make_shared<detail::Channel>()) {}

Window::~Window() {
    m_autoDelete = false;  // already being deleted
    // The derived part of the object is gone by now, so overrides in subclasses are not reached
    // from this call. After an earlier DestroyWindow it returns at once, as m_widget is null.
    DestroyWindow();
}

bool Window::Create(Window* parent, const Rect& rect, uint32_t style, const std::string& text) {
    if (!CheckUiThread("Window::Create") || m_widget != nullptr)
        return false;
    auto* host = new detail::HostWidget(this);
    if (!Attach(parent, host, rect, style)) {
        delete host;
        return false;
    }
    if (!text.empty())
        host->setWindowTitle(QString::fromStdString(text));
    if ((style & kStyleVisible) != 0)
        host->show();
    return true;
}

// Takes ownership of widget whatever the outcome: a failure deletes it, so the caller must not use
// it after false.
bool Window::CreateFromWidget(Window* parent, QWidget* widget, const Rect& rect, uint32_t style) {
    if (!CheckUiThread("Window::CreateFromWidget") || m_widget != nullptr) {
        delete widget;
        return false;
    }
    if (!Attach(parent, widget, rect, style)) {
        delete widget;
        return false;
    }
    if ((style & kStyleVisible) != 0)
        widget->show();
    return true;
}

bool Window::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    // The id is set before Create, so it is in place when Attach adds the window to the list that
    // GetDlgItem searches.
    SetDlgCtrlID(control.id);
    return Create(parent, rect, detail::ChildStyleOf(control));
}

// Refuses before it changes anything, so after false the widget is still loose and the callers can
// delete it. A child needs a parent with a widget; a top-level window can do without a parent.
bool Window::Attach(Window* parent, QWidget* widget, const Rect& rect, uint32_t style) {
    const bool child = (style & kStyleChild) != 0;
    if (child && (parent == nullptr || parent->m_widget == nullptr))
        return false;
    if (child) {
        widget->setParent(parent->m_widget);
    } else {
        Qt::WindowFlags flags = Qt::Window;
        // CustomizeWindowHint drops Qt's default title bar buttons, so the close button appears
        // just when the next test adds it.
        if ((style & kStyleCaption) != 0)
            flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint;
        if ((style & kStyleCaption) != 0 && (style & kStyleNoClose) == 0)
            flags |= Qt::WindowCloseButtonHint;
        if ((style & kStyleCaption) == 0)
            flags |= Qt::FramelessWindowHint;
        if ((style & kStyleToolWindow) != 0)
            flags |= Qt::Tool;
        if (parent != nullptr && parent->m_widget != nullptr)
            widget->setParent(parent->m_widget, flags);
        else
            widget->setWindowFlags(flags);
    }
    widget->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    // Without tracking, Qt reports moves only while a button is down; hover and cursor handling
    // need the others too.
    widget->setMouseTracking(true);
    if ((style & kStyleVisible) == 0)
        widget->hide();  // a child not asked to show stays hidden when its parent shows
    widget->setEnabled((style & kStyleDisabled) == 0);
    widget->setProperty(detail::kWindowProperty, QVariant::fromValue(static_cast<void*>(this)));
    m_widget = widget;
    m_bridge = new detail::Bridge(this, widget);
    m_style = style;
    m_parent = parent;
    // The list does not own its entries. A top-level window with a parent is entered as well, so
    // it is destroyed together with that parent.
    if (parent != nullptr)
        parent->m_children.push_back(this);
    std::lock_guard<std::mutex> guard(m_channel->lock);
    // From here on WindowRefs made from this window can post to it.
    m_channel->target = widget;
    return true;
}

// Ends the window from the kit's side: children first, then OnDestroy with the widget still
// usable, then the links to the widget, the widget itself, and last PostNcDestroy. A second call
// does nothing, since m_widget is null by then.
void Window::DestroyWindow() {
    if (m_widget == nullptr || !CheckUiThread("Window::DestroyWindow"))
        return;
    // Works on a copy, because a child removes itself from m_children as it is destroyed. The
    // latest child goes first.
    const std::vector<Window*> children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->DestroyWindow();
    {
        detail::DispatchScope scope;
        OnDestroy();
    }
    // OnDestroy runs foreign code that may already have ended the widget.
    if (m_widget == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(m_channel->lock);
        // Done before the widget is deleted; taking the lock waits for a post that is just under
        // way.
        m_channel->target = nullptr;
    }
    for (const auto& [id, q] : m_timers)
        m_widget->killTimer(q);
    m_timers.clear();
    if (m_hoverTimer != 0)
        m_widget->killTimer(m_hoverTimer);
    m_hoverTimer = 0;
    m_trackHover = m_trackLeave = false;
    // Must come while m_widget is still set, as ReleaseCapture gives the grab back through it.
    if (g_capture == this)
        ReleaseCapture();
    QWidget* widget = m_widget;
    // Cuts the link first, so events caused by the hide below and the Bridge's destructor do not
    // come back to this window.
    m_bridge->owner = nullptr;
    m_bridge = nullptr;
    m_widget = nullptr;
    widget->setProperty(detail::kWindowProperty, QVariant());
    if (m_parent != nullptr)
        std::erase(m_parent->m_children, this);
    m_parent = nullptr;
    widget->hide();
    // Inside a handler the widget may still be on the call stack, so its deletion is left to the
    // event loop.
    if (detail::DispatchScope::Active())
        widget->deleteLater();
    else
        delete widget;
    PostNcDestroy();
    if (m_autoDelete) {
        // The object deletes itself once. Within a handler this is queued on the application
        // object, since the widget is no longer there to carry the call; otherwise this is gone on
        // return and no member may be used afterwards.
        m_autoDelete = false;
        if (detail::DispatchScope::Active())
            QMetaObject::invokeMethod(
                qApp, [this] { delete this; }, Qt::QueuedConnection);
        else
            delete this;
    }
}

// Called by the Bridge's destructor while Qt deletes the widget. It makes no calls on the widget,
// whose timers and grab end with it, and just drops the window's records of them. OnDestroy and
// PostNcDestroy do not run on this path.
void Window::WidgetGone() {
    {
        std::lock_guard<std::mutex> guard(m_channel->lock);
        m_channel->target = nullptr;
    }
    if (g_capture == this)
        g_capture = nullptr;
    m_timers.clear();
    m_hoverTimer = 0;
    m_widget = nullptr;
    m_bridge = nullptr;
    if (m_parent != nullptr)
        std::erase(m_parent->m_children, this);
    m_parent = nullptr;
}

WindowRef Window::Handle() const {
    return WindowRef(m_channel);
}

bool Window::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Handle().PostMessage(message, wParam, lParam);
}

// Runs the handler before it returns, unlike PostMessage. The 0 for a window without a widget
// looks the same as a handler's 0.
intptr_t Window::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!CheckUiThread("Window::SendMessage") || m_widget == nullptr)
        return 0;
    return Dispatch(*this, message, wParam, lParam);
}

intptr_t Dispatch(Window& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    detail::DispatchScope scope;
    switch (message) {
        case kWmClose:
            window.OnClose();
            return 0;
        case kWmCommand:
            // The low 16 bits are the id and the next 16 the code: 0x00030010 gives id 0x10 and
            // code 3.
            window.OnCommand(static_cast<uint32_t>(wParam & 0xFFFF),
                             static_cast<uint32_t>((wParam >> 16) & 0xFFFF));
            return 0;
        case kWmTimer:
            window.OnTimer(static_cast<uint32_t>(wParam));
            return 0;
        default:
            return window.OnMessage(message, wParam, lParam);
    }
}

// The handler has finished when this returns, so info may point to a local variable of the caller.
intptr_t SendNotify(Window& window, uint32_t id, uint32_t code, void* info) {
    if (!CheckUiThread("SendNotify"))
        return 0;
    detail::DispatchScope scope;
    return window.OnNotify(id, code, info);
}

void UpdateCommandUI(Window& window, CommandUI& state) {
    if (!CheckUiThread("UpdateCommandUI"))
        return;
    detail::DispatchScope scope;
    window.OnUpdateCommandUI(state);
}

Rect Window::GetClientRect() const {
    if (m_widget == nullptr)
        return Rect{0, 0, 0, 0};
    return Rect{0, 0, m_widget->width(), m_widget->height()};
}

Rect Window::GetWindowRect() const {
    if (m_widget == nullptr)
        return Rect{0, 0, 0, 0};
    if (m_widget->isWindow()) {
        const QRect r = m_widget->frameGeometry();
        // Right and bottom are exclusive. QRect::right() would be one less than left + width, so
        // the sums are used: left 10 and width 100 give 110.
        return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    const QPoint p = m_widget->mapToGlobal(QPoint(0, 0));
    return Rect{p.x(), p.y(), p.x() + m_widget->width(), p.y() + m_widget->height()};
}

void Window::MoveWindow(const Rect& rect, bool repaint) {
    if (m_widget == nullptr || !CheckUiThread("Window::MoveWindow"))
        return;
    m_widget->setGeometry(rect.left, rect.top, std::max(0, rect.Width()),
                          std::max(0, rect.Height()));
    if (repaint)
        m_widget->update();
}

void Window::CenterWindow(const Rect& area) {
    if (m_widget == nullptr || !CheckUiThread("Window::CenterWindow"))
        return;
    // The frame is measured, title bar included, because move places a top-level window by its
    // frame.
    const QRect frame = m_widget->frameGeometry();
    const Rect r = CenterRect(frame.width(), frame.height(), area);
    m_widget->move(r.left, r.top);
}

void Window::SetMinTrackSize(int32_t cx, int32_t cy) {
    if (m_widget != nullptr && CheckUiThread("Window::SetMinTrackSize"))
        m_widget->setMinimumSize(cx, cy);
}

Point Window::ClientToScreen(Point pt) const {
    if (m_widget == nullptr)
        return pt;
    const QPoint p = m_widget->mapToGlobal(QPoint(pt.x, pt.y));
    return Point{p.x(), p.y()};
}

Point Window::ScreenToClient(Point pt) const {
    if (m_widget == nullptr)
        return pt;
    const QPoint p = m_widget->mapFromGlobal(QPoint(pt.x, pt.y));
    return Point{p.x(), p.y()};
}

void Window::ShowWindow(bool show) {
    if (m_widget != nullptr && CheckUiThread("Window::ShowWindow"))
        m_widget->setVisible(show);
}

bool Window::IsWindowVisible() const {
    return m_widget != nullptr && m_widget->isVisible();
}

void Window::EnableWindow(bool enable) {
    if (m_widget != nullptr && CheckUiThread("Window::EnableWindow"))
        m_widget->setEnabled(enable);
}

bool Window::IsWindowEnabled() const {
    return m_widget != nullptr && m_widget->isEnabled();
}

void Window::SetWindowText(const std::string& text) {
    if (m_widget == nullptr || !CheckUiThread("Window::SetWindowText"))
        return;
    const QString s = QString::fromStdString(text);
    // A child shows its text through a property such as a label's text; top-level windows and
    // widgets without such a property use the title.
    if (const char* name = m_widget->isWindow() ? nullptr : TextProperty(m_widget))
        m_widget->setProperty(name, s);
    else
        m_widget->setWindowTitle(s);
}

bool Window::SetIcon(uint32_t iconId) {
    if (m_widget == nullptr || !CheckUiThread("Window::SetIcon"))
        return false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    QPixmap picture;
    // A missing resource or unreadable PNG leaves the old icon. On success the icon goes to the
    // top-level window, even when called on a child.
    if (gfx::FindResource(iconId, "ICON", &data, &size) != gfx::kOk ||
        !picture.loadFromData(data, static_cast<unsigned>(size), "PNG"))
        return false;
    m_widget->window()->setWindowIcon(QIcon(picture));
    return true;
}

std::string Window::GetWindowText() const {
    if (m_widget == nullptr)
        return {};
    if (const char* name = m_widget->isWindow() ? nullptr : TextProperty(m_widget))
        return m_widget->property(name).toString().toStdString();
    return m_widget->windowTitle().toStdString();
}

void Window::SetFocus() {
    if (m_widget != nullptr && CheckUiThread("Window::SetFocus"))
        m_widget->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    return m_widget != nullptr && m_widget->hasFocus();
}

void Window::SetForegroundWindow() {
    if (m_widget == nullptr || !CheckUiThread("Window::SetForegroundWindow"))
        return;
    m_widget->window()->raise();
    m_widget->window()->activateWindow();
}

void Window::SetTopmost(bool topmost) {
    if (m_widget == nullptr || !m_widget->isWindow() || !CheckUiThread("Window::SetTopmost"))
        return;
    // Qt hides a window when its flags change, so it has to be shown again.
    m_widget->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    m_widget->show();
}

void Window::Invalidate() {
    if (m_widget != nullptr && CheckUiThread("Window::Invalidate"))
        m_widget->update();
}

void Window::InvalidateRect(const Rect& rect) {
    if (m_widget != nullptr && CheckUiThread("Window::InvalidateRect"))
        m_widget->update(rect.left, rect.top, rect.Width(), rect.Height());
}

void Window::UpdateWindow() {
    // Paints before returning, whereas update in Invalidate just queues a paint and merges several
    // requests.
    if (m_widget != nullptr && CheckUiThread("Window::UpdateWindow"))
        m_widget->repaint();
}

void Window::SetTimer(uint32_t id, uint32_t periodMs) {
    if (m_widget == nullptr || !CheckUiThread("Window::SetTimer"))
        return;
    // Setting an id again replaces its timer; otherwise the old Qt timer would go on firing with
    // no entry to stop it by.
    KillTimer(id);
    // A 0 ms timer would fire on every pass of the loop.
    const int period =
        periodMs == 0 ? 10 : static_cast<int>(std::min<uint32_t>(periodMs, 0x7FFFFFFF));
    const int q = m_widget->startTimer(period, Qt::PreciseTimer);
    // Qt answers 0 when no timer could be started; nothing is recorded then.
    if (q != 0)
        m_timers[id] = q;
}

void Window::KillTimer(uint32_t id) {
    if (m_widget == nullptr || !CheckUiThread("Window::KillTimer"))
        return;
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    m_widget->killTimer(it->second);
    m_timers.erase(it);
}

void Window::SetCapture() {
    if (m_widget == nullptr || !CheckUiThread("Window::SetCapture"))
        return;
    // One window holds the capture at a time, so the former holder gives up its grab first.
    if (g_capture != nullptr && g_capture != this)
        g_capture->ReleaseCapture();
    m_widget->grabMouse();
    g_capture = this;
}

void Window::ReleaseCapture() {
    // A window that is not the holder cannot end another window's capture.
    if (!CheckUiThread("Window::ReleaseCapture") || g_capture != this)
        return;
    if (m_widget != nullptr)
        m_widget->releaseMouse();
    g_capture = nullptr;
}

bool Window::HasCapture() const {
    return g_capture == this;
}

Window* GetCapture() {
    return g_capture;
}

// Replaces both earlier requests: false for hover also stops a running countdown. A hover time of
// 0 is raised to 1 ms.
void Window::TrackMouseEvent(bool leave, bool hover, uint32_t hoverMs) {
    if (m_widget == nullptr || !CheckUiThread("Window::TrackMouseEvent"))
        return;
    m_trackLeave = leave;
    m_trackHover = hover;
    m_hoverMs = hoverMs == 0 ? 1 : hoverMs;
    if (m_hoverTimer != 0)
        m_widget->killTimer(m_hoverTimer);
    m_hoverTimer = hover ? m_widget->startTimer(static_cast<int>(m_hoverMs)) : 0;
}

void Window::SetCursor(Cursor cursor) {
    if (m_widget != nullptr && CheckUiThread("Window::SetCursor"))
        m_widget->setCursor(ToShape(cursor));
}

void Window::SetCursorImage(const uint8_t* png, size_t size, Point hotSpot) {
    if (m_widget == nullptr || !CheckUiThread("Window::SetCursorImage"))
        return;
    // The handler runs on every mouse move: decode only when the picture changes.
    constexpr const char* kPictureProperty = "pvCursorPicture";
    // The key is the address of the PNG data, not its content, so a changed picture has to come
    // from another address to be noticed.
    const auto key = reinterpret_cast<qulonglong>(png);
    // The shape is tested too, because SetCursor may have replaced the picture while the property
    // still holds its key.
    if (m_widget->cursor().shape() == Qt::BitmapCursor &&
        m_widget->property(kPictureProperty).toULongLong() == key)
        return;
    QPixmap pixmap;
    if (png == nullptr || !pixmap.loadFromData(png, static_cast<unsigned>(size), "PNG")) {
        m_widget->setCursor(Qt::ArrowCursor);
        return;
    }
    m_widget->setCursor(QCursor(pixmap, hotSpot.x, hotSpot.y));
    m_widget->setProperty(kPictureProperty, key);
}

Point Window::GetCursorPos() {
    const QPoint p = QCursor::pos();
    return Point{p.x(), p.y()};
}

Window* Window::GetDlgItem(uint32_t id) const {
    // Looks at direct children only; the first one created wins when an id occurs twice.
    for (Window* child : m_children) {
        if (child->m_id == id)
            return child;
    }
    return nullptr;
}

uint32_t Window::ClientWidth() const {
    return m_widget != nullptr ? static_cast<uint32_t>(m_widget->width()) : 0;
}

uint32_t Window::ClientHeight() const {
    return m_widget != nullptr ? static_cast<uint32_t>(m_widget->height()) : 0;
}

// Stores the picture that PaintHost draws, with rows packed at 4 bytes a pixel. Can be called from
// OnPaint or at other times.
void Window::Present(const gfx::PixelView& picture) {
    if (!CheckUiThread("Window::Present"))
        return;
    m_pictureWidth = picture.width;
    m_pictureHeight = picture.height;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    std::vector<uint8_t>* buffer = picture.buffer;
    // Swapping needs a buffer that holds exactly this picture without row padding: 100 x 50 needs
    // a stride of 400 and 20000 bytes. The caller's buffer then holds the previous picture's
    // memory.
    if (buffer != nullptr && picture.data != nullptr && picture.data == buffer->data() &&
        picture.stride == row && buffer->size() == row * picture.height) {
        m_picture.swap(*buffer);  // saves a full-window copy per paint
    } else {
        m_picture.resize(row * picture.height);
        // Copies row by row to drop the padding: at width 3 and stride 16, 12 bytes of each row
        // are kept.
        for (uint32_t y = 0; y < picture.height && picture.data != nullptr; ++y)
            std::memcpy(m_picture.data() + y * row,
                        picture.data + static_cast<size_t>(y) * picture.stride, row);
    }
    // While OnPaint runs, PaintHost draws the picture right afterwards; an update here would
    // request another paint each time and never come to rest.
    if (!m_painting && m_widget != nullptr)
        m_widget->update();
}

void Window::PaintHost() {
    QPainter painter(m_widget);
    if (!OnEraseBkgnd())
        painter.fillRect(m_widget->rect(), m_widget->palette().color(QPalette::Window));
    m_painting = true;
    OnPaint();
    m_painting = false;
    // OnPaint may have destroyed the window, and the code below needs the widget.
    if (m_widget == nullptr)
        return;
    if (!m_picture.empty()) {
        // The image uses the memory of m_picture without a copy, so m_picture must not change
        // before drawImage is done.
        const QImage image(
            m_picture.data(), static_cast<int>(m_pictureWidth), static_cast<int>(m_pictureHeight),
            static_cast<qsizetype>(m_pictureWidth) * 4, QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(0, 0, image);
    }
    if ((m_style & kStyleThinBorder) != 0) {
        painter.setPen(detail::ToQColor(Application::GetTheme().frame));
        // A one pixel outline covers one pixel more than the given size, so 99 for a width of 100
        // keeps the right edge inside.
        painter.drawRect(0, 0, m_widget->width() - 1, m_widget->height() - 1);
    }
}

}  // namespace pv::kit
