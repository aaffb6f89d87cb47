// The temperature-preset dialog (template 134): switches the pixel-count
// compensation on or off, chooses one temperature-selection preset (TS-1..6)
// and one compensation preset (TC-1..4), shows their values and opens the two
// preset editors. Apply and OK store the choices in the camera record and
// the database; Cancel stores nothing more.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/CameraRecord.h"
#include "platform/kit/dialog.h"

class CQueryManager;

// UI thread only.
class CQDXEnvDlg : public pv::kit::Dialog {
public:
    // The record is the main window's, edited in place; query null: the
    // program's query manager (the editors get the same one).
    CQDXEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
               CQueryManager* query = nullptr);

    void EnableControls(bool enable);
    void UpdateInfo();

    // The information text of presets ts and tc of the record, lines ending
    // in "\r\n" (texts of the library).
    static std::string BuildInfoText(const STRUCT_QDX_DATA& qdx, int ts, int tc);

protected:
    bool OnInitDialog() override;
    void OnCommand(uint32_t id, uint32_t code) override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;

private:
    void OnBnClickedButtonTSConfig();
    void OnBnClickedButtonTCConfig();
    void OnBnClickedButtonApply();
    void OnBnClickedButtonOk();
    void OnBnClickedCheckUse();
    void OnBnClickedCheckDisplayInfo();
    void OnBnClickedRadioPreset();

    bool IsChecked(uint32_t id) const;
    CQueryManager& Query() const;

    STRUCT_CAMERA_RECORD* m_pCameraRecord;  // the main window's; not owned
    CQueryManager* m_pQuery;
    // Working values of this run; the record changes only on Apply or OK.
    int m_nUse = 0;
    int m_nShow = 0;
    int m_nTsSelect = 0;
    int m_nTcSelect = 0;
};
