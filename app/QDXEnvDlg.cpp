/*
 * Edits the QDX settings of one camera record: two switches and one selected preset from each of
 * two groups. OnInitDialog copies the settings into members, the click handlers change only those
 * members, and Apply writes them to the record and the database. Cancel therefore drops whatever
 * hasn't been applied. UpdateInfo shows the numbers of the selected presets, read from the
 * record's qdx data.
 */
#include "app/QDXEnvDlg.h"

#include <utility>
#include <vector>

#include "app/DialogTexts.h"
#include "app/EditValue.h"
#include "app/TCEnvDlg.h"
#include "app/TSEnvDlg.h"
#include "app/res/QDXEnvDlgTemplate.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"
#include "view/ResourceIds.h"

namespace {

constexpr uint32_t kCheckUse = 1061;
constexpr uint32_t kCheckShow = 1062;
// The position in the array is the preset index stored in the record, so the order matters. The
// ids skip 1064. If a count grows without new ids here, the extra entries become 0 and find no
// button.
constexpr uint32_t kTsRadios[STRUCT_QDX_DATA::kTsCount] = {1063, 1065, 1066, 1067, 1068, 1069};
constexpr uint32_t kTcRadios[STRUCT_QDX_DATA::kTcCount] = {1070, 1071, 1072, 1073};
constexpr uint32_t kButtonTsConfig = 1074;
constexpr uint32_t kButtonTcConfig = 1075;
constexpr uint32_t kButtonApply = 1076;
constexpr uint32_t kButtonOk = 1077;
constexpr uint32_t kButtonCancel = 1078;
constexpr uint32_t kEditInfo = 1091;

// Has to cover both radio arrays: 1063 and 1065 to 1069 for the first, 1070 to 1073 for the
// second. An id left out would go to the base class and never change the selection.
bool IsPresetRadio(uint32_t id) {
    return id == 1063 || (id >= 1065 && id <= 1073);
}

// Position of the checked radio button of a group; -1 when none is checked.
template <size_t N>
int CheckedPosition(const pv::kit::Dialog& dlg, const uint32_t (&ids)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (auto* radio = dlg.Control<pv::kit::RadioButton>(ids[i]); radio && radio->GetCheck())
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

CQDXEnvDlg::CQDXEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent, CQueryManager* query)
    : Dialog(QDXEnvDlgTemplate(), parent), m_pCameraRecord(record), m_pQuery(query) {}

// Falls back to the shared instance when the constructor got no query manager.
CQueryManager& CQDXEnvDlg::Query() const {
    return m_pQuery != nullptr ? *m_pQuery : CQueryManager::GetInstance();
}

bool CQDXEnvDlg::IsChecked(uint32_t id) const {
    auto* box = Control<pv::kit::CheckBox>(id);
    return box != nullptr && box->GetCheck();
}

bool CQDXEnvDlg::OnInitDialog() {
    SetWindowText(LoadDlgText(50121));
    SetIcon(res::kProgramIcon);
    SetDlgItemTexts(*this, {{1001, 50122},
                            {1002, 50130},
                            {1003, 50126},
                            {1004, 50125},
                            {kCheckUse, 50123},
                            {kCheckShow, 50124},
                            {kButtonTsConfig, 50014},
                            {kButtonTcConfig, 50014},
                            {kButtonApply, 50012},
                            {kButtonOk, 50009},
                            {kButtonCancel, 50010}});
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        if (pv::kit::Window* w = GetDlgItem(kTsRadios[i]))
            w->SetWindowText(pv::StrFormat("%s-%d", LoadDlgText(50131).c_str(), i + 1));
    }
    for (int i = 0; i < STRUCT_QDX_DATA::kTcCount; ++i) {
        if (pv::kit::Window* w = GetDlgItem(kTcRadios[i]))
            w->SetWindowText(pv::StrFormat("%s-%d", LoadDlgText(50129).c_str(), i + 1));
    }
    // Without a record the dialog still opens with its captions, but no setting is loaded and the
    // info text stays unset.
    if (m_pCameraRecord == nullptr)
        return true;
    const STRUCT_IMAGE_CONFIG& cfg = m_pCameraRecord->imageConfig;
    m_nUse = cfg.USE_QDX;
    m_nShow = cfg.SHOW_QDX;
    m_nTsSelect = cfg.QDX_TS_SELECT;
    m_nTcSelect = cfg.QDX_TC_SELECT;
    if (auto* use = Control<pv::kit::CheckBox>(kCheckUse))
        use->SetCheck(m_nUse != 0);
    if (auto* show = Control<pv::kit::CheckBox>(kCheckShow))
        show->SetCheck(m_nShow != 0);
    // A selection outside the presets checks no button.
    if (m_nTsSelect >= 0 && m_nTsSelect < STRUCT_QDX_DATA::kTsCount)
        Control<pv::kit::RadioButton>(kTsRadios[m_nTsSelect])->SetCheck(true);
    // An out-of-range value stays in the member, so Apply writes it back unchanged unless the user
    // picks a preset.
    if (m_nTcSelect >= 0 && m_nTcSelect < STRUCT_QDX_DATA::kTcCount)
        Control<pv::kit::RadioButton>(kTcRadios[m_nTcSelect])->SetCheck(true);
    EnableControls(IsChecked(kCheckUse));
    UpdateInfo();
    return true;
}

// The use box and the Apply, OK and Cancel buttons are left out on purpose: with them disabled,
// the setting could not be switched on again or saved.
void CQDXEnvDlg::EnableControls(bool enable) {
    std::vector<uint32_t> ids = {kCheckShow, kButtonTsConfig, kButtonTcConfig};
    ids.insert(ids.end(), std::begin(kTsRadios), std::end(kTsRadios));
    ids.insert(ids.end(), std::begin(kTcRadios), std::end(kTcRadios));
    for (uint32_t id : ids) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->EnableWindow(enable);
    }
}

std::string CQDXEnvDlg::BuildInfoText(const STRUCT_QDX_DATA& qdx, int ts, int tc) {
    // A selection outside the presets (no button checked) shows zeros.
    static const STRUCT_QDX_DATA kNone;
    // References avoid copying a preset. kNone is static, so it outlives them when they fall back
    // to it.
    const STRUCT_QDX_TS_DATA& t =
        ts >= 0 && ts < STRUCT_QDX_DATA::kTsCount ? qdx.ts[ts] : kNone.ts[0];
    const STRUCT_QDX_TC_DATA& c =
        tc >= 0 && tc < STRUCT_QDX_DATA::kTcCount ? qdx.tc[tc] : kNone.tc[0];
    const std::string count = LoadDlgText(50127);
    const std::string offset = LoadDlgText(50128);
    std::string text = pv::StrFormat("[ %s ]\r\n", LoadDlgText(50130).c_str());
    text +=
        pv::StrFormat("%s : %.1f\r\n", LoadDlgText(50018).c_str(), static_cast<double>(t.MAX_TEMP));
    text += pv::StrFormat("%s : %.1f\r\n\r\n", LoadDlgText(50019).c_str(),
                          static_cast<double>(t.MIN_TEMP));
    text += pv::StrFormat("[ %s ] \r\n", LoadDlgText(50126).c_str());
    text +=
        pv::StrFormat("\t\t%s1 : %.2f\r\n", offset.c_str(), static_cast<double>(c.*kTcOffsets[0]));
    // There is one offset more than there are counts, so offset 1 stands alone above and each row
    // pairs count k with offset k + 1. Row 1 shows count 1 and offset 2, row 6 shows count 6 and
    // offset 7, read from kTcOffsets[6].
    for (int k = 1; k <= 6; ++k) {
        text += pv::StrFormat("%s%d : %d\t%s%d : %.2f\r\n", count.c_str(), k,
                              static_cast<int>(c.*kTcPixelCounts[k - 1]), offset.c_str(), k + 1,
                              static_cast<double>(c.*kTcOffsets[k]));
    }
    return text;
}

void CQDXEnvDlg::UpdateInfo() {
    if (m_pCameraRecord == nullptr)
        return;
    if (pv::kit::Window* info = GetDlgItem(kEditInfo))
        info->SetWindowText(BuildInfoText(m_pCameraRecord->qdx, m_nTsSelect, m_nTcSelect));
}

// Handled clicks return here; other ids and notification codes go on to the base class.
void CQDXEnvDlg::OnCommand(uint32_t id, uint32_t code) {
    if (code == pv::kit::kBnClicked) {
        switch (id) {
            case kButtonTsConfig:
                OnBnClickedButtonTSConfig();
                return;
            case kButtonTcConfig:
                OnBnClickedButtonTCConfig();
                return;
            case kButtonApply:
                OnBnClickedButtonApply();
                return;
            case kButtonOk:
                OnBnClickedButtonOk();
                return;
            case kButtonCancel:
                OnCancel();
                return;
            case kCheckUse:
                OnBnClickedCheckUse();
                return;
            case kCheckShow:
                OnBnClickedCheckDisplayInfo();
                return;
            default:
                if (IsPresetRadio(id)) {
                    OnBnClickedRadioPreset();
                    return;
                }
                break;
        }
    }
    Dialog::OnCommand(id, code);
}

// Enter and Escape are reported as handled before the base class sees them, so neither key reaches
// its default handling.
bool CQDXEnvDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    return IsEnterOrEscapeKey(msg) || Dialog::PreTranslateMessage(msg);
}

void CQDXEnvDlg::OnBnClickedCheckUse() {
    m_nUse = IsChecked(kCheckUse) ? 1 : 0;
    EnableControls(m_nUse != 0);
}

void CQDXEnvDlg::OnBnClickedCheckDisplayInfo() {
    m_nShow = IsChecked(kCheckShow) ? 1 : 0;
}

// Serves both groups, so each is read again after a click. A group with nothing checked returns -1
// and keeps its earlier selection.
void CQDXEnvDlg::OnBnClickedRadioPreset() {
    if (const int ts = CheckedPosition(*this, kTsRadios); ts >= 0)
        m_nTsSelect = ts;
    if (const int tc = CheckedPosition(*this, kTcRadios); tc >= 0)
        m_nTcSelect = tc;
    UpdateInfo();
}

void CQDXEnvDlg::OnBnClickedButtonTSConfig() {
    // The info text is rebuilt only after OK, as the nested dialog works on the same record.
    // m_pQuery is passed on as it is, even when null.
    if (CTSEnvDlg(m_pCameraRecord, this, m_pQuery).DoModal() == pv::kit::kIdOk)
        UpdateInfo();
}

void CQDXEnvDlg::OnBnClickedButtonTCConfig() {
    if (CTCEnvDlg(m_pCameraRecord, this, m_pQuery).DoModal() == pv::kit::kIdOk)
        UpdateInfo();
}

// The record is filled first, because UpdateConfigQdx receives only the record and not the
// members. Without a record nothing is saved.
void CQDXEnvDlg::OnBnClickedButtonApply() {
    if (m_pCameraRecord == nullptr)
        return;
    STRUCT_IMAGE_CONFIG& cfg = m_pCameraRecord->imageConfig;
    cfg.USE_QDX = m_nUse;
    cfg.SHOW_QDX = m_nShow;
    cfg.QDX_TC_SELECT = m_nTcSelect;
    cfg.QDX_TS_SELECT = m_nTsSelect;
    Query().UpdateConfigQdx(m_pCameraRecord);
}

// Closes with kIdOk in either case, even if there was no record to apply to.
void CQDXEnvDlg::OnBnClickedButtonOk() {
    OnBnClickedButtonApply();
    EndDialog(pv::kit::kIdOk);
}
