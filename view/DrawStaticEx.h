// The value panel: the large read-out beside the live view with the highest
// face temperature of the last newly taken frame in its alarm colour, a dash
// when there is none, and a sweeping highlight with a waiting text while the
// face detector still learns its background. It draws with its own drawing
// objects; the live view writes the value and colour and invalidates it.
// UI thread.
#pragma once

#include <cstdint>

#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/kit/window.h"
#include "view/LiveViewEnv.h"

struct STRUCT_CAMERA_RECORD;

// Swallows key-down of Enter and Escape, so neither closes the main window
// from a view; the filter of the live view and the value panel.
bool IsDialogCloseKey(const pv::kit::Msg& msg);

class CDrawStaticEx : public pv::kit::Window {
public:
    static constexpr float kSweepStep = 0.005f;

    CDrawStaticEx();
    explicit CDrawStaticEx(STRUCT_LIVE_VIEW_ENV env);
    ~CDrawStaticEx() override;

    // Creates the drawing objects for the window (which must exist) and keeps
    // the record for the temperature unit. Once, after the window is made.
    void Init(STRUCT_CAMERA_RECORD* record);
    // Draws the panel into target (between its own BeginDraw and EndDraw).
    void Draw(pv::gfx::RenderTarget* target, const pv::Rect& client);

    // Text size by the height of the monitor that shows the main window.
    static float FontSize(int monitorHeight, bool waiting);

    uint32_t m_clrValue = 0xFF0000;  // 0x00BBGGRR
    float m_fValue = 0.0f;           // display unit; 0 means no value
    float m_fSweepPos = kSweepStep;  // 0..1
    int m_bSweepForward = 1;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnClose() override;
    void OnDestroy() override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override { return IsDialogCloseKey(msg); }

private:
    bool IsWaiting() const;
    void AdvanceSweep();

    STRUCT_LIVE_VIEW_ENV m_env;
    pv::gfx::Factory* m_pD2DFactory = nullptr;
    pv::gfx::WindowTarget* m_pHwndTarget = nullptr;
    pv::gfx::BitmapTarget* m_pBackTarget = nullptr;
    pv::gfx::WriteFactory* m_pDWriteFactory = nullptr;
    pv::gfx::ImagingFactory* m_pWICFactory = nullptr;  // made with the others, unused
    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;   // not owned
};
