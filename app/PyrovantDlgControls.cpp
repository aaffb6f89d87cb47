/*
 * Dresses, places and feeds the main window: captions, fonts and images, then the layout, the
 * history list and a distance read from serial data. InitControlTexts has to run before
 * InitControlImages and InitHistoryList, which use the fonts it builds. OnSize and ShowFullMode
 * both ask ComputeMainLayout for rectangles and hand a valid result to ApplyLayout. The history
 * list works in owner-data mode: RefreshHistoryList sets the row count from the context's events,
 * and the draw, text and click handlers fetch the event again by row index.
 */
#include <algorithm>
#include <filesystem>

#include "app/MessageBox.h"
#include "app/PyrovantDlg.h"
#include "app/TextFormat.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "core/config/ConfigIni.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/gfx/resource.h"
#include "platform/kit/application.h"
#include "platform/kit/shell.h"
#include "platform/os/format.h"
#include "view/ROIManager.h"
#include "view/ResourceIds.h"

namespace {

constexpr int32_t kHistoryRowHeight = 25;
// Shared by drawing and hit testing, so both change together. As it equals the row height, the
// centring in OnDrawSubItem leaves (25 - 25) / 2 = 0 pixels above an icon.
constexpr int32_t kIconSize = 25;
constexpr uint32_t kFileMissingText = 50044;

// A font of the table; height 0 is the system's default size.
pv::kit::FontSpec MakeFont(const char* face, int32_t height, int32_t weight) {
    pv::kit::FontSpec font;
    font.face = face;
    if (height > 0)
        font.height = height;
    font.weight = weight;
    return font;
}

bool Inside(const pv::Rect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The controls the full view hides, beside the caption bar, the history list
// and the value panel; the model's own ones are added by ShowPanels.
constexpr uint32_t kPanelControls[] = {
    IDC_GROUP_CONNECTION,  IDC_STATIC_FEVER_CAM,  IDC_GROUP_ALARM,      IDC_STATIC_ALARM_TEMP,
    IDC_EDIT_TEMP2,        IDC_STATIC_TILDE,      IDC_EDIT_TEMP1,       IDC_STATIC_FACE_COLOR,
    IDC_BUTTON_COLOR,      IDC_STATIC_SOUND,      IDC_CHECK_SOUND,      IDC_STATIC_SOUND_FILE,
    IDC_EDIT_SOUND_FILE,   IDC_STATIC_TEST_PLAY,  IDC_BUTTON_TEST_PLAY, IDC_STATIC_DIGITAL1,
    IDC_CHECK_DIGITAL1,    IDC_STATIC_DIGITAL2,   IDC_CHECK_DIGITAL2,   IDC_STATIC_OFFSET,
    IDC_EDIT_OFFSET,       IDC_SPIN_OFFSET,       IDC_BUTTON_MODIFY,    IDC_BUTTON_ALARM_APPLY,
    IDC_GROUP_TOP_BUTTONS, IDC_BUTTON_FACE_RESET, IDC_BUTTON_PHOTO,     IDC_BUTTON_ALARM,
    IDC_BUTTON_PALETTE,    IDC_BUTTON_FULL_MODE,  IDC_GROUP_STATUS,     IDC_STATIC_ALARM_SPACE,
    IDC_PROGRESS_ALARM,    IDC_STATIC_FACE_SPACE, IDC_PROGRESS_FACE,    IDC_GROUP_HISTORY};
// HideModelControls hides these when no blackbody is in use. IDC_STATIC_HIDDEN3 is listed for that
// purpose only; ShowPanels skips it so that it stays hidden.
constexpr uint32_t kBlackbodyControls[] = {
    IDC_GROUP_BLACKBODY, IDC_STATIC_BB_STATUS, IDC_STATIC_BB_TEMP, IDC_STATIC_HIDDEN3,
    IDC_EDIT_BB_TEMP,    IDC_BUTTON_BB_APPLY,  IDC_BUTTON_RESEARCH};
constexpr uint32_t kRealCamControls[] = {IDC_BUTTON_LAYOUT, IDC_STATIC_REAL_CAM};

}  // namespace

// Ids without a control are passed over. The camera address, unit and offset are read once, so a
// later change shows only after another call or a direct update of the control.
void CPyrovantDlg::InitControlTexts() {
    CAppContext& ctx = Context();
    const pv::Rect monitor = MonitorRect();
    // Font sizes follow the height of the monitor, not of the window, so resizing leaves them as
    // they are.
    const STRUCT_MAIN_FONTS heights = MainFontHeights(monitor.Height());
    m_fontGroup = MakeFont("Arial", heights.nGroup, 700);
    m_fontButton = MakeFont("Microsoft Sans Serif", heights.nButton, 700);
    m_fontInfo = MakeFont("Microsoft Sans Serif", heights.nInfo, 400);
    m_fontLabel = MakeFont("Microsoft Sans Serif", heights.nLabel, 400);
    m_fontList = MakeFont("Arial", heights.nList, 400);

    auto T = [&ctx](uint32_t id) { return ctx.LoadText(id); };
    const std::string unit = m_cameraRecord.env.TEMPERATURE_FORMAT == 1 ? "°F" : "°C";
    auto setText = [this](uint32_t id, const std::string& text) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->SetWindowText(text);
    };
    auto setStatic = [this, &setText](uint32_t id, const std::string& text,
                                      const pv::kit::FontSpec& font) {
        setText(id, text);
        if (auto* s = Control<pv::kit::Static>(id))
            s->SetFont(font);
    };

    setText(IDC_GROUP_CONNECTION, T(50147));
    setStatic(IDC_STATIC_FEVER_CAM, FormatLoadedText("- %s : %s", {T(50016), m_strFeverAddress}),
              m_fontInfo);
    setStatic(IDC_STATIC_REAL_CAM,
              FormatLoadedText("- %s : %s", {T(50017), ctx.GetRealCameraName()}), m_fontInfo);
    setText(IDC_GROUP_ALARM, T(50067));
    setStatic(IDC_STATIC_ALARM_TEMP, FormatLoadedText("- %s (%s) :", {T(50226), unit}),
              m_fontLabel);
    setStatic(IDC_STATIC_TILDE, "~", m_fontLabel);
    const std::pair<uint32_t, uint32_t> labels[] = {
        {IDC_STATIC_FACE_COLOR, 50084}, {IDC_STATIC_SOUND, 50086},
        {IDC_STATIC_SOUND_FILE, 50088}, {IDC_STATIC_TEST_PLAY, 50090},
        {IDC_STATIC_DIGITAL1, 50095},   {IDC_STATIC_DIGITAL2, 50096}};
    for (const auto& [id, text] : labels)
        setStatic(id, FormatLoadedText("- %s :", {T(text)}), m_fontLabel);
    // Two formatting passes: the inner one puts the unit into both places of the loaded text, the
    // outer one wraps the result as a label.
    setStatic(IDC_STATIC_OFFSET,
              FormatLoadedText("- %s :", {FormatLoadedText(T(50137), {unit, unit})}), m_fontLabel);
    setText(IDC_CHECK_SOUND, T(50123));
    setText(IDC_CHECK_DIGITAL1, T(50097));
    setText(IDC_CHECK_DIGITAL2, T(50097));
    m_btnColor.SetOtherText(T(50015));
    m_editSoundFile.EnableFileBrowse("WAV File (*.wav);;MP3 File (*.mp3);;All Files (*)");
    setText(IDC_BUTTON_TEST_PLAY, FormatLoadedText("▶ %s", {T(50092)}));
    setText(IDC_EDIT_OFFSET,
            pv::StrFormat("%.1f", static_cast<double>(m_cameraRecord.imageConfig.ZERO_OFFSET)));
    setText(IDC_BUTTON_MODIFY, T(50011));
    setText(IDC_BUTTON_ALARM_APPLY, T(50012));
    setText(IDC_GROUP_HISTORY, T(50180));
    setText(IDC_GROUP_TOP_BUTTONS, T(50151));
    setText(IDC_BUTTON_FACE_RESET, T(50200));
    setText(IDC_BUTTON_PHOTO, T(50152));
    setText(IDC_BUTTON_PALETTE, T(50154));
    setText(IDC_BUTTON_LAYOUT, T(50158));
    setText(IDC_BUTTON_FULL_MODE, T(50159));
    setText(IDC_BUTTON_ALARM, FormatLoadedText("%s %s", {T(50153), T(50046)}));
    setText(IDC_GROUP_BLACKBODY, T(50146));
    setStatic(IDC_STATIC_BB_TEMP, FormatLoadedText("- %s (%s) : ", {T(50063), unit}), m_fontLabel);
    setStatic(IDC_STATIC_BB_STATUS, "", m_fontLabel);
    setText(IDC_BUTTON_BB_APPLY, T(50012));
    setText(IDC_BUTTON_RESEARCH, T(50149));
    setText(IDC_GROUP_STATUS, T(50169));
    setStatic(IDC_STATIC_ALARM_SPACE, FormatLoadedText("- %s :", {T(50177)}), m_fontLabel);
    setStatic(IDC_STATIC_FACE_SPACE, FormatLoadedText("- %s :", {T(50178)}), m_fontLabel);
    for (uint32_t id :
         {IDC_EDIT_TEMP1, IDC_EDIT_TEMP2, IDC_EDIT_OFFSET, IDC_EDIT_BB_TEMP, IDC_EDIT_SOUND_FILE})
        if (auto* e = Control<pv::kit::Edit>(id))
            e->SetFont(m_fontLabel);

    for (CProgressEx* bar : {&m_progressAlarm, &m_progressFace}) {
        // The range is held twice, through SetRange and in the bar's own m_nMin and m_nMax, so
        // change both together. The bar colour is only a start value: OnStreamAction replaces it
        // with the colour of each new state.
        bar->SetRange(0, 100);
        bar->m_nMin = 0;
        bar->m_nMax = 100;
        bar->m_clrBar = kSpaceBarColour;
        bar->m_clrBack = ctx.m_clrDlgBack;
        bar->m_clrText = 0xFFFFFF;
        bar->m_clrBorder = 0x464646;
    }
}

void CPyrovantDlg::SetTopButtonStyle(pv::kit::FlatButton& button, uint32_t imageId) {
    button.SetFont(m_fontButton);
    // The hot and disabled images are found by adding fixed offsets to the normal id, so a new
    // button image needs its two companions at the same distances.
    button.SetImages(imageId, imageId + res::kTopHotOffset, imageId + res::kTopDisabledOffset);
    const uint32_t highlight = CConfigIni::GetInstance().m_clrHighlight;
    button.SetTextColors(0x969696, highlight, highlight);
}

void CPyrovantDlg::InitControlImages() {
    const STRUCT_MAIN_IMAGES images = MainImages(Context().m_bDarkTheme, MonitorRect().Height());
    for (pv::kit::ImageCheckBox* check : {&m_chkSound, &m_chkDigital1, &m_chkDigital2})
        check->SetImages(images.nCheck, images.nCheck - res::kCheckedOffset);
    SetTopButtonStyle(m_btnFaceReset, images.nFaceReset);
    SetTopButtonStyle(m_btnPhoto, images.nPhoto);
    SetTopButtonStyle(m_btnAlarm, images.nAlarmOff);
    SetTopButtonStyle(m_btnPalette, images.nPalette);
    SetTopButtonStyle(m_btnLayout, images.nLayout);
    SetTopButtonStyle(m_btnFullMode, images.nFullMode);
}

void CPyrovantDlg::InitHistoryList() {
    // Set before Create so that the list starts out in the right mode. With m_bOwnerData its texts
    // come from OnGetDispInfo, and m_pHandler directs its callbacks to this dialog.
    m_listHistory.m_bHeader = false;
    m_listHistory.m_bBorder = false;
    m_listHistory.m_bOwnerData = true;
    m_listHistory.m_nRowHeight = kHistoryRowHeight;
    m_listHistory.m_font = m_fontList;
    m_listHistory.m_strEmptyText = "empty";
    m_listHistory.m_pHandler = this;
    SetListCtrl(&m_listHistory);
    // Computed with full view off, so the first column widths come from the normal panel. Without
    // an entry for the list, a 100 by 100 rectangle still lets it be created; ApplyLayout can move
    // it later.
    const auto layout = ComputeMainLayout({MonitorRect(), GetClientRect(), Context().m_bUseRealCam,
                                           Context().m_bUseBlackbody, false});
    const auto it = layout.controls.find(IDC_LIST_HISTORY);
    const pv::Rect rect = it != layout.controls.end() ? it->second : pv::Rect{0, 0, 100, 100};
    m_listHistory.Create(this, rect, IDC_LIST_HISTORY);
    // The shares add up to 99 percent: a width of 1000 gives 50, 160 and 780 pixels and leaves 10
    // free. Division rounds down, so the columns can't outgrow the list. ApplyLayout repeats these
    // shares and must match them.
    const int32_t width = rect.Width();
    m_listHistory.InsertColumn(0, "#", pv::kit::kLvcfmtCenter, width * 5 / 100);
    m_listHistory.InsertColumn(1, "TIME", pv::kit::kLvcfmtCenter, width * 16 / 100);
    m_listHistory.InsertColumn(2, "LOG", pv::kit::kLvcfmtLeft, width * 78 / 100);
    m_listHistory.ShowWindow(true);
    // Has to follow Create, because RefreshHistoryList returns at once while the list has no
    // window.
    RefreshHistoryList();
}

// Only hides and never shows; a camera or blackbody control hidden here comes back through
// ShowPanels, which tests the same two flags.
void CPyrovantDlg::HideModelControls() {
    const CAppContext& ctx = Context();
    for (uint32_t id :
         {IDC_STATIC_HIDDEN1, IDC_STATIC_HIDDEN2, IDC_STATIC_HIDDEN3, IDC_STATIC_HIDDEN4})
        if (pv::kit::Window* w = GetDlgItem(id))
            w->ShowWindow(false);
    if (!ctx.m_bUseRealCam)
        for (uint32_t id : kRealCamControls)
            if (pv::kit::Window* w = GetDlgItem(id))
                w->ShowWindow(false);
    if (!ctx.m_bUseBlackbody)
        for (uint32_t id : kBlackbodyControls)
            if (pv::kit::Window* w = GetDlgItem(id))
                w->ShowWindow(false);
}

void CPyrovantDlg::OnSize(uint32_t type, int32_t cx, int32_t cy) {
    Dialog::OnSize(type, cx, cy);
    const CAppContext& ctx = Context();
    const STRUCT_MAIN_LAYOUT layout = ComputeMainLayout(
        {MonitorRect(), GetClientRect(), ctx.m_bUseRealCam, ctx.m_bUseBlackbody, ctx.m_bFullView});
    if (!layout.bValid)
        return;
    ApplyLayout(layout);
}

// Moves the children first, then does what depends on their new sizes: the column widths and the
// split of the live view are both measured from client rectangles.
void CPyrovantDlg::ApplyLayout(const STRUCT_MAIN_LAYOUT& layout) {
    m_layout = layout;
    for (const auto& [id, rect] : layout.controls) {
        // The list is taken from its member, not looked up by id. The IsWindow test covers a
        // layout that arrives before a control has its window.
        pv::kit::Window* w = id == IDC_LIST_HISTORY ? &m_listHistory : GetDlgItem(id);
        if (w && w->IsWindow())
            w->MoveWindow(rect);
    }
    CCaptionBarDlg* bar = GetCaptionBar();
    if (bar && !layout.rcCaption.IsEmpty())
        bar->MoveWindow(layout.rcCaption);
    if (m_listHistory.IsWindow() && m_listHistory.GetColumnCount() == 3) {
        const int32_t width = m_listHistory.GetClientRect().Width();
        const uint32_t formats[] = {pv::kit::kLvcfmtCenter, pv::kit::kLvcfmtCenter,
                                    pv::kit::kLvcfmtLeft};
        const int32_t shares[] = {5, 16, 78};
        for (int c = 0; c < 3; ++c) {
            pv::kit::HeaderItem item{c == 0   ? "#"
                                     : c == 1 ? "TIME"
                                              : "LOG",
                                     width * shares[c] / 100, formats[c]};
            m_listHistory.GetHeaderCtrl().SetItem(c, item);
        }
    }
    if (m_liveView.IsWindow()) {
        pv::Rect fever, real;
        SplitLiveView(m_liveView.GetClientRect(), fever, real);
        m_cameraRecord.viewFever.rcView = fever;
        m_cameraRecord.viewReal.rcView = real;
        m_cameraRecord.viewFever.Update();
        m_cameraRecord.viewReal.Update();
        Roi().UpdateScreenCoords();
    }
}

// The two flags are tested so that show = true doesn't bring up controls of a camera or blackbody
// that isn't in use.
void CPyrovantDlg::ShowPanels(bool show) {
    const CAppContext& ctx = Context();
    auto showId = [this, show](uint32_t id) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->ShowWindow(show);
    };
    for (uint32_t id : kPanelControls)
        showId(id);
    if (ctx.m_bUseBlackbody)
        for (uint32_t id : kBlackbodyControls)
            if (id != IDC_STATIC_HIDDEN3)
                showId(id);
    if (ctx.m_bUseRealCam)
        for (uint32_t id : kRealCamControls)
            showId(id);
    if (CCaptionBarDlg* bar = GetCaptionBar())
        bar->ShowWindow(show);
    if (m_listHistory.IsWindow())
        m_listHistory.ShowWindow(show);
    m_valuePanel.ShowWindow(show);
}

// Lays out by its argument, while OnSize reads m_bFullView. A caller has to keep the two in step,
// or the next resize arranges the window for the other mode.
void CPyrovantDlg::ShowFullMode(bool full) {
    ShowPanels(!full);
    const CAppContext& ctx = Context();
    const STRUCT_MAIN_LAYOUT layout = ComputeMainLayout(
        {MonitorRect(), GetClientRect(), ctx.m_bUseRealCam, ctx.m_bUseBlackbody, full});
    if (layout.bValid)
        ApplyLayout(layout);
    if (m_liveView.IsWindow())
        m_liveView.UpdateLayout();
}

void CPyrovantDlg::AddHistoryMessage(const std::string& text, uint32_t colour) {
    Context().AddEvent(text, colour, 0, std::string(), false);
    // The event is stored already; the list itself is left to the posted message, so the caller
    // doesn't touch its window.
    PostMessage(UM_UPDATE_UI, UI_UPDATE_HISTORY, 0);
}

void CPyrovantDlg::RefreshHistoryList() {
    if (!m_listHistory.IsWindow())
        return;
    const int32_t count = static_cast<int32_t>(Context().GetEventCount());
    m_listHistory.SetItemCount(count);
    // An empty list has no row to select, as count - 1 would be -1. Otherwise the last row is
    // selected and scrolled into view.
    if (count > 0) {
        m_listHistory.SetSelectedItem(count - 1);
        m_listHistory.EnsureVisible(count - 1);
    }
    m_listHistory.Invalidate();
}

// Paints only the row background; OnDrawSubItem puts text and icons on top. A selected row has a
// second colour for a list without focus.
void CPyrovantDlg::OnDrawItem(pv::kit::Painter& dc, int, int, bool selected, bool focused,
                              const pv::Rect& rect) {
    const pv::kit::Theme& theme = pv::kit::Application::GetTheme();
    dc.FillRect(rect, selected ? (focused ? theme.listSelection : theme.listSelectionNoFocus)
                               : Context().m_clrDlgBack);
}

void CPyrovantDlg::OnDrawSubItem(pv::kit::Painter& dc, int item, int subItem, bool, bool,
                                 const pv::Rect& rect) {
    STRUCT_EVENT_INFO event;
    if (item < 0 || !Context().GetEvent(static_cast<size_t>(item), event))
        return;
    const std::string text = m_listHistory.GetItemText(item, subItem);
    pv::Rect box = rect;
    // Widening the box by 4 pixels to the left moves centred text 2 pixels left, since its middle
    // shifts by half of that.
    if (subItem == 0)
        box.left -= 4;
    if (subItem == 2) {
        box.right -= 50;
        if (event.nKind != 0) {
            const std::pair<uint32_t, int32_t> icons[] = {{res::kHistoryView, 0},
                                                          {res::kHistoryFolder, kIconSize + 1}};
            for (const auto& [id, shift] : icons) {
                const uint8_t* data = nullptr;
                size_t size = 0;
                if (pv::gfx::FindResource(id, res::kPng, &data, &size) != pv::gfx::kOk)
                    continue;
                const int32_t right = rect.right - shift;
                const int32_t top = rect.top + (rect.Height() - kIconSize) / 2;
                dc.DrawPng(data, size, {right - kIconSize, top, right, top + kIconSize});
            }
        }
    }
    uint32_t format = pv::kit::kDtSingleLine | pv::kit::kDtVCenter | pv::kit::kDtEndEllipsis |
                      pv::kit::kDtNoPrefix;
    if (subItem != 2) {
        const uint32_t column = m_listHistory.GetColumnFormat(subItem);
        format |= column == pv::kit::kLvcfmtRight    ? pv::kit::kDtRight
                  : column == pv::kit::kLvcfmtCenter ? pv::kit::kDtCenter
                                                     : pv::kit::kDtLeft;
    }
    // 0xFFFFFFFF marks an event without a colour of its own, which is drawn in white.
    dc.SetTextColor(event.clrText == 0xFFFFFFFF ? 0xFFFFFF : event.clrText);
    dc.DrawText(text, box, format);
}

// A null info, a negative row or a row without an event leaves info unchanged and only sets
// *result to 0. An unknown column gives an empty text.
void CPyrovantDlg::OnGetDispInfo(pv::kit::ListDispInfo* info, intptr_t* result) {
    if (result)
        *result = 0;
    STRUCT_EVENT_INFO event;
    if (!info || info->item < 0 || !Context().GetEvent(static_cast<size_t>(info->item), event))
        return;
    std::string text;
    switch (info->subItem) {
        case 0:
            text = pv::StrFormat("%d", info->item + 1);
            break;
        case 1:
            text = FormatTimeHMS(event.time);
            break;
        case 2:
            text = event.strText;
            break;
        default:
            break;
    }
    info->text = text.substr(0, info->textMax);
}

// The position is kept because OnClickItem receives only row and column, yet has to tell two icons
// in one cell apart. It must be in the same coordinates as GetSubItemRect.
void CPyrovantDlg::OnLButtonDown(int x, int y, int, int) {
    m_ptListClick = pv::Point{x, y};
}

void CPyrovantDlg::OnLButtonUp(int x, int y, int, int) {
    m_ptListClick = pv::Point{x, y};
}

void CPyrovantDlg::OnClickItem(int item, int subItem) {
    STRUCT_EVENT_INFO event;
    if (item < 0 || subItem < 0 || !Context().GetEvent(static_cast<size_t>(item), event) ||
        event.nKind == 0)
        return;
    // Matches the icon places in OnDrawSubItem, less one pixel at top and bottom. With cell.right
    // = 500, x from 475 to 499 hits the view icon and 449 to 473 the folder icon; x = 474 is the
    // gap and hits neither.
    const pv::Rect cell = m_listHistory.GetSubItemRect(item, subItem);
    const pv::Rect view{cell.right - kIconSize, cell.top + 1, cell.right, cell.bottom - 1};
    const pv::Rect folder{view.left - (kIconSize + 1), view.top, view.right - (kIconSize + 1),
                          view.bottom};
    const pv::Point pt = m_ptListClick;
    const bool onView = Inside(view, pt.x, pt.y);
    const bool onFolder = Inside(folder, pt.x, pt.y);
    if (!onView && !onFolder)
        return;
    std::error_code ec;
    // The error_code overload doesn't throw: a missing or empty path gives false and ends in the
    // warning. Opening the folder needs the file to exist as well.
    if (!std::filesystem::is_regular_file(event.strImagePath, ec)) {
        ShowMessageBox(this, Context().LoadText(kFileMissingText),
                       CConfigIni::GetInstance().GetProgramTitle(), MB_ICONWARNING);
        return;
    }
    if (onView)
        pv::kit::OpenFile(event.strImagePath);
    else
        pv::kit::OpenContainingFolder(event.strImagePath);
}

// Data may arrive in pieces of any size. Complete nine-byte frames are turned into the panel's
// distance, and bytes short of a full frame stay in m_serialBuffer for the next call.
void CPyrovantDlg::OnSerialReceive(const char* data, int length) {
    if (!data || length <= 0)
        return;
    m_serialBuffer.Append(data, length);
    DebugPrint("%s", m_serialBuffer.Data());
    auto byte = [this](int i) { return static_cast<uint8_t>(m_serialBuffer.Data()[i]); };
    constexpr uint8_t kY = 0x59;
    // Example: 12 59 59 2C matches at i = 1, so one byte is dropped and the buffer starts with the
    // header pair. A pair at the very end also counts, as its third byte hasn't come yet. The
    // search must stop after EraseFront, which shifts the positions i refers to.
    if (m_serialBuffer.Length() > 2) {
        // Resynchronise on the first "YY" not followed by a third 'Y' past the start.
        for (int i = 1; i + 1 < m_serialBuffer.Length(); ++i) {
            if (byte(i) == kY && byte(i + 1) == kY &&
                (i + 2 >= m_serialBuffer.Length() || byte(i + 2) != kY)) {
                m_serialBuffer.EraseFront(i);
                break;
            }
        }
    }
    constexpr int kFrameBytes = 9;
    while (m_serialBuffer.Length() >= kFrameBytes) {
        uint8_t frame[kFrameBytes];
        for (int i = 0; i < kFrameBytes; ++i)
            frame[i] = byte(i);
        m_serialBuffer.EraseFront(kFrameBytes);
        // The rejected nine bytes are already gone from the buffer; whatever follows them waits
        // for the search in the next call.
        if (frame[0] != kY || frame[1] != kY) {
            DebugPrint("header error");
            return;
        }
        // Low byte first, in hundredths: bytes 2C 01 give 44 + 256 = 300, so 3.00. A result below
        // 1.0 or above 5.0 is shown as 0.
        double distance = (frame[2] + 256.0 * frame[3]) / 100.0;
        if ((frame[2] == 0xFF && frame[3] != 0) || distance < 1.0 || distance > 5.0)
            distance = 0.0;
        m_valuePanel.m_fValue = static_cast<float>(distance);
        m_valuePanel.m_clrValue = 0xFF0000;
        m_valuePanel.Invalidate();
    }
}
