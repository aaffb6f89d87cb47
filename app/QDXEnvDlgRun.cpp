// The temperature-preset dialogs are not part of this build yet: the preset
// button says so and opens nothing.
#include "app/EnvironmentDlg.h"
#include "platform/os/debug.h"

int RunQDXEnvDlg(STRUCT_CAMERA_RECORD*, pv::kit::Window*) {
    pv::DebugOutput(
        "[ RunQDXEnvDlg ] The temperature-preset dialog is not built into this program.");
    return -1;
}
