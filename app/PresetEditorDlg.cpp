/*
 * Routes the three shared buttons to the handlers of the derived editor and filters keys before
 * the controls see them. The derived class supplies Apply and OK and names its numeric edits;
 * Cancel goes straight to the dialog.
 */
#include "app/PresetEditorDlg.h"

#include "app/DialogTexts.h"
#include "app/EditValue.h"
#include "core/db/QueryManager.h"
#include "view/ResourceIds.h"

namespace {
constexpr uint32_t kButtonApply = 1074;
constexpr uint32_t kButtonOk = 1075;
constexpr uint32_t kButtonCancel = 1076;
}  // namespace

CPresetEditorDlg::CPresetEditorDlg(const pv::kit::DialogTemplate& dialogTemplate,
                                   STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
                                   CQueryManager* query)
    : Dialog(dialogTemplate, parent), m_pCameraRecord(record), m_pQuery(query) {}

// Decided on each call, so the shared instance is not touched until an editor without its own
// manager needs one.
CQueryManager& CPresetEditorDlg::Query() const {
    return m_pQuery != nullptr ? *m_pQuery : CQueryManager::GetInstance();
}

void CPresetEditorDlg::ApplyButtonTexts(uint32_t titleText) {
    SetWindowText(LoadDlgText(titleText));
    SetIcon(res::kProgramIcon);
    SetDlgItemTexts(*this, {{kButtonApply, 50012}, {kButtonOk, 50009}, {kButtonCancel, 50010}});
}

void CPresetEditorDlg::OnCommand(uint32_t id, uint32_t code) {
    if (code == pv::kit::kBnClicked) {
        switch (id) {
            case kButtonApply:
                OnBnClickedButtonApply();
                return;
            case kButtonOk:
                OnBnClickedButtonOk();
                return;
            case kButtonCancel:
                OnCancel();
                return;
            default:
                break;
        }
    }
    // Other ids and notifications that are not clicks keep the dialog's usual handling.
    Dialog::OnCommand(id, code);
}

bool CPresetEditorDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    // Tested first, so these keys are swallowed whichever control has the focus, numeric edits
    // included.
    if (IsEnterOrEscapeKey(msg))
        return true;
    // A message may carry no window, so that is checked before its id is read.
    if (msg.window != nullptr && IsNumericEdit(msg.window->GetDlgCtrlID()) &&
        IsRefusedNumericKey(msg))
        return true;
    return Dialog::PreTranslateMessage(msg);
}
