/*
 * Passes the drawing, mouse and selection events of a kit list to a single handler, and draws only
 * the background, the border and the empty text itself. The owner sets the options first;
 * CreateForTemplate applies them before the base class creates the window. m_nSelItem holds the
 * last known selection, and the notice methods keep it current so that a selection change is
 * reported once. Without a handler the list still works, but its rows are left undrawn.
 */
#include "app/ListCtrlEx.h"

#include "core/config/AppContext.h"
#include "platform/kit/application.h"
#include "platform/kit/dialog.h"

CListCtrlEx::CListCtrlEx() {
    UseHeader(m_wndHeader);
}

// Runs only at creation, so a later change to these members doesn't reach the base class by
// itself. The border flag and the empty text are absent here because OnPaint reads them on each
// paint.
void CListCtrlEx::ApplyOptions() {
    SetShowHeader(m_bHeader);
    SetOwnerData(m_bOwnerData);
    SetRowHeight(m_nRowHeight);
    SetFont(m_font);
}

// Wraps the arguments in a control template, so that a list made in code takes the same path, and
// gets the same options, as one made from a dialog template.
bool CListCtrlEx::Create(pv::kit::Window* parent, const pv::Rect& rect, uint32_t id) {
    pv::kit::ControlTemplate control;
    control.id = id;
    control.kind = pv::kit::ControlKind::List;
    return CreateForTemplate(parent, control, rect);
}

bool CListCtrlEx::CreateForTemplate(pv::kit::Window* parent,
                                    const pv::kit::ControlTemplate& control, const pv::Rect& rect) {
    ApplyOptions();
    return ListCtrl::CreateForTemplate(parent, control, rect);
}

int CListCtrlEx::AddColumn(int width, const std::string& title) {
    // The current number of header items is the index of the next column: 0 for the first, 1 for
    // the second.
    const int index =
        InsertColumn(m_wndHeader.GetItemCount(), title, pv::kit::kLvcfmtCenter, width);
    SetColumnFormat(index, pv::kit::kLvcfmtCenter);
    return index;
}

// Draws a row cell by cell, calling OnDrawItem before OnDrawSubItem so that the second can paint
// over the first.
void CListCtrlEx::DrawItem(pv::kit::Painter& dc, const pv::kit::ListDrawItem& item) {
    if (m_pHandler == nullptr)
        return;
    dc.SetFont(m_font);
    dc.Save();
    const bool selected = item.selected;
    const bool focused = item.focused;
    // For column 0 the handler gets the rectangle of the whole row, which lets it fill the full
    // background before any cell content is drawn.
    m_pHandler->OnDrawItem(dc, item.item, 0, selected, focused, item.rect);
    const pv::Rect label = GetSubItemRect(item.item, 0);
    m_pHandler->OnDrawSubItem(dc, item.item, 0, selected, focused, label);
    // Each further cell starts where the one before it ended. With a row starting at 0 and widths
    // of 50, 30 and 20, column 1 covers 50 to 80 and column 2 covers 80 to 100.
    pv::Rect cell{item.rect.left, item.rect.top, item.rect.left + GetColumnWidth(0),
                  item.rect.bottom};
    for (int c = 1; c < GetColumnCount(); ++c) {
        cell.left = cell.right;
        cell.right = cell.left + GetColumnWidth(c);
        m_pHandler->OnDrawItem(dc, item.item, c, selected, focused, cell);
        m_pHandler->OnDrawSubItem(dc, item.item, c, selected, focused, cell);
    }
    // Undoes what the handler changed in the painter's state, so that it doesn't carry over to the
    // next row.
    dc.Restore();
    m_pHandler->OnDrawFinished();
}

void CListCtrlEx::OnPaint() {
    pv::kit::MemoryDC dc(*this);
    dc.FillRect(GetClientRect(), CAppContext::GetInstance().m_clrDlgBack);
    if (m_bBorder)
        dc.FrameRect(GetClientRect(), pv::kit::Application::GetTheme().frame);
    if (GetItemCount() > 0) {
        PaintRows(dc);
        return;
    }
    if (m_strEmptyText.empty())
        return;
    const pv::kit::Theme& theme = pv::kit::Application::GetTheme();
    dc.SetFont(m_font);
    dc.SetTextColor(IsWindowEnabled() ? theme.text : theme.disabledText);
    dc.DrawText(m_strEmptyText, GetClientRect(),
                pv::kit::kDtCenter | pv::kit::kDtVCenter | pv::kit::kDtSingleLine |
                    pv::kit::kDtNoPrefix | pv::kit::kDtNoClip);
}

void CListCtrlEx::OnSize(uint32_t type, int32_t cx, int32_t cy) {
    ListCtrl::OnSize(type, cx, cy);
    if (GetItemCount() == 0)
        Invalidate();  // the empty text stays centred
}

void CListCtrlEx::OnLButtonDown(uint32_t flags, pv::Point pt) {
    // The hit test and the handler call come before the base class acts on the press, so the
    // handler sees the list as it was.
    const Hit hit = SubItemHitTest(pt);
    if (m_pHandler != nullptr)
        m_pHandler->OnLButtonDown(pt.x, pt.y, hit.item, hit.subItem);
    ListCtrl::OnLButtonDown(flags, pt);
}

void CListCtrlEx::OnLButtonUp(uint32_t flags, pv::Point pt) {
    const Hit hit = SubItemHitTest(pt);
    if (m_pHandler != nullptr)
        m_pHandler->OnLButtonUp(pt.x, pt.y, hit.item, hit.subItem);
    ListCtrl::OnLButtonUp(flags, pt);
}

// Recording the row here keeps OnNotifyItemChanged from reporting the same selection again. A
// click outside the rows gives a negative item, and the column is then passed as -1 too.
void CListCtrlEx::OnNotifyClick(int32_t item, int32_t subItem) {
    m_nSelItem = item;
    if (m_pHandler != nullptr)
        m_pHandler->OnClickItem(item, item < 0 ? -1 : subItem);
}

// Asks the list for its selection instead of using the item passed in, so several notices for one
// change lead to one report. A negative row tells the handler that nothing is selected.
void CListCtrlEx::OnNotifyItemChanged(int32_t, int32_t subItem) {
    const int s = GetFirstSelectedItem();
    if (s == m_nSelItem)
        return;
    m_nSelItem = s;
    if (m_pHandler != nullptr)
        m_pHandler->OnItemChanged(s, subItem);
}

// An insertion can shift the selected row's index. The stored index is refreshed without telling
// the handler, since the selection itself hasn't changed.
void CListCtrlEx::OnNotifyInsertItem(int32_t) {
    if (m_nSelItem != -1)
        m_nSelItem = GetFirstSelectedItem();
}

void CListCtrlEx::OnNotifyDeleteItem(int32_t) {
    if (m_nSelItem != -1)
        m_nSelItem = GetFirstSelectedItem();
}

intptr_t CListCtrlEx::OnNotifyDeleteAllItems() {
    m_nSelItem = -1;
    return 0;
}

void CListCtrlEx::OnNotifyDblClk(int32_t, int32_t subItem) {
    NoticeOnSelected(subItem, &IListCtrlHandlerEx::OnDblClickItem);
}

void CListCtrlEx::OnNotifyRClick(int32_t, int32_t subItem) {
    NoticeOnSelected(subItem, &IListCtrlHandlerEx::OnRClickItem);
}

// Takes the method to call as a member pointer, so double and right clicks share the selection
// check; the call still reaches the owner's override.
void CListCtrlEx::NoticeOnSelected(int subItem, void (IListCtrlHandlerEx::*notice)(int, int)) {
    const int s = GetFirstSelectedItem();
    if (s < 0)
        return;  // nothing selected: nothing happens
    m_nSelItem = s;
    if (m_pHandler != nullptr)
        (m_pHandler->*notice)(m_nSelItem, subItem);
}

// The handler's result is dropped, as this method returns nothing. Without a handler, info is left
// untouched.
void CListCtrlEx::OnGetDispInfo(pv::kit::ListDispInfo& info) {
    intptr_t result = 0;
    if (m_pHandler != nullptr)
        m_pHandler->OnGetDispInfo(&info, &result);
}
