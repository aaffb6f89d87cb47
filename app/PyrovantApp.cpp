/*
 * Runs the program from its first log line to its exit code. InitInstance does the start-up in one
 * pass and hands control to the start dialog and the main window in turn, so it returns only when
 * they have closed; ExitInstance then undoes the device set-up. The two halves meet in the device
 * list and the configured flag: InitISPConfig fills them, and DestroyISPConfig walks the same list
 * to name the same contexts.
 */
#include "app/PyrovantApp.h"

#include <filesystem>

#include "app/LogoDlg.h"
#include "core/config/AppContext.h"
#include "core/db/QueryManager.h"
#include "core/log/LoggerEx.h"
#include "core/util/Util.h"
#include "platform/kit/dialog.h"
#include "platform/os/format.h"

namespace {

void Log(const std::string& line) {
    CLoggerEx::GetInstance().AddLog(line);
}

std::string ProgramName() {
    return CAppContext::GetInstance().LoadText(50001);
}

// Fields other than the two copied stay zero. InitISPConfig and DestroyISPConfig both build the
// configuration here, so a context is destroyed with the same values it was made with.
__thermal_camera_isp_cl_context_configuration__ ConfigurationOf(
    const __thermal_camera_isp_cl_device_information__& device) {
    __thermal_camera_isp_cl_context_configuration__ c{};
    c.nPlatformType = device.nPlatformType;
    c.nDeviceType = device.nDeviceType;
    return c;
}

}  // namespace

// An unknown number gives an empty text, never null, because the result goes straight into a %s of
// the log lines.
const char* IspPlatformName(int32_t platformType) {
    switch (platformType) {
        case 0:
            return "Intel";
        case 1:
            return "NVIDIA";
        case 2:
            return "AMD";
        default:
            return "";
    }
}

const char* IspDeviceName(int32_t deviceType) {
    switch (deviceType) {
        case 0:
            return "CPU";
        case 1:
            return "GPU";
        case 2:
            return "ACCELERATOR";
        default:
            return "";
    }
}

CPyrovantApp::CPyrovantApp(int& argc, char** argv, STRUCT_APP_ENV env)
    : m_kit(argc, argv), m_env(std::move(env)) {}

CPyrovantApp::~CPyrovantApp() {
    DebugPrint("[ %s ] Start.", "CPyrovantApp::~CPyrovantApp");
    m_pStartDlg.reset();
    m_spDeviceList.clear();
    DebugPrint("[ %s ] End.", "CPyrovantApp::~CPyrovantApp");
}

bool CPyrovantApp::InitInstance() {
    CAppContext& context = CAppContext::GetInstance();
    // The texts come first: the start banner below already needs the program name from LoadText.
    context.LoadResourceLibrary(CAppContext::DefaultResourceLibraryPath());

    CLoggerEx& logger = CLoggerEx::GetInstance();
    m_strLogFolder = pv::StrFormat("%s/Log/", GetModuleFolder().c_str());
    // Folder and echo are set before the thread starts, so the logger's thread does not run
    // without them.
    logger.SetLogFolder(m_strLogFolder);
    logger.SetEcho(true);
    logger.StartThread();
    Log(pv::StrFormat("##### %s %s Start! #####", ProgramName().c_str(),
                      GetFileVersionText().c_str()));

    if (CQueryManager::GetInstance().OpenDatabase(m_env.databasePath))
        DebugPrint("[ S ] Database Connect OK.");
    else
        DebugPrint(">> [ E ] Database Connect Fail.");

    InitISPConfig();
    RunSplash();

    m_pStartDlg = std::make_unique<CStartDlg>(m_env.startDialog);
    // Cancel skips the main window, and so does an empty runMainWindow; either way start-up ends
    // normally.
    const int result = RunStartDialog(*m_pStartDlg);
    if (result != pv::kit::kIdCancel && m_env.runMainWindow)
        m_env.runMainWindow();
    // Detaches the dialog from discovery, which keeps running until the process ends.
    m_pStartDlg.reset();
    return false;
}

void CPyrovantApp::RunSplash() {
    std::error_code ec;
    // The error_code form does not throw: a missing picture, an unreadable path or a folder of
    // that name just skips the splash.
    const std::filesystem::file_status status = std::filesystem::status(m_env.splashPath, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return;
    CLogoDlg(m_env.splashPath).DoModal();
}

void CPyrovantApp::InitISPConfig() {
    Log("[ PVT ] InitISPConfig Start.");
    int32_t count = 0;
    m_env.isp.getCount(&count);
    if (count <= 0) {
        Log(pv::StrFormat("[ PVT ] DeviceCount[%d] InitISPConfig End.", count));
        return;
    }
    m_spDeviceList.assign(static_cast<size_t>(count),
                          __thermal_camera_isp_cl_device_information__{});
    // count holds the list's size on the way in. With 3 counted and 2 returned, the last empty
    // entry is dropped below; a negative or larger number leaves the list at 3.
    m_env.isp.getList(m_spDeviceList.data(), &count);
    // The library may list fewer devices than it counted.
    if (count >= 0 && static_cast<size_t>(count) < m_spDeviceList.size())
        m_spDeviceList.resize(static_cast<size_t>(count));
    for (const __thermal_camera_isp_cl_device_information__& device : m_spDeviceList) {
        const __thermal_camera_isp_cl_context_configuration__ config = ConfigurationOf(device);
        const char* platform = IspPlatformName(device.nPlatformType);
        const char* type = IspDeviceName(device.nDeviceType);
        if (m_env.isp.init(&config) == ISP_SUCCESS)
            Log(pv::StrFormat(
                "[ PVT ] DIDER_InitOpenCLConText OK. PlatformType[ %s ], DeviceType[ %s ]",
                platform, type));
        else
            Log(
                pv::StrFormat(">>> [E] [ PVT ] DIDER_InitOpenCLConText Fail. PlatformType[ %s ], "
                              "DeviceType[ %s ]",
                              platform, type));
    }
    // Set once the devices have been gone through, even if some context failed; with no devices
    // the early return leaves it 0 and ExitInstance skips the destroy.
    m_bISPConfigured = 1;
    Log("[ PVT ] InitISPConfig End.");
}

bool CPyrovantApp::DestroyISPConfig() {
    Log("[ PVT ] DestroyISPConfig Start.");
    int32_t n = 0;
    m_env.isp.getCount(&n);
    IspResult result = ISP_SUCCESS;
    // Bounded by the fresh count and by the stored list: if 3 devices are counted now but 2 were
    // listed, two contexts are destroyed and m_spDeviceList[2] is never read.
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < m_spDeviceList.size(); ++i) {
        const __thermal_camera_isp_cl_device_information__& device = m_spDeviceList[i];
        const __thermal_camera_isp_cl_context_configuration__ config = ConfigurationOf(device);
        const char* platform = IspPlatformName(device.nPlatformType);
        const char* type = IspDeviceName(device.nDeviceType);
        result = m_env.isp.destroy(&config);
        if (result == ISP_SUCCESS)
            Log(
                pv::StrFormat("[ PVT ] DIDER_DestroyOpenCLContext Success. PlatformType[ %s ], "
                              "DevciceType[ %s ]",
                              platform, type));
        else
            Log(
                pv::StrFormat(">>> [E] [PVT ] DIDER_DetroyOpenCLContext Fail. PlatformType[ %s ], "
                              "DevciceType[ %s ]",
                              platform, type));
    }
    Log("[ PVT ] DestroyISPConfig End.");
    return result == ISP_SUCCESS;
}

int CPyrovantApp::ExitInstance() {
    DebugPrint("[ %s ] Start.", "CPyrovantApp::ExitInstance");
    if (m_bISPConfigured)
        DestroyISPConfig();
    DebugPrint("[ %s ] End.", "CPyrovantApp::ExitInstance");
    Log(pv::StrFormat("##### %s End! #####", ProgramName().c_str()));
    return 0;
}
