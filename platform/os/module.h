// The program's own folder ("beside the program") and run-time loading of
// shared libraries.
#pragma once

#include <string>

namespace pv {

// Folder of the running program, with a trailing "/". Tests may point it elsewhere.
std::string ProgramFolder();
// Overrides ProgramFolder() (empty restores the real folder). A trailing "/" is added.
void SetProgramFolder(const std::string& folder);

// A shared library loaded at run time; unloaded when destroyed.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::string& path) { Load(path); }
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    // Address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;
    // The loader's text for the last failure.
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// The library of that path, loaded on first use and never unloaded: for
// libraries whose process-wide state or threads do not survive an unload
// (deliberately not destroyed at exit either). A failed load is tried again
// on the next call. Thread-safe.
DynamicLibrary& ResidentLibrary(const std::string& path);

}  // namespace pv
