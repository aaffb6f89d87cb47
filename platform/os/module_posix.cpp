/*
 * Locates the folder the program runs from and loads shared libraries through dlopen. An override
 * set by the caller wins over the real folder, which is worked out once. A DynamicLibrary owns at
 * most one handle, and ResidentLibrary keeps such objects by path until the process ends.
 */
#include "platform/os/module.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace pv {
namespace {

std::mutex g_folderLock;
std::string g_folderOverride;  // guarded by g_folderLock

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> guard(g_folderLock);
        if (!g_folderOverride.empty())
            return g_folderOverride;
    }
    // Runs on the first call that finds no override. If the link cannot be read, "./" still gives
    // callers a folder with a trailing slash.
    static const std::string folder = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string("./") : WithSlash(exe.parent_path().string());
    }();
    return folder;
}

void SetProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_folderOverride = WithSlash(folder);
}

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

bool DynamicLibrary::Load(const std::string& path) {
    // Releases the previous library first, so a failed load leaves the object empty.
    Unload();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : "dlopen failed";
        return false;
    }
    m_error.clear();
    return true;
}

void DynamicLibrary::Unload() {
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

DynamicLibrary& ResidentLibrary(const std::string& path) {
    static std::mutex lock;
    // Allocated and never freed, so no destructor unloads a library at exit. Map entries do not
    // move, so returned references stay valid as others are added.
    static auto& libraries = *new std::map<std::string, DynamicLibrary>;
    std::lock_guard<std::mutex> guard(lock);
    DynamicLibrary& library = libraries[path];
    if (!library.IsLoaded())
        library.Load(path);
    return library;
}

}  // namespace pv
