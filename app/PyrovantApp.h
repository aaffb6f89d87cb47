// The application object: the window kit's application (dark theme) and the
// whole life of the program in InitInstance: the shared services in a fixed
// order, one OpenCL context per device for the image processing, the splash
// picture, the start dialog and then the main window, each run modally.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StartDlg.h"
#include "camlink/irvex.h"
#include "platform/kit/application.h"

// The image-processing library's device calls (tests replace them).
struct STRUCT_ISP_DEVICE_CALLS {
    IspResult (*getCount)(int32_t* count) = DIDER_GetCLDeviceCounts;
    IspResult (*getList)(__thermal_camera_isp_cl_device_information__* list,
                         int32_t* count) = DIDER_GetCLDeviceInfoList;
    IspResult (*init)(const __thermal_camera_isp_cl_context_configuration__* config) =
        DIDER_InitOpenCLContext;
    IspResult (*destroy)(const __thermal_camera_isp_cl_context_configuration__* config) =
        DIDER_DestroyOpenCLContext;
};

// What start-up runs with.
struct STRUCT_APP_ENV {
    // The main window, run modally once the start dialog chose a camera.
    std::function<void()> runMainWindow;
    // The start dialog's discovery and devices (the program's own when null).
    STRUCT_START_DLG_ENV startDialog;
    STRUCT_ISP_DEVICE_CALLS isp;
    // The settings database, opened in the current folder.
    std::string databasePath = "Group.db";
    // The splash picture, looked for in the current folder.
    std::string splashPath = "SplashLogo.bmp";
};

class CPyrovantApp {
public:
    // argc and argv must outlive the object. Builds the kit's application,
    // which selects the dark theme.
    CPyrovantApp(int& argc, char** argv, STRUCT_APP_ENV env);
    virtual ~CPyrovantApp();
    CPyrovantApp(const CPyrovantApp&) = delete;
    CPyrovantApp& operator=(const CPyrovantApp&) = delete;

    // Start-up to the end of the main window; always false (the program then
    // calls ExitInstance and ends).
    bool InitInstance();
    // Destroys the OpenCL contexts and logs the end banner; the exit code.
    int ExitInstance();

    void InitISPConfig();
    // True when the last destroy succeeded or there was nothing to destroy.
    bool DestroyISPConfig();

    bool IsISPConfigured() const { return m_bISPConfigured != 0; }
    const std::string& GetLogFolder() const { return m_strLogFolder; }

protected:
    // The two modal dialogs of start-up (tests drive them).
    virtual void RunSplash();
    virtual int RunStartDialog(CStartDlg& dialog) { return dialog.DoModal(); }

private:
    pv::kit::Application m_kit;
    STRUCT_APP_ENV m_env;
    std::vector<__thermal_camera_isp_cl_device_information__> m_spDeviceList;
    int32_t m_bISPConfigured = 0;
    std::string m_strLogFolder;
    std::unique_ptr<CStartDlg> m_pStartDlg;
};

// Names of the device list's platform and device types in log lines.
const char* IspPlatformName(int32_t platformType);
const char* IspDeviceName(int32_t deviceType);
