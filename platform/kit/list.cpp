/*
 * Implements a column header, a list of text rows and a progress bar, all of which paint
 * themselves. The list keeps its columns in the header and either stores rows in m_rows or, with
 * m_ownerData, only a count and asks OnGetDispInfo for text. m_top, the first row shown, links
 * painting, hit testing and the scroll bar, so changes to the row count go through Relayout to
 * keep it in range. Mouse and key handlers select through SetSelectedItem, which reports changes
 * to the OnNotify hooks.
 */
#include "platform/kit/list.h"

#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "platform/kit/application.h"
#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"

namespace pv::kit {

namespace {

uint32_t TextAlign(uint32_t format) {
    return format == kLvcfmtRight ? kDtRight : format == kLvcfmtCenter ? kDtCenter : kDtLeft;
}

}  // namespace

// --- HeaderCtrl ---

const HeaderItem* HeaderCtrl::GetItem(int32_t index) const {
    // Also serves as the range check for the methods below. The pointer leads into m_items, so it
    // must not be kept across an insertion.
    return index >= 0 && index < GetItemCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

Rect HeaderCtrl::GetItemRect(int32_t index) const {
    if (GetItem(index) == nullptr)
        return Rect{0, 0, 0, 0};
    int32_t left = 0;
    // A column starts where the widths before it end: with widths 50, 80 and 60, item 2 spans 130
    // to 190.
    for (int32_t i = 0; i < index; ++i)
        left += m_items[static_cast<size_t>(i)].width;
    return Rect{left, 0, left + m_items[static_cast<size_t>(index)].width,
                static_cast<int32_t>(ClientHeight())};
}

void HeaderCtrl::InsertItem(int32_t index, const HeaderItem& item) {
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(m_items.begin() + index, item);
    Invalidate();
}

void HeaderCtrl::SetItem(int32_t index, const HeaderItem& item) {
    if (GetItem(index) != nullptr) {
        m_items[static_cast<size_t>(index)] = item;
        Invalidate();
    }
}

void HeaderCtrl::OnPaint() {
    MemoryDC dc(*this);
    const Theme& theme = Application::GetTheme();
    dc.FillRect(GetClientRect(), theme.buttonFace);
    dc.SetTextColor(theme.text);
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        const Rect r = GetItemRect(i);
        // The right edge is exclusive, so the divider takes the column's own last pixel: x = 49
        // for a first column 50 wide.
        dc.Line(r.right - 1, r.top, r.right - 1, r.bottom, theme.frame);
        dc.DrawText(m_items[static_cast<size_t>(i)].text, r,
                    kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    }
}

// --- ListCtrl ---

ListCtrl::ListCtrl() : m_header(&m_ownHeader) {}

ListCtrl::~ListCtrl() {
    DestroyWindow();
}

bool ListCtrl::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    SetDlgCtrlID(control.id);
    if (!Create(parent, rect, detail::ChildStyleOf(control)))
        return false;
    Widget()->setFocusPolicy(Qt::StrongFocus);
    // The header is created even when it is not shown, because it holds the column titles, widths
    // and formats that the list reads.
    m_header->Create(this, Rect{0, 0, rect.Width(), m_headerHeight},
                     kStyleChild | (m_showHeader ? kStyleVisible : 0));
    m_scroll = new QScrollBar(Qt::Vertical, Widget());
    // Runs when the user moves the bar. Scroll and Relayout block the bar's signals while they
    // change it, so m_top is not set a second time from here.
    QObject::connect(m_scroll, &QScrollBar::valueChanged, [this](int value) {
        m_top = value;
        Invalidate();
    });
    Relayout();
    return true;
}

void ListCtrl::SetRowHeight(int32_t height) {
    // At least 1, because VisibleRows and SubItemHitTest divide by it.
    m_rowHeight = std::max(1, height);
}

int32_t ListCtrl::InsertColumn(int32_t index, const std::string& title, uint32_t format,
                               int32_t width) {
    index = std::clamp(index, 0, m_header->GetItemCount());
    m_header->InsertItem(index, HeaderItem{title, width, format});
    // Stored texts must stay under their columns: inserting at 1 turns {"a", "b"} into {"a", "",
    // "b"}. A row too short to reach the index needs no change, as missing cells read as empty.
    for (auto& row : m_rows) {
        if (static_cast<size_t>(index) <= row.size())
            row.insert(row.begin() + index, std::string());
    }
    Invalidate();
    return index;
}

void ListCtrl::SetColumnFormat(int32_t index, uint32_t format) {
    if (const HeaderItem* item = m_header->GetItem(index)) {
        // The change is made on a copy, because GetItem gives read-only access and SetItem also
        // repaints the header.
        HeaderItem changed = *item;
        changed.format = format;
        m_header->SetItem(index, changed);
    }
}

int32_t ListCtrl::GetColumnCount() const {
    return m_header->GetItemCount();
}

int32_t ListCtrl::GetColumnWidth(int32_t index) const {
    const HeaderItem* item = m_header->GetItem(index);
    return item != nullptr ? item->width : 0;
}

uint32_t ListCtrl::GetColumnFormat(int32_t index) const {
    const HeaderItem* item = m_header->GetItem(index);
    return item != nullptr ? item->format : kLvcfmtLeft;
}

// The count matters only with m_ownerData; otherwise GetItemCount uses m_rows. A selection past
// the new end is dropped without OnNotifyItemChanged.
void ListCtrl::SetItemCount(int32_t count) {
    m_count = std::max(0, count);
    if (m_selected >= m_count)
        m_selected = -1;
    Relayout();
}

int32_t ListCtrl::GetItemCount() const {
    return m_ownerData ? m_count : static_cast<int32_t>(m_rows.size());
}

int32_t ListCtrl::InsertItem(int32_t index, const std::string& text) {
    if (m_ownerData)
        return -1;
    index = std::clamp(index, 0, GetItemCount());
    // At least one cell, so that row[0] exists even before any column was inserted.
    std::vector<std::string> row(static_cast<size_t>(std::max(1, GetColumnCount())));
    row[0] = text;
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // Keeps the same row selected as it moves down: with row 2 selected, inserting at 1 or at 2
    // makes the selection 3.
    if (m_selected >= index)
        ++m_selected;
    OnNotifyInsertItem(index);
    Relayout();
    return index;
}

bool ListCtrl::SetItemText(int32_t item, int32_t subItem, const std::string& text) {
    if (m_ownerData || item < 0 || item >= GetItemCount() || subItem < 0)
        return false;
    auto& row = m_rows[static_cast<size_t>(item)];
    // Rows grow on demand, so a cell can be filled before its column exists.
    if (row.size() <= static_cast<size_t>(subItem))
        row.resize(static_cast<size_t>(subItem) + 1);
    row[static_cast<size_t>(subItem)] = text;
    Invalidate();
    return true;
}

std::string ListCtrl::GetItemText(int32_t item, int32_t subItem) {
    if (item < 0 || item >= GetItemCount() || subItem < 0)
        return {};
    if (m_ownerData) {
        // With owner data the text is requested anew on each call and cut to textMax bytes.
        ListDispInfo info;
        info.item = item;
        info.subItem = subItem;
        OnGetDispInfo(info);
        if (info.text.size() > info.textMax)
            info.text.resize(info.textMax);
        return info.text;
    }
    const auto& row = m_rows[static_cast<size_t>(item)];
    return static_cast<size_t>(subItem) < row.size() ? row[static_cast<size_t>(subItem)]
                                                     : std::string();
}

bool ListCtrl::DeleteItem(int32_t item) {
    if (m_ownerData || item < 0 || item >= GetItemCount())
        return false;
    m_rows.erase(m_rows.begin() + item);
    // Deleting the selected row clears the selection, and deleting one above it moves the index up
    // by one. Neither case sends OnNotifyItemChanged. OnNotifyDeleteItem comes after the erase, so
    // its index no longer names the deleted row.
    if (m_selected == item)
        m_selected = -1;
    else if (m_selected > item)
        --m_selected;
    OnNotifyDeleteItem(item);
    Relayout();
    return true;
}

void ListCtrl::DeleteAllItems() {
    // The count is taken before clearing, for the notices below. OnNotifyDeleteAllItems is asked
    // while the rows still exist, and a nonzero answer suppresses the notices for single items.
    const int32_t n = GetItemCount();
    const bool each = OnNotifyDeleteAllItems() == 0;
    m_rows.clear();
    m_count = 0;
    m_selected = -1;
    m_top = 0;
    if (each) {
        // Sent from the last row to the first, with the list already empty: three rows give 2, 1,
        // 0.
        for (int32_t i = n - 1; i >= 0; --i)
            OnNotifyDeleteItem(i);
    }
    Relayout();
}

void ListCtrl::SetSelectedItem(int32_t item) {
    // An index out of range means no selection, and the hook then receives -1. Selecting the
    // current row again sends nothing. m_selected is set before the hook runs, so a handler sees
    // the new state.
    const int32_t s = item >= 0 && item < GetItemCount() ? item : -1;
    if (s == m_selected)
        return;
    m_selected = s;
    OnNotifyItemChanged(s, 0);
    Invalidate();
}

int32_t ListCtrl::RowsTop() const {
    return m_showHeader ? m_headerHeight : 0;
}

int32_t ListCtrl::VisibleRows() const {
    // Counts whole rows only: a height of 190 under a header of 20 with rows of 18 gives 170 / 18
    // = 9. The lower bound covers a client area shorter than the header.
    return std::max(0, (static_cast<int32_t>(ClientHeight()) - RowsTop()) / m_rowHeight);
}

void ListCtrl::EnsureVisible(int32_t item) {
    if (item < 0 || item >= GetItemCount())
        return;
    // Scrolls no further than needed. With 9 visible rows and m_top 0, item 12 leads to Scroll(4),
    // which makes it the last whole row.
    if (item < m_top)
        Scroll(item);
    else if (item >= m_top + VisibleRows())
        Scroll(item - VisibleRows() + 1);
}

void ListCtrl::Scroll(int32_t top) {
    // The last page stays full: 20 rows with 9 visible allow a top of at most 11.
    const int32_t maxTop = std::max(0, GetItemCount() - VisibleRows());
    m_top = std::clamp(top, 0, maxTop);
    if (m_scroll != nullptr) {
        const QSignalBlocker quiet(m_scroll);
        m_scroll->setValue(m_top);
    }
    Invalidate();
}

void ListCtrl::Relayout() {
    if (!IsWindow())
        return;
    const int32_t width = static_cast<int32_t>(ClientWidth());
    const int32_t maxTop = std::max(0, GetItemCount() - VisibleRows());
    if (m_scroll != nullptr) {
        const int32_t barWidth = 14;
        // setRange can change the bar's value, and the resulting signal would set m_top in the
        // middle of the layout. The bar lies over the right edge of the rows; their width is not
        // reduced for it.
        const QSignalBlocker quiet(m_scroll);
        m_scroll->setGeometry(width - barWidth, RowsTop(), barWidth,
                              std::max(0, static_cast<int32_t>(ClientHeight()) - RowsTop()));
        m_scroll->setRange(0, maxTop);
        m_scroll->setPageStep(std::max(1, VisibleRows()));
        m_scroll->setVisible(maxTop > 0);
    }
    m_header->MoveWindow(Rect{0, 0, width, m_headerHeight});
    // After rows were removed or the window grew, the old top may lie beyond the last page.
    m_top = std::min(m_top, maxTop);
    Invalidate();
}

ListCtrl::Hit ListCtrl::SubItemHitTest(Point pt) const {
    // Tested before the division, which truncates toward zero and would otherwise count pixels
    // just above the rows as the first row. Points below the last row or right of the last column
    // also give -1 for both parts.
    if (pt.y < RowsTop() || pt.x < 0)
        return Hit{-1, -1};
    // With RowsTop 20, row height 18 and m_top 3, y = 60 gives 3 + 40 / 18 = 5.
    const int32_t item = m_top + (pt.y - RowsTop()) / m_rowHeight;
    if (item >= GetItemCount())
        return Hit{-1, -1};
    int32_t left = 0;
    for (int32_t c = 0; c < GetColumnCount(); ++c) {
        const int32_t right = left + GetColumnWidth(c);
        if (pt.x >= left && pt.x < right)
            return Hit{item, c};
        left = right;
    }
    return Hit{-1, -1};
}

Rect ListCtrl::GetItemRect(int32_t item) const {
    // Relative to the scroll position and not range-checked: a row above m_top gets a top before
    // RowsTop, possibly negative.
    const int32_t top = RowsTop() + (item - m_top) * m_rowHeight;
    int32_t width = 0;
    for (int32_t c = 0; c < GetColumnCount(); ++c)
        width += GetColumnWidth(c);
    return Rect{0, top, width, top + m_rowHeight};
}

Rect ListCtrl::GetSubItemRect(int32_t item, int32_t subItem) const {
    const Rect row = GetItemRect(item);
    int32_t left = 0;
    for (int32_t c = 0; c < subItem && c < GetColumnCount(); ++c)
        left += GetColumnWidth(c);
    return Rect{left, row.top, left + GetColumnWidth(subItem), row.bottom};
}

void ListCtrl::DrawItem(Painter& dc, const ListDrawItem& item) {
    const Theme& theme = Application::GetTheme();
    if (item.selected)
        dc.FillRect(item.rect, item.listFocused ? theme.listSelection : theme.listSelectionNoFocus);
    dc.SetTextColor(item.selected ? theme.highlightText : theme.text);
    for (int32_t c = 0; c < GetColumnCount(); ++c) {
        // Text comes through GetItemText, so stored and owner-data rows are drawn alike. The cell
        // is inset by 4 pixels on both sides, while the selection fills the whole item.rect.
        Rect cell = GetSubItemRect(item.item, c);
        cell.left += 4;
        cell.right -= 4;
        dc.DrawText(GetItemText(item.item, c), cell,
                    TextAlign(GetColumnFormat(c)) | kDtVCenter | kDtSingleLine | kDtNoPrefix |
                        kDtEndEllipsis);
    }
}

void ListCtrl::PaintRows(Painter& dc) {
    const bool focus = HasFocus();
    dc.SetFont(m_font);
    // One row more than VisibleRows, to paint the partly visible row at the bottom; the clip below
    // cuts off what extends past the client area.
    const int32_t end = std::min(GetItemCount(), m_top + VisibleRows() + 1);
    for (int32_t i = m_top; i < end; ++i) {
        ListDrawItem info;
        info.item = i;
        info.rect = GetItemRect(i);
        // Widened to the client's edge so that the selection also covers the space right of the
        // last column.
        info.rect.right = std::max<int32_t>(info.rect.right, static_cast<int32_t>(ClientWidth()));
        info.selected = i == m_selected;
        info.focused = i == m_selected && focus;
        info.listFocused = focus;
        dc.Save();
        dc.ClipTo(Rect{0, RowsTop(), static_cast<int32_t>(ClientWidth()),
                       static_cast<int32_t>(ClientHeight())});
        DrawItem(dc, info);
        dc.Restore();
    }
}

void ListCtrl::OnPaint() {
    MemoryDC dc(*this);
    // The background must come first: DrawItem fills only selected rows.
    dc.FillRect(GetClientRect(), Application::GetTheme().editBack);
    PaintRows(dc);
}

void ListCtrl::OnSize(uint32_t, int32_t, int32_t) {
    Relayout();
}

void ListCtrl::SelectFromPoint(Point pt) {
    const Hit hit = SubItemHitTest(pt);
    // A point outside the cells hits item -1, so clicking empty space clears the selection.
    SetSelectedItem(hit.item);
}

void ListCtrl::OnLButtonDown(uint32_t, Point pt) {
    SetFocus();
    SelectFromPoint(pt);
    // Even a press on empty space, stored as -1, counts as a press; -2 means that none is pending.
    m_pressedItem = SubItemHitTest(pt).item;
}

void ListCtrl::OnLButtonUp(uint32_t, Point pt) {
    // A release without a press in this list is not a click. The click is reported for the cell
    // under the release, which may differ from the pressed one.
    if (m_pressedItem == -2)
        return;
    m_pressedItem = -2;
    const Hit hit = SubItemHitTest(pt);
    OnNotifyClick(hit.item, hit.subItem);
}

void ListCtrl::OnLButtonDblClk(uint32_t, Point pt) {
    const Hit hit = SubItemHitTest(pt);
    OnNotifyDblClk(hit.item, hit.subItem);
}

void ListCtrl::OnRButtonUp(uint32_t, Point pt) {
    // Selects first, so a handler of OnNotifyRClick finds the row under the pointer already
    // selected.
    SelectFromPoint(pt);
    const Hit hit = SubItemHitTest(pt);
    OnNotifyRClick(hit.item, hit.subItem);
}

bool ListCtrl::OnMouseWheel(uint32_t, int32_t delta, Point) {
    // A delta of 120 moves three rows, from top 10 to 7; Scroll keeps the result in range.
    Scroll(m_top - delta / 40);
    return true;
}

void ListCtrl::OnKeyDown(uint32_t virtualKey) {
    const int32_t n = GetItemCount();
    if (n == 0)
        return;
    // With no selection, s is -1, and stepping in either direction selects row 0. The early return
    // for an empty list keeps n - 1 from becoming -1.
    int32_t s = m_selected;
    if (virtualKey == 0x26)
        s = std::max(0, s - 1);
    else if (virtualKey == 0x28)
        s = std::min(n - 1, s + 1);
    else if (virtualKey == 0x24)
        s = 0;
    else if (virtualKey == 0x23)
        s = n - 1;
    else
        return;
    SetSelectedItem(s);
    // Runs even when the selection did not change, which brings a selected row back after it was
    // scrolled out of view.
    EnsureVisible(s);
}

// --- ProgressCtrl ---

void ProgressCtrl::SetRange(int32_t lower, int32_t upper) {
    m_lower = lower;
    m_upper = upper;
    Invalidate();
}

void ProgressCtrl::SetPos(int32_t pos) {
    // Stored as given and limited only when painting, so position and range may be set in either
    // order.
    m_pos = pos;
    Invalidate();
}

void ProgressCtrl::OnPaint() {
    MemoryDC dc(*this);
    const Theme& theme = Application::GetTheme();
    const Rect client = GetClientRect();
    dc.FillRect(client, theme.editBack);
    dc.FrameRect(client, theme.frame);
    // An empty or reversed range draws no bar; it would break the clamp and the division.
    if (m_upper > m_lower) {
        const int32_t inner = client.Width() - 2;
        // The product is 64-bit to avoid overflow. For a client 102 wide, range 0 to 200 and
        // position 50, inner is 100 and fill is 25, so the bar spans x 1 to 26 inside the frame.
        const int32_t fill = static_cast<int32_t>(
            static_cast<int64_t>(inner) * std::clamp(m_pos - m_lower, 0, m_upper - m_lower) /
            (m_upper - m_lower));
        dc.FillRect(Rect{1, 1, 1 + fill, client.bottom - 1}, theme.highlight);
    }
}

}  // namespace pv::kit
