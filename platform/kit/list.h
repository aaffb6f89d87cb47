// Report list, its column header and a progress bar, drawn by the kit with a
// Painter so that subclasses can take the drawing over (owner draw).
// The list reports to itself through virtual notices (as a list reflects its
// notifications), which a subclass overrides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/painter.h"
#include "platform/kit/window.h"

class QScrollBar;

namespace pv::kit {

constexpr uint32_t kLvcfmtLeft = 0;
constexpr uint32_t kLvcfmtRight = 1;
constexpr uint32_t kLvcfmtCenter = 2;

struct HeaderItem {
    std::string text;
    int32_t width = 0;
    uint32_t format = kLvcfmtLeft;
};

// The column header. Its default paint is flat; subclasses paint their own.
class HeaderCtrl : public Window {
public:
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    const HeaderItem* GetItem(int32_t index) const;
    // Rectangle of item index in header coordinates (display order is index order).
    Rect GetItemRect(int32_t index) const;
    void InsertItem(int32_t index, const HeaderItem& item);
    void SetItem(int32_t index, const HeaderItem& item);

protected:
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }

private:
    std::vector<HeaderItem> m_items;
};

// A row to draw: the row's rectangle, its state.
struct ListDrawItem {
    int32_t item = -1;
    Rect rect{0, 0, 0, 0};
    bool selected = false;  // selected (the list shows its selection always)
    bool focused = false;   // the row has the focus and the list has the focus
    bool listFocused = false;
};

// The text the list asks for in owner-data mode; the answer goes into text,
// at most textMax bytes.
struct ListDispInfo {
    int32_t item = -1;
    int32_t subItem = -1;
    std::string text;
    size_t textMax = 260;
};

// Report view with single selection, shown always, full-row select.
class ListCtrl : public Window {
public:
    ListCtrl();
    ~ListCtrl() override;

    // Before Create: header shown or not, owner-data (rows asked through
    // OnGetDispInfo), row height, a header object of the subclass's own.
    void SetShowHeader(bool show) { m_showHeader = show; }
    void SetOwnerData(bool ownerData) { m_ownerData = ownerData; }
    void SetRowHeight(int32_t height);
    int32_t GetRowHeight() const { return m_rowHeight; }
    void UseHeader(HeaderCtrl& header) { m_header = &header; }
    HeaderCtrl& GetHeaderCtrl() { return *m_header; }
    void SetFont(const FontSpec& font) { m_font = font; }
    const FontSpec& GetFont() const { return m_font; }

    // Columns.
    int32_t InsertColumn(int32_t index, const std::string& title, uint32_t format, int32_t width);
    void SetColumnFormat(int32_t index, uint32_t format);
    int32_t GetColumnCount() const;
    int32_t GetColumnWidth(int32_t index) const;
    uint32_t GetColumnFormat(int32_t index) const;

    // Rows. Owner data: only the count; otherwise texts kept by the list.
    void SetItemCount(int32_t count);
    int32_t GetItemCount() const;
    int32_t InsertItem(int32_t index, const std::string& text);
    bool SetItemText(int32_t item, int32_t subItem, const std::string& text);
    std::string GetItemText(int32_t item, int32_t subItem);
    bool DeleteItem(int32_t item);
    void DeleteAllItems();

    // Selection (single) and focus row.
    int32_t GetFirstSelectedItem() const { return m_selected; }
    void SetSelectedItem(int32_t item);  // -1 clears
    void EnsureVisible(int32_t item);
    int32_t GetTopIndex() const { return m_top; }

    // Row and column at a client point; -1 each where none.
    struct Hit {
        int32_t item;
        int32_t subItem;
    };
    Hit SubItemHitTest(Point pt) const;
    // The whole row; the label (column 0's cell) and each cell.
    Rect GetItemRect(int32_t item) const;
    Rect GetSubItemRect(int32_t item, int32_t subItem) const;

protected:
    // Notices, as the list reports them to its owner.
    virtual void OnNotifyClick(int32_t /*item*/, int32_t /*subItem*/) {}
    virtual void OnNotifyItemChanged(int32_t /*item*/, int32_t /*subItem*/) {}
    virtual void OnNotifyInsertItem(int32_t /*item*/) {}
    virtual void OnNotifyDeleteItem(int32_t /*item*/) {}
    // Before all rows go; a result of 0 asks for one OnNotifyDeleteItem per row.
    virtual intptr_t OnNotifyDeleteAllItems() { return 1; }
    virtual void OnNotifyDblClk(int32_t /*item*/, int32_t /*subItem*/) {}
    virtual void OnNotifyRClick(int32_t /*item*/, int32_t /*subItem*/) {}
    virtual void OnNotifyColumnClick(int32_t /*column*/) {}
    virtual void OnGetDispInfo(ListDispInfo& /*info*/) {}
    // Draws one row; the default draws the texts of its cells.
    virtual void DrawItem(Painter& dc, const ListDrawItem& item);

    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnLButtonDown(uint32_t flags, Point pt) override;
    void OnLButtonUp(uint32_t flags, Point pt) override;
    void OnLButtonDblClk(uint32_t flags, Point pt) override;
    void OnRButtonUp(uint32_t flags, Point pt) override;
    bool OnMouseWheel(uint32_t flags, int32_t delta, Point pt) override;
    void OnKeyDown(uint32_t virtualKey) override;
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

    // Top of the rows below the header, and the rows that fit.
    int32_t RowsTop() const;
    int32_t VisibleRows() const;
    void PaintRows(Painter& dc);

private:
    void Relayout();
    void Scroll(int32_t top);
    void SelectFromPoint(Point pt);

    HeaderCtrl m_ownHeader;
    HeaderCtrl* m_header;
    bool m_showHeader = true;
    bool m_ownerData = false;
    int32_t m_rowHeight = 18;
    int32_t m_headerHeight = 24;
    FontSpec m_font;
    int32_t m_count = 0;                           // owner data
    std::vector<std::vector<std::string>> m_rows;  // otherwise
    int32_t m_selected = -1;
    int32_t m_top = 0;
    int32_t m_pressedItem = -2;      // row under the last press
    QScrollBar* m_scroll = nullptr;  // owned by the widget
};

// A progress bar. The default paint is a plain bar; subclasses paint their own.
class ProgressCtrl : public Window {
public:
    void SetRange(int32_t lower, int32_t upper);
    void SetPos(int32_t pos);
    int32_t GetPos() const { return m_pos; }
    int32_t GetLower() const { return m_lower; }
    int32_t GetUpper() const { return m_upper; }

protected:
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }

private:
    int32_t m_lower = 0;
    int32_t m_upper = 100;
    int32_t m_pos = 0;
};

}  // namespace pv::kit
