// The program Pyrovant: the application object runs start-up, the start
// dialog and the main window, then exit. No command-line arguments are read.
#include "app/PyrovantApp.h"
#include "app/PyrovantDlg.h"

int main(int argc, char** argv) {
    STRUCT_APP_ENV env;
    env.runMainWindow = [] {
        CPyrovantDlg mainWindow;
        mainWindow.DoModal();
    };
    CPyrovantApp app(argc, argv, std::move(env));
    app.InitInstance();
    return app.ExitInstance();
}
