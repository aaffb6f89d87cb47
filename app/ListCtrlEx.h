// An owner-drawn report list that leaves drawing, cell texts and clicks to
// its owner through IListCtrlHandlerEx (the main window's history list).
#pragma once

#include <cstdint>
#include <string>

#include "app/HeaderCtrlEx.h"
#include "platform/kit/list.h"

class CListCtrlEx;

// What the list asks of its owner; every operation but the drawing has a
// default that does nothing.
class IListCtrlHandlerEx {
public:
    virtual ~IListCtrlHandlerEx() = default;
    virtual bool IsHandlerActive(int) { return true; }
    virtual void OnDrawItem(pv::kit::Painter& dc, int item, int subItem, bool selected,
                            bool focused, const pv::Rect& rect) = 0;
    virtual void OnDrawSubItem(pv::kit::Painter& dc, int item, int subItem, bool selected,
                               bool focused, const pv::Rect& rect) = 0;
    virtual void OnLButtonDown(int /*x*/, int /*y*/, int /*item*/, int /*subItem*/) {}
    virtual void OnLButtonUp(int /*x*/, int /*y*/, int /*item*/, int /*subItem*/) {}
    virtual void OnRClickItem(int /*item*/, int /*subItem*/) {}
    virtual void OnClickItem(int /*item*/, int /*subItem*/) {}
    virtual void OnItemChanged(int /*item*/, int /*subItem*/) {}
    virtual void OnDblClickItem(int /*item*/, int /*subItem*/) {}
    // The list asks for a cell's text (owner-data lists); *result is the notice's result.
    virtual void OnGetDispInfo(pv::kit::ListDispInfo* /*info*/, intptr_t* /*result*/) {}
    virtual void OnDrawFinished() {}
    virtual void OnDragOverEdit() {}
    virtual void OnDragLeave() {}
    virtual void OnDropItem(int /*item*/) {}
    virtual void SetListCtrl(CListCtrlEx* list) { m_pListCtrl = list; }

    CListCtrlEx* m_pListCtrl = nullptr;
};

class CListCtrlEx : public pv::kit::ListCtrl {
public:
    CListCtrlEx();

    // Creates the list as a child of parent with the options set before.
    bool Create(pv::kit::Window* parent, const pv::Rect& rect, uint32_t id);
    // Appends a centred column.
    int AddColumn(int width, const std::string& title);
    CHeaderCtrlEx& GetHeaderCtrl() { return m_wndHeader; }

    int m_nSelItem = -1;                       // the row last reported as selected
    IListCtrlHandlerEx* m_pHandler = nullptr;  // the owner's (not owned)
    // Creation options, set by the owner before the window exists.
    bool m_bHeader = false;
    bool m_bBorder = false;
    bool m_bOwnerData = false;
    int m_nRowHeight = 10;
    pv::kit::FontSpec m_font;
    std::string m_strEmptyText;
    CHeaderCtrlEx m_wndHeader;

protected:
    bool CreateForTemplate(pv::kit::Window* parent, const pv::kit::ControlTemplate& control,
                           const pv::Rect& rect) override;
    void DrawItem(pv::kit::Painter& dc, const pv::kit::ListDrawItem& item) override;
    void OnPaint() override;
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnLButtonDown(uint32_t flags, pv::Point pt) override;
    void OnLButtonUp(uint32_t flags, pv::Point pt) override;

    void OnNotifyClick(int32_t item, int32_t subItem) override;
    void OnNotifyItemChanged(int32_t item, int32_t subItem) override;
    void OnNotifyInsertItem(int32_t item) override;
    void OnNotifyDeleteItem(int32_t item) override;
    intptr_t OnNotifyDeleteAllItems() override;
    void OnNotifyDblClk(int32_t item, int32_t subItem) override;
    void OnNotifyRClick(int32_t item, int32_t subItem) override;
    void OnNotifyColumnClick(int32_t) override {}
    void OnGetDispInfo(pv::kit::ListDispInfo& info) override;

private:
    void ApplyOptions();
    // A double or right click: reported for the selected row, if there is one.
    void NoticeOnSelected(int subItem, void (IListCtrlHandlerEx::*notice)(int, int));
};
