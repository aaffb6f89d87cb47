/*
 * Paints a column header as flat cells on the window colour, with the colours read once from the
 * kit theme at construction and each cell's text centred on a single line.
 */
#include "app/HeaderCtrlEx.h"

#include "platform/kit/application.h"

CHeaderCtrlEx::CHeaderCtrlEx()
    : m_clrBack(pv::kit::Application::GetTheme().editBack),
      m_clrFace(pv::kit::Application::GetTheme().buttonFace),
      m_clrText(pv::kit::Application::GetTheme().text) {}

void CHeaderCtrlEx::DrawHeader() {
    const pv::Rect client = GetClientRect();
    if (client.IsEmpty())
        return;
    pv::kit::MemoryDC dc(*this);
    dc.FillRect(pv::Rect{client.left - 1, client.top - 1, client.right + 1, client.bottom + 1},
                m_clrBack);
    dc.SetFont(m_font);
    dc.SetTextColor(m_clrText);
    const int32_t count = GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        pv::Rect r = GetItemRect(i);
        if (i == count - 1)
            r.right -= 3;
        // Insets each cell on all four sides. With an inset of 2, a cell spanning 0 to 100 is
        // filled from 2 to 98, so neighbours are 4 pixels apart.
        r = pv::Rect{r.left + m_nInset, r.top + m_nInset, r.right - m_nInset, r.bottom - m_nInset};
        dc.FillRect(r, m_clrFace);
        std::string text = GetItem(i)->text;
        if (text.size() > 511)
            text.resize(511);
        dc.DrawText(text, r, pv::kit::kDtCenter | pv::kit::kDtVCenter | pv::kit::kDtSingleLine);
    }
}
