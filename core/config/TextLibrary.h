// The text-and-menu library (Lindral_eng.so) bound at run time: every word of
// the user interface by number, and the menus by number. Load and Unload run
// at start-up and exit; the texts and menus may be read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extern/lindral/lindral.h"
#include "platform/os/module.h"

// One entry of a loaded menu: a command, or a submenu with its own entries.
struct STRUCT_MENU_ITEM {
    uint32_t nCommand = 0;  // 0 for a submenu
    std::string strText;
    bool bPopup = false;
    std::vector<STRUCT_MENU_ITEM> vecPopup;  // the submenu's entries
};

class CTextLibrary {
public:
    // The library's file name; the program loads it from its own folder.
    static constexpr const char* kFileName = "Lindral_eng.so";

    CTextLibrary() = default;
    CTextLibrary(const CTextLibrary&) = delete;
    CTextLibrary& operator=(const CTextLibrary&) = delete;

    // Loads the library at path (a previous one is unloaded first). False,
    // traced to the debugger output, when it is missing, lacks a function or
    // has another interface version; nothing is loaded then.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_fnString != nullptr; }

    // Text id; the empty string when nothing is loaded or the library lacks it.
    std::string LoadText(uint32_t id) const;
    // The entries of menu id (submenu 0 is out[0].vecPopup). False, with out
    // empty, when nothing is loaded or the library lacks it.
    bool LoadMenu(uint32_t id, std::vector<STRUCT_MENU_ITEM>& out) const;

private:
    pv::DynamicLibrary m_library;
    lindral_string_fn m_fnString = nullptr;  // both set only while loaded
    lindral_menu_fn m_fnMenu = nullptr;
};
