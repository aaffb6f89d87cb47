// A flat progress bar with a centred percentage or a text of the owner's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/list.h"

class CProgressEx : public pv::kit::ProgressCtrl {
public:
    // Draws the bar (the paint handler draws through it into an off-screen picture).
    void Draw(pv::kit::Painter& dc);

    // Set directly by the owner, then Invalidate.
    int m_nPos = 0;
    uint32_t m_clrBack = 0xFFFFFF;
    uint32_t m_clrBar = 0xBC7B3E;
    uint32_t m_clrBorder = 0x828282;
    uint32_t m_clrText = 0x000000;
    int m_nMin = 0;
    int m_nMax = 0;
    std::string m_strText;

protected:
    void OnPaint() override;
};
