// The flat, double-buffered column header of CListCtrlEx.
#pragma once

#include <cstdint>

#include "platform/kit/list.h"

class CHeaderCtrlEx : public pv::kit::HeaderCtrl {
public:
    CHeaderCtrlEx();
    // Draws the header into an off-screen picture and shows it.
    void DrawHeader();

    pv::kit::FontSpec m_font;  // the program never sets it: the kit's dialog font
    uint32_t m_clrBack;        // the window colour
    uint32_t m_clrFace;        // the button-face colour
    uint32_t m_clrText;        // the button-text colour
    int m_nInset = 2;

protected:
    void OnPaint() override { DrawHeader(); }
    bool OnEraseBkgnd() override { return true; }
};
