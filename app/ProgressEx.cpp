#include "app/ProgressEx.h"

#include <algorithm>

#include "platform/os/format.h"

void CProgressEx::OnPaint() {
    pv::kit::MemoryDC dc(*this);
    Draw(dc);
}

void CProgressEx::Draw(pv::kit::Painter& dc) {
    const pv::Rect client{0, 0, dc.Width(), dc.Height()};
    dc.FillRect(client, m_clrBack);
    dc.FrameRect(client, m_clrBorder);
    const pv::Rect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    // Without a range (both bounds equal, as before the owner sets them) no bar.
    if (m_nMax > m_nMin && m_nPos > 0) {
        const int64_t width = static_cast<int64_t>(inner.Width()) * m_nPos / (m_nMax - m_nMin);
        // A position past the range fills the bar, never the frame.
        const int32_t right =
            static_cast<int32_t>(std::min<int64_t>(inner.left + width, inner.right));
        dc.FillRect(pv::Rect{inner.left, inner.top, right, inner.bottom}, m_clrBar);
    }
    const std::string text = !m_strText.empty() ? m_strText : pv::StrFormat("%d %%", m_nPos);
    dc.SetTextColor(m_clrText);
    dc.DrawText(
        text, inner,
        pv::kit::kDtCenter | pv::kit::kDtVCenter | pv::kit::kDtSingleLine | pv::kit::kDtNoPrefix);
}
