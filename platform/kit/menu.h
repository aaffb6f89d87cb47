// Popup menus: items with command ids (from the text-and-menu library's tables
// or built at run time), shown at a screen point for an owner window whose
// update handler sets each item's state first and which receives the command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/painter.h"
#include "platform/os/geometry.h"

namespace pv::kit {

class Window;

struct MenuItem {
    uint32_t id = 0;  // command id; 0 for separators and submenus
    std::string text;
    bool separator = false;
    bool checked = false;
    bool radio = false;  // checked shows as a radio mark
    bool enabled = true;
    std::vector<MenuItem> popup = {};  // a submenu when not empty
};

// One command item as the owner's update handler sees it before the menu shows.
struct CommandUI {
    uint32_t id = 0;
    bool enabled = true;
    bool checked = false;
    bool radio = false;
    std::string text;
};

// Shows the items as a popup menu at the screen point. Before it shows, the
// owner's OnUpdateCommandUI runs for each command item. Returns the chosen
// id, 0 when dismissed; a chosen id is also posted to the owner as kWmCommand.
// UI thread.
uint32_t TrackPopupMenu(const std::vector<MenuItem>& items, Point screen, Window& owner);

// Test seam: replaces the popup by a function that gets the items as they
// would show (after the update handlers) and returns the chosen id. Null
// restores the real popup; returns the previous chooser.
using MenuChooser = std::function<uint32_t(const std::vector<MenuItem>& shown, Point screen)>;
MenuChooser SetMenuChooser(MenuChooser chooser);

// True while a popup menu of the kit is open.
bool IsMenuActive();

// The font of the popup menus shown from now on; a font without a face
// keeps the application's. UI thread.
void SetMenuFont(const FontSpec& font);
const FontSpec& GetMenuFont();

}  // namespace pv::kit
