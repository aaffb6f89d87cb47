// The window base of the kit: a window with the message handlers the program's
// windows override, timers by id, mouse capture, and posted messages that any
// thread may send. Window targets of the drawing layer present into it.
//
// A window subclass looks like this:
//
//   class CValuePanel : public pv::kit::Window {
//   protected:
//       void OnPaint() override { /* draw through a window target */ }
//       void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
//       void OnLButtonDown(uint32_t flags, pv::Point pt) override { SetCapture(); }
//       void OnLButtonUp(uint32_t flags, pv::Point pt) override { ReleaseCapture(); }
//       void OnTimer(uint32_t id) override;
//       intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
//   };
//
//   panel.Create(&parent, {10, 10, 210, 110}, pv::kit::kStyleChild | pv::kit::kStyleVisible);
//   panel.SetTimer(1, 500);
//   worker: panel.PostMessage(pv::kUserMessage + 5, 0, 0);   // any thread
//   or keep a WindowRef (panel.Handle()) that stays safe after the window is gone.
//
// Threads: every member except PostMessage (and WindowRef's) is for the UI
// thread only; a call from another thread fails through CheckUiThread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/os/geometry.h"
#include "platform/os/message_target.h"

class QWidget;

namespace pv::kit {

struct ControlTemplate;
struct CommandUI;

namespace detail {
class Bridge;
class HostWidget;
struct Channel;
}  // namespace detail

// Message numbers the kit delivers (the values of their Windows namesakes, so
// the program's tables read as written).
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMouseWheel = 0x020A;

// Mouse and modifier flags of the mouse handlers.
constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;

// OnSize types.
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr uint32_t kSizeMaximized = 2;

// Window styles of Create.
constexpr uint32_t kStyleChild = 0x0001;       // inside the parent's client area
constexpr uint32_t kStylePopup = 0x0002;       // top-level without frame or caption
constexpr uint32_t kStyleCaption = 0x0004;     // top-level with caption and close box
constexpr uint32_t kStyleThinBorder = 0x0008;  // 1-pixel frame (popups)
constexpr uint32_t kStyleVisible = 0x0010;
constexpr uint32_t kStyleDisabled = 0x0020;
constexpr uint32_t kStyleToolWindow = 0x0040;  // no task-bar entry
constexpr uint32_t kStyleNoClose = 0x0080;     // with kStyleCaption: the close box is greyed

// A message as the key filter sees it: keys carry the virtual-key number in
// wParam and the kMkShift / kMkControl flags in lParam; mouse buttons the
// flags in wParam and the point (client coordinates of the window the
// message is aimed at) in pt.
struct Msg {
    class Window* window = nullptr;  // the kit window the message is aimed at
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    Point pt{0, 0};
};

enum class Cursor { Arrow, SizeNWSE, SizeNS, SizeNESW, SizeWE, SizeAll, Hand, Cross, Wait };

// A weak handle of a window for posting: copies may live on other threads and
// outlast the window; posts after the window is gone are dropped (false).
class WindowRef : public MessageTarget {
public:
    WindowRef() = default;
    bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // True while the window exists (a hint only: it may go at any moment).
    bool IsAlive() const;

private:
    friend class Window;
    explicit WindowRef(std::shared_ptr<detail::Channel> channel) : m_channel(std::move(channel)) {}
    std::shared_ptr<detail::Channel> m_channel;
};

class Window : public MessageTarget, public gfx::WindowSurface {
public:
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window: rect is in the parent's client coordinates for a
    // child, in screen coordinates for a top-level window. False when it
    // already exists, or a child has no created parent.
    bool Create(Window* parent, const Rect& rect, uint32_t style, const std::string& text = {});
    // Destroys the window (OnDestroy, then PostNcDestroy); safe inside its own
    // handlers: the widgets go once the current message returns.
    void DestroyWindow();
    bool IsWindow() const { return m_widget != nullptr; }
    Window* GetParent() const { return m_parent; }
    // The window's handle for code that posts from elsewhere.
    WindowRef Handle() const;

    // Any thread; false once the window is gone (or before it exists).
    bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // UI thread only: runs the handler now and returns its result.
    intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // Geometry. Client rectangles start at (0, 0).
    Rect GetClientRect() const;
    Rect GetWindowRect() const;  // screen coordinates
    // Rect in the parent's client coordinates (screen for top-level windows).
    void MoveWindow(const Rect& rect, bool repaint = true);
    // Centres a top-level window on the area (a monitor or work rectangle).
    void CenterWindow(const Rect& area);
    void SetMinTrackSize(int32_t cx, int32_t cy);
    Point ClientToScreen(Point pt) const;
    Point ScreenToClient(Point pt) const;

    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // A top-level window's icon (title bar, task bar): an "ICON" resource of
    // the program, PNG bytes. False when there is no such picture.
    bool SetIcon(uint32_t iconId);
    void SetFocus();
    bool HasFocus() const;
    // Brings a top-level window to the front and activates it.
    void SetForegroundWindow();
    // Keeps a top-level window above the others (shows it).
    void SetTopmost(bool topmost);

    void Invalidate();
    void InvalidateRect(const Rect& rect);
    void UpdateWindow();  // paints what is invalid now

    // Timers: a period of 0 becomes 10 ms; setting an id again restarts it.
    void SetTimer(uint32_t id, uint32_t periodMs);
    void KillTimer(uint32_t id);

    // Mouse capture: every mouse message goes to this window until released.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const;
    // Asks for one OnMouseLeave when the pointer leaves and one OnMouseHover
    // when it rests hoverMs inside the window (each ends its request).
    void TrackMouseEvent(bool leave, bool hover, uint32_t hoverMs = 400);
    void SetCursor(Cursor cursor);
    // A cursor drawn by the program: PNG bytes that outlive the window (the
    // resource table's) with the hot spot in the picture. An unreadable
    // picture gives the arrow.
    void SetCursorImage(const uint8_t* png, size_t size, Point hotSpot);
    // The pointer in screen coordinates.
    static Point GetCursorPos();

    // Child window of this one with the control id (dialogs and controls set it).
    Window* GetDlgItem(uint32_t id) const;
    uint32_t GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(uint32_t id) { m_id = id; }

    // WindowSurface: the client size, and the picture a window target finished.
    uint32_t ClientWidth() const override;
    uint32_t ClientHeight() const override;
    void Present(const gfx::PixelView& picture) override;

    // A window made on the heap that deletes itself once it is gone (modeless
    // windows): the kit deletes it after PostNcDestroy, when its messages are done.
    void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

    // Kit internals: the widget that stands for the window (null before Create).
    QWidget* Widget() const { return m_widget; }

protected:
    // Handlers. Defaults do nothing unless they say otherwise.
    // Paint: draw through a window target whose EndDraw presents; the kit
    // shows the last presented picture after the handler returns.
    virtual void OnPaint() {}
    // True: the background is not erased before OnPaint (it draws everything).
    virtual bool OnEraseBkgnd() { return false; }
    virtual void OnSize(uint32_t /*type*/, int32_t /*cx*/, int32_t /*cy*/) {}
    // Runs before OnMouseMove; true when the handler chose the cursor.
    virtual bool OnSetCursor() { return false; }
    virtual void OnMouseMove(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnLButtonDown(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnLButtonUp(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnLButtonDblClk(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnRButtonDown(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnRButtonUp(uint32_t /*flags*/, Point /*pt*/) {}
    // delta in 120ths of a notch; pt in screen coordinates; true when handled.
    virtual bool OnMouseWheel(uint32_t /*flags*/, int32_t /*delta*/, Point /*pt*/) { return false; }
    virtual void OnMouseLeave() {}
    virtual void OnMouseHover(uint32_t /*flags*/, Point /*pt*/) {}
    virtual void OnKeyDown(uint32_t /*virtualKey*/) {}
    virtual void OnTimer(uint32_t /*id*/) {}
    // Commands: menu items, buttons and other controls of the window (id and
    // the control's notification code, 0 for menus and clicks).
    virtual void OnCommand(uint32_t /*id*/, uint32_t /*code*/) {}
    // Notices of controls that carry a record (spin deltas, tile clicks); the
    // result goes back to the control (non-zero vetoes a spin's delta).
    virtual intptr_t OnNotify(uint32_t /*id*/, uint32_t /*code*/, void* /*info*/) { return 0; }
    // Before a popup menu shows, once per command item: the window may
    // enable, check or rename it (the menu's owner is asked).
    virtual void OnUpdateCommandUI(CommandUI& /*state*/) {}
    // Private and other messages (posted or sent); the result goes back to SendMessage.
    virtual intptr_t OnMessage(uint32_t /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
        return 0;
    }
    // The close box or a WM_CLOSE message; the default destroys the window.
    virtual void OnClose() { DestroyWindow(); }
    // Before the window and its children go.
    virtual void OnDestroy() {}
    // After the window is gone; the object may delete itself here.
    virtual void PostNcDestroy() {}
    // Sees key-down and mouse-button messages aimed at this window or any
    // window inside it before they are handled; true swallows the message.
    // Inner windows see a message before outer ones.
    virtual bool PreTranslateMessage(const Msg& /*msg*/) { return false; }

    // Creates the window for a dialog template's control (rect in pixels);
    // the kit's controls build their own kind of widget, other windows Create.
    virtual bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                                   const Rect& rect);
    // For the kit's controls: a window standing on a widget of its own kind
    // (the window takes it over).
    bool CreateFromWidget(Window* parent, QWidget* widget, const Rect& rect, uint32_t style);
    bool IsPainting() const { return m_painting; }

private:
    friend class detail::Bridge;
    friend class detail::HostWidget;
    friend class Dialog;
    friend intptr_t SendNotify(Window& window, uint32_t id, uint32_t code, void* info);
    friend void UpdateCommandUI(Window& window, CommandUI& state);
    friend intptr_t Dispatch(Window& window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    bool Attach(Window* parent, QWidget* widget, const Rect& rect, uint32_t style);
    void PaintHost();   // the host widget's paint event
    void WidgetGone();  // the widget went without DestroyWindow (Qt deleted it)

    QWidget* m_widget = nullptr;         // owned through Qt's parent chain / deleteLater
    detail::Bridge* m_bridge = nullptr;  // owned by m_widget
    Window* m_parent = nullptr;
    std::vector<Window*> m_children;  // kit windows created inside this one
    bool m_autoDelete = false;
    uint32_t m_id = 0;
    uint32_t m_style = 0;
    std::shared_ptr<detail::Channel> m_channel;
    std::map<uint32_t, int> m_timers;  // our id -> Qt's timer id
    std::vector<uint8_t> m_picture;    // last presented picture, premultiplied BGRA
    uint32_t m_pictureWidth = 0;
    uint32_t m_pictureHeight = 0;
    bool m_painting = false;
    bool m_trackLeave = false;
    bool m_trackHover = false;
    uint32_t m_hoverMs = 400;
    int m_hoverTimer = 0;
};

// Runs a message through a window's handlers as if it had arrived (posted
// messages and SendMessage end here). UI thread only.
intptr_t Dispatch(Window& window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A control's notice to its parent (OnNotify); UI thread.
intptr_t SendNotify(Window& window, uint32_t id, uint32_t code, void* info);
// Asks the window's update handler about one menu command; UI thread.
void UpdateCommandUI(Window& window, CommandUI& state);

// The window under capture, if any.
Window* GetCapture();

}  // namespace pv::kit
