// Shell services without a shell: folder and file choosers on the UI thread,
// and opening a file or its folder with the desktop's default programs. A path
// is always handed over as one argument, never inside a command string.
#pragma once

#include <functional>
#include <string>

namespace pv::kit {

class Window;

// Folder chooser starting at path; true and the chosen folder in path on OK.
bool BrowseForFolder(Window* owner, const std::string& title, std::string& path);
// File chooser. filter as "Pictures (*.png *.jpg);;All files (*)"; save asks
// for a new name. True and the chosen file in path on OK.
bool BrowseForFile(Window* owner, const std::string& title, const std::string& filter, bool save,
                   std::string& path);

// Opens the file with the desktop's program for its type; false when it
// cannot be handed over (missing file included).
bool OpenFile(const std::string& path);
// Opens the folder that holds the file (the file's own folder when path is one).
bool OpenContainingFolder(const std::string& path);

// Test seam: receives the local path that would be opened, instead of the
// desktop. Null restores the desktop; returns the previous opener.
using FileOpener = std::function<bool(const std::string& localPath)>;
FileOpener SetFileOpener(FileOpener opener);

}  // namespace pv::kit
