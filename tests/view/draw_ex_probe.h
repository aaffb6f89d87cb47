// Reaches the live view's inner steps, for its tests and benchmark.
#pragma once

#include "view/DrawEx.h"

// Reaches the live view's inner steps.
class CDrawExProbe {
public:
    explicit CDrawExProbe(CDrawEx& view) : m_view(view) {}
    // Runs one paint directly in the caller's thread, so a test sets the number and moment of
    // paints itself instead of waiting for the window to be invalidated.
    void Paint() { m_view.OnPaint(); }
    void WatchFrames() { m_view.WatchFrames(); }
    // Can be null, so a caller checks it before reading the frame's fields.
    STRUCT_IR_FRAME* CurFrame() const { return m_view.m_pCurFrame; }
    float MaxFaceTemp() const { return m_view.m_fMaxFaceTemp; }
    size_t TrackCount() const { return m_view.m_faceTracks.size(); }
    const CAlarmStatus& Alarm() const { return m_view.m_alarm; }
    float SpinnerAngle() const { return m_view.m_fSpinnerAngle; }
    void SetPipHover(bool hover) { m_view.m_bPipHover = hover; }
    pv::Rect Pip() const { return m_view.m_rcPip; }
    // Pointer input and the debug overlay.
    void SetPip(const pv::Rect& pip) { m_view.m_rcPip = pip; }
    bool PipMoving() const { return m_view.m_bPipMoving != 0; }
    bool PipResizing() const { return m_view.m_bPipResizing != 0; }
    const CImageButtonStrip& Strip() const { return m_view.m_btnStrip; }
    pv::Point Cursor() const { return m_view.m_ptCursor; }
    uint32_t CursorRestTick() const { return m_view.m_dwCursorRestTick; }
    int DrawFps() const { return m_view.m_nDrawFps; }
    pv::Point DebugPixel() const { return m_view.m_ptDebugPixel; }
    // The three histories come back by reference: one taken early also shows the readings of later
    // paints, so a test that compares before and after has to copy the vector.
    const std::vector<float>& BlackbodyHistory() const { return m_view.m_vBlackbodyHistory; }
    const std::vector<float>& MeanHistory() const { return m_view.m_vMeanHistory; }
    const std::vector<float>& PixelHistory() const { return m_view.m_vPixelHistory; }
    float PixelMin() const { return m_view.m_fPixelMin; }
    float PixelMax() const { return m_view.m_fPixelMax; }

private:
    // Borrowed, not owned: the view has to outlive the probe.
    CDrawEx& m_view;
};
