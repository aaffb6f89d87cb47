#include "app/TCEnvDlg.h"

#include "app/EditValue.h"
#include "app/res/TCEnvDlgTemplate.h"
#include "core/config/AppContext.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"

namespace {

constexpr uint32_t kButtonApply = 1074;
constexpr uint32_t kButtonOk = 1075;
constexpr uint32_t kButtonCancel = 1076;

std::string Text(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

// The offset edits take only numeric keys; the pixel counts take any.
bool IsOffsetEdit(uint32_t id) {
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        if (id >= CTCEnvDlg::OffsetEditId(c, 0) && id <= CTCEnvDlg::OffsetEditId(c, 6))
            return true;
    }
    return false;
}

}  // namespace

CTCEnvDlg::CTCEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent, CQueryManager* query)
    : Dialog(TCEnvDlgTemplate(), parent), m_pCameraRecord(record), m_pQuery(query) {}

bool CTCEnvDlg::OnInitDialog() {
    SetWindowText(Text(50126));
    const std::string count = Text(50127);
    const std::string offset = Text(50128);
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        const uint32_t box = 1001 + 14 * static_cast<uint32_t>(c);
        if (pv::kit::Window* w = GetDlgItem(box))
            w->SetWindowText(pv::StrFormat("%s-%d", Text(50129).c_str(), c + 1));
        for (int k = 0; k < 6; ++k) {
            if (pv::kit::Window* w = GetDlgItem(box + 1 + static_cast<uint32_t>(k)))
                w->SetWindowText(pv::StrFormat("%s%d : ", count.c_str(), k + 1));
        }
        for (int k = 0; k < 7; ++k) {
            if (pv::kit::Window* w = GetDlgItem(box + 7 + static_cast<uint32_t>(k)))
                w->SetWindowText(pv::StrFormat("%s%d : ", offset.c_str(), k + 1));
        }
    }
    const std::pair<uint32_t, uint32_t> buttons[] = {
        {kButtonApply, 50012}, {kButtonOk, 50009}, {kButtonCancel, 50010}};
    for (const auto& [id, text] : buttons) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->SetWindowText(Text(text));
    }
    if (m_pCameraRecord == nullptr)
        return true;
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        const STRUCT_QDX_TC_DATA& preset = m_pCameraRecord->qdx.tc[c];
        for (int k = 0; k < 6; ++k) {
            if (pv::kit::Window* w = GetDlgItem(CountEditId(c, k)))
                w->SetWindowText(pv::StrFormat("%d", static_cast<int>(preset.*kTcPixelCounts[k])));
        }
        for (int k = 0; k < 7; ++k) {
            if (pv::kit::Window* w = GetDlgItem(OffsetEditId(c, k)))
                w->SetWindowText(pv::StrFormat("%.2f", static_cast<double>(preset.*kTcOffsets[k])));
        }
    }
    return true;
}

void CTCEnvDlg::SaveValues() {
    if (m_pCameraRecord == nullptr)
        return;
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        STRUCT_QDX_TC_DATA& preset = m_pCameraRecord->qdx.tc[c];
        for (int k = 0; k < 6; ++k) {
            if (auto* edit = Control<pv::kit::Edit>(CountEditId(c, k)))
                preset.*kTcPixelCounts[k] = ParseEditInt(edit->GetWindowText());
        }
        for (int k = 0; k < 7; ++k) {
            if (auto* edit = Control<pv::kit::Edit>(OffsetEditId(c, k)))
                preset.*kTcOffsets[k] = GetEditFloat(*edit);
        }
    }
    (m_pQuery != nullptr ? *m_pQuery : CQueryManager::GetInstance())
        .UpdateQdxTc(m_pCameraRecord->qdx.tc);
}

void CTCEnvDlg::OnBnClickedButtonApply() {
    SaveValues();
}

void CTCEnvDlg::OnBnClickedButtonOk() {
    SaveValues();
    EndDialog(pv::kit::kIdOk);
}

void CTCEnvDlg::OnCommand(uint32_t id, uint32_t code) {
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

bool CTCEnvDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    if (IsEnterOrEscapeKey(msg))
        return true;
    if (msg.window != nullptr && IsOffsetEdit(msg.window->GetDlgCtrlID()) &&
        IsRefusedNumericKey(msg))
        return true;
    return Dialog::PreTranslateMessage(msg);
}
