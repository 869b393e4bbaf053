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

// Confines this process's reads to what loading the library at `pluginPath`
// needs. To be called before the seccomp filter, which forbids the calls.
ReadConfinement ConfineReads(const char* pluginPath);

} // namespace prismara
