/*
 * Sets up Qt for the kit, runs its event loops and puts two gates in front of it. KitApplication
 * turns key presses and mouse button events on widgets into Msg records and lets PreTranslate
 * consume them before Qt delivers them, whichever loop is running. CheckUiThread is the other
 * gate: the loops, the beep and the clipboard calls go through it and give up with a neutral
 * result when it fails. The constructor publishes the object in g_instance, then sets style,
 * palette and font, with the palette taken from the one shared theme.
 */
#include "platform/kit/application.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"

namespace pv::kit {

namespace {

// Red goes in the lowest byte: Rgb(0, 122, 204) is 0x00CC7A00. A component above 255 would spill
// into the next one.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

Theme DarkTheme() {
    Theme t;
    t.dark = true;
    t.dialogBack = Rgb(43, 43, 43);
    t.text = Rgb(241, 241, 241);
    t.disabledText = Rgb(128, 128, 128);
    t.highlight = Rgb(0, 122, 204);
    t.highlightText = Rgb(255, 255, 255);
    t.listSelection = Rgb(0, 122, 204);
    t.listSelectionNoFocus = Rgb(70, 70, 70);
    t.frame = Rgb(130, 130, 130);
    t.editBack = Rgb(30, 30, 30);
    t.buttonFace = Rgb(62, 62, 64);
    return t;
}

const Theme& CurrentTheme() {
    static const Theme theme = DarkTheme();
    return theme;
}

QPalette DarkPalette(const Theme& t) {
    using detail::ToQColor;
    QPalette p;
    p.setColor(QPalette::Window, ToQColor(t.dialogBack));
    p.setColor(QPalette::WindowText, ToQColor(t.text));
    p.setColor(QPalette::Base, ToQColor(t.editBack));
    p.setColor(QPalette::AlternateBase, ToQColor(t.dialogBack));
    p.setColor(QPalette::ToolTipBase, ToQColor(t.buttonFace));
    p.setColor(QPalette::ToolTipText, ToQColor(t.text));
    p.setColor(QPalette::PlaceholderText, ToQColor(t.disabledText));
    p.setColor(QPalette::Text, ToQColor(t.text));
    p.setColor(QPalette::Button, ToQColor(t.buttonFace));
    p.setColor(QPalette::ButtonText, ToQColor(t.text));
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Light, ToQColor(t.frame));
    p.setColor(QPalette::Midlight, QColor(90, 90, 90));
    p.setColor(QPalette::Mid, QColor(70, 70, 70));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, QColor(10, 10, 10));
    p.setColor(QPalette::Highlight, ToQColor(t.highlight));
    p.setColor(QPalette::HighlightedText, ToQColor(t.highlightText));
    p.setColor(QPalette::Link, ToQColor(t.highlight));
    // setColor without a group writes the active, inactive and disabled colours alike, so these
    // narrower settings must come last or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, ToQColor(t.disabledText));
    p.setColor(QPalette::Inactive, QPalette::Highlight, ToQColor(t.listSelectionNoFocus));
    return p;
}

// Input messages pass the windows' key filters before Qt delivers them.
class KitApplication : public QApplication {
public:
    KitApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // Returning true says that the event is dealt with, so a consumed event never reaches the
    // widget. Receivers that are not widgets go straight to Qt.
    bool notify(QObject* receiver, QEvent* event) override {
        if (receiver->isWidgetType() && Filter(static_cast<QWidget*>(receiver), event))
            return true;
        return QApplication::notify(receiver, event);
    }

private:
    static bool Filter(QWidget* widget, QEvent* event) {
        Msg msg;
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                msg.message = kWmKeyDown;
                msg.wParam = detail::VirtualKeyOf(key->key(), key->modifiers());
                msg.lParam =
                    static_cast<intptr_t>(detail::MouseFlags(Qt::NoButton, key->modifiers()));
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // A double click counts as down, so one with the right or middle button arrives as
                // an ordinary button-down message.
                const bool down = event->type() != QEvent::MouseButtonRelease;
                switch (mouse->button()) {
                    case Qt::LeftButton:
                        msg.message = event->type() == QEvent::MouseButtonDblClick
                                          ? kWmLButtonDblClk
                                      : down ? kWmLButtonDown
                                             : kWmLButtonUp;
                        break;
                    case Qt::RightButton:
                        msg.message = down ? kWmRButtonDown : kWmRButtonUp;
                        break;
                    case Qt::MiddleButton:
                        msg.message = down ? kWmMButtonDown : kWmMButtonUp;
                        break;
                    default:
                        return false;
                }
                // buttons() is the state after the event: on a release the released button is no
                // longer among them.
                msg.wParam = detail::MouseFlags(mouse->buttons(), mouse->modifiers());
                msg.pt = Point{static_cast<int32_t>(mouse->position().x()),
                               static_cast<int32_t>(mouse->position().y())};
                break;
            }
            default:
                return false;
        }
        msg.window = detail::WindowOf(widget);
        if (msg.window == nullptr)
            return false;
        // Key presses are left out because their pt was never set. A click at (3, 4) in a child
        // lying at (0, 20) in the control becomes (3, 24).
        if (msg.window->Widget() != widget && event->type() != QEvent::KeyPress) {
            // A point inside a widget of a control: in the control's coordinates.
            const QPoint p = widget->mapTo(msg.window->Widget(), QPoint(msg.pt.x, msg.pt.y));
            msg.pt = Point{p.x(), p.y()};
        }
        return detail::Bridge::PreTranslate(msg);
    }
};

Application* g_instance = nullptr;
Application::BeepHandler g_beep = nullptr;  // UI thread

void DefaultThreadCheck(const char* what) {
    std::fprintf(stderr, "pv::kit: %s called off the UI thread\n", what);
    std::fflush(stderr);
    std::abort();
}

// Atomic because the check may run on any thread while another installs a handler. It is never
// null: SetThreadCheckHandler turns null into the default.
std::atomic<ThreadCheckHandler> g_threadCheck{&DefaultThreadCheck};

}  // namespace

struct Application::Impl {
    KitApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

Application::Application(int& argc, char** argv) : m_impl(new Impl(argc, argv)) {
    g_instance = this;
    // The style comes before the palette, since changing the style can reset the palette.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(DarkPalette(CurrentTheme()));
    QFont font(QString::fromStdString(MapFontName("MS Shell Dlg")));
    font.setPixelSize(PointsToPixels(8));
    QApplication::setFont(font);
    // Dialogs run one after another in their own loops; closing the last
    // window must not end the loops that follow.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    g_instance = nullptr;
    delete m_impl;
}

Application* Application::Instance() {
    return g_instance;
}

const Theme& Application::GetTheme() {
    return CurrentTheme();
}

int Application::Run() {
    // This -1 is reached only with an installed handler that returns; the default one aborts.
    if (!CheckUiThread("Application::Run"))
        return -1;
    return QApplication::exec();
}

void Application::Quit(int code) {
    // Only asks the running loop to end; Run returns after the current handler is done. A Run
    // started later is not affected.
    QCoreApplication::exit(code);
}

void Application::ProcessEvents() {
    if (!CheckUiThread("Application::ProcessEvents"))
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents alone may leave objects passed to deleteLater waiting, so their deletion is
    // forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Application::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (!CheckUiThread("Application::RunUntil"))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below now and then, so a condition that another thread
    // makes true is seen without an event of its own.
    QTimer tick;
    // It also keeps the timeout working: with an empty queue the wait would not come back to look
    // at the clock.
    tick.start(5);
    // done() is asked before the clock, so a condition that already holds succeeds even with a
    // timeout of 0. A slow handler can overrun the limit, which is checked only between rounds.
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void Application::Beep(uint32_t kind) {
    if (!CheckUiThread("Application::Beep"))
        return;
    if (g_beep != nullptr)
        g_beep(kind);
    else
        QApplication::beep();
}

Application::BeepHandler Application::SetBeepHandler(BeepHandler handler) {
    const BeepHandler previous = g_beep;
    g_beep = handler;
    return previous;
}

void Application::SetClipboardText(const std::string& text) {
    // fromStdString reads UTF-8 and toStdString writes it, so the text is UTF-8 both ways.
    if (CheckUiThread("Application::SetClipboardText"))
        QApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string Application::GetClipboardText() {
    if (!CheckUiThread("Application::GetClipboardText"))
        return {};
    return QApplication::clipboard()->text().toStdString();
}

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Before the application object exists the answer is false even on the main thread, so
    // CheckUiThread fails there too.
    return app != nullptr && QThread::currentThread() == app->thread();
}

ThreadCheckHandler SetThreadCheckHandler(ThreadCheckHandler handler) {
    return g_threadCheck.exchange(handler != nullptr ? handler : &DefaultThreadCheck);
}

bool CheckUiThread(const char* what) {
    if (IsUiThread())
        return true;
    // If the handler returns, the caller gets false and must leave without touching the widget.
    g_threadCheck.load()(what);
    return false;
}

}  // namespace pv::kit
