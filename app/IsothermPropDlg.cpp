/*
 * Edits one isotherm in place, with its two bounds shown either as temperatures or as palette
 * levels from 0 to 255. OnInitDialog fills the controls and takes a backup; after that the
 * handlers change the isotherm directly, pass it to the camera and refresh the edits. Flags set
 * along the way tell RestoreIsotherm which fields a cancel has to put back, while OK checks the
 * order of the bounds before it writes to the database. The button and edit handlers dereference
 * m_pIsotherm without a test, so OnCommand calls them only when it is set.
 */
#include "app/IsothermPropDlg.h"

#include "app/DialogTexts.h"
#include "app/EditValue.h"
#include "app/MessageBox.h"
#include "app/res/IsothermPropDlgTemplate.h"
#include "camera/CameraManager.h"
#include "camlink/irvex.h"
#include "core/config/CameraRecord.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"
#include "view/IsothermBar.h"
#include "view/ResourceIds.h"

namespace {

constexpr uint32_t kCheckAbove = 1061;
constexpr uint32_t kCheckBelow = 1062;
constexpr uint32_t kRadioValue = 1063;
constexpr uint32_t kRadioColor = 1065;
constexpr uint32_t kButtonColor = 1074;
constexpr uint32_t kButtonOk = 1075;
constexpr uint32_t kButtonCancel = 1076;
constexpr uint32_t kEditName = 1091;
constexpr uint32_t kEditUpper = 1092;
constexpr uint32_t kEditLower = 1093;
constexpr uint32_t kTextTitle = 50030;
constexpr uint32_t kTextOrder = 50039;
constexpr int kTypeInterval = 1;
constexpr int kTypeAbove = 2;
constexpr int kTypeBelow = 3;
constexpr int kTopLevel = 255;

}  // namespace

CIsothermPropDlg::CIsothermPropDlg(pv::kit::Window* parent, CCameraManager* camera,
                                   CQueryManager* query)
    : Dialog(IsothermPropDlgTemplate(), parent), m_pCamera(camera), m_pQuery(query) {}

CCameraManager& CIsothermPropDlg::Camera() const {
    return m_pCamera != nullptr ? *m_pCamera : CCameraManager::GetInstance();
}

CQueryManager& CIsothermPropDlg::Query() const {
    return m_pQuery != nullptr ? *m_pQuery : CQueryManager::GetInstance();
}

void CIsothermPropDlg::SendToCamera() {
    Camera().SetIsoTherm(m_pIsotherm);
}

// Without a camera record the format counts as 0, which FormatTemp prints as unconverted Celsius.
int CIsothermPropDlg::TemperatureFormat() const {
    return m_pCameraRecord != nullptr ? static_cast<int>(m_pCameraRecord->env.TEMPERATURE_FORMAT)
                                      : 0;
}

// The isotherm holds Celsius throughout; only the text is converted. With format 1, a bound of 25
// is shown as "77.0".
void CIsothermPropDlg::FormatTemp(std::string& text, float celsius) const {
    switch (TemperatureFormat()) {
        case 0:
            text = pv::StrFormat("%.1f", static_cast<double>(celsius));
            break;
        case 1:
            text = pv::StrFormat("%.1f", static_cast<double>(ConvertCelsToFah(celsius)));
            break;
        default:
            break;
    }
}

// Counterpart of FormatTemp: with format 1 the text "77.0" comes back as 25. Any other format is
// read as Celsius.
float CIsothermPropDlg::ParseTemp(const std::string& text) const {
    const float v = ParseEditFloat(text);
    return TemperatureFormat() == 1 ? ConvertFahToCels(v) : v;
}

float CIsothermPropDlg::TempFromLevel(int level) const {
    return m_pIsothermBar != nullptr ? m_pIsothermBar->TempFromLevel(static_cast<float>(level))
                                     : 0.0f;
}

// Scales the pixel row of a temperature to a level, with the top row giving 255 and the bottom row
// 0. For a strip with top 0 and bottom 256 the divisor is 255: row 0 gives 255, row 255 gives 0
// and row 128 gives 127. The division is an integer one, so fractions are dropped.
int CIsothermPropDlg::LevelFromTemp(float temp) const {
    if (m_pIsothermBar == nullptr)
        return 0;
    const int top = m_pIsothermBar->m_rcBar.top;
    const int bottom = m_pIsothermBar->m_rcBar.bottom;
    // Number of steps between the first and the last pixel row, one less than the height because
    // bottom lies just past the strip.
    const int divisor = bottom - top - 1;
    if (divisor == 0)
        return 0;  // a strip one pixel high maps nothing
    const int p = m_pIsothermBar->PosFromTemp(temp);
    return (kTopLevel * (bottom - p) - kTopLevel) / divisor;
}

// The id is tried as a check box first and then as a radio button, so one helper serves both
// kinds. A control that isn't there reads as unchecked.
bool CIsothermPropDlg::IsChecked(uint32_t id) const {
    if (auto* box = Control<pv::kit::CheckBox>(id))
        return box->GetCheck();
    auto* radio = Control<pv::kit::RadioButton>(id);
    return radio != nullptr && radio->GetCheck();
}

void CIsothermPropDlg::SetCheck(uint32_t id, bool checked) {
    if (auto* box = Control<pv::kit::CheckBox>(id))
        box->SetCheck(checked);
    else if (auto* radio = Control<pv::kit::RadioButton>(id))
        radio->SetCheck(checked);
}

void CIsothermPropDlg::Enable(uint32_t id, bool enable) {
    if (pv::kit::Window* w = GetDlgItem(id))
        w->EnableWindow(enable);
}

// Handlers call this before they change a text, because ShowTexts later rewrites all three edits
// and would otherwise put old text over what the user has typed. If a control is absent, its
// member keeps the previous text.
void CIsothermPropDlg::ReadTexts() {
    if (pv::kit::Window* w = GetDlgItem(kEditName))
        m_strName = w->GetWindowText();
    if (pv::kit::Window* w = GetDlgItem(kEditUpper))
        m_strUpper = w->GetWindowText();
    if (pv::kit::Window* w = GetDlgItem(kEditLower))
        m_strLower = w->GetWindowText();
}

void CIsothermPropDlg::ShowTexts() {
    if (pv::kit::Window* w = GetDlgItem(kEditName))
        w->SetWindowText(m_strName);
    if (pv::kit::Window* w = GetDlgItem(kEditUpper))
        w->SetWindowText(m_strUpper);
    if (pv::kit::Window* w = GetDlgItem(kEditLower))
        w->SetWindowText(m_strLower);
}

// Replaces both bound texts, including input not yet taken over into the isotherm. m_bValueMode
// has to be up to date before the call, since it picks the pair of fields to print.
void CIsothermPropDlg::TextsFromIsotherm() {
    if (m_bValueMode) {
        FormatTemp(m_strUpper, m_pIsotherm->m_fMaxTemp);
        FormatTemp(m_strLower, m_pIsotherm->m_fMinTemp);
    } else {
        m_strUpper = pv::StrFormat("%d", m_pIsotherm->m_nMaxVal);
        m_strLower = pv::StrFormat("%d", m_pIsotherm->m_nMinVal);
    }
}

void CIsothermPropDlg::ApplyTexts() {
    SetWindowText(LoadDlgText(kTextTitle));
    SetDlgItemTexts(*this, {{1001, 50031},
                            {1002, 50032},
                            {1003, 50033},
                            {1004, 50034},
                            {kRadioValue, 50035},
                            {kRadioColor, 50036},
                            {kCheckAbove, 50037},
                            {kCheckBelow, 50038},
                            {kButtonOk, 50009},
                            {kButtonCancel, 50010}});
}

bool CIsothermPropDlg::OnInitDialog() {
    ApplyTexts();
    SetIcon(res::kProgramIcon);
    // The name is made from the index below and isn't read back into the isotherm, so the edit is
    // for display only.
    if (auto* name = Control<pv::kit::Edit>(kEditName))
        name->SetReadOnly(true);
    if (m_pIsotherm == nullptr) {
        // Nothing to edit: the owner gave no isotherm.
        EndDialog(pv::kit::kIdCancel);
        return true;
    }
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    if (auto* color = Control<pv::kit::ColorButton>(kButtonColor)) {
        color->SetColor(iso.m_clrColor);
        color->SetOtherText(LoadDlgText(50015));
    }
    // Only a value of 1 selects temperatures; anything else shows levels.
    m_bValueMode = iso.m_nTrackBy == 1;
    SetCheck(m_bValueMode ? kRadioValue : kRadioColor, true);
    // The index counts from zero, so index 0 is shown as "Isotherm 1".
    m_strName = pv::StrFormat("Isotherm %d", iso.m_nIndex + 1);
    TextsFromIsotherm();
    ShowTexts();
    // An isotherm open on one side has no bound for the user to set there, so the edit on that
    // side is disabled. An interval leaves both edits enabled.
    if (iso.m_nType == kTypeAbove) {
        SetCheck(kCheckAbove, true);
        Enable(kEditUpper, false);
    } else if (iso.m_nType == kTypeBelow) {
        SetCheck(kCheckBelow, true);
        Enable(kEditLower, false);
    }
    // The full copy serves cancel. The four saved bounds serve the above and below boxes; starting
    // them from the same values means that clearing a box already ticked at opening leaves its
    // bound as it was.
    m_isoBackup = iso;
    m_fSavedMaxTemp = iso.m_fMaxTemp;
    m_fSavedMinTemp = iso.m_fMinTemp;
    m_nSavedMaxLevel = iso.m_nMaxVal;
    m_nSavedMinLevel = iso.m_nMinVal;
    return true;
}

// Handled notices return at once; everything else, and every command when there is no isotherm,
// goes on to the base class.
void CIsothermPropDlg::OnCommand(uint32_t id, uint32_t code) {
    if (m_pIsotherm != nullptr) {
        if (id == kButtonColor && code == pv::kit::kColorChanged) {
            OnBnClickedButtonColor();
            return;
        }
        // Losing the focus is what takes a typed bound over into the isotherm; single keystrokes
        // don't change it.
        if (code == pv::kit::kEnKillFocus && (id == kEditUpper || id == kEditLower)) {
            if (id == kEditUpper)
                OnEnKillfocusEditUpper();
            else
                OnEnKillfocusEditLower();
            return;
        }
        if (code == pv::kit::kBnClicked) {
            switch (id) {
                case kButtonOk:
                    OnBnClickedOk();
                    return;
                case kButtonCancel:
                    OnCancel();
                    return;
                case kCheckAbove:
                    OnBnClickedCheckAbove();
                    return;
                case kCheckBelow:
                    OnBnClickedCheckBelow();
                    return;
                case kRadioValue:
                    OnBnClickedRadioValue();
                    return;
                case kRadioColor:
                    OnBnClickedRadioColor();
                    return;
                default:
                    break;
            }
        }
    }
    Dialog::OnCommand(id, code);
}

// Returning true consumes the message. Enter and Escape are dropped for the whole dialog, so
// neither key can trigger OK or cancel, while the numeric filter applies just to the two bound
// edits.
bool CIsothermPropDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    // The colour palette is a popup that closes itself on a click elsewhere.
    if (IsEnterOrEscapeKey(msg))
        return true;
    if (msg.window != nullptr &&
        (msg.window->GetDlgCtrlID() == kEditUpper || msg.window->GetDlgCtrlID() == kEditLower) &&
        IsRefusedNumericKey(msg))
        return true;
    return Dialog::PreTranslateMessage(msg);
}

void CIsothermPropDlg::OnBnClickedButtonColor() {
    if (auto* color = Control<pv::kit::ColorButton>(kButtonColor))
        m_pIsotherm->m_clrColor = color->GetColor();
    m_bColorChanged = true;
    SendToCamera();
}

// Converts the shown levels to temperatures. The test on m_nTrackBy makes a click on the radio
// button already in force do nothing, so that level conversion isn't run on texts that hold
// temperatures.
void CIsothermPropDlg::OnBnClickedRadioValue() {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    if (iso.m_nTrackBy != 0)
        return;
    ReadTexts();
    m_bValueMode = true;
    iso.m_nTrackBy = 1;
    const int upper = ParseEditInt(m_strUpper);
    const int lower = ParseEditInt(m_strLower);
    // The ends of the level scale stand for the ends of the camera's range and bypass the bar, as
    // does the open side of an above or below isotherm. With a range of -20 to 120, the levels 0
    // and 255 become exactly -20 and 120. The whole "or" expression is the condition of the
    // choice, because ?: binds more loosely than ||.
    const STRUCT_TEMP_RANGE span = Camera().GetCurrentTempRange();
    iso.m_fMaxTemp =
        upper == kTopLevel || iso.m_nType == kTypeAbove ? span.fHighTemp : TempFromLevel(upper);
    iso.m_fMinTemp = lower == 0 || iso.m_nType == kTypeBelow ? span.fLowTemp : TempFromLevel(lower);
    FormatTemp(m_strUpper, iso.m_fMaxTemp);
    FormatTemp(m_strLower, iso.m_fMinTemp);
    m_bTrackByChanged = true;
    SendToCamera();
    ShowTexts();
}

// The way back from temperatures to levels, acting only while m_nTrackBy is 1. The temperature
// fields are left as they are; just the level pair is recomputed from the texts.
void CIsothermPropDlg::OnBnClickedRadioColor() {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    if (iso.m_nTrackBy != 1)
        return;
    ReadTexts();
    m_bValueMode = false;
    iso.m_nTrackBy = 0;
    const float upper = ParseTemp(m_strUpper);
    const float lower = ParseTemp(m_strLower);
    // The range ends are compared for exact equality. With a Celsius range up to 120, the text
    // "120.0" gives level 255 directly, whereas 119.9 goes through LevelFromTemp.
    const STRUCT_TEMP_RANGE span = Camera().GetCurrentTempRange();
    iso.m_nMaxVal =
        upper == span.fHighTemp || iso.m_nType == kTypeAbove ? kTopLevel : LevelFromTemp(upper);
    iso.m_nMinVal = lower == span.fLowTemp || iso.m_nType == kTypeBelow ? 0 : LevelFromTemp(lower);
    m_strUpper = pv::StrFormat("%d", iso.m_nMaxVal);
    m_strLower = pv::StrFormat("%d", iso.m_nMinVal);
    m_bTrackByChanged = true;
    SendToCamera();
    ShowTexts();
}

// Above and below exclude each other, so ticking this box first undoes the other one: its check,
// its disabled edit and its replaced bound. The upper bound is then set to the top of the scale,
// which leaves the isotherm open upwards.
void CIsothermPropDlg::OnBnClickedCheckAbove() {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    ReadTexts();
    const bool above = IsChecked(kCheckAbove);
    Enable(kEditUpper, !above);
    if (above) {
        if (IsChecked(kCheckBelow)) {
            SetCheck(kCheckBelow, false);
            Enable(kEditLower, true);
            iso.m_fMinTemp = m_fSavedMinTemp;
            iso.m_nMinVal = m_nSavedMinLevel;
        }
        // The bound must be saved before it is overwritten, or clearing the box could not bring it
        // back. With a range up to 120, an upper bound of 80 turns into 120 when the box is ticked
        // and returns to 80 when it is cleared. Temperature and level are saved together, so this
        // works in both modes.
        m_fSavedMaxTemp = iso.m_fMaxTemp;
        m_nSavedMaxLevel = iso.m_nMaxVal;
        iso.m_nType = kTypeAbove;
        iso.m_fMaxTemp = Camera().GetCurrentTempRange().fHighTemp;
        iso.m_nMaxVal = kTopLevel;
    } else {
        // As ticking one box clears the other, clearing this one normally ends in an interval; the
        // other box is still asked so that the type matches what is shown.
        iso.m_nType = IsChecked(kCheckBelow) ? kTypeBelow : kTypeInterval;
        iso.m_fMaxTemp = m_fSavedMaxTemp;
        iso.m_nMaxVal = m_nSavedMaxLevel;
    }
    SendToCamera();
    TextsFromIsotherm();
    m_bAboveChanged = true;
    m_bUpperChanged = true;
    ShowTexts();
}

// Mirror image of OnBnClickedCheckAbove for the lower bound, which goes to the low end of the
// range and level 0. With a range from -20, a lower bound of 10 becomes -20 when ticked and 10
// again when cleared.
void CIsothermPropDlg::OnBnClickedCheckBelow() {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    ReadTexts();
    const bool below = IsChecked(kCheckBelow);
    Enable(kEditLower, !below);
    if (below) {
        if (IsChecked(kCheckAbove)) {
            SetCheck(kCheckAbove, false);
            Enable(kEditUpper, true);
            iso.m_fMaxTemp = m_fSavedMaxTemp;
            iso.m_nMaxVal = m_nSavedMaxLevel;
        }
        m_fSavedMinTemp = iso.m_fMinTemp;
        m_nSavedMinLevel = iso.m_nMinVal;
        iso.m_nType = kTypeBelow;
        iso.m_fMinTemp = Camera().GetCurrentTempRange().fLowTemp;
        iso.m_nMinVal = 0;
    } else {
        iso.m_nType = IsChecked(kCheckAbove) ? kTypeAbove : kTypeInterval;
        iso.m_fMinTemp = m_fSavedMinTemp;
        iso.m_nMinVal = m_nSavedMinLevel;
    }
    SendToCamera();
    TextsFromIsotherm();
    m_bBelowChanged = true;
    m_bLowerChanged = true;
    ShowTexts();
}

void CIsothermPropDlg::OnEnKillfocusEditUpper() {
    OnEnKillfocusBound(true);
}

void CIsothermPropDlg::OnEnKillfocusEditLower() {
    OnEnKillfocusBound(false);
}

// Takes one typed bound over into the isotherm, limited to the camera's range or to 0 to 255. The
// order of the two bounds isn't tested here but in OnBnClickedOk, so the user can change them one
// after the other.
void CIsothermPropDlg::OnEnKillfocusBound(bool upper) {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    ReadTexts();
    std::string& text = upper ? m_strUpper : m_strLower;
    // An empty edit changes nothing: the isotherm keeps its bound, no flag is set and the edit
    // stays empty.
    if (text.empty())
        return;
    (upper ? m_bUpperChanged : m_bLowerChanged) = true;
    bool corrected = false;
    if (m_bValueMode) {
        float v = ParseTemp(text);
        // The comparison is made in Celsius, after ParseTemp, whatever unit is shown. With a range
        // up to 120, an input of 150 is stored as 120.
        const STRUCT_TEMP_RANGE span = Camera().GetCurrentTempRange();
        if (v > span.fHighTemp) {
            v = span.fHighTemp;
            corrected = true;
        } else if (v < span.fLowTemp) {
            v = span.fLowTemp;
            corrected = true;
        }
        (upper ? iso.m_fMaxTemp : iso.m_fMinTemp) = v;
        // The text is rounded to one decimal while the isotherm keeps the parsed value: 36.66 is
        // stored as typed but shown as "36.7". A later switch to levels starts from the shown
        // text.
        FormatTemp(text, v);
    } else {
        const int n = ParseEditInt(text);
        // The lower bound tests its real number, so -0.5 becomes "0" as well.
        const bool negative = upper ? n < 0 : ParseEditFloat(text) < 0.0f;
        // Out-of-range levels are replaced in the text first and parsed from there, so edit and
        // isotherm agree: 300 becomes 255 and -5 becomes 0.
        if (n > kTopLevel) {
            text = "255";
            corrected = true;
        } else if (negative) {
            text = "0";
            corrected = true;
        }
        (upper ? iso.m_nMaxVal : iso.m_nMinVal) = ParseEditInt(text);
    }
    ShowTexts();
    // Selecting the whole text points the user to the replaced input and lets the next key
    // overwrite it. This has to follow ShowTexts, which sets the edit's text anew.
    if (corrected) {
        if (auto* edit = Control<pv::kit::Edit>(upper ? kEditUpper : kEditLower))
            edit->SetSel(0, -1);
    }
    SendToCamera();
}

// Compares the texts as shown. Both are in the same unit and the conversion to Celsius keeps their
// order, so none is needed. The lower bound must be strictly smaller: "20.0" and "20.0" are
// refused.
void CIsothermPropDlg::OnBnClickedOk() {
    ReadTexts();
    const bool ordered = m_bValueMode ? ParseEditFloat(m_strLower) < ParseEditFloat(m_strUpper)
                                      : ParseEditInt(m_strLower) < ParseEditInt(m_strUpper);
    if (!ordered) {
        ShowMessageBox(this, LoadDlgText(kTextOrder), LoadDlgText(kTextTitle),
                       MB_OK | MB_ICONEXCLAMATION);
        // The dialog stays open, and the isotherm and the camera keep the values already applied.
        return;
    }
    // The handlers have been writing to the isotherm all along, so it is stored as it stands,
    // without another pass over the edits.
    Query().UpdateIsotherm(m_pCameraRecord != nullptr ? m_pCameraRecord->GetCameraID() : "",
                           *m_pIsotherm);
    EndDialog(pv::kit::kIdOk);
}

// The null test covers the early end in OnInitDialog, where no backup was taken.
void CIsothermPropDlg::OnCancel() {
    if (m_pIsotherm != nullptr)
        RestoreIsotherm();
    EndDialog(pv::kit::kIdCancel);
}

// Several flags may cover the same field. As every block copies from the one backup, the overlap
// does no harm and the order of the blocks doesn't matter. The camera gets the isotherm even if no
// flag is set.
void CIsothermPropDlg::RestoreIsotherm() {
    STRUCT_ISOTHERM& iso = *m_pIsotherm;
    const STRUCT_ISOTHERM& b = m_isoBackup;
    if (m_bColorChanged)
        iso.m_clrColor = b.m_clrColor;
    // A change of mode recomputes bounds, so both pairs go back together with the mode itself.
    if (m_bTrackByChanged) {
        iso.m_nTrackBy = b.m_nTrackBy;
        iso.m_fMaxTemp = b.m_fMaxTemp;
        iso.m_fMinTemp = b.m_fMinTemp;
        iso.m_nMaxVal = b.m_nMaxVal;
        iso.m_nMinVal = b.m_nMinVal;
    }
    // The above and below boxes both change the type, hence either flag restores it, along with
    // the bound on its own side.
    if (m_bAboveChanged) {
        iso.m_nType = b.m_nType;
        iso.m_fMaxTemp = b.m_fMaxTemp;
        iso.m_nMaxVal = b.m_nMaxVal;
    }
    if (m_bBelowChanged) {
        iso.m_nType = b.m_nType;
        iso.m_fMinTemp = b.m_fMinTemp;
        iso.m_nMinVal = b.m_nMinVal;
    }
    if (m_bUpperChanged) {
        iso.m_fMaxTemp = b.m_fMaxTemp;
        iso.m_nMaxVal = b.m_nMaxVal;
    }
    if (m_bLowerChanged) {
        iso.m_fMinTemp = b.m_fMinTemp;
        iso.m_nMinVal = b.m_nMinVal;
    }
    SendToCamera();
}
