/*
 * Converts loaded menu entries into the toolkit's menu items and hands it a menu font.
 */
#include "view/LibraryMenu.h"

#include "core/config/AppContext.h"

std::vector<pv::kit::MenuItem> ToKitMenu(const std::vector<STRUCT_MENU_ITEM>& entries) {
    std::vector<pv::kit::MenuItem> out;
    for (const STRUCT_MENU_ITEM& e : entries) {
        pv::kit::MenuItem item;
        item.id = e.bPopup ? 0 : e.nCommand;
        item.text = e.strText;
        // A command of 0 marks a separator, except on an entry that opens a submenu.
        item.separator = !e.bPopup && e.nCommand == 0;
        if (e.bPopup)
            item.popup = ToKitMenu(e.vecPopup);
        out.push_back(std::move(item));
    }
    return out;
}

bool LoadPopupMenu(uint32_t menuId, std::vector<pv::kit::MenuItem>& out) {
    out.clear();
    std::vector<STRUCT_MENU_ITEM> entries;
    if (!CAppContext::GetInstance().LoadMenu(menuId, entries) || entries.empty())
        return false;
    // Only the children of the first top-level entry are used.
    out = ToKitMenu(entries[0].vecPopup);
    return !out.empty();
}

void SetKitMenuFont(const STRUCT_FONT_DESC& font) {
    // The height is passed without its sign: -12 becomes 12.
    pv::kit::SetMenuFont({font.lfFaceName, font.lfHeight < 0 ? -font.lfHeight : font.lfHeight,
                          font.lfWeight, font.lfItalic});
}
