/*
 * Shows the environment settings as a property grid and writes them back on Apply. OnInitDialog
 * copies the record's settings into m_envInfo, and the Add methods build the rows from that copy;
 * later code finds a row by its id rather than by a kept pointer. Edits stay in the grid until
 * Apply, which commits the open editor, reads the rows into m_envInfo, copies that into the
 * record, stores it and sends both output settings to a connected camera. Cancel ends the dialog
 * without writing to the record.
 */
#include "app/EnvironmentDlg.h"

#include <memory>

#include "app/PropEx.h"
#include "app/QDXEnvDlg.h"
#include "app/res/EnvironmentDlgTemplate.h"
#include "camera/CameraManager.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/db/QueryManager.h"
#include "core/util/FileUtil.h"
#include "platform/os/format.h"
#include "view/ResourceIds.h"

namespace {

using pv::kit::Property;
using pv::kit::PropValue;

// The control ids must match those in EnvironmentDlgTemplate, since DoDataExchange binds the
// members by them.
constexpr uint32_t kPlaceholderId = 1156;
constexpr uint32_t kQdxButtonId = 1074;
constexpr uint32_t kApplyButtonId = 1075;
constexpr uint32_t kCancelButtonId = 1076;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;
constexpr int32_t kRowTextInset = 3;

std::string Text(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

// A drop-down list that starts with its starting text, then shows the stored index.
std::unique_ptr<Property> MakeList(uint32_t id, uint32_t nameText, uint32_t descText,
                                   const std::string& start,
                                   std::initializer_list<uint32_t> options, int stored) {
    // The options go in before SelectOption, which picks by index: with {50059, 50060} a stored 1
    // shows text 50060. Typing is turned off so that Apply can read the choice back as an index.
    auto prop = std::make_unique<Property>(Text(nameText), start, Text(descText), id);
    for (uint32_t option : options)
        prop->AddOption(Text(option));
    prop->AllowEdit(false);
    prop->SelectOption(stored);
    return prop;
}

std::unique_ptr<Property> MakeSlider(uint32_t id, uint32_t nameText, uint32_t descText, int value,
                                     int32_t min, int32_t max) {
    auto prop = std::make_unique<CSliderProp>(Text(nameText), id, value, Text(descText));
    prop->SetRange(min, max);
    return prop;
}

// Brings the kinds of value a row can hold to one int: a switch gives 1 or 0, and a kind not
// listed, such as a text, gives 0.
int IntOf(const PropValue& value) {
    if (const auto* n = std::get_if<int32_t>(&value))
        return *n;
    if (const auto* u = std::get_if<uint32_t>(&value))
        return static_cast<int>(*u);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    return 0;
}

// Takes an unsigned value directly, so a limit such as 3000000000 never passes through an int that
// cannot hold it.
uint32_t UIntOf(const PropValue& value) {
    if (const auto* u = std::get_if<uint32_t>(&value))
        return *u;
    return static_cast<uint32_t>(IntOf(value));
}

}  // namespace

CEnvironmentDlg::CEnvironmentDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
                                 STRUCT_ENVIRONMENT_DLG_ENV env)
    : Dialog(EnvironmentDlgTemplate(), parent), m_pCameraRecord(record), m_env(env) {
    // Binding is done here so that the members are tied to their controls before OnInitDialog sets
    // texts and adds rows.
    DoDataExchange();
}

void CEnvironmentDlg::DoDataExchange() {
    // The grid is made where the placeholder frame stands, in its tab position.
    BindControl(kPlaceholderId, m_wndPropList);
    BindControl(kQdxButtonId, m_btnQdx);
    BindControl(kApplyButtonId, m_btnApply);
    BindControl(kCancelButtonId, m_btnCancel);
}

// This and the next two accessors prefer the object passed in env and fall back to the program's
// singleton. The class reaches these three services only through them, so a caller can supply its
// own.
CQueryManager& CEnvironmentDlg::Query() const {
    return m_env.pQuery != nullptr ? *m_env.pQuery : CQueryManager::GetInstance();
}

CCameraManager& CEnvironmentDlg::Camera() const {
    return m_env.pCamera != nullptr ? *m_env.pCamera : CCameraManager::GetInstance();
}

const CConfigIni& CEnvironmentDlg::Config() const {
    return m_env.pConfig != nullptr ? *m_env.pConfig : CConfigIni::GetInstance();
}

bool CEnvironmentDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    m_strTitle = Text(50047);
    SetWindowText(m_strTitle);
    SetIcon(res::kProgramIcon);
    // With no record the rows show m_envInfo as it was constructed, and Apply later closes without
    // storing anything.
    if (m_pCameraRecord != nullptr)
        m_envInfo = m_pCameraRecord->env;

    m_btnQdx.SetWindowText(Text(50121));
    m_btnApply.SetWindowText(Text(50009));
    m_btnCancel.SetWindowText(Text(50010));

    // The placeholder's id has done its work in the binding; from here on the grid is reached
    // through m_wndPropList.
    m_wndPropList.SetDlgCtrlID(static_cast<uint32_t>(-1));
    m_wndPropList.EnableHeader(true);
    m_wndPropList.SetHeaderCaptions(Text(50048), Text(50049));
    m_wndPropList.EnableDescriptionArea(true);
    m_wndPropList.SetAlternateRows(true);
    m_wndPropList.SetRowTextInset(kRowTextInset);

    // m_envInfo has to be filled by now, because the rows take their starting values from it.
    AddGeneralGroup();
    AddAlarmTimeGroup();
    AddDigitalOutGroups();
    AddStorageGroup();

    // Both folders follow from the output path, so their rows are for reading only.
    for (uint32_t id : {kFacePath, kAlarmPath})
        if (Property* p = m_wndPropList.FindItemByID(id))
            p->Enable(false);
    // Sets the starting state of the two dependent rows; OnPropertyChanged keeps them in step with
    // the switch afterwards.
    const bool smoothing = m_envInfo.PRIVATE_ENABLE != 0;
    for (uint32_t id : {kPrivateType, kPrivateLevel})
        if (Property* p = m_wndPropList.FindItemByID(id))
            p->Enable(smoothing);

    // Without the admin setting only the QDX button disappears; the grid stays the same.
    if (Config().m_nAdmin == 0)
        m_btnQdx.ShowWindow(false);
    return true;
}

void CEnvironmentDlg::AddBoolProp(Property& group, uint32_t id, uint32_t nameText, int value,
                                  uint32_t descText) {
    // The row holds a bool, so a stored value such as 2 shows as on and is read back as 1.
    auto prop = std::make_unique<Property>(Text(nameText), value != 0, Text(descText), id);
    prop->SetBoolLabels(Text(50045), Text(50046));
    group.AddSubItem(std::move(prop));
}

void CEnvironmentDlg::AddGeneralGroup() {
    auto group = std::make_unique<CPropEx>(Text(50050), Config().m_clrHighlight);
    // No id is passed here, yet ReadPropValues looks this row up as kOutputPath, so
    // CThreadFileProp has to carry that id itself.
    group->AddSubItem(
        std::make_unique<CThreadFileProp>(Text(50051), m_envInfo.OUTPUT_PATH, Text(50052)));
    // The next two rows show the caption of the folder row, not its path: a caption "Folder" gives
    // "Folder/FaceDetection/". The real paths are built in ReadPropValues.
    const std::string folderName = Text(50051);
    group->AddSubItem(std::make_unique<Property>(
        Text(50053), pv::StrFormat("%s/FaceDetection/", folderName.c_str()), Text(50054),
        kFacePath));
    group->AddSubItem(std::make_unique<Property>(
        Text(50055), pv::StrFormat("%s/Alarm/", folderName.c_str()), Text(50056), kAlarmPath));
    group->AddSubItem(MakeList(kTemperatureFormat, 50057, 50058, Text(50059), {50059, 50060},
                               m_envInfo.TEMPERATURE_FORMAT));
    group->AddSubItem(MakeList(kDatetimeFormat, 50061, 50062, "yyyy / mm / dd",
                               {50040, 50041, 50042}, m_envInfo.DATETIME_FORMAT));
    AddBoolProp(*group, kNormalFaceSave, 50065, m_envInfo.NORMAL_FACE_SAVE, 50066);
    AddBoolProp(*group, kPrivateEnable, 50202, m_envInfo.PRIVATE_ENABLE, 50203);
    group->AddSubItem(
        MakeList(kPrivateType, 50206, 50207, Text(50208), {50208, 50209}, m_envInfo.PRIVATE_TYPE));
    group->AddSubItem(MakeSlider(kPrivateLevel, 50204, 50205, m_envInfo.PRIVATE_LEVEL, 5, 15));
    AddBoolProp(*group, kMirrorEnable, 50227, m_envInfo.MIRROR_ENABLE, 50228);
    AddBoolProp(*group, kFlipEnable, 50229, m_envInfo.FLIP_ENABLE, 50230);
    m_wndPropList.AddProperty(std::move(group));
}

void CEnvironmentDlg::AddAlarmTimeGroup() {
    auto group = std::make_unique<CPropEx>(Text(50067), Config().m_clrHighlight);
    // The time rows are given no limits here; a name, an id, a value and a description are all
    // they get.
    group->AddSubItem(std::make_unique<CRangeValidationProp>(
        Text(50068), kThresholdTime, m_envInfo.THRESHOLD_TIME, Text(50069)));
    group->AddSubItem(std::make_unique<CRangeValidationProp>(Text(50070), kDelayTime,
                                                             m_envInfo.DELAY_TIME, Text(50071)));
    group->AddSubItem(std::make_unique<CRangeValidationProp>(Text(50072), kIntervalTime,
                                                             m_envInfo.INTERVAL_TIME, Text(50073)));
    m_wndPropList.AddProperty(std::move(group));
}

void CEnvironmentDlg::AddDigitalOutGroups() {
    auto group = std::make_unique<CPropEx>(Text(50094), Config().m_clrHighlight);
    // Both outputs have the same three rows, so their ids and stored values stand in a table and
    // one loop builds both.
    struct Output {
        uint32_t caption;
        uint32_t typeId, modeId, durationId;
        int type, mode, duration;
    };
    const Output outputs[] = {
        {50095, kDigital1Type, kDigital1Mode, kDigital1Duration, m_envInfo.DIGITAL1_TYPE,
         m_envInfo.DIGITAL1_MODE, m_envInfo.DIGITAL1_DURATION},
        {50096, kDigital2Type, kDigital2Mode, kDigital2Duration, m_envInfo.DIGITAL2_TYPE,
         m_envInfo.DIGITAL2_MODE, m_envInfo.DIGITAL2_DURATION},
    };
    for (const Output& o : outputs) {
        auto sub = std::make_unique<Property>(Text(o.caption));
        sub->AddSubItem(MakeList(o.typeId, 50099, 50100, Text(50101), {50101, 50102}, o.type));
        // The mode is stored and sent to the camera as the index in this list, 0 to 6, so a
        // changed order would change the meaning of settings already stored.
        sub->AddSubItem(MakeList(o.modeId, 50103, 50104, Text(50105),
                                 {50105, 50106, 50107, 50108, 50109, 50110, 50111}, o.mode));
        // A range of 0 to 99 fits the single byte that DigitalConfigValue has for the duration.
        sub->AddSubItem(MakeSlider(o.durationId, 50112, 50113, o.duration, 0, 99));
        group->AddSubItem(std::move(sub));
    }
    m_wndPropList.AddProperty(std::move(group));
}

void CEnvironmentDlg::AddStorageGroup() {
    auto group = std::make_unique<CPropEx>(Text(50114), Config().m_clrHighlight);
    AddBoolProp(*group, kAutoDelete, 50119, m_envInfo.AUTO_DELETE, 50120);
    group->AddSubItem(std::make_unique<CSpaceLimitProp>(
        Text(50115), kSaveSpaceAlarmLimit, m_envInfo.SAVE_SPACE_ALARM_LIMIT, Text(50116)));
    group->AddSubItem(std::make_unique<CSpaceLimitProp>(
        Text(50117), kSaveSpaceFaceLimit, m_envInfo.SAVE_SPACE_FACE_LIMIT, Text(50118)));
    m_wndPropList.AddProperty(std::move(group));
}

// An id without a row gives an int 0, so a caller sees a missing row as 0 or off, not as an error.
PropValue CEnvironmentDlg::GetPropValue(uint32_t id) const {
    if (const Property* p = m_wndPropList.FindItemByID(id))
        return p->GetValue();
    return int32_t{0};
}

bool CEnvironmentDlg::PreTranslateMessage(const pv::kit::Msg& msg) {
    // Only the buttons and the close box end this dialog.
    if (msg.message == pv::kit::kWmKeyDown && (msg.wParam == kVkReturn || msg.wParam == kVkEscape))
        return true;
    return Dialog::PreTranslateMessage(msg);
}

void CEnvironmentDlg::OnCommand(uint32_t id, uint32_t code) {
    if (code == pv::kit::kBnClicked) {
        switch (id) {
            case kQdxButtonId:
                OnBnClickedButtonQDX();
                return;
            case kApplyButtonId:
                OnBnClickedButtonApply();
                return;
            case kCancelButtonId:
                OnBnClickedButtonCancel();
                return;
            default:
                break;
        }
    }
    Dialog::OnCommand(id, code);
}

intptr_t CEnvironmentDlg::OnNotify(uint32_t id, uint32_t code, void* info) {
    if (code == pv::kit::kPropertyChanged)
        return OnPropertyChanged(id, static_cast<Property*>(info));
    return Dialog::OnNotify(id, code, info);
}

// Acts on the smoothing switch alone and only enables or disables the rows; m_envInfo and the
// record wait for Apply.
intptr_t CEnvironmentDlg::OnPropertyChanged(uint32_t, Property* prop) {
    if (prop != nullptr && prop->GetID() == kPrivateEnable) {
        const bool on = IntOf(prop->GetValue()) != 0;
        for (uint32_t id : {kPrivateType, kPrivateLevel})
            if (Property* p = m_wndPropList.FindItemByID(id))
                p->Enable(on);
    }
    return 0;
}

void CEnvironmentDlg::ReadPropValues() {
    // Lists are read as the index of the chosen option, not as the text shown; a missing row gives
    // -1.
    auto option = [this](uint32_t id) {
        const Property* p = m_wndPropList.FindItemByID(id);
        return p != nullptr ? p->GetSelectedOption() : -1;
    };
    auto number = [this](uint32_t id) { return IntOf(GetPropValue(id)); };

    // Typed or chosen, the folder ends with exactly one separator.
    const PropValue path = GetPropValue(kOutputPath);
    const auto* text = std::get_if<std::string>(&path);
    m_envInfo.OUTPUT_PATH = CFileUtil::GetInstance().JoinPath(text != nullptr ? *text : "", "");
    // The separator at the end of OUTPUT_PATH lets the subfolder follow directly: "/data/" gives
    // "/data/FaceDetection/".
    m_envInfo.strFacePath = pv::StrFormat("%sFaceDetection/", m_envInfo.OUTPUT_PATH.c_str());
    m_envInfo.strAlarmPath = pv::StrFormat("%sAlarm/", m_envInfo.OUTPUT_PATH.c_str());

    m_envInfo.TEMPERATURE_FORMAT = option(kTemperatureFormat);
    m_envInfo.DATETIME_FORMAT = option(kDatetimeFormat);
    m_envInfo.PRIVATE_TYPE = option(kPrivateType);
    m_envInfo.DIGITAL1_TYPE = option(kDigital1Type);
    m_envInfo.DIGITAL1_MODE = option(kDigital1Mode);
    m_envInfo.DIGITAL2_TYPE = option(kDigital2Type);
    m_envInfo.DIGITAL2_MODE = option(kDigital2Mode);

    m_envInfo.NORMAL_FACE_SAVE = number(kNormalFaceSave);
    m_envInfo.PRIVATE_ENABLE = number(kPrivateEnable);
    m_envInfo.MIRROR_ENABLE = number(kMirrorEnable);
    m_envInfo.FLIP_ENABLE = number(kFlipEnable);
    m_envInfo.AUTO_DELETE = number(kAutoDelete);

    m_envInfo.PRIVATE_LEVEL = number(kPrivateLevel);
    m_envInfo.DIGITAL1_DURATION = number(kDigital1Duration);
    m_envInfo.DIGITAL2_DURATION = number(kDigital2Duration);

    m_envInfo.THRESHOLD_TIME = number(kThresholdTime);
    m_envInfo.DELAY_TIME = number(kDelayTime);
    m_envInfo.INTERVAL_TIME = number(kIntervalTime);
    m_envInfo.SAVE_SPACE_ALARM_LIMIT = UIntOf(GetPropValue(kSaveSpaceAlarmLimit));
    m_envInfo.SAVE_SPACE_FACE_LIMIT = UIntOf(GetPropValue(kSaveSpaceFaceLimit));
}

// Packs the type into the highest byte, the mode into the next and the duration into the third,
// leaving the lowest 0: type 1, mode 2 and duration 10 give 0x01020A00. The masks keep a value
// from spilling into its neighbour; a -1 becomes 0xFF.
uint32_t CEnvironmentDlg::DigitalConfigValue(int type, int mode, int duration) {
    return (static_cast<uint32_t>(type & 0xFF) << 24) | (static_cast<uint32_t>(mode & 0xFF) << 16) |
           (static_cast<uint32_t>(duration & 0xFF) << 8);
}

void CEnvironmentDlg::OnBnClickedButtonApply() {
    // There is nothing to store or send without a record, so the dialog just ends with OK.
    if (m_pCameraRecord == nullptr) {
        EndDialog(pv::kit::kIdOk);
        return;
    }
    // A value still in its editor counts as entered; one the item refuses keeps the old value.
    m_wndPropList.CommitEdit();
    ReadPropValues();
    // The record still holds the old unit at this point. The comparison has to come before the
    // copy into record.env, after which both units would be equal and the offset would never be
    // cleared.
    STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    // The zero offset is kept in the unit shown: a new unit makes it meaningless.
    if (m_envInfo.TEMPERATURE_FORMAT != record.env.TEMPERATURE_FORMAT)
        record.imageConfig.ZERO_OFFSET = 0.0f;
    // The stored settings only: an output an alarm switched on meanwhile stays on.
    record.env = m_envInfo;
    // Stored before the camera is addressed, so the settings are kept even when no camera is
    // connected.
    Query().UpdateEnvironment(&record);

    const uint32_t values[2] = {
        DigitalConfigValue(record.env.DIGITAL1_TYPE, record.env.DIGITAL1_MODE,
                           record.env.DIGITAL1_DURATION),
        DigitalConfigValue(record.env.DIGITAL2_TYPE, record.env.DIGITAL2_MODE,
                           record.env.DIGITAL2_DURATION),
    };
    CCameraManager& camera = Camera();
    // n goes along as the number of the output, 0 for the first and 1 for the second. The
    // connection is looked at before each message, not once for both.
    for (uint16_t n = 0; n < 2; ++n) {
        if (camera.m_bConnected != 0)
            camera.SendMessageToCamera(0, kDigitalConfigItem, n, values[n], 0, 0);
    }
    EndDialog(pv::kit::kIdOk);
}

void CEnvironmentDlg::OnBnClickedButtonQDX() {
    // Gets the record itself rather than m_envInfo, so changes still waiting in the grid do not
    // reach that dialog. It shares this dialog's query manager.
    CQDXEnvDlg(m_pCameraRecord, this, &Query()).DoModal();
}

void CEnvironmentDlg::OnBnClickedButtonCancel() {
    EndDialog(pv::kit::kIdCancel);
}
