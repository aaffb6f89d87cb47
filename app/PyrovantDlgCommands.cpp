/*
 * Carries out what the user asks of the main window: clicks, menu choices and private messages
 * become changes to the camera record, the isotherm bar, the live view and the cameras. OnCommand
 * sorts ids into handlers, and OnUpdateCommandUI uses the same id ranges to mark or grey menu
 * items. The alarm panel works as an edit session: Modify backs up the environment and zero
 * offset, Cancel puts them back, and Apply checks the texts, reads them into the record and queues
 * the write. Temperatures are kept in Celsius and converted on their way into and out of the
 * edits, so a new temperature control needs both conversions.
 */
#include <algorithm>
#include <filesystem>
#include <limits>

#include "app/AlarmPanel.h"
#include "app/EditValue.h"
#include "app/EnvironmentDlg.h"
#include "app/IsothermPropDlg.h"
#include "app/MessageBox.h"
#include "app/PyrovantDlg.h"
#include "app/TextFormat.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "camera/DetectFace.h"
#include "camlink/irvex.h"
#include "core/config/ConfigIni.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/media/sound.h"
#include "platform/os/format.h"
#include "view/LibraryMenu.h"
#include "view/OutputManager.h"
#include "view/SoundPlayback.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kTextOn = 50123;
constexpr uint32_t kTextOff = 50212;
constexpr uint32_t kPaletteFirst = 40003;
constexpr uint32_t kPaletteLast = 40015;
constexpr uint32_t kIsothermAddFirst = 40016;
constexpr uint32_t kIsothermAddLast = 40018;
constexpr uint32_t kIsothermDelete = 40001;
constexpr uint32_t kIsothermProperty = 40002;
constexpr uint32_t kMonitorFirst = 50000;
constexpr uint32_t kMonitorLast = 50010;
// Matches the slots 0 to 3 that OnIsothermProperty accepts as a selection.
constexpr size_t kMaxIsotherms = 4;
constexpr int32_t kMenuShiftLeft = 70;

// The labels of the alarm panel that follow its mode.
constexpr uint32_t kAlarmLabels[] = {
    IDC_STATIC_ALARM_TEMP, IDC_STATIC_HIDDEN1,  IDC_STATIC_FACE_COLOR, IDC_STATIC_SOUND,
    IDC_STATIC_DIGITAL1,   IDC_STATIC_DIGITAL2, IDC_STATIC_OFFSET,     IDC_STATIC_TILDE};
// Kept apart from kEditControls because these need two conditions, edit mode and sound switched
// on, and because the sound check box toggles them on its own.
constexpr uint32_t kSoundControls[] = {IDC_EDIT_SOUND_FILE, IDC_BUTTON_TEST_PLAY,
                                       IDC_STATIC_SOUND_FILE, IDC_STATIC_TEST_PLAY};
constexpr uint32_t kEditControls[] = {IDC_EDIT_TEMP2,     IDC_BUTTON_COLOR,      IDC_CHECK_SOUND,
                                      IDC_CHECK_DIGITAL1, IDC_CHECK_DIGITAL2,    IDC_EDIT_OFFSET,
                                      IDC_SPIN_OFFSET,    IDC_BUTTON_ALARM_APPLY};

// The record side is Celsius: 38.0 comes back as 100.4 when Fahrenheit is shown.
float ToShown(float celsius, bool fahrenheit) {
    return fahrenheit ? ConvertCelsToFah(celsius) : celsius;
}

std::string Tenths(float value) {
    return pv::StrFormat("%.1f", static_cast<double>(value));
}

// A box of the program's own with a text of the library.
int ShowTextBox(pv::kit::Window* owner, CAppContext& ctx, uint32_t textId, uint32_t style) {
    return ShowMessageBox(owner, ctx.LoadText(textId), CConfigIni::GetInstance().GetProgramTitle(),
                          style);
}

const char* OnOff(bool on) {
    return on ? "On" : "Off";
}

}  // namespace

// Resolved at each call: the manager handed in through the environment comes first, the program's
// single instance otherwise.
CQueryManager& CPyrovantDlg::Query() const {
    return m_env.pQuery ? *m_env.pQuery : CQueryManager::GetInstance();
}

void CPyrovantDlg::OnCommand(uint32_t id, uint32_t code) {
    // Menu choices share this path with buttons, so they too must arrive with the click code to
    // get past this test.
    if (code != pv::kit::kEnKillFocus && code != pv::kit::kBnClicked)
        return;
    // Menus opened from here use the small font, the palette and layout
    // menus the large one.
    const bool large = id == IDC_BUTTON_PALETTE || id == IDC_BUTTON_LAYOUT;
    // Set before the dispatch, because the palette and layout handlers open their popup inside
    // this call.
    SetKitMenuFont(large ? Context().m_lfLarge : Context().m_lfSmall);
    if (code == pv::kit::kEnKillFocus) {
        if (id == IDC_EDIT_TEMP1)
            OnEnKillfocusEditTemp1();
        else if (id == IDC_EDIT_TEMP2)
            OnEnKillfocusEditTemp2();
        else if (id == IDC_EDIT_BB_TEMP)
            OnEnKillfocusEditBBTemp();
        // A lost focus ends here even for other ids, so it can never be taken for a click on the
        // same control.
        return;
    }
    if (id >= kPaletteFirst && id <= kPaletteLast)
        return OnPalette(static_cast<int>(id - kPaletteFirst));
    // Types start at 1, hence the added one: 40017 - 40016 + 1 gives type 2.
    if (id >= kIsothermAddFirst && id <= kIsothermAddLast)
        return OnIsothermAdd(static_cast<int>(id - kIsothermAddFirst) + 1);
    // The display types do not follow the order of the ids, so they are looked up instead of
    // subtracted; a negative result means the id is no layout command.
    if (LayoutDisplayType(id) >= 0)
        return OnLayout(LayoutDisplayType(id));
    if (id >= kMonitorFirst && id <= kMonitorLast)
        return OnSelectMonitor(id);
    switch (id) {
        case IDC_CHECK_SOUND:
            return OnBnClickedCheckSoundEnable();
        case IDC_CHECK_DIGITAL1:
            return OnBnClickedCheckDigital1();
        case IDC_CHECK_DIGITAL2:
            return OnBnClickedCheckDigital2();
        case IDC_BUTTON_TEST_PLAY:
            return OnBnClickedButtonTestPlay();
        case IDC_BUTTON_MODIFY:
            return OnBnClickedButtonModify();
        case IDC_BUTTON_ALARM_APPLY:
            return OnBnClickedButtonAlarmApply();
        case IDC_BUTTON_BB_APPLY:
            return OnBnClickedButtonBBApply();
        case IDC_BUTTON_RESEARCH:
            return OnBnClickedButtonResearch();
        case IDC_BUTTON_FACE_RESET:
            return OnBnClickedButtonFaceReset();
        case IDC_BUTTON_PHOTO:
            return OnBnClickedButtonPhoto();
        case IDC_BUTTON_ALARM:
            return OnBnClickedButtonAlarm();
        case IDC_BUTTON_PALETTE:
            return OnBnClickedButtonPalette();
        case IDC_BUTTON_LAYOUT:
            return OnBnClickedButtonLayout();
        case IDC_BUTTON_FULL_MODE:
            return OnBnClickedButtonFullMode();
        // 40001 and 40002 lie just below the palette range, so none of the range tests above
        // catches them.
        case kIsothermDelete:
            return OnIsothermDelete();
        case kIsothermProperty:
            return OnIsothermProperty();
        default:
            // Return and Escape never reach here (PreTranslateMessage).
            break;
    }
}

void CPyrovantDlg::OnLButtonDown(uint32_t flags, pv::Point pt) {
    SetKitMenuFont(Context().m_lfSmall);
    Dialog::OnLButtonDown(flags, pt);
}

void CPyrovantDlg::OnLButtonUp(uint32_t flags, pv::Point pt) {
    SetKitMenuFont(Context().m_lfSmall);
    Dialog::OnLButtonUp(flags, pt);
}

void CPyrovantDlg::OnRButtonDown(uint32_t flags, pv::Point pt) {
    SetKitMenuFont(Context().m_lfSmall);
    Dialog::OnRButtonDown(flags, pt);
}

void CPyrovantDlg::OnRButtonUp(uint32_t flags, pv::Point pt) {
    SetKitMenuFont(Context().m_lfSmall);
    Dialog::OnRButtonUp(flags, pt);
}

intptr_t CPyrovantDlg::OnNotify(uint32_t id, uint32_t code, void* info) {
    if (id == IDC_SPIN_OFFSET && code == pv::kit::kUdnDeltaPos) {
        SetKitMenuFont(Context().m_lfSmall);
        return OnDeltaposSpinOffset(static_cast<pv::kit::SpinDelta*>(info));
    }
    return Dialog::OnNotify(id, code, info);
}

// Ids outside these three groups leave the state untouched, so the delete, property and monitor
// items keep whatever the menu gave them.
void CPyrovantDlg::OnUpdateCommandUI(pv::kit::CommandUI& state) {
    if (state.id >= kPaletteFirst && state.id <= kPaletteLast)
        OnUpdatePalette(state, static_cast<int>(state.id - kPaletteFirst));
    else if (state.id >= kIsothermAddFirst && state.id <= kIsothermAddLast)
        OnUpdateIsothermAdd(state);
    else if (LayoutDisplayType(state.id) >= 0)
        OnUpdateLayout(state, LayoutDisplayType(state.id));
}

// Private messages.

intptr_t CPyrovantDlg::OnUpdateUI(uintptr_t wParam, intptr_t) {
    switch (wParam) {
        // This toggles the mode and does not set it: two such messages in a row bring the window
        // back to where it was.
        case UI_UPDATE_FULL_VIEW:
            OnBnClickedButtonFullMode();
            if (m_liveView.IsWindow())
                m_liveView.UpdateLayout();
            break;
        case UI_UPDATE_HISTORY:
            RefreshHistoryList();
            break;
        case UI_UPDATE_ALARM_LOWER:
            if (pv::kit::Window* lower = GetDlgItem(IDC_EDIT_TEMP2))
                lower->SetWindowText(Tenths(ToShown(m_cameraRecord.env.ALARM_TEMP2,
                                                    m_cameraRecord.env.TEMPERATURE_FORMAT == 1)));
            break;
        // The texts follow the record and not the check marks. UpdateAlarmControls sets the marks
        // but not these words, so a caller that reloads the panel after a Cancel needs this case
        // as well.
        case UI_UPDATE_CHECK_TEXTS: {
            const std::string on = Context().LoadText(kTextOn);
            const std::string off = Context().LoadText(kTextOff);
            m_chkSound.SetWindowText(m_cameraRecord.env.SOUND_ENABLE ? on : off);
            m_chkDigital1.SetWindowText(m_cameraRecord.env.DIGITAL1_ENABLE ? on : off);
            m_chkDigital2.SetWindowText(m_cameraRecord.env.DIGITAL2_ENABLE ? on : off);
            break;
        }
        default:
            break;
    }
    return 0;
}

intptr_t CPyrovantDlg::OnCaptionCommand(uintptr_t wParam, intptr_t lParam) {
    switch (wParam) {
        case CAPTION_COMMAND_MENU:
            SetKitMenuFont(Context().m_lfLarge);
            // The button is read through the raw pointer in lParam, so it must still exist when
            // the message is handled.
            ShowCaptionMenu(reinterpret_cast<const STRUCT_STRIP_BUTTON*>(lParam));
            break;
        case CAPTION_COMMAND_SETTINGS:
            SetKitMenuFont(Context().m_lfSmall);
            ShowEnvironmentDialog();
            break;
        case CAPTION_COMMAND_EXIT:
            ConfirmExit();
            break;
        default:
            break;
    }
    return 0;
}

intptr_t CPyrovantDlg::OnValuePanel(uintptr_t wParam, intptr_t lParam) {
    // The value travels as thousandths, so 36500 shows as 36.5. Zero also overrides the colour
    // that came in lParam.
    m_valuePanel.m_fValue = static_cast<float>(static_cast<double>(wParam) / 1000.0);
    m_valuePanel.m_clrValue = wParam == 0 ? 0xFF0000 : static_cast<uint32_t>(lParam);
    m_valuePanel.Invalidate();
    return 0;
}

void CPyrovantDlg::ShowCaptionMenu(const STRUCT_STRIP_BUTTON* button) {
    if (!button || button->m_menu.empty())
        return;
    // The button's rectangle is measured from the monitor's corner, while the popup wants screen
    // coordinates. With the monitor's left edge at 1920, a button whose left is 10 opens its menu
    // at x = 1930.
    const pv::Rect monitor = MonitorRect();
    pv::kit::TrackPopupMenu(
        button->m_menu,
        pv::Point{button->m_rcButton.left + monitor.left, button->m_rcButton.bottom + monitor.top},
        *this);
}

void CPyrovantDlg::ShowEnvironmentDialog() {
    // The dialog works on the live record through this pointer. What follows DoModal therefore
    // runs whatever its result: the disk-space watch gets the current settings and the panel is
    // reloaded.
    CEnvironmentDlg dlg(&m_cameraRecord, this);
    dlg.DoModal();
    m_fileCheck.SetSettings(m_cameraRecord.env);
    // What the dialog stored is the panel's new starting point: a later
    // Cancel must not put older values back.
    if (m_bAlarmEditMode) {
        m_envBackup = m_cameraRecord.env;
        m_fZeroOffsetBackup = m_cameraRecord.imageConfig.ZERO_OFFSET;
    }
    // The temperature unit may have changed, so edits and labels are rebuilt together. Text typed
    // into the panel but not yet applied is replaced by the record's values.
    UpdateAlarmControls();
}

void CPyrovantDlg::ConfirmExit() {
    // The close is posted and not called, so the window starts to shut down only after this
    // handler and the message box have returned.
    if (ShowTextBox(this, Context(), 50005, MB_YESNO) == IDYES)
        PostMessage(pv::kit::kWmClose, 0, 0);
}

// Alarm panel.

void CPyrovantDlg::UpdateAlarmControls() {
    // Copies the record into the panel, the reverse of ReadAlarmControls, and changes nothing in
    // the record. Each temperature goes through ToShown; the On and Off words of the check boxes
    // are left to UI_UPDATE_CHECK_TEXTS.
    const STRUCT_ENVIRONMENT_INFO& env = m_cameraRecord.env;
    const bool fahrenheit = env.TEMPERATURE_FORMAT == 1;
    const std::string unit = fahrenheit ? "°F" : "°C";
    CAppContext& ctx = Context();
    // A control that does not exist is skipped, so the rest of the panel is still filled.
    auto setText = [this](uint32_t id, const std::string& text) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->SetWindowText(text);
    };
    setText(IDC_EDIT_TEMP1, Tenths(ToShown(env.ALARM_TEMP1, fahrenheit)));
    setText(IDC_EDIT_TEMP2, Tenths(ToShown(env.ALARM_TEMP2, fahrenheit)));
    m_btnColor.SetColor(env.ABOVE_FACE_COLOR);
    m_chkSound.SetCheck(env.SOUND_ENABLE != 0);
    m_editSoundFile.SetWindowText(env.SOUND_FILEPATH);
    m_chkDigital1.SetCheck(env.DIGITAL1_ENABLE != 0);
    m_chkDigital2.SetCheck(env.DIGITAL2_ENABLE != 0);
    setText(IDC_EDIT_BB_TEMP, Tenths(ToShown(env.BLACKBODY_TEMP, fahrenheit)));
    setText(IDC_STATIC_ALARM_TEMP, FormatLoadedText("- %s (%s) :", {ctx.LoadText(50226), unit}));
    setText(IDC_STATIC_BB_TEMP, FormatLoadedText("- %s (%s) : ", {ctx.LoadText(50063), unit}));
    setText(IDC_EDIT_OFFSET, Tenths(m_cameraRecord.imageConfig.ZERO_OFFSET));
    // The inner call puts the unit into the loaded text, which is given it twice; the outer one
    // adds the dash and colon of the other labels.
    setText(IDC_STATIC_OFFSET,
            FormatLoadedText("- %s :", {FormatLoadedText(ctx.LoadText(50137), {unit, unit})}));
}

void CPyrovantDlg::ReadAlarmControls() {
    // Copies the panel into the record in memory; the caller queues the write. Nothing is
    // validated here, so CheckAlarmApply has to pass first. A missing edit reads as 0 in the shown
    // unit.
    STRUCT_ENVIRONMENT_INFO& env = m_cameraRecord.env;
    const bool converted = env.TEMPERATURE_FORMAT != 0;
    auto number = [this](uint32_t id) {
        const pv::kit::Window* w = GetDlgItem(id);
        return w ? ParseEditFloat(w->GetWindowText()) : 0.0f;
    };
    auto celsius = [converted](float shown) { return converted ? ConvertFahToCels(shown) : shown; };
    // The edits hold one decimal, so an untouched value is stored as shown: 37.56 appears as 37.6
    // and is read back as 37.6. In Fahrenheit, 100.4 is read back as 38.0.
    env.ALARM_TEMP1 = celsius(number(IDC_EDIT_TEMP1));
    env.ALARM_TEMP2 = celsius(number(IDC_EDIT_TEMP2));
    env.ABOVE_FACE_COLOR = m_btnColor.GetColor();
    env.SOUND_ENABLE = m_chkSound.GetCheck() ? 1 : 0;
    // With sound off the path in the record stays as it was, so the last chosen file is still
    // there when sound is switched on again.
    if (env.SOUND_ENABLE)
        env.SOUND_FILEPATH = m_editSoundFile.GetWindowText();
    env.DIGITAL1_ENABLE = m_chkDigital1.GetCheck() ? 1 : 0;
    env.DIGITAL2_ENABLE = m_chkDigital2.GetCheck() ? 1 : 0;
    m_cameraRecord.imageConfig.ZERO_OFFSET = number(IDC_EDIT_OFFSET);

    // Taken once, so all lines of the block carry the same time.
    const std::string t = GetTimeStamp();
    // A time stamp goes before each value, so a new line in the format needs two new arguments at
    // the matching place. The temporary string from FormatRGB lives until the call ends, which
    // keeps its c_str() valid.
    CLoggerEx::GetInstance().Log(
        "----------- Alarm Apply Inforamtion -----------\r\n%s  * AlarmTemp1          : "
        "%.1f\r\n%s  * AlarmTemp2          : %.1f\r\n%s  * AlarmWarningColor   : %s\r\n%s  * "
        "AlarmSoundEnable    : %s\r\n%s  * AlarmSoundFilePath  : %s\r\n%s  * AlarmDigitalOut1    "
        ": %s\r\n%s  * AlarmDigitalOut2    : %s\r\n%s  * OffsetValue         : "
        "%.1f\r\n%s----------------------------------------------",
        t.c_str(), static_cast<double>(env.ALARM_TEMP1), t.c_str(),
        static_cast<double>(env.ALARM_TEMP2), t.c_str(), FormatRGB(env.ABOVE_FACE_COLOR).c_str(),
        t.c_str(), OnOff(env.SOUND_ENABLE), t.c_str(), env.SOUND_FILEPATH.c_str(), t.c_str(),
        OnOff(env.DIGITAL1_ENABLE), t.c_str(), OnOff(env.DIGITAL2_ENABLE), t.c_str(),
        static_cast<double>(m_cameraRecord.imageConfig.ZERO_OFFSET), t.c_str());
}

void CPyrovantDlg::EnableAlarmControls(bool editMode) {
    auto enable = [this](uint32_t id, bool on) {
        if (pv::kit::Window* w = GetDlgItem(id))
            w->EnableWindow(on);
    };
    for (uint32_t id : kAlarmLabels)
        enable(id, editMode);
    for (uint32_t id : kEditControls)
        enable(id, editMode);
    // This asks the record and not the check box, so the record must be current before the call:
    // Apply reads the controls first, and Cancel restores the backup first.
    const bool sound = editMode && m_cameraRecord.env.SOUND_ENABLE != 0;
    for (uint32_t id : kSoundControls)
        enable(id, sound);
    // The same button starts and cancels editing, so its caption changes with the mode.
    if (pv::kit::Window* modify = GetDlgItem(IDC_BUTTON_MODIFY))
        modify->SetWindowText(Context().LoadText(editMode ? 50010 : 50011));
    // Leaving edit mode reloads the panel from the record, which drops any typed text that has not
    // been read into it.
    if (!editMode)
        UpdateAlarmControls();
}

void CPyrovantDlg::OnBnClickedCheckSoundEnable() {
    // The check boxes change only the panel while it is being edited. The record takes their state
    // in ReadAlarmControls, which is why the check mark is asked here and not SOUND_ENABLE.
    const bool on = m_chkSound.GetCheck();
    for (uint32_t id : kSoundControls)
        if (pv::kit::Window* w = GetDlgItem(id))
            w->EnableWindow(on);
    m_chkSound.SetWindowText(Context().LoadText(on ? kTextOn : kTextOff));
}

void CPyrovantDlg::OnBnClickedCheckDigital1() {
    m_chkDigital1.SetWindowText(Context().LoadText(m_chkDigital1.GetCheck() ? kTextOn : kTextOff));
}

void CPyrovantDlg::OnBnClickedCheckDigital2() {
    m_chkDigital2.SetWindowText(Context().LoadText(m_chkDigital2.GetCheck() ? kTextOn : kTextOff));
}

void CPyrovantDlg::StopTestPlay() {
    // Callers need not know whether a test is running: without one this returns before touching
    // the device or the caption.
    if (!m_bTestPlaying)
        return;
    CloseSoundDevice(m_nTestPlayDevice);
    m_nTestPlayDevice = 0;
    m_bTestPlaying = 0;
    if (pv::kit::Window* play = GetDlgItem(IDC_BUTTON_TEST_PLAY))
        play->SetWindowText(FormatLoadedText("▶ %s", {Context().LoadText(50092)}));
}

void CPyrovantDlg::OnBnClickedButtonTestPlay() {
    const std::string path = m_editSoundFile.GetWindowText();
    // With the error code, a missing or unreachable path gives false instead of throwing, and ends
    // in the same warning as an empty one.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        ShowTextBox(this, Context(), 50044, MB_ICONWARNING);
        return;
    }
    if (m_bTestPlaying) {
        StopTestPlay();
        return;
    }
    m_bTestPlaying = 1;
    // The device id is kept because StopTestPlay needs it to close the sound.
    m_nTestPlayDevice = PlaySoundFile(path, "TestPlay", this);
    if (pv::kit::Window* play = GetDlgItem(IDC_BUTTON_TEST_PLAY))
        play->SetWindowText(FormatLoadedText("■ %s", {Context().LoadText(50093)}));
}

void CPyrovantDlg::OnMciNotify(uintptr_t flags, intptr_t deviceId) {
    // Loops a sound: each time it ends successfully it is rewound and played again. Any other
    // notification, or a failed rewind or start, ends the loop; a failure also leaves a debug
    // trace.
    if (flags != pv::media::kNotifySuccessful)
        return;
    const auto id = static_cast<pv::media::SoundId>(deviceId);
    pv::media::SoundStatus status = pv::media::SeekSoundToStart(id);
    if (status == pv::media::kSoundOk)
        status = pv::media::PlaySound(id, this);
    if (status != pv::media::kSoundOk)
        DebugPrint("%s", pv::media::SoundErrorText(status).substr(0, 1024).c_str());
}

void CPyrovantDlg::OnBnClickedButtonModify() {
    m_bAlarmEditMode = m_bAlarmEditMode ? 0 : 1;
    // The backup first: leaving edit mode shows the record again.
    if (!m_bAlarmEditMode)
        RestoreAlarmPanel(m_cameraRecord, m_envBackup, m_fZeroOffsetBackup);
    EnableAlarmControls(m_bAlarmEditMode != 0);
    StopTestPlay();
    CLoggerEx& log = CLoggerEx::GetInstance();
    if (m_bAlarmEditMode) {
        log.Log("[ PVT ] AlarmModify Start.");
        // Nothing above changes the record when editing starts, so this is still the state from
        // before the first edit. ShowEnvironmentDialog renews the backup if settings are stored
        // meanwhile.
        m_envBackup = m_cameraRecord.env;
        m_fZeroOffsetBackup = m_cameraRecord.imageConfig.ZERO_OFFSET;
        return;
    }
    log.Log("[ PVT ] AlarmModify Cancel.");
    // EnableAlarmControls has already restored the check marks; their On and Off words have to be
    // restored separately.
    OnUpdateUI(UI_UPDATE_CHECK_TEXTS, 0);
    if (pv::kit::Window* play = GetDlgItem(IDC_BUTTON_TEST_PLAY))
        play->SetWindowText(FormatLoadedText("▶ %s", {Context().LoadText(50092)}));
}

void CPyrovantDlg::OnBnClickedButtonAlarmApply() {
    if (ShowTextBox(this, Context(), 50148, MB_YESNO) != IDYES)
        return;
    StopTestPlay();
    auto text = [this](uint32_t id) {
        const pv::kit::Window* w = GetDlgItem(id);
        return w ? w->GetWindowText() : std::string();
    };
    const std::string upper = text(IDC_EDIT_TEMP1);
    const std::string lower = text(IDC_EDIT_TEMP2);
    // The result is the id of the warning text, or 0 when the three entries are acceptable. After
    // a warning the panel stays in edit mode with the typed text in place, so the user can correct
    // it.
    if (const uint32_t warning = CheckAlarmApply(upper, lower, text(IDC_EDIT_OFFSET))) {
        ShowTextBox(this, Context(), warning, MB_ICONWARNING);
        return;
    }
    // Must come before EnableAlarmControls(false), which reloads the panel from the record; in the
    // other order the typed values would be overwritten before they were read.
    ReadAlarmControls();
    EnableAlarmControls(false);
    Query().UpdateEnvironment(&m_cameraRecord);
    CLoggerEx::GetInstance().Log("[ PVT ] AlarmModify Apply.");
    m_bAlarmEditMode = 0;
    // With the alarm tool off there is no isotherm to adjust. OnBnClickedButtonAlarm builds it
    // from the edits when the tool is next switched on.
    if (!m_cameraRecord.imageConfig.ALARM)
        return;
    STRUCT_ISOTHERM& iso = m_isothermBar.m_aIsotherm[0];
    // Reads the edits again, which by now show the values just stored in the record. Only the
    // bounds and the colour are copied, so the other fields of slot 0 stay as they are.
    const STRUCT_ISOTHERM bounds = AlarmIsotherm();
    iso.m_fMinTemp = bounds.m_fMinTemp;
    iso.m_fMaxTemp = bounds.m_fMaxTemp;
    iso.m_clrColor = m_btnColor.GetColor();
    DebugPrint("\r\n\r\n *** fMaxTemp : %.2f, fMinTemp : %.2f, strTemp1 : %s, strTemp2 : %s",
               static_cast<double>(iso.m_fMaxTemp), static_cast<double>(iso.m_fMinTemp),
               upper.c_str(), lower.c_str());
    ApplyIsotherm(&iso);
}

void CPyrovantDlg::CleanTempEditOf(uint32_t id) {
    auto* edit = Control<pv::kit::Edit>(id);
    if (!edit || !edit->IsWindow())
        return;
    // Before the camera reported its range there is nothing to hold the value in.
    const STRUCT_TEMP_RANGE range = Camera().GetCurrentTempRange();
    // Equal bounds count as not reported. The widest float limits then stand in, so the text is
    // still cleaned but no usable temperature is cut off.
    const bool known = range.fHighTemp > range.fLowTemp;
    const STRUCT_TEMP_EDIT clean =
        CleanTempEdit(edit->GetWindowText(), m_cameraRecord.env.TEMPERATURE_FORMAT == 1,
                      known ? range.fLowTemp : -std::numeric_limits<float>::max(),
                      known ? range.fHighTemp : std::numeric_limits<float>::max());
    edit->SetWindowText(clean.strText);
    // The whole text is selected when the value was pulled into range, so the next keystroke
    // replaces it.
    if (clean.bClamped)
        edit->SetSel(0, -1);
}

void CPyrovantDlg::OnEnKillfocusEditTemp1() {
    CleanTempEditOf(IDC_EDIT_TEMP1);
}

void CPyrovantDlg::OnEnKillfocusEditTemp2() {
    CleanTempEditOf(IDC_EDIT_TEMP2);
}

void CPyrovantDlg::OnEnKillfocusEditBBTemp() {
    CleanTempEditOf(IDC_EDIT_BB_TEMP);
}

intptr_t CPyrovantDlg::OnDeltaposSpinOffset(pv::kit::SpinDelta* delta) {
    if (!delta)
        return 1;
    // Changes the text alone; the record takes the new offset when the panel is applied.
    if (pv::kit::Window* edit = GetDlgItem(IDC_EDIT_OFFSET))
        edit->SetWindowText(SpinOffsetText(edit->GetWindowText(), delta->delta));
    return 1;  // the spin's own position stays
}

// Blackbody panel.

void CPyrovantDlg::OnBnClickedButtonBBApply() {
    if (ShowTextBox(this, Context(), 50148, MB_YESNO) != IDYES)
        return;
    const pv::kit::Window* edit = GetDlgItem(IDC_EDIT_BB_TEMP);
    // The number is taken as it stands. Holding it in the camera's range is the work of
    // CleanTempEditOf when the edit loses the focus.
    const float value = edit ? ParseEditFloat(edit->GetWindowText()) : 0.0f;
    m_cameraRecord.env.BLACKBODY_TEMP =
        m_cameraRecord.env.TEMPERATURE_FORMAT == 1 ? ConvertFahToCels(value) : value;
    Query().UpdateEnvironment(&m_cameraRecord);
}

void CPyrovantDlg::OnBnClickedButtonResearch() {
    if (ShowTextBox(this, Context(), 50150, MB_YESNO) == IDYES)
        Camera().RestartBlackBodySearch();
}

// Top buttons.

void CPyrovantDlg::OnBnClickedButtonFaceReset() {
    if (ShowTextBox(this, Context(), 50199, MB_YESNO) != IDYES)
        return;
    // There may be no detector, and then the confirmed reset does nothing. Otherwise this raises a
    // flag and leaves the work to the detector.
    if (CDetectFace* detector = Context().GetDetectFace())
        detector->m_bReset = 1;
}

void CPyrovantDlg::OnBnClickedButtonPhoto() {
    // The output manager adds the history row and the log line once the
    // file is written; a failed start is reported by its trace.
    Output().StartJob(OUTPUT_EXPORT_JPEG, m_cameraRecord.env.nJobRepeatMs, true);
}

STRUCT_ISOTHERM CPyrovantDlg::AlarmIsotherm() const {
    // The bounds come from the edits and not from the record, so values typed but not yet applied
    // count too. Edits of 100.4 and 99.5 in Fahrenheit give a maximum of 38.0 and a minimum of
    // 37.5. The colour is the record's.
    const bool converted = m_cameraRecord.env.TEMPERATURE_FORMAT != 0;
    auto celsius = [this, converted](uint32_t id) {
        const pv::kit::Window* w = GetDlgItem(id);
        const float shown = w ? ParseEditFloat(w->GetWindowText()) : 0.0f;
        return converted ? ConvertFahToCels(shown) : shown;
    };
    STRUCT_ISOTHERM iso;
    iso.m_nIndex = 0;
    iso.m_bEnable = 1;
    iso.m_nTrackBy = 1;
    iso.m_fMinTemp = celsius(IDC_EDIT_TEMP2);
    iso.m_fMaxTemp = celsius(IDC_EDIT_TEMP1);
    iso.m_clrColor = m_cameraRecord.env.ABOVE_FACE_COLOR;
    iso.m_nType = 1;
    return iso;
}

void CPyrovantDlg::OnBnClickedButtonAlarm() {
    CAppContext& ctx = Context();
    CLoggerEx& log = CLoggerEx::GetInstance();
    // The new state is the opposite of the stored one, and the image, caption, history row,
    // isotherm and database write below all follow from it.
    const bool on = m_cameraRecord.imageConfig.ALARM == 0;
    m_cameraRecord.imageConfig.ALARM = on ? 1 : 0;
    const STRUCT_MAIN_IMAGES images = MainImages(ctx.m_bDarkTheme, MonitorRect().Height());
    SetTopButtonStyle(m_btnAlarm, on ? images.nAlarmOn : images.nAlarmOff);
    m_btnAlarm.SetWindowText(
        FormatLoadedText("%s %s", {ctx.LoadText(50153), ctx.LoadText(on ? 50045 : 50046)}));
    AddHistoryMessage(ctx.LoadText(on ? 50183 : 50184), kWhite);
    if (on) {
        log.Log("[ PVT ] AlarmTool On!");
        m_isothermBar.AddIsotherm(AlarmIsotherm());
    } else {
        log.Log("[ PVT ] AlarmTool Off!");
        m_isothermBar.DeleteAlarmIsotherm();
    }
    m_btnAlarm.Invalidate();
    Query().UpdateAlarm(m_cameraRecord.GetCameraID(), m_cameraRecord.imageConfig.ALARM);
    DebugPrint("[ PVT ] Alarm Tool Status [ %d ]",
               static_cast<int>(m_cameraRecord.imageConfig.ALARM));
    // Switching the tool off also stops the output manager, the same one OnBnClickedButtonPhoto
    // starts its job on.
    if (!on) {
        Output().StopAll();
        DebugPrint("[ PVT ] Alarm Tool Off. All Output Stop!");
    }
}

void CPyrovantDlg::OnBnClickedButtonPalette() {
    if (const pv::kit::Window* button = GetDlgItem(IDC_BUTTON_PALETTE)) {
        // Already in screen coordinates, so no monitor offset is added here, unlike in
        // ShowCaptionMenu. With the button's right edge at 500, the menu is placed at x = 430.
        const pv::Rect r = button->GetWindowRect();
        pv::kit::TrackPopupMenu(m_menuPalette, pv::Point{r.right - kMenuShiftLeft, r.bottom},
                                *this);
    }
}

void CPyrovantDlg::OnBnClickedButtonLayout() {
    if (const pv::kit::Window* button = GetDlgItem(IDC_BUTTON_LAYOUT)) {
        const pv::Rect r = button->GetWindowRect();
        pv::kit::TrackPopupMenu(m_menuLayout, pv::Point{r.right - kMenuShiftLeft, r.bottom}, *this);
    }
}

void CPyrovantDlg::OnBnClickedButtonFullMode() {
    CAppContext& ctx = Context();
    ctx.m_bFullView = !ctx.m_bFullView;
    ShowFullMode(ctx.m_bFullView);
    Invalidate();
}

// Menus.

void CPyrovantDlg::OnPalette(int palette) {
    // The camera manager changes and stores the palette only while connected.
    Camera().SetChangePalette(palette);
    if (m_liveView.IsWindow())
        m_liveView.Invalidate();
}

void CPyrovantDlg::OnUpdatePalette(pv::kit::CommandUI& state, int palette) {
    // The mark is read from the record and not remembered from the click, so it shows the palette
    // in force.
    state.checked = m_cameraRecord.imageConfig.PALETTE == palette;
}

void CPyrovantDlg::OnIsothermAdd(int type) {
    // Arms the bar for adding and creates nothing yet. The limit is tested here as well as in
    // OnUpdateIsothermAdd, so the command does nothing with four active even if it arrives by
    // another way than the greyed menu item.
    if (m_isothermBar.m_lstActive.size() < kMaxIsotherms)
        m_isothermBar.m_nAddMode = type;
}

void CPyrovantDlg::OnUpdateIsothermAdd(pv::kit::CommandUI& state) {
    state.enabled = m_isothermBar.m_lstActive.size() < kMaxIsotherms;
}

void CPyrovantDlg::OnLayout(int displayType) {
    m_cameraRecord.nDisplayType = displayType;
    if (m_liveView.IsWindow())
        m_liveView.UpdateLayout();
}

void CPyrovantDlg::OnUpdateLayout(pv::kit::CommandUI& state, int displayType) {
    state.radio = true;
    state.checked = m_cameraRecord.nDisplayType == displayType;
}

void CPyrovantDlg::OnIsothermDelete() {
    m_isothermBar.DeleteSelected();
    m_isothermBar.m_bMenuOpen = 0;
}

void CPyrovantDlg::OnIsothermProperty() {
    // Lowered before the test below, so it does not stay up when nothing is selected or while the
    // dialog runs.
    m_isothermBar.m_bMenuOpen = 0;
    const int selected = m_isothermBar.m_nSelected;
    // The selection indexes m_aIsotherm directly, so a value outside the four slots must stop
    // here.
    if (selected < 0 || selected > 3)
        return;
    CIsothermPropDlg dlg(this);
    // The dialog gets pointers to the window's own objects, not copies. They stay valid because
    // DoModal returns before the dialog goes out of scope.
    dlg.m_pCameraRecord = &m_cameraRecord;
    dlg.m_pIsothermBar = &m_isothermBar;
    dlg.m_pIsotherm = &m_isothermBar.m_aIsotherm[selected];
    dlg.DoModal();
}

void CPyrovantDlg::OnSelectMonitor(uint32_t id) {
    CAppContext& ctx = Context();
    const int index = static_cast<int>(id - kMonitorFirst);
    // The menu range allows indexes 0 to 10, usually more than there are monitors: with two
    // attached, 50002 gives index 2 and is dropped.
    if (static_cast<size_t>(index) >= ctx.GetMonitorCount())
        return;
    if (CCaptionBarDlg* bar = GetCaptionBar())
        bar->CheckMonitor(index);
    ctx.m_nMonitorSeq = index;
    // Calling an empty std::function throws, so this entry must have been filled before the first
    // monitor choice.
    m_env.setMonitorSeq(index);
    const pv::Rect monitor = MonitorRect();
    // As at start-up: a monitor smaller than the minimum still gets the whole window.
    SetMinTrackSize(std::min(kMinWidth, monitor.Width()), std::min(kMinHeight, monitor.Height()));
    // Comes after the new minimum size, so the previous monitor's limit cannot hold the window
    // larger than this one. On a 1280 by 720 monitor the minimum is 1024 by 720.
    MoveWindow(monitor);
    ShowWindow(true);
}
