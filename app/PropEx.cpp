/*
 * Supplies property-grid items that check, slide or browse for a value on top of the kit's
 * Property. A typed number reaches the base class's update only after the range check; a refused
 * one stops there and leaves the error mark up until a good text or the end of the edit clears it.
 * The folder item takes its dialog from one function shared by its instances, so a replacement
 * applies from the next press.
 */
#include "app/PropEx.h"

#include "core/config/AppContext.h"
#include "core/util/FileUtil.h"
#include "platform/kit/shell.h"
#include "platform/os/format.h"

namespace {

constexpr uint32_t kRangeErrorText = 50187;  // "%d" lower and "%d" upper bound
constexpr uint32_t kBrowseTitleText = 50008;
constexpr uint32_t kErrorColor = 0x0000FF;
constexpr char kErrorMark = '!';

CThreadFileProp::FolderChooser& Chooser() {
    static CThreadFileProp::FolderChooser chooser;  // UI thread
    return chooser;
}

}  // namespace

CPropEx::CPropEx(const std::string& caption, uint32_t clrCaption)
    : Property(caption), m_clrCaption(clrCaption) {
    SetCaptionColor(m_clrCaption);
}

CRangeValidationProp::CRangeValidationProp(const std::string& name, uint32_t id, int32_t value,
                                           const std::string& description)
    : CRangeValidationProp(name, id, pv::kit::PropValue(value), description, 100, 10000) {}

CRangeValidationProp::CRangeValidationProp(const std::string& name, uint32_t id,
                                           pv::kit::PropValue value, const std::string& description,
                                           int32_t min, int32_t max)
    : Property(name, std::move(value), description, id),
      m_nMin(min),
      m_nMax(max),
      m_strError(
          pv::StrFormat(CAppContext::GetInstance().LoadText(kRangeErrorText).c_str(), min, max)) {}

bool CRangeValidationProp::OnUpdateValue() {
    if (GetGrid() == nullptr)
        return false;
    // The whole run of digits counts, so 4294967396 is not taken as 100.
    const long n = pv::ParseLong(GetGrid()->GetInPlaceText(), 0);
    // Both bounds are allowed: with 100 and 10000, the texts 100 and 10000 pass while 99 and 10001
    // are refused.
    if (n < m_nMin || n > m_nMax) {
        ShowError(m_strError, kErrorMark, kErrorColor);
        return false;
    }
    ClearError();
    return Property::OnUpdateValue();
}

bool CRangeValidationProp::OnEndEdit() {
    // A refused text can be abandoned, and its mark must not stay on the row after the editor has
    // gone.
    ClearError();
    return Property::OnEndEdit();
}

CSpaceLimitProp::CSpaceLimitProp(const std::string& name, uint32_t id, uint32_t value,
                                 const std::string& description)
    : CRangeValidationProp(name, id, pv::kit::PropValue(value), description, 1, INT32_MAX) {}

CSliderProp::CSliderProp(const std::string& name, uint32_t id, int32_t value,
                         const std::string& description)
    : Property(name, value, description, id) {
    SetRange(m_nMin, m_nMax);
}

void CSliderProp::SetRange(int32_t min, int32_t max) {
    m_nMin = min;
    m_nMax = max;
    SetSliderRange(min, max);
}

CThreadFileProp::CThreadFileProp(const std::string& name, const std::string& folder,
                                 const std::string& description)
    : Property(name, folder, description, kId) {
    EnableButton(true);
}

CThreadFileProp::FolderChooser CThreadFileProp::SetFolderChooser(FolderChooser chooser) {
    // The old function is moved out before the slot is overwritten, so the caller can put it back
    // later. An empty one brings back the kit's browser, as OnClickButton tests for it.
    FolderChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

void CThreadFileProp::OnClickButton() {
    // The chooser runs a nested event loop: a second press meanwhile opens nothing.
    if (m_bBrowsing || GetGrid() == nullptr)
        return;
    m_bBrowsing = true;
    SetButtonPressed(true);
    Redraw();

    // path goes in as the current folder and comes back as the choice; when nothing is chosen it
    // is dropped and the value stays.
    std::string path = FormatValue();
    const std::string title = CAppContext::GetInstance().LoadText(kBrowseTitleText);
    const bool chosen = Chooser() ? Chooser()(GetGrid(), title, path)
                                  : pv::kit::BrowseForFolder(GetGrid(), title, path);
    if (chosen) {
        // One separator at the end, whatever the chooser gave; the rest of
        // the path stays as chosen.
        path = CFileUtil::GetInstance().JoinPath(path, "");
        // The open editor holds its own text, so it gets the new path too; otherwise it would go
        // on showing the old folder.
        if (GetGrid()->GetEditingItem() == this)
            GetGrid()->SetInPlaceText(path);
        SetValue(path);
    }

    SetButtonPressed(false);
    Redraw();
    GetGrid()->FocusEditorOrGrid();
    m_bBrowsing = false;
}
