/*
 * Binds a shared library's functions and copies what they return into strings and vectors of its
 * own, so results stay usable after the library is unloaded. The function pointers double as the
 * loaded state: while they are null, lookups return empty results. They have no lock, so loading
 * and unloading must not overlap with lookups.
 */
#include "core/config/TextLibrary.h"

#include "platform/os/debug.h"

namespace {

// Menus nest only a few levels; the bound keeps a broken table from recursing forever.
constexpr int kMaxMenuDepth = 8;

// The top menu has depth 0, so depths 0 to 8 are copied; an entry whose submenu lies deeper keeps
// bPopup true with an empty list.
void CopyMenu(const LindralMenu* menu, std::vector<STRUCT_MENU_ITEM>& out, int depth) {
    if (!menu || !menu->items || depth > kMaxMenuDepth)
        return;
    for (uint32_t i = 0; i < menu->count; ++i) {
        const LindralMenuItem& src = menu->items[i];
        STRUCT_MENU_ITEM item;
        item.nCommand = src.command;
        // A std::string must not be built from a null pointer.
        item.strText = src.text ? src.text : "";
        item.bPopup = src.popup != nullptr;
        CopyMenu(src.popup, item.vecPopup, depth + 1);
        out.push_back(std::move(item));
    }
}

}  // namespace

bool CTextLibrary::Load(const std::string& path) {
    Unload();
    if (!m_library.Load(path)) {
        pv::DebugTrace(">> [ E ] Text library [ %s ] Load Fail. [ %s ]", path.c_str(),
                       m_library.Error().c_str());
        return false;
    }
    auto version = reinterpret_cast<lindral_interface_version_fn>(
        m_library.Symbol("lindral_interface_version"));
    auto fnString = reinterpret_cast<lindral_string_fn>(m_library.Symbol("lindral_string"));
    auto fnMenu = reinterpret_cast<lindral_menu_fn>(m_library.Symbol("lindral_menu"));
    // The version is asked for last, once all three symbols are known to exist.
    if (!version || !fnString || !fnMenu || version() != LINDRAL_INTERFACE_VERSION) {
        pv::DebugTrace(">> [ E ] Text library [ %s ] is not a Lindral library of version %u.",
                       path.c_str(), LINDRAL_INTERFACE_VERSION);
        m_library.Unload();
        return false;
    }
    // Stored only after every check, so a failed load leaves both pointers null.
    m_fnString = fnString;
    m_fnMenu = fnMenu;
    return true;
}

void CTextLibrary::Unload() {
    // Cleared before the library goes, since they point into its code.
    m_fnString = nullptr;
    m_fnMenu = nullptr;
    m_library.Unload();
}

std::string CTextLibrary::LoadText(uint32_t id) const {
    if (!m_fnString)
        return std::string();
    const char* text = m_fnString(id);
    return text ? std::string(text) : std::string();
}

bool CTextLibrary::LoadMenu(uint32_t id, std::vector<STRUCT_MENU_ITEM>& out) const {
    out.clear();
    const LindralMenu* menu = m_fnMenu ? m_fnMenu(id) : nullptr;
    if (!menu)
        return false;
    CopyMenu(menu, out, 0);
    return true;
}
