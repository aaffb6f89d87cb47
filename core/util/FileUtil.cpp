/*
 * Wraps directory scans and folder changes around std::filesystem, passing error codes so that an
 * unreadable folder ends a scan instead of throwing. Sizes and listings look at one level, whereas
 * DeleteFolderTree calls itself for each sub-folder. Link handling differs: the size sum skips
 * links, a listing classes a link by its target, and deletion treats it as a plain entry.
 */
#include "core/util/FileUtil.h"

#include <fnmatch.h>
#include <algorithm>
#include <filesystem>

#include "core/util/Util.h"
#include "platform/os/debug.h"
#include "platform/os/format.h"
#include "platform/os/module.h"

namespace fs = std::filesystem;

CFileUtil& CFileUtil::GetInstance() {
    static CFileUtil instance;
    return instance;
}

std::string CFileUtil::GetModuleDir() const {
    return pv::ProgramFolder();
}

float CFileUtil::GetFolderSizeGB(const std::string& pattern) const {
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // "*.*" and "*" name every file, dot files included, as the system's
    // folder patterns mean them.
    const bool everyFile = mask == "*.*" || mask == "*" || mask.empty();

    uint64_t bytes = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // is_regular_file follows links, so the second test is needed to keep a link to a file out
        // of the sum.
        if (!it->is_regular_file(fec) || it->is_symlink(fec))
            continue;
        const std::string name = it->path().filename().string();
        // FNM_PERIOD makes a leading dot match only a literal dot: "*.log" skips ".a.log".
        if (!everyFile && fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) != 0)
            continue;
        const uintmax_t size = it->file_size(fec);
        // A file that vanished since it was listed has no size and adds nothing.
        if (!fec)
            bytes += size;
    }
    return static_cast<float>(static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0);
}

void CFileUtil::ListEntries(std::vector<std::string>& out, const std::string& folder,
                            int kind) const {
    if (kind != kFolders && kind != kFiles)
        return;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        const bool isFolder = it->is_directory(fec);
        // Both sides true picks a folder, both false picks anything else, so a broken link is
        // listed as a file.
        if ((kind == kFolders) == isFolder)
            names.push_back(it->path().filename().string());
    }
    // Sorted: the oldest date folder ("YYYYMMDD") comes first.
    std::sort(names.begin(), names.end());
    // Only the new names are sorted; what the caller already had in out stays in front of them.
    out.insert(out.end(), names.begin(), names.end());
}

void CFileUtil::CreateFolderPath(const std::string& path) const {
    std::error_code ec;
    if (path.empty() || fs::is_directory(path, ec))
        return;
    fs::create_directories(path, ec);
}

bool CFileUtil::DeleteFolderTree(const std::string& folder) const {
    std::string name = folder;
    // With a trailing slash the system would resolve a link to its target, and the link test below
    // would miss it. The size check keeps "/" itself intact.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const fs::path root(name);
    std::error_code ec;
    const fs::file_status rootStatus = fs::symlink_status(root, ec);
    // A link to a folder is a link: remove it, never what it points to.
    if (fs::is_symlink(rootStatus))
        return fs::remove(root, ec) && !ec;
    if (!fs::is_directory(rootStatus))
        return false;

    // Entries are collected first, so nothing is deleted from the folder while the iterator walks
    // it.
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_directory(st)) {
            folders.push_back(it->path());
        } else {
            files.push_back(it->path());
        }
    }
    // The result can be ignored: a sub-folder that remains keeps this folder non-empty, so the
    // final remove fails and the caller gets false.
    for (const fs::path& sub : folders)
        DeleteFolderTree(sub.string());
    for (const fs::path& file : files) {
        pv::DebugOutput(pv::StrFormat("delName : %s", file.filename().string().c_str()));
        std::error_code rec;
        fs::remove(file, rec);
    }
    std::error_code rec;
    return fs::remove(root, rec) && !rec;
}

std::string CFileUtil::JoinPath(const std::string& folder, const std::string& name) const {
    if (folder.empty())
        return std::string();
    std::string out = folder;
    // An empty name gives the folder with a trailing slash, "/a" becoming "/a/". Two slashes are
    // both kept: "/a/" and "/b" give "/a//b".
    if (folder.back() != '/' && (name.empty() || name.front() != '/'))
        out += '/';
    out += name;
    return out;
}

int CFileUtil::SplitString(const std::string& text, char delimiter,
                           std::vector<std::string>& out) const {
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::SplitString(text, delimiter, out);
}
