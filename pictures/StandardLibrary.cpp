#include "pictures/StandardLibrary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace prismara {

void ListFolder(const std::string& Folder, std::vector<std::string>& List)
{
    std::string path = Folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get()))
        List.emplace_back(entry->d_name);
}

bool FolderAccessible(const std::string& Path)
{
    // What changing into the folder needs, asked without changing into it: the
    // current directory is shared by the whole process.
    struct stat info {};
    if (Path.empty() || ::stat(Path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return ::access(Path.c_str(), X_OK) == 0;
}

} // namespace prismara
