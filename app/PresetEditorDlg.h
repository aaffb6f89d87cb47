// What the two preset editors (TS and TC) share: Apply, OK and Cancel at
// 1074-1076 with their texts, Enter and Escape that do nothing, numeric
// edits that take only numeric keys, and the query manager they store with.
#pragma once

#include <cstdint>

#include "core/config/CameraRecord.h"
#include "platform/kit/dialog.h"

class CQueryManager;

// UI thread only.
class CPresetEditorDlg : public pv::kit::Dialog {
protected:
    // query null: the program's query manager.
    CPresetEditorDlg(const pv::kit::DialogTemplate& dialogTemplate, STRUCT_CAMERA_RECORD* record,
                     pv::kit::Window* parent, CQueryManager* query);

    // Title and the three buttons' texts.
    void ApplyButtonTexts(uint32_t titleText);
    virtual void OnBnClickedButtonApply() = 0;
    virtual void OnBnClickedButtonOk() = 0;
    // The edits that take only numeric keys.
    virtual bool IsNumericEdit(uint32_t id) const = 0;

    void OnCommand(uint32_t id, uint32_t code) override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    CQueryManager& Query() const;

    STRUCT_CAMERA_RECORD* m_pCameraRecord;  // the main window's; not owned
    CQueryManager* m_pQuery;
};
