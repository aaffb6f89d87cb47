#include "app/TSEnvDlg.h"

#include "app/EditValue.h"
#include "app/MessageBox.h"
#include "app/res/TSEnvDlgTemplate.h"
#include "core/config/AppContext.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"

namespace {

constexpr uint32_t kButtonApply = 1074;
constexpr uint32_t kButtonOk = 1075;
constexpr uint32_t kButtonCancel = 1076;
constexpr uint32_t kTextRefused = 50132;
// The caption of the window kit's own boxes: the application's name.
constexpr char kApplicationName[] = "Pyrovant";

std::string Text(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

bool IsPresetEdit(uint32_t id) {
    return id >= CTSEnvDlg::MaxEditId(0) && id < CTSEnvDlg::MaxEditId(STRUCT_QDX_DATA::kTsCount);
}

}  // namespace

CTSEnvDlg::CTSEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent, CQueryManager* query)
    : Dialog(TSEnvDlgTemplate(), parent), m_pCameraRecord(record), m_pQuery(query) {}

bool CTSEnvDlg::OnInitDialog() {
    SetWindowText(Text(50130));
    const std::string max = pv::StrFormat("%s : ", Text(50018).c_str());
    const std::string min = pv::StrFormat("%s : ", Text(50019).c_str());
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        const uint32_t box = 1001 + 3 * static_cast<uint32_t>(i);
        if (pv::kit::Window* w = GetDlgItem(box))
            w->SetWindowText(pv::StrFormat("%s-%d", Text(50131).c_str(), i + 1));
        if (pv::kit::Window* w = GetDlgItem(box + 1))
            w->SetWindowText(max);
        if (pv::kit::Window* w = GetDlgItem(box + 2))
            w->SetWindowText(min);
    }
    const std::pair<uint32_t, uint32_t> buttons[] = {
        {kButtonApply, 50012}, {kButtonOk, 50009}, {kButtonCancel, 50010}};
    for (const auto& [id, text] : buttons) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->SetWindowText(Text(text));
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
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        auto* max = Control<pv::kit::Edit>(MaxEditId(i));
        auto* min = Control<pv::kit::Edit>(MaxEditId(i) + 1);
        if (max == nullptr || min == nullptr || !IsGreaterEditValue(*max, *min))
            return false;
    }
    for (int i = 0; i < STRUCT_QDX_DATA::kTsCount; ++i) {
        STRUCT_QDX_TS_DATA& preset = m_pCameraRecord->qdx.ts[i];
        preset.MAX_TEMP = GetEditFloat(*Control<pv::kit::Edit>(MaxEditId(i)));
        preset.MIN_TEMP = GetEditFloat(*Control<pv::kit::Edit>(MaxEditId(i) + 1));
    }
    (m_pQuery != nullptr ? *m_pQuery : CQueryManager::GetInstance())
        .UpdateQdxTs(m_pCameraRecord->qdx.ts);
    return true;
}

void CTSEnvDlg::ShowRefusal() {
    ShowMessageBox(this, Text(kTextRefused), kApplicationName, MB_OK | MB_ICONEXCLAMATION);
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

void CTSEnvDlg::OnCommand(uint32_t id, uint32_t code) {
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
    Dialog::OnCommand(id, code);
}

bool CTSEnvDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    if (IsEnterOrEscapeKey(msg))
        return true;
    if (msg.window != nullptr && IsPresetEdit(msg.window->GetDlgCtrlID()) &&
        IsRefusedNumericKey(msg))
        return true;
    return Dialog::PreTranslateMessage(msg);
}
