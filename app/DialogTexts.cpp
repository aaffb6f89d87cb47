/*
 * Fetches texts by id from the program's context and puts them on a dialog's controls, skipping
 * control ids that GetDlgItem does not find.
 */
#include "app/DialogTexts.h"

#include "core/config/AppContext.h"
#include "platform/kit/dialog.h"

std::string LoadDlgText(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

void SetDlgItemTexts(pv::kit::Dialog& dlg,
                     std::initializer_list<std::pair<uint32_t, uint32_t>> texts) {
    for (const auto& [id, text] : texts) {
        if (pv::kit::Window* w = dlg.GetDlgItem(id))
            w->SetWindowText(LoadDlgText(text));
    }
}
