#include "pluginhost/PluginSandbox.h"

#include <seccomp.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace prismara {

namespace {

// Names, not numbers: libseccomp maps them for the architecture the helper
// runs on, and a name the architecture lacks is skipped.
constexpr const char* kAllowed[] = {
    // reading what is already open, and descriptors
    "read", "readv", "pread64", "preadv", "preadv2", "lseek", "_llseek", "close", "close_range", "dup", "dup2",
    "dup3", "pipe", "pipe2", "poll", "ppoll", "select", "pselect6", "_newselect",
    // writing to what is already open: standard error and the answer pipe
    "write", "writev",
    // looking at what is already open (by path: see kPathMetadata)
    "fstat", "fstat64", "fstatfs", "fstatfs64", "getdents", "getdents64", "getcwd",
    // memory
    "brk", "mmap", "mmap2", "munmap", "mremap", "mprotect", "madvise", "mincore", "membarrier",
    // time, identity, signals to itself
    "futex", "futex_time64", "set_robust_list", "get_robust_list", "rseq", "set_tid_address", "arch_prctl",
    "set_thread_area", "sched_yield", "sched_getaffinity", "getrandom", "clock_gettime", "clock_gettime64",
    "clock_getres", "clock_nanosleep", "clock_nanosleep_time64", "nanosleep", "gettimeofday", "time", "getpid",
    "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getresuid", "getresgid", "getpgrp", "uname",
    "sysinfo", "getrusage", "times", "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigreturn", "sigaltstack",
    "rt_sigpending", "rt_sigtimedwait", "rt_sigsuspend", "pause", "restart_syscall", "exit", "exit_group",
};

// Changing the file system in any way, talking to anything, starting
// anything: a plug-in has no business with these, so trying is fatal.
constexpr const char* kFatal[] = {
    "creat", "truncate", "truncate64", "ftruncate", "ftruncate64", "fallocate", "pwrite64", "pwritev", "pwritev2",
    "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "link", "linkat",
    "symlink", "symlinkat", "mknod", "mknodat", "chmod", "fchmod", "fchmodat", "chown", "chown32", "fchown",
    "fchown32", "fchownat", "lchown", "lchown32", "utime", "utimes", "utimensat", "utimensat_time64", "futimesat",
    "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "copy_file_range",
    "sendfile", "sendfile64", "splice", "tee", "vmsplice", "socket", "socketpair", "socketcall", "connect", "bind",
    "listen", "accept", "accept4", "sendto", "sendmsg", "sendmmsg", "fork", "vfork", "execve", "execveat",
    "ptrace", "process_vm_writev", "process_vm_readv", "io_uring_setup", "io_uring_enter", "io_uring_register",
    "tkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo", "pidfd_open", "pidfd_send_signal",
    // The interface is four plain calls: a thread could only be there to
    // outlive them or to take the machine's process table, and clone3 hides
    // its flags where the filter cannot look.
    "clone", "clone3",
};

// What a path's file is (its size, its mode, whether it is there, where a
// link points) is no business of a plug-in's: Landlock keeps it from reading
// ~/.ssh/id_ed25519, but not from learning its size and mode. Refused with
// EACCES, as a read Landlock refuses is. A descriptor's own metadata stays.
constexpr const char* kPathMetadata[] = {
    "stat", "stat64", "lstat", "lstat64", "statfs", "statfs64", "access", "faccessat", "faccessat2", "readlink",
    "readlinkat",
};

// An argument test; libseccomp's own macros are C compound literals.
scmp_arg_cmp Arg(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    scmp_arg_cmp cmp {};
    cmp.arg = arg;
    cmp.op = op;
    cmp.datum_a = a;
    cmp.datum_b = b;
    return cmp;
}

class Filter {
public:
    Filter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
    ~Filter()
    {
        if (ctx_)
            seccomp_release(ctx_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool ok() const { return ctx_ != nullptr && ok_; }

    void add(std::uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args = {})
    {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR || !ctx_)
            return;
        const int rc = seccomp_rule_add_array(ctx_, action, nr, static_cast<unsigned>(args.size()), args.begin());
        // A pseudo number stands for a call this architecture does not have.
        if (rc != 0 && nr >= 0)
            ok_ = false;
    }

    bool load() { return ok() && seccomp_load(ctx_) == 0; }

private:
    scmp_filter_ctx ctx_;
    bool ok_ = true;
};

// fstat() of the C library is fstatat(fd, "", AT_EMPTY_PATH), and the loader
// needs it for every library it maps; the filter cannot see whether the path
// is empty. Such calls are trapped and answered here: an empty path by the
// kernel's own fstat of the descriptor, anything else refused. A plug-in that
// takes the signal for itself or blocks it only loses its own fstat (a
// blocked one ends the helper).
#if defined(__x86_64__) || defined(__aarch64__)
#define PRISMARA_ANSWER_FSTATAT 1

void AnswerFstatat(int, siginfo_t* info, void* context)
{
    auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    const long fd = machine->gregs[REG_RDI];
    const auto* path = reinterpret_cast<const char*>(machine->gregs[REG_RSI]);
    const auto buffer = machine->gregs[REG_RDX];
    const long flags = machine->gregs[REG_R10];
#else
    const long fd = static_cast<long>(machine->regs[0]);
    const auto* path = reinterpret_cast<const char*>(machine->regs[1]);
    const auto buffer = machine->regs[2];
    const long flags = static_cast<long>(machine->regs[3]);
#endif
    const int saved = errno;
    long result = -EACCES;
    if (info->si_syscall == SYS_newfstatat && (flags & AT_EMPTY_PATH) != 0 && (path == nullptr || *path == '\0'))
        result = ::syscall(SYS_fstat, fd, buffer) == 0 ? 0 : -errno;
#if defined(__x86_64__)
    machine->gregs[REG_RAX] = result;
#else
    machine->regs[0] = static_cast<unsigned long long>(result);
#endif
    errno = saved;
}
#endif

// The rules for a path's metadata; false if the answering signal handler
// could not be set.
bool RefusePathMetadata(Filter& filter)
{
    for (const char* name : kPathMetadata)
        filter.add(SCMP_ACT_ERRNO(EACCES), name);
    // Opening with O_PATH needs no right Landlock checks, and fstat() of what
    // it gives tells all. Write flags stay fatal (below).
    constexpr scmp_datum_t writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    for (const auto& [name, flagsArg] : {std::pair{"open", 1u}, std::pair{"openat", 2u}})
        filter.add(SCMP_ACT_ERRNO(EACCES), name, {Arg(flagsArg, SCMP_CMP_MASKED_EQ, writeFlags | O_PATH, O_PATH)});
#ifdef PRISMARA_ANSWER_FSTATAT
    struct sigaction action {};
    action.sa_sigaction = AnswerFstatat;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGSYS, &action, nullptr) != 0)
        return false;
    sigset_t sys;
    sigemptyset(&sys);
    sigaddset(&sys, SIGSYS);
    ::sigprocmask(SIG_UNBLOCK, &sys, nullptr);
    filter.add(SCMP_ACT_TRAP, "newfstatat");
    // statx has no kernel call to answer it with: as on a kernel without it,
    // the C library falls back to fstatat, which is answered above.
    filter.add(SCMP_ACT_ERRNO(ENOSYS), "statx");
#else
    // Elsewhere the flag is all the filter sees: a call with AT_EMPTY_PATH
    // and a path still looks at the path.
    for (const auto& [name, flagsArg] :
         {std::pair{"newfstatat", 3u}, std::pair{"fstatat64", 3u}, std::pair{"statx", 2u}}) {
        filter.add(SCMP_ACT_ALLOW, name, {Arg(flagsArg, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
        filter.add(SCMP_ACT_ERRNO(EACCES), name, {Arg(flagsArg, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)});
    }
#endif
    return true;
}

} // namespace

bool EnterPluginSandbox()
{
    Filter filter;
    for (const char* name : kAllowed)
        filter.add(SCMP_ACT_ALLOW, name);
    for (const char* name : kFatal)
        filter.add(SCMP_ACT_KILL_PROCESS, name);

    if (!RefusePathMetadata(filter))
        return false;

    // Opening is allowed for reading only: the loader opens the library and
    // what it depends on that way.
    constexpr scmp_datum_t writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    for (const auto& [name, flagsArg] : {std::pair{"open", 1u}, std::pair{"openat", 2u}}) {
        filter.add(SCMP_ACT_ALLOW, name, {Arg(flagsArg, SCMP_CMP_MASKED_EQ, writeFlags | O_PATH, 0)});
        for (const scmp_datum_t flag : {scmp_datum_t{O_WRONLY}, scmp_datum_t{O_RDWR}, scmp_datum_t{O_CREAT},
                                        scmp_datum_t{O_TRUNC}, scmp_datum_t{O_APPEND}})
            filter.add(SCMP_ACT_KILL_PROCESS, name, {Arg(flagsArg, SCMP_CMP_MASKED_EQ, flag, flag)});
    }
    // Its flags sit in a structure the filter cannot see; the C library falls
    // back to openat.
    filter.add(SCMP_ACT_ERRNO(ENOSYS), "openat2");

    // Descriptor flags and duplicates, which the loader and the C library
    // use. A descriptor's owner and signal (F_SETOWN, F_SETSIG, O_ASYNC) make
    // the kernel signal any process of the user on the next write; leases and
    // directory notices do the same: trying any of them is fatal. Everything
    // else (locks on what it may read, pipe sizes) fails.
    for (const char* name : {"fcntl", "fcntl64"}) {
        for (const scmp_datum_t cmd : {scmp_datum_t{F_DUPFD}, scmp_datum_t{F_DUPFD_CLOEXEC}, scmp_datum_t{F_GETFD},
                                       scmp_datum_t{F_SETFD}, scmp_datum_t{F_GETFL}})
            filter.add(SCMP_ACT_ALLOW, name, {Arg(1, SCMP_CMP_EQ, cmd)});
        filter.add(SCMP_ACT_ALLOW, name, {Arg(1, SCMP_CMP_EQ, F_SETFL), Arg(2, SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
        filter.add(SCMP_ACT_KILL_PROCESS, name,
                   {Arg(1, SCMP_CMP_EQ, F_SETFL), Arg(2, SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC)});
        for (const scmp_datum_t cmd : {scmp_datum_t{F_SETOWN}, scmp_datum_t{F_SETOWN_EX}, scmp_datum_t{F_SETSIG},
                                       scmp_datum_t{F_SETLEASE}, scmp_datum_t{F_NOTIFY}})
            filter.add(SCMP_ACT_KILL_PROCESS, name, {Arg(1, SCMP_CMP_EQ, cmd)});
    }

    // abort() and raise() signal the process itself; anyone else (the saver
    // that started the helper first of all) is out of reach.
    const auto self = static_cast<scmp_datum_t>(::getpid());
    filter.add(SCMP_ACT_ALLOW, "kill", {Arg(0, SCMP_CMP_EQ, self)});
    filter.add(SCMP_ACT_KILL_PROCESS, "kill", {Arg(0, SCMP_CMP_NE, self)});
    filter.add(SCMP_ACT_ALLOW, "tgkill", {Arg(0, SCMP_CMP_EQ, self)});
    filter.add(SCMP_ACT_KILL_PROCESS, "tgkill", {Arg(0, SCMP_CMP_NE, self)});

    // The C library asks whether standard error is a terminal; no other
    // request (pushing input into a terminal, say) goes through.
    filter.add(SCMP_ACT_ALLOW, "ioctl", {Arg(1, SCMP_CMP_EQ, TCGETS)});

    // Reading a resource limit is harmless; setting one is refused.
    filter.add(SCMP_ACT_ALLOW, "prlimit64", {Arg(2, SCMP_CMP_EQ, 0)});

    return filter.load();
}

} // namespace prismara
