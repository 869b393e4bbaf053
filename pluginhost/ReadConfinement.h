#pragma once
// Which files a plug-in may read. Under the seccomp filter it may still open
// any file for reading, and what it reads it can carry out through its map
// into the tile: another program's memory through /proc, a private key. A
// Landlock rule set (where the kernel has one) leaves it the library folders
// of the system, its own file and a listing of its own folder; everything else
// fails with EACCES. Landlock also keeps it from tracing or reading the memory
// of any process outside the rule set, the program that started it included.

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace prismara {

// The kernel's Landlock version, 0 where it has none (too old, or left out at
// boot). The program asks too, to say where a plug-in's reads are not
// confined; both run on the same kernel.
inline int LandlockAbi()
{
#ifdef SYS_landlock_create_ruleset
    constexpr unsigned kVersion = 1u << 0; // LANDLOCK_CREATE_RULESET_VERSION
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersion);
    return abi > 0 ? static_cast<int>(abi) : 0;
#else
    return 0;
#endif
}

enum class ReadConfinement {
    confined,   // the rule set is in force
    unavailable, // the kernel has no Landlock: reads are not confined
    failed,     // the kernel has it but refused the rule set: do not run the plug-in
};

// The plug-in's file, looked at once. Whoever may change a folder on its path
// (a shared group folder, /tmp) could otherwise show one look the library and
// another a folder such as `/`: the file the reads are confined to and the
// file that is loaded are this one descriptor, never the path again.
class PluginFile {
public:
    PluginFile() = default;
    ~PluginFile();
    PluginFile(const PluginFile&) = delete;
    PluginFile& operator=(const PluginFile&) = delete;

    // False when `path` names nothing, or something other than a regular
    // file (a folder, a FIFO, a device): nothing could be loaded from it. A
    // name without a slash is the loader's to look for in the system's
    // library folders, which are root's; it is taken as it is.
    bool Open(const char* path);

    // What to hand the loader: the open file itself (through /proc/self/fd),
    // or the bare name.
    const char* LoadName() const { return loadName_.c_str(); }
    // -1 for a bare name.
    int FileFd() const { return fileFd_; }
    int FolderFd() const { return folderFd_; }
    // The folder's descriptor is needed only for the rule set.
    void CloseFolder();

private:
    int fileFd_ = -1;
    int folderFd_ = -1;
    std::string loadName_;
};

// Confines this process's reads to what loading `file` needs: the system's
// library folders, that very file and a listing of the folder it was opened
// from. To be called before the seccomp filter, which forbids the calls.
ReadConfinement ConfineReads(const PluginFile& file);

} // namespace prismara
