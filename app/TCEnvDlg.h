// The editor of the four pixel-count compensation presets (template 136):
// six pixel counts and seven temperature offsets per preset, stored on Apply
// and OK without any check.
#pragma once

#include <cstdint>

#include "app/PresetEditorDlg.h"

// UI thread only.
class CTCEnvDlg : public CPresetEditorDlg {
public:
    // Edits of preset c: pixel count k (0..5) and offset k (0..6).
    static constexpr uint32_t CountEditId(int c, int k) {
        return 1091 + 13 * static_cast<uint32_t>(c) + static_cast<uint32_t>(k);
    }
    static constexpr uint32_t OffsetEditId(int c, int k) { return CountEditId(c, 6 + k); }

    // query null: the program's query manager.
    CTCEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
              CQueryManager* query = nullptr);

    // Stores the edits into the record's presets and queues their update.
    void SaveValues();

protected:
    bool OnInitDialog() override;
    void OnBnClickedButtonApply() override;
    void OnBnClickedButtonOk() override;
    // The offsets take only numeric keys; the pixel counts take any.
    bool IsNumericEdit(uint32_t id) const override;
};
