// File-system helpers of the program: folder sizes, listings, creation and
// deletion of folder trees. A singleton without state; paths use "/".
#pragma once

#include <string>
#include <vector>

class CFileUtil {
public:
    enum EntryKind { kFolders = 0, kFiles = 1 };

    static CFileUtil& GetInstance();

    // Folder of the program with trailing "/".
    std::string GetModuleDir() const;
    // Sum of the sizes in GiB of the regular files matching the pattern,
    // e.g. "/data/20240102/*.*", in one folder level. "*.*" and "*" match every
    // file; other patterns match with shell wildcards. 0 when nothing matches.
    float GetFolderSizeGB(const std::string& pattern) const;
    // Appends the names (not paths) of the folder's sub-folders (kind 0) or
    // files (kind 1), sorted by name; any other kind appends nothing.
    void ListEntries(std::vector<std::string>& out, const std::string& folder, int kind) const;
    // Creates every missing level of the path.
    void CreateFolderPath(const std::string& path) const;
    // Deletes the folder with everything inside; symbolic links are removed,
    // never followed. True when the folder itself was removed.
    bool DeleteFolderTree(const std::string& folder) const;
    // "" for an empty folder; folder + name when either has the "/" between
    // them already; otherwise folder + "/" + name.
    std::string JoinPath(const std::string& folder, const std::string& name) const;
    int SplitString(const std::string& text, char delimiter, std::vector<std::string>& out) const;
};
