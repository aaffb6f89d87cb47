// Shared set-up of the application-logic suites: a program folder of their
// own with a log, the text library loaded, and the log echoed to a trace
// capture.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/AppContext.h"
#include "core/log/LoggerEx.h"
#include "platform/os/module.h"
#include "tests/support/locale.h"
#include "tests/support/loopback.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace pv::test {

// Made once per test program, removed at exit.
inline const std::filesystem::path& AppTestFolder(const char* suite) {
    static const std::filesystem::path dir = [suite] {
        auto d = std::filesystem::temp_directory_path() /
                 (std::string(suite) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d / "Log");
        pv::SetProgramFolder(d.string());
        CLoggerEx::GetInstance().SetLogFolder((d / "Log").string() + "/");
        CAppContext::GetInstance().LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                                       CTextLibrary::kFileName);
        static const std::string s_remove = d.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(s_remove, ignored);
        });
        return d;
    }();
    return dir;
}

// Logged lines show on the debugger output while this lives.
struct LogEcho {
    LogEcho() { CLoggerEx::GetInstance().SetEcho(true); }
    ~LogEcho() { CLoggerEx::GetInstance().SetEcho(false); }
};

}  // namespace pv::test
