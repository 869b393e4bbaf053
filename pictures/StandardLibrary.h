#pragma once
// General routines the saver and its dialogs share that need no window system:
// the folder listing and the folder test. (The error box is ShowErrorBox in
// engine/UCommon.h.) This file builds into prismara_pictures, which has no Qt,
// so the render tool can use it too.

#include <string>
#include <vector>

namespace prismara {

// Adds the bare name of every entry of Folder to List, in the order the file
// system returns them: files, folders, hidden entries, "." and ".." included.
// Subfolders are not entered. A folder that cannot be read adds nothing.
void ListFolder(const std::string& Folder, std::vector<std::string>& List);

// True when Path names a folder that could be made the current directory (it
// exists, is a folder, and may be searched). The current directory is not
// changed.
bool FolderAccessible(const std::string& Path);

} // namespace prismara
