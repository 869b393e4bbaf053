#pragma once
// The seccomp filter the helper runs a plug-in under. It goes on before the
// library is loaded, because loading already runs the library's constructors.
//
// Allowed: what loading a library and computing need (reading and mapping
// files opened read-only, memory, time, signals to this process, the
// descriptor flags the loader and the C library use); writes only to
// descriptors that are already open (standard error and the answer pipe: no
// file can be opened for writing).
// Ends the process with SIGSYS: opening a file for writing and every other
// change to the file system, sockets, new processes, threads and programs,
// signals to other processes, asking the kernel to signal someone on a
// descriptor's behalf (F_SETOWN, F_SETOWN_EX, F_SETSIG, O_ASYNC, F_SETLEASE,
// F_NOTIFY), io_uring (which would bypass the filter).
// Refused with EACCES, from before the library is loaded on: everything that
// tells what a path's file is (stat, lstat, access, readlink, statfs, opening
// with O_PATH, fstatat of a path). fstat of a descriptor stays; the C
// library's fstatat(fd, "", AT_EMPTY_PATH) is trapped and answered by a
// signal handler this installs for SIGSYS, statx fails as on a kernel without
// it.
// Everything else fails with EPERM.

namespace prismara {

// False when the kernel refused the filter; the plug-in must not run then.
bool EnterPluginSandbox();

} // namespace prismara
