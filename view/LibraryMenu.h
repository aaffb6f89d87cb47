// Menus as the window kit shows them: the text-and-menu library's entries, and
// the font they are shown in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config/AppContext.h"
#include "core/config/TextLibrary.h"
#include "platform/kit/menu.h"

// The library's entries as kit items: commands keep their ids, submenus
// their entries; an entry with neither command nor submenu is a separator.
std::vector<pv::kit::MenuItem> ToKitMenu(const std::vector<STRUCT_MENU_ITEM>& entries);

// The first submenu of the library's menu id (the application context's
// library); false, and out empty, when the library lacks it.
bool LoadPopupMenu(uint32_t menuId, std::vector<pv::kit::MenuItem>& out);

// The kit's menu font (every menu shown after it) from one of the
// application context's fonts.
void SetKitMenuFont(const STRUCT_FONT_DESC& font);
