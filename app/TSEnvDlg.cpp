/*
 * Shows a maximum and a minimum for each preset and stores them only as a complete, ordered set.
 * Opening copies the camera record into the edits; Apply and OK both go through SaveValues, which
 * checks all pairs before it changes the record and queues the update. Its result decides what
 * follows: a failure shows a message and leaves the dialog open, while success closes it only on
 * OK.
 */
#include "app/TSEnvDlg.h"

#include "app/DialogTexts.h"
#include "app/EditValue.h"
#include "app/MessageBox.h"
#include "app/res/TSEnvDlgTemplate.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"

namespace {

constexpr uint32_t kTextRefused = 50132;
// The caption of the window kit's own boxes: the application's name.
constexpr char kApplicationName[] = "Pyrovant";

}  // namespace

CTSEnvDlg::CTSEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent, CQueryManager* query)
    : CPresetEditorDlg(TSEnvDlgTemplate(), record, parent, query) {}

bool CTSEnvDlg::IsNumericEdit(uint32_t id) const {
    // Maximum and minimum ids alternate without gaps, so one range covers them: 1091 to 1102 for
    // six presets, with 1103 excluded.
    return id >= MaxEditId(0) && id < MaxEditId(STRUCT_QDX_DATA::kTsCount);
}

bool CTSEnvDlg::OnInitDialog() {
    ApplyButtonTexts(50130);
    const std::string max = pv::StrFormat("%s : ", LoadDlgText(50018).c_str());
    const std::string min = pv::StrFormat("%s : ", LoadDlgText(50019).c_str());
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        // Three label ids per preset: the box, the maximum's label, the minimum's label. Preset 2
        // starts at 1007.
        const uint32_t box = 1001 + 3 * static_cast<uint32_t>(i);
        if (pv::kit::Window* w = GetDlgItem(box))
            w->SetWindowText(pv::StrFormat("%s-%d", LoadDlgText(50131).c_str(), i + 1));
        if (pv::kit::Window* w = GetDlgItem(box + 1))
            w->SetWindowText(max);
        if (pv::kit::Window* w = GetDlgItem(box + 2))
            w->SetWindowText(min);
    }
    if (m_pCameraRecord == nullptr)
        return true;
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        const STRUCT_QDX_TS_DATA& preset = m_pCameraRecord->qdx.ts[i];
        if (pv::kit::Window* w = GetDlgItem(MaxEditId(i)))
            w->SetWindowText(pv::StrFormat("%.1f", static_cast<double>(preset.MAX_TEMP)));
        if (pv::kit::Window* w = GetDlgItem(MaxEditId(i) + 1))
            w->SetWindowText(pv::StrFormat("%.1f", static_cast<double>(preset.MIN_TEMP)));
    }
    return true;
}

bool CTSEnvDlg::SaveValues() {
    if (m_pCameraRecord == nullptr)
        return false;
    // Checking every pair before the first write keeps the record whole: if preset 5 fails,
    // presets 0 to 4 are still unchanged. A missing edit also counts as a failure.
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        auto* max = Control<pv::kit::Edit>(MaxEditId(i));
        auto* min = Control<pv::kit::Edit>(MaxEditId(i) + 1);
        if (max == nullptr || min == nullptr || !IsGreaterEditValue(*max, *min))
            return false;
    }
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        STRUCT_QDX_TS_DATA& preset = m_pCameraRecord->qdx.ts[i];
        // The loop above has proved that both edits exist, so they are dereferenced without a
        // test.
        preset.MAX_TEMP = GetEditFloat(*Control<pv::kit::Edit>(MaxEditId(i)));
        preset.MIN_TEMP = GetEditFloat(*Control<pv::kit::Edit>(MaxEditId(i) + 1));
    }
    Query().UpdateQdxTs(m_pCameraRecord->qdx.ts);
    return true;
}

void CTSEnvDlg::ShowRefusal() {
    ShowMessageBox(this, LoadDlgText(kTextRefused), kApplicationName, MB_OK | MB_ICONEXCLAMATION);
}

void CTSEnvDlg::OnBnClickedButtonApply() {
    if (!SaveValues())
        ShowRefusal();
}

void CTSEnvDlg::OnBnClickedButtonOk() {
    if (SaveValues())
        EndDialog(pv::kit::kIdOk);
    else
        ShowRefusal();
}
