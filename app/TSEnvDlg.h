// The editor of the six temperature-selection presets (template 135): a
// maximum and a minimum per preset. Apply and OK store all six only when
// every maximum lies above its minimum.
#pragma once

#include <cstdint>

#include "app/PresetEditorDlg.h"

// UI thread only.
class CTSEnvDlg : public CPresetEditorDlg {
public:
    // Edit of preset i's maximum; its minimum's is one more.
    static constexpr uint32_t MaxEditId(int i) { return 1091 + 2 * static_cast<uint32_t>(i); }

    // query null: the program's query manager.
    CTSEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
              CQueryManager* query = nullptr);

    // Stores the edits into the record's presets and queues their update;
    // false, with nothing stored, when a maximum is not above its minimum.
    bool SaveValues();

protected:
    bool OnInitDialog() override;
    void OnBnClickedButtonApply() override;
    void OnBnClickedButtonOk() override;
    bool IsNumericEdit(uint32_t id) const override;

private:
    void ShowRefusal();
};
