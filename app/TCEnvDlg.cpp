/*
 * Fills the labels and edits of the four presets from the text library and the camera record, and
 * writes the edits back on Apply or OK. Control ids are computed from the preset and field index,
 * so the loops depend on the template numbering its controls in the same order. The record is the
 * shared state: opening reads it, saving overwrites it in place and then hands the whole preset
 * array to the query manager.
 */
#include "app/TCEnvDlg.h"

#include "app/DialogTexts.h"
#include "app/EditValue.h"
#include "app/res/TCEnvDlgTemplate.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"

CTCEnvDlg::CTCEnvDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent, CQueryManager* query)
    : CPresetEditorDlg(TCEnvDlgTemplate(), record, parent, query) {}

bool CTCEnvDlg::IsNumericEdit(uint32_t id) const {
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        // For preset 0 the offsets are 1097 to 1103; 1104 is already the first pixel count of
        // preset 1, so each preset needs its own range test.
        if (id >= OffsetEditId(c, 0) && id <= OffsetEditId(c, 6))
            return true;
    }
    return false;
}

bool CTCEnvDlg::OnInitDialog() {
    ApplyButtonTexts(50126);
    const std::string count = LoadDlgText(50127);
    const std::string offset = LoadDlgText(50128);
    for (int c = 0; c < STRUCT_QDX_DATA::kTcCount; ++c) {
        // Each preset owns 14 label ids: its box, six count labels, then seven offset labels.
        // Preset 1 starts at 1015, with its counts from 1016 and its offsets from 1022.
        const uint32_t box = 1001 + 14 * static_cast<uint32_t>(c);
        if (pv::kit::Window* w = GetDlgItem(box))
            w->SetWindowText(pv::StrFormat("%s-%d", LoadDlgText(50129).c_str(), c + 1));
        for (int k = 0; k < 6; ++k) {
            if (pv::kit::Window* w = GetDlgItem(box + 1 + static_cast<uint32_t>(k)))
                w->SetWindowText(pv::StrFormat("%s%d : ", count.c_str(), k + 1));
        }
        for (int k = 0; k < 7; ++k) {
            if (pv::kit::Window* w = GetDlgItem(box + 7 + static_cast<uint32_t>(k)))
                w->SetWindowText(pv::StrFormat("%s%d : ", offset.c_str(), k + 1));
        }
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
            // An edit that the dialog does not have leaves its field at the old value.
            if (auto* edit = Control<pv::kit::Edit>(CountEditId(c, k)))
                preset.*kTcPixelCounts[k] = ParseEditInt(edit->GetWindowText());
        }
        for (int k = 0; k < 7; ++k) {
            if (auto* edit = Control<pv::kit::Edit>(OffsetEditId(c, k)))
                preset.*kTcOffsets[k] = GetEditFloat(*edit);
        }
    }
    Query().UpdateQdxTc(m_pCameraRecord->qdx.tc);
}

void CTCEnvDlg::OnBnClickedButtonApply() {
    SaveValues();
}

void CTCEnvDlg::OnBnClickedButtonOk() {
    SaveValues();
    EndDialog(pv::kit::kIdOk);
}
