// The isotherm properties dialog (template 131): colour, bounds as
// temperatures or palette levels, open upwards (above) or downwards (below),
// and the two bounds of one isotherm of the isotherm bar. Every change goes
// at once into the isotherm and to the camera's image processing; OK stores
// the isotherm in the database, Cancel and the close box put back what was
// changed.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/Isotherm.h"
#include "platform/kit/dialog.h"

class CCameraManager;
class CIsothermBar;
class CQueryManager;
struct STRUCT_CAMERA_RECORD;

// UI thread only.
class CIsothermPropDlg : public pv::kit::Dialog {
public:
    // camera, query null: the program's camera manager and query manager.
    explicit CIsothermPropDlg(pv::kit::Window* parent, CCameraManager* camera = nullptr,
                              CQueryManager* query = nullptr);

    // Set by the owner before DoModal: the temperature unit and camera id,
    // the bar for the level and temperature mapping, and the isotherm being
    // edited (inside the bar).
    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;
    CIsothermBar* m_pIsothermBar = nullptr;
    STRUCT_ISOTHERM* m_pIsotherm = nullptr;

    // Puts back from the copy taken at opening what the change flags name,
    // then hands the isotherm to the camera once more.
    void RestoreIsotherm();

protected:
    bool OnInitDialog() override;
    void OnCommand(uint32_t id, uint32_t code) override;
    // Cancel and the close box.
    void OnCancel() override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;

private:
    void ApplyTexts();
    void OnBnClickedButtonColor();
    void OnBnClickedOk();
    void OnBnClickedCheckAbove();
    void OnBnClickedCheckBelow();
    void OnBnClickedRadioValue();
    void OnBnClickedRadioColor();
    void OnEnKillfocusEditUpper();
    void OnEnKillfocusEditLower();
    void OnEnKillfocusBound(bool upper);

    // The bound edits' texts: read from and shown in the edits.
    void ReadTexts();
    void ShowTexts();
    // Bound texts from the isotherm: temperatures in value mode, levels else.
    void TextsFromIsotherm();
    // "%.1f" of a Celsius value in the unit shown; the text stays as it is
    // for an unknown unit.
    void FormatTemp(std::string& text, float celsius) const;
    // The number of a bound text in Celsius.
    float ParseTemp(const std::string& text) const;
    int TemperatureFormat() const;
    // Palette level of a temperature through the bar's position mapping.
    int LevelFromTemp(float temp) const;
    float TempFromLevel(int level) const;
    bool IsChecked(uint32_t id) const;
    void SetCheck(uint32_t id, bool checked);
    void Enable(uint32_t id, bool enable);
    void SendToCamera();
    CCameraManager& Camera() const;
    CQueryManager& Query() const;

    CCameraManager* m_pCamera;
    CQueryManager* m_pQuery;
    // Grow during the run; they select what a restore puts back.
    bool m_bAboveChanged = false;
    bool m_bBelowChanged = false;
    bool m_bColorChanged = false;
    bool m_bTrackByChanged = false;
    bool m_bLowerChanged = false;
    bool m_bUpperChanged = false;
    STRUCT_ISOTHERM m_isoBackup;
    // Bounds put back when the above or below box is cleared again.
    float m_fSavedMaxTemp = 0.0f;
    float m_fSavedMinTemp = 0.0f;
    int m_nSavedMaxLevel = 0;
    int m_nSavedMinLevel = 0;
    bool m_bValueMode = false;  // bounds shown as temperatures (else levels)
    std::string m_strName;
    std::string m_strUpper;
    std::string m_strLower;
};
