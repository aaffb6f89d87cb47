// Scratch folders under /tmp, removed with everything in them at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/os/module.h"

namespace pv::test {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "pv_test") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A scratch program folder with a Log folder; ProgramFolder() points at it
// while it lives.
class ScratchProgramFolder : public ScratchFolder {
public:
    explicit ScratchProgramFolder(const std::string& prefix = "pv_program")
        : ScratchFolder(prefix) {
        std::filesystem::create_directory(Path() / "Log");
        pv::SetProgramFolder(Path().string());
    }
    ~ScratchProgramFolder() { pv::SetProgramFolder(""); }

    // Everything in the files of the Log folder.
    std::string LogText() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(Path() / "Log")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
};

}  // namespace pv::test
