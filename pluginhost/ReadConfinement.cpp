#include "pluginhost/ReadConfinement.h"

#include <linux/landlock.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace prismara {

namespace {

// Rights and scopes of later versions than the kernel headers the helper may
// be built against know; each is asked for only where the kernel has it.
constexpr std::uint64_t kTruncate = 1ull << 14;         // version 3
constexpr std::uint64_t kIoctlDev = 1ull << 15;         // version 5
constexpr std::uint64_t kScopeAbstractUnix = 1ull << 0; // version 6
constexpr std::uint64_t kScopeSignal = 1ull << 1;       // version 6

// The rule set's attributes as the latest kernels have them; older ones are
// handed the part they know.
struct RulesetAttr {
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

// Every file system right the kernel knows: what is not allowed below is
// refused, writes included (the seccomp filter refuses them as well).
std::uint64_t HandledFs(int abi)
{
    std::uint64_t fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        fs |= 1ull << 13; // referring a file to another folder
    if (abi >= 3)
        fs |= kTruncate;
    if (abi >= 5)
        fs |= kIoctlDev;
    return fs;
}

constexpr std::uint64_t kFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate | kIoctlDev;

// Allows `access` at and beneath what `fd` (an O_PATH descriptor) is. A rule
// the kernel refuses fails the whole set.
bool AllowFd(int ruleset, int fd, std::uint64_t access, std::uint64_t handled)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    // A file takes only the rights a file has.
    if (!S_ISDIR(info.st_mode))
        access &= kFileRights;
    landlock_path_beneath_attr rule {};
    rule.allowed_access = access & handled;
    rule.parent_fd = fd;
    return rule.allowed_access == 0 ||
           ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

// The system's folders, root's alone: a path that is not there needs no rule.
bool Allow(int ruleset, const char* path, std::uint64_t access, std::uint64_t handled)
{
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool ok = AllowFd(ruleset, fd, access, handled);
    ::close(fd);
    return ok;
}

} // namespace

PluginFile::~PluginFile()
{
    if (fileFd_ >= 0)
        ::close(fileFd_);
    CloseFolder();
}

void PluginFile::CloseFolder()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
}

bool PluginFile::Open(const char* path)
{
    const std::string name(path);
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        loadName_ = name;
        return !name.empty();
    }
    // The folder first, then the file within that very folder: the listing
    // allowed below is of the folder the file was found in. A link as the
    // last part is followed; opening with O_PATH never blocks on a FIFO nor
    // wakes a device.
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return false;
    fileFd_ = ::openat(folderFd_, name.c_str() + slash + 1, O_PATH | O_CLOEXEC);
    struct stat info {};
    if (fileFd_ < 0 || ::fstat(fileFd_, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    loadName_ = "/proc/self/fd/" + std::to_string(fileFd_);
    return true;
}

ReadConfinement ConfineReads(const PluginFile& file)
{
    const int abi = LandlockAbi();
    if (abi == 0)
        return ReadConfinement::unavailable;

    RulesetAttr attr;
    attr.handledFs = HandledFs(abi);
    std::size_t size = sizeof attr.handledFs;
    if (abi >= 4)
        size += sizeof attr.handledNet;
    if (abi >= 6) {
        // Signals to processes outside the set, however they are sent.
        attr.scoped = kScopeSignal | kScopeAbstractUnix;
        size += sizeof attr.scoped;
    }
    const long made = ::syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (made < 0)
        return ReadConfinement::failed;
    const int ruleset = static_cast<int>(made);

    constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    // Where the loader finds what a library depends on, and its cache.
    bool ok = true;
    for (const char* folder : {"/lib", "/lib64", "/lib32", "/libx32", "/usr/lib", "/usr/lib64", "/usr/lib32",
                               "/usr/libx32", "/usr/local/lib"})
        ok = ok && Allow(ruleset, folder, kRead | LANDLOCK_ACCESS_FS_EXECUTE, attr.handledFs);
    ok = ok && Allow(ruleset, "/etc/ld.so.cache", LANDLOCK_ACCESS_FS_READ_FILE, attr.handledFs);
    // The library itself and the names beside it, as they were opened.
    if (file.FileFd() >= 0) {
        ok = ok && AllowFd(ruleset, file.FileFd(), LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE,
                           attr.handledFs);
        ok = ok && AllowFd(ruleset, file.FolderFd(), LANDLOCK_ACCESS_FS_READ_DIR, attr.handledFs);
    }
    ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok ? ReadConfinement::confined : ReadConfinement::failed;
}

} // namespace prismara
