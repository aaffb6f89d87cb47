// Internal to pv_kit: the Qt objects behind a kit window.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <mutex>

#include "platform/kit/painter.h"
#include "platform/kit/window.h"

namespace pv::kit::detail {

// What posts reach: the window's widget while it exists, null after.
struct Channel {
    std::mutex lock;
    QObject* target = nullptr;  // guarded by lock
};

// A posted message on its way to the UI thread.
class MessageEvent : public QEvent {
public:
    MessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(Type()), message(message), wParam(wParam), lParam(lParam) {}
    static QEvent::Type Type();
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Filters the events of a window's widget into the window's handlers.
class Bridge : public QObject {
public:
    Bridge(Window* owner, QWidget* widget);
    ~Bridge() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs the key filters from msg.window outwards up to its top-level
    // window; true swallows the message.
    static bool PreTranslate(const Msg& msg);
    Window* owner;  // null once the window let go of the widget

private:
    bool Handle(QEvent* event);
};

// The widget of windows that paint themselves.
class HostWidget : public QWidget {
public:
    explicit HostWidget(Window* owner) : owner(owner) {}
    Window* owner;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Counts the kit handlers running now; a window destroyed inside one lets its
// widget go only after the handler returned.
struct DispatchScope {
    DispatchScope();
    ~DispatchScope();
    static bool Active();
};

// The kit window a widget stands for (walking up its parents within its own
// top-level window); null when none.
Window* WindowOf(QWidget* widget);
// Virtual-key number of a Qt key (0 for keys the program never asks about).
uint32_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers);
// Mouse and modifier flags (kMk...) of a Qt event's state.
uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
QColor ToQColor(uint32_t colorRef);
// The font of a kit font description (the Windows faces mapped).
QFont ToQFont(const FontSpec& spec);
// Window styles of a template control: a visible (unless hidden), enabled
// (unless disabled) child.
uint32_t ChildStyleOf(const ControlTemplate& control);
// Name of the widget property that points back at its kit window.
constexpr const char* kWindowProperty = "pvKitWindow";

}  // namespace pv::kit::detail
