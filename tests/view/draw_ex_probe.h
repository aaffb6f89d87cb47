// Reaches the live view's inner steps, for its tests and benchmark.
#pragma once

#include "view/DrawEx.h"

// Reaches the live view's inner steps.
class CDrawExProbe {
public:
    explicit CDrawExProbe(CDrawEx& view) : m_view(view) {}
    void Paint() { m_view.OnPaint(); }
    void WatchFrames() { m_view.WatchFrames(); }
    STRUCT_IR_FRAME* CurFrame() const { return m_view.m_pCurFrame; }
    float MaxFaceTemp() const { return m_view.m_fMaxFaceTemp; }
    size_t TrackCount() const { return m_view.m_faceTracks.size(); }
    const CAlarmStatus& Alarm() const { return m_view.m_alarm; }
    float SpinnerAngle() const { return m_view.m_fSpinnerAngle; }
    void SetPipHover(bool hover) { m_view.m_bPipHover = hover; }
    pv::Rect Pip() const { return m_view.m_rcPip; }

private:
    CDrawEx& m_view;
};
