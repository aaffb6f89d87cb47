/* Lindral: the words and menus of the program's user interface, one resource
 * library per language (Lindral_eng.so holds the English ones). The program
 * loads it at run time and asks for texts and menus by number; it holds data
 * only, no state.
 *
 * Every pointer it returns points into the library's constant tables: the
 * caller never frees it, and it stays valid while the library is loaded.
 * Texts are UTF-8. All functions may be called from any thread. */
#ifndef LINDRAL_H
#define LINDRAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of this interface; the program refuses a library of another one. */
#define LINDRAL_INTERFACE_VERSION 1u

struct LindralMenu;

/* One entry of a menu: a command (command != 0, popup NULL) or a submenu
 * (popup != NULL, command 0). */
typedef struct LindralMenuItem {
    uint32_t command;                /* command id sent when chosen */
    const char* text;                /* the entry's caption, never NULL */
    const struct LindralMenu* popup; /* the submenu it opens, or NULL */
} LindralMenuItem;

/* A menu: its entries in display order. */
typedef struct LindralMenu {
    uint32_t count;
    const LindralMenuItem* items;
} LindralMenu;

/* LINDRAL_INTERFACE_VERSION of the library. */
uint32_t lindral_interface_version(void);

/* The text with this id, or NULL when the library has none. */
const char* lindral_string(uint32_t id);

/* The menu with this id, or NULL when the library has none. */
const LindralMenu* lindral_menu(uint32_t id);

/* Function types for callers that bind the library with dlsym. */
typedef uint32_t (*lindral_interface_version_fn)(void);
typedef const char* (*lindral_string_fn)(uint32_t id);
typedef const LindralMenu* (*lindral_menu_fn)(uint32_t id);

#ifdef __cplusplus
}
#endif

#endif /* LINDRAL_H */
