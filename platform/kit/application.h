// The application object of the window kit: one per process, built on the UI
// thread (Qt's main thread) before any window. It selects the dark theme.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pv::kit {

// Colours of the theme, 0x00BBGGRR as the windows store them.
struct Theme {
    bool dark = true;
    uint32_t dialogBack = 0;  // dialog and list background
    uint32_t text = 0;        // text on dialogBack
    uint32_t disabledText = 0;
    uint32_t highlight = 0;  // caption band, checked and pressed states
    uint32_t highlightText = 0;
    uint32_t listSelection = 0;  // selected list row, list focused
    uint32_t listSelectionNoFocus = 0;
    uint32_t frame = 0;     // thin frames round controls
    uint32_t editBack = 0;  // edits, lists' own field
    uint32_t buttonFace = 0;
};

class Application {
public:
    // argc and argv must outlive the object (Qt keeps them).
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one object; null before it is built and after it is gone.
    static Application* Instance();
    static const Theme& GetTheme();

    // Runs the event loop until Quit; returns Quit's code.
    int Run();
    void Quit(int code);
    // Handles what is pending (posted messages, timers that are due, paints).
    static void ProcessEvents();
    // Handles events until done() is true or timeoutMs passed; true when done.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    // The system's alert sound for a kind of message (the message box's icon
    // bits: 0 plain, 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information).
    static void Beep(uint32_t kind = 0);
    // Test seam: receives the beeps instead of the speaker (null restores it);
    // returns the previous handler.
    using BeepHandler = void (*)(uint32_t kind);
    static BeepHandler SetBeepHandler(BeepHandler handler);
    // Plain text on the clipboard.
    static void SetClipboardText(const std::string& text);
    static std::string GetClipboardText();

private:
    struct Impl;
    Impl* m_impl;
};

// True on the UI thread (and only when the application object exists).
bool IsUiThread();

// Every widget call of the kit checks the thread first. Off the UI thread the
// handler runs; the default one prints what was called and aborts. Tests may
// install their own (null puts the default back); returns the previous one.
using ThreadCheckHandler = void (*)(const char* what);
ThreadCheckHandler SetThreadCheckHandler(ThreadCheckHandler handler);
// True on the UI thread; otherwise runs the handler and returns false.
bool CheckUiThread(const char* what);

}  // namespace pv::kit
