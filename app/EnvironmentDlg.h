// The per-camera settings dialog (template 133): the connected camera's
// environment settings in a property grid of four groups. Apply stores them in
// the camera record and the database and sends the two digital-output
// configurations to a connected camera; Cancel stores nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/CameraRecord.h"
#include "platform/kit/controls.h"
#include "platform/kit/dialog.h"
#include "platform/kit/property_grid.h"

class CCameraManager;
class CConfigIni;
class CQueryManager;

// Callback of property items with a button; no item of this program calls it.
class IButtonPropHandler {
public:
    virtual ~IButtonPropHandler() = default;
    virtual void OnPropButton(uint32_t /*id*/) {}
};

// What the dialog works with; empty entries are the program's singletons.
struct STRUCT_ENVIRONMENT_DLG_ENV {
    CQueryManager* pQuery = nullptr;
    CCameraManager* pCamera = nullptr;
    const CConfigIni* pConfig = nullptr;
};

class CEnvironmentDlg : public pv::kit::Dialog, public IButtonPropHandler {
public:
    // Item ids of the grid.
    enum : uint32_t {
        kOutputPath = 4,
        kFacePath = 5,
        kAlarmPath = 6,
        kTemperatureFormat = 7,
        kDatetimeFormat = 8,
        kNormalFaceSave = 9,
        kPrivateEnable = 10,
        kPrivateType = 11,
        kPrivateLevel = 12,
        kMirrorEnable = 13,
        kFlipEnable = 14,
        kThresholdTime = 15,
        kDelayTime = 16,
        kIntervalTime = 17,
        kDigital1Type = 19,
        kDigital1Mode = 20,
        kDigital1Duration = 21,
        kDigital2Type = 23,
        kDigital2Mode = 24,
        kDigital2Duration = 25,
        kAutoDelete = 26,
        kSaveSpaceAlarmLimit = 27,
        kSaveSpaceFaceLimit = 28,
    };
    // Camera configuration item that sets up a digital output.
    static constexpr uint16_t kDigitalConfigItem = 0x411;

    CEnvironmentDlg(STRUCT_CAMERA_RECORD* record, pv::kit::Window* parent,
                    STRUCT_ENVIRONMENT_DLG_ENV env = {});

    // A copy of the value of item id; int32_t 0 when there is no such item.
    pv::kit::PropValue GetPropValue(uint32_t id) const;
    pv::kit::PropertyGrid& GetPropList() { return m_wndPropList; }

    // The 0x411 value of one output: type, mode and duration as one byte each
    // in bits 31..24, 23..16 and 15..8.
    static uint32_t DigitalConfigValue(int type, int mode, int duration);

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const pv::kit::Msg& msg) override;
    void OnCommand(uint32_t id, uint32_t code) override;
    intptr_t OnNotify(uint32_t id, uint32_t code, void* info) override;

private:
    void DoDataExchange();
    intptr_t OnPropertyChanged(uint32_t gridId, pv::kit::Property* prop);
    void OnBnClickedButtonQDX();
    void OnBnClickedButtonApply();
    void OnBnClickedButtonCancel();

    void AddGeneralGroup();
    void AddAlarmTimeGroup();
    void AddDigitalOutGroups();
    void AddStorageGroup();
    void AddBoolProp(pv::kit::Property& group, uint32_t id, uint32_t nameText, int value,
                     uint32_t descText);
    void ReadPropValues();

    CQueryManager& Query() const;
    CCameraManager& Camera() const;
    const CConfigIni& Config() const;

    pv::kit::PropertyGrid m_wndPropList;
    STRUCT_ENVIRONMENT_INFO m_envInfo;  // the working copy the grid shows
    pv::kit::Button m_btnQdx;
    pv::kit::Button m_btnApply;
    pv::kit::Button m_btnCancel;
    std::string m_strTitle;
    STRUCT_CAMERA_RECORD* m_pCameraRecord;  // the main window's; not owned
    STRUCT_ENVIRONMENT_DLG_ENV m_env;
};
