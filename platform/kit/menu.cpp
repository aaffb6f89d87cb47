/*
 * Runs a popup menu modally and reports the pick as a command. TrackPopupMenu copies the caller's
 * items, lets the owner's update handler adjust the copy, then gets an id either from an installed
 * chooser or from a QMenu that Fill builds recursively. Each action carries its id as data, and a
 * nonzero choice is both returned and posted to the owner. The chooser, menu depth and menu font
 * are shared by the whole file.
 */
#include "platform/kit/menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPoint>

#include "platform/kit/application.h"
#include "platform/kit/host_qt.h"
#include "platform/kit/window.h"

namespace pv::kit {

namespace {

MenuChooser g_chooser;                   // UI thread
// A count rather than a flag: if a second menu is tracked while one is open, IsMenuActive stays
// true until the outer one has closed too.
int g_menuDepth = 0;                     // UI thread
FontSpec g_menuFont{"", 0, 400, false};  // UI thread; no face: the application's

// Runs the owner's update handler over every command item.
void Update(std::vector<MenuItem>& items, Window& owner) {
    for (MenuItem& item : items) {
        if (!item.popup.empty()) {
            Update(item.popup, owner);
            continue;
        }
        if (item.separator || item.id == 0)
            continue;
        // The state starts from the item's present values, so whatever the handler leaves alone
        // comes back unchanged.
        CommandUI state{item.id, item.enabled, item.checked, item.radio, item.text};
        UpdateCommandUI(owner, state);
        item.enabled = state.enabled;
        item.checked = state.checked;
        item.radio = state.radio;
        item.text = state.text;
    }
}

void Fill(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (!item.popup.empty()) {
            Fill(*menu.addMenu(QString::fromStdString(item.text)), item.popup);
        } else {
            QAction* action = menu.addAction(QString::fromStdString(item.text));
            action->setData(item.id);
            action->setEnabled(item.enabled);
            if (item.checked || item.radio) {
                action->setCheckable(true);
                action->setChecked(item.checked);
                if (item.radio) {
                    // An exclusive group gives the item its radio look. Each item has its own
                    // group, so checking one does not uncheck its neighbours; the group is deleted
                    // with its action.
                    auto* group = new QActionGroup(action);
                    group->addAction(action);
                }
            }
        }
    }
}

}  // namespace

uint32_t TrackPopupMenu(const std::vector<MenuItem>& items, Point screen, Window& owner) {
    if (!CheckUiThread("TrackPopupMenu"))
        return 0;
    std::vector<MenuItem> shown = items;
    Update(shown, owner);
    uint32_t chosen = 0;
    ++g_menuDepth;
    if (g_chooser) {
        chosen = g_chooser(shown, screen);
    } else {
        QMenu menu(owner.Widget());
        if (!g_menuFont.face.empty())
            menu.setFont(detail::ToQFont(g_menuFont));
        Fill(menu, shown);
        if (QAction* action = menu.exec(QPoint(screen.x, screen.y)))
            chosen = action->data().toUInt();
    }
    --g_menuDepth;
    if (chosen != 0)
        owner.PostMessage(kWmCommand, chosen, 0);
    return chosen;
}

MenuChooser SetMenuChooser(MenuChooser chooser) {
    MenuChooser previous = std::move(g_chooser);
    g_chooser = std::move(chooser);
    return previous;
}

bool IsMenuActive() {
    return g_menuDepth > 0;
}

void SetMenuFont(const FontSpec& font) {
    if (CheckUiThread("SetMenuFont"))
        g_menuFont = font;
}

const FontSpec& GetMenuFont() {
    return g_menuFont;
}

}  // namespace pv::kit
