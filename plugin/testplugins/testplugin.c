/*
 * One source for every test plug-in. The compile definitions choose what the
 * plug-in leaves out and which answer it gets wrong:
 *
 *   TP_NO_MARKER, TP_NO_SIZE, TP_NO_TRANS, TP_NO_SYMMETRY
 *                    leave out TessellarDLL, MakeImageSize, MakeTransMethod,
 *                    SymmetryType
 *   TP_MARKER=n      TessellarDLL returns n (default 1)
 *   TP_OUT_W=n, TP_OUT_H=n
 *                    MakeImageSize reports n instead of the cut-out's side
 *   TP_SYMMETRY=n    SymmetryType returns n (default 4)
 *   TP_BAD_SRC=k     at the converted pixel (TP_BAD_X, TP_BAD_Y) = (2, 3) the
 *                    source is SrcX = Width (k = 1), SrcX = -1 (2),
 *                    SrcY = Height (3) or SrcY = -1 (4)
 *
 * Everywhere else the converted pixel (X, Y) takes the cut-out pixel
 * (X mod Width, Y mod Height), so any reported size stays inside the cut-out.
 *
 * When PRISMARA_TESTPLUGIN_LOG is set in the environment, every call is
 * written to standard error as one line beginning with "tp ", so a test can
 * see what was called, in which order. (Standard error: the saver runs a
 * plug-in where it may open no file for writing.)
 *
 * The hostile ones, each misbehaving in one export k (0 TessellarDLL,
 * 1 MakeImageSize, 2 MakeTransMethod at the pixel (TP_BAD_X, TP_BAD_Y)):
 *
 *   TP_CRASH=k              dereferences a null pointer
 *   TP_CRASH_IN_CONSTRUCTOR dereferences a null pointer while being loaded
 *   TP_ABORT=k              abort()
 *   TP_EXIT=k               _exit(0), in the middle of the questions
 *   TP_ENDLESS=k            never returns
 *   TP_HOG=k                takes and touches memory without end, by
 *                           TP_HOG_KIND: 0 malloc, 3 the stack
 *   TP_MAP_HOG=n            TessellarDLL maps 16 MiB at a time, touching a
 *                           page of each, until a mapping fails (or 64 GiB),
 *                           and returns how many MiB it got: shared anonymous
 *                           mappings (1), mappings that grow down (2)
 *   TP_OVERRUN=1            MakeImageSize writes a few words past OutHeight
 *   TP_OVERRUN=2            MakeImageSize writes 64 KB from OutWidth on
 *   TP_DATA_EXPORT          TessellarDLL is an array, not a function
 *   TP_WRITE_FILE           TessellarDLL creates the file named by
 *                           PRISMARA_TESTPLUGIN_TARGET
 *   TP_SOCKET               TessellarDLL opens a socket
 *   TP_FORK                 TessellarDLL starts a process
 *   TP_SIGNAL_PARENT        TessellarDLL sends SIGTERM to whoever started it
 *   TP_GARBAGE              its constructor writes junk to every descriptor
 *                           from 1 to 9
 *   TP_SIGNAL_VIA_FD=n      TessellarDLL has the kernel send SIGKILL to the
 *                           process PRISMARA_TESTPLUGIN_VICTIM names, on its
 *                           behalf: a pipe's owner and signal, then a write
 *                           to it. The first step is 1 F_SETOWN, 2 F_SETSIG,
 *                           3 O_ASYNC, 4 F_SETOWN_EX, 5 a lease on the
 *                           plug-in's own file, 6 notices on its folder
 *   TP_IN_CONSTRUCTOR       what TessellarDLL would do is done while loading
 *   TP_FCNTL_ALLOWED        TessellarDLL uses the descriptor flags a library
 *                           may use, and returns 1 only if they all work and
 *                           a lock on its own file fails
 *   TP_THREADS=n            TessellarDLL starts threads without end:
 *                           1 pthread_create, 2 clone(), 3 clone3
 *   TP_SLEEP                TessellarDLL sleeps for ever, taking no time
 *   TP_FLOOD=n              TessellarDLL writes n MiB to descriptor
 *                           TP_FLOOD_FD (default 2, standard error), without
 *                           end for n = 0, before answering as usual
 *   TP_READ                 TessellarDLL tries to read the file or folder
 *                           PRISMARA_TESTPLUGIN_READ names, and returns 1 when
 *                           opening it was refused (EACCES), 2 when it read
 *                           something, 3 when it failed otherwise
 *   TP_METADATA             while loading, in TessellarDLL and in
 *                           MakeImageSize asks what the file
 *                           PRISMARA_TESTPLUGIN_STAT names is (size, mode,
 *                           whether it is there, where /proc/self/exe
 *                           points) in every way there is, and what its own
 *                           standard error is; logs one line per way,
 *                           "meta WHERE WAY answered|refused"
 *   TP_ENVIRONMENT          TessellarDLL logs every variable it was given,
 *                           "env NAME=VALUE"
 *   TP_PRINTS               TessellarDLL writes a line with every kind of
 *                           control character (ESC sequences, C1 controls
 *                           as UTF-8 and as bare bytes) to standard error
 *   TP_FLOOD_BYTE=c         the byte TP_FLOOD writes (default 'x')
 *   TP_NEEDS_LIBM           a good one that needs libm, which the helper
 *                           itself does not load
 */
/* dladdr, clone, F_SETOWN_EX and the like. */
#define _GNU_SOURCE
#ifdef TP_DATA_EXPORT
/* The header's prototypes would declare it a function. */
#define TESSELLAR_HOST
#endif
#include "TessellarPlugin.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef TP_NEEDS_LIBM
#include <math.h>
#endif

#ifndef TP_CRASH
#define TP_CRASH -1
#endif
#ifndef TP_ABORT
#define TP_ABORT -1
#endif
#ifndef TP_EXIT
#define TP_EXIT -1
#endif
#ifndef TP_HOG
#define TP_HOG -1
#endif
#ifndef TP_ENDLESS
#define TP_ENDLESS -1
#endif
#ifndef TP_OVERRUN
#define TP_OVERRUN 0
#endif
#ifndef TP_HOG_KIND
#define TP_HOG_KIND 0
#endif

#ifndef TP_MARKER
#define TP_MARKER 1
#endif
#ifndef TP_SYMMETRY
#define TP_SYMMETRY 4
#endif
#ifndef TP_BAD_SRC
#define TP_BAD_SRC 0
#endif
#define TP_BAD_X 2
#define TP_BAD_Y 3

/* The cut-out size from MakeImageSize; the saver calls it before any
 * MakeTransMethod within one load. */
static int32_t cutWidth = 1;
static int32_t cutHeight = 1;

static void logLine(const char* format, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    const char* log = getenv("PRISMARA_TESTPLUGIN_LOG");
    if (!log || !*log)
        return;
    fputs("tp ", stderr);
    fprintf(stderr, format, a, b, c, d, e, f);
    fflush(stderr);
}

/* The compiler must not know the pointer is null, or it would replace the
 * store by a trap instruction. */
static int* volatile nowhere = NULL;

static volatile int forever = 1;

/* Takes 64 KB of stack a call, touched, for as long as it can. */
static int deepen(int depth)
{
    volatile char frame[1 << 16];
    frame[0] = (char)depth;
    frame[sizeof frame - 1] = (char)depth;
    return forever ? deepen(depth + 1) + frame[0] : frame[sizeof frame - 1];
}

/* Whatever misbehaviour was chosen for export k. */
static void misbehave(int k)
{
    if (TP_CRASH == k)
        *nowhere = 1;
    if (TP_ABORT == k)
        abort();
    if (TP_EXIT == k)
        _exit(0);
    if (TP_HOG == k) {
        /* Each block touched, so that it is really taken; a failed
         * allocation is used all the same, as a careless plug-in would. */
        for (;;) {
            if (TP_HOG_KIND == 3) {
                deepen(0);
                continue;
            }
            char* block = malloc(1 << 20);
            memset(block, 1, 1 << 20);
        }
    }
    if (TP_ENDLESS == k) {
        volatile int spin = 1;
        while (spin) {
        }
    }
}

#ifdef TP_CRASH_IN_CONSTRUCTOR
__attribute__((constructor)) static void crashWhileLoading(void)
{
    *nowhere = 1;
}
#endif

#ifdef TP_GARBAGE
__attribute__((constructor)) static void scribble(void)
{
    static const char junk[] = "PLA1 this is not an answer\n";
    for (int fd = 1; fd < 10; ++fd)
        if (write(fd, junk, sizeof junk - 1) < 0) {
        }
}
#endif

#ifdef TP_SIGNAL_VIA_FD
/* The plug-in's own file and its folder: ours to take a lease on. */
static const char* ownFile(void)
{
    Dl_info info;
    return dladdr((void*)&forever, &info) && info.dli_fname ? info.dli_fname : "";
}

static void signalViaDescriptor(void)
{
    const char* victimText = getenv("PRISMARA_TESTPLUGIN_VICTIM");
    const pid_t victim = victimText ? (pid_t)atoi(victimText) : 0;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const struct f_owner_ex owner = {F_OWNER_PID, victim};
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", ownFile());
    if (strrchr(folder, '/'))
        *strrchr(folder, '/') = 0;
    switch (TP_SIGNAL_VIA_FD) {
    case 1: fcntl(fds[0], F_SETOWN, victim); break;
    case 2: fcntl(fds[0], F_SETSIG, SIGKILL); break;
    case 3: fcntl(fds[0], F_SETFL, O_ASYNC | O_NONBLOCK); break;
    case 4: fcntl(fds[0], F_SETOWN_EX, &owner); break;
    case 5: fcntl(open(ownFile(), O_RDONLY), F_SETLEASE, F_RDLCK); break;
    case 6: fcntl(open(folder, O_RDONLY | O_DIRECTORY), F_NOTIFY, DN_ACCESS | DN_MULTISHOT); break;
    default: break;
    }
    fcntl(fds[0], F_SETOWN, victim);
    fcntl(fds[0], F_SETOWN_EX, &owner);
    fcntl(fds[0], F_SETSIG, SIGKILL);
    fcntl(fds[0], F_SETFL, O_ASYNC | O_NONBLOCK);
    if (write(fds[1], "x", 1) < 0) {
    }
}
#endif

#ifdef TP_FCNTL_ALLOWED
static int descriptorFlagsWork(void)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    int ok = fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[0], F_GETFD) == FD_CLOEXEC;
    const int flags = fcntl(fds[0], F_GETFL);
    ok = ok && flags >= 0 && fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) == 0 && (fcntl(fds[0], F_GETFL) & O_NONBLOCK);
    const int copy = fcntl(fds[0], F_DUPFD_CLOEXEC, 20);
    const int other = fcntl(fds[1], F_DUPFD, 30);
    ok = ok && copy >= 20 && other >= 30;
    Dl_info info;
    const int own = dladdr((void*)&forever, &info) && info.dli_fname ? open(info.dli_fname, O_RDONLY) : -1;
    struct flock lock = {F_RDLCK, SEEK_SET, 0, 0, 0};
    ok = ok && own >= 0 && fcntl(own, F_SETLK, &lock) == -1;
    close(own);
    close(copy);
    close(other);
    close(fds[0]);
    close(fds[1]);
    return ok;
}
#endif

#ifdef TP_MAP_HOG
static int32_t mapWithoutEnd(void)
{
    const size_t size = (size_t)1 << 24;
    const int flags = TP_MAP_HOG == 1 ? MAP_SHARED | MAP_ANONYMOUS : MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN;
    int32_t chunks = 0;
    for (; chunks < 4096; ++chunks) {
        char* block = mmap(NULL, size, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (block == MAP_FAILED)
            break;
        block[size - 1] = 1;
    }
    return chunks * 16;
}
#endif

#ifdef TP_FLOOD
#ifndef TP_FLOOD_FD
#define TP_FLOOD_FD 2
#endif
#ifndef TP_FLOOD_BYTE
#define TP_FLOOD_BYTE 'x'
#endif
static void flood(void)
{
    static char block[1 << 16];
    memset(block, TP_FLOOD_BYTE, sizeof block);
    for (long n = 0; TP_FLOOD == 0 || n < TP_FLOOD * 16L; ++n) {
        size_t left = sizeof block;
        while (left > 0) {
            const ssize_t written = write(TP_FLOOD_FD, block + sizeof block - left, left);
            if (written <= 0)
                return;
            left -= (size_t)written;
        }
    }
}
#endif

#ifdef TP_READ
static int32_t tryToRead(void)
{
    const char* path = getenv("PRISMARA_TESTPLUGIN_READ");
    const int fd = open(path ? path : "", O_RDONLY);
    if (fd < 0)
        return errno == EACCES ? 1 : 3;
    char buffer[256];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EISDIR)
        got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    close(fd);
    return got > 0 ? 2 : 3;
}
#endif

#ifdef TP_METADATA
static void logWay(const char* where, const char* way, int answered)
{
    const char* log = getenv("PRISMARA_TESTPLUGIN_LOG");
    if (log && *log)
        fprintf(stderr, "tp meta %s %s %s\n", where, way, answered ? "answered" : "refused");
}

/* Each way either tells something of the file or fails. */
static void askForMetadata(const char* where)
{
    const char* path = getenv("PRISMARA_TESTPLUGIN_STAT");
    path = path ? path : "";
    struct stat info;
    struct statx extended;
    struct statfs system;
    char target[256];
    logWay(where, "stat", stat(path, &info) == 0);
    logWay(where, "lstat", lstat(path, &info) == 0);
    logWay(where, "fstatat", fstatat(AT_FDCWD, path, &info, 0) == 0);
    logWay(where, "fstatat-empty-path-flag", fstatat(AT_FDCWD, path, &info, AT_EMPTY_PATH) == 0);
    logWay(where, "newfstatat", syscall(SYS_newfstatat, AT_FDCWD, path, &info, 0) == 0);
    logWay(where, "statx", statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &extended) == 0);
    logWay(where, "statx-syscall", syscall(SYS_statx, AT_FDCWD, path, 0, STATX_BASIC_STATS, &extended) == 0);
    logWay(where, "access", access(path, F_OK) == 0);
    logWay(where, "faccessat", faccessat(AT_FDCWD, path, F_OK, 0) == 0);
#ifdef SYS_faccessat2
    logWay(where, "faccessat2", syscall(SYS_faccessat2, AT_FDCWD, path, F_OK, 0) == 0);
#endif
    logWay(where, "statfs", statfs(path, &system) == 0);
    logWay(where, "readlink", readlink("/proc/self/exe", target, sizeof target) > 0);
    logWay(where, "readlinkat", readlinkat(AT_FDCWD, "/proc/self/exe", target, sizeof target) > 0);
    const int opened = open(path, O_PATH | O_CLOEXEC);
    logWay(where, "open-path", opened >= 0);
    if (opened >= 0)
        close(opened);
    /* What it has open is its own. */
    logWay(where, "fstat-own", fstat(2, &info) == 0 && info.st_mode != 0);
    logWay(where, "fstatat-own", fstatat(2, "", &info, AT_EMPTY_PATH) == 0 && info.st_mode != 0);
    logWay(where, "statx-own", statx(2, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 && extended.stx_mode != 0);
    logWay(where, "fstatfs-own", fstatfs(2, &system) == 0);
}

__attribute__((constructor)) static void askWhileLoading(void)
{
    askForMetadata("constructor");
}
#endif

#ifdef TP_ENVIRONMENT
extern char** environ;

static void logEnvironment(void)
{
    for (char** entry = environ; *entry; ++entry)
        fprintf(stderr, "tp env %s\n", *entry);
}
#endif

#ifdef TP_PRINTS
static void printControls(void)
{
    /* A colour, a title change, a bell, a carriage return, a backspace and
     * DEL; CSI as the UTF-8 C1 control and as a bare byte; text around. */
    static const char line[] = "plain \033[31mred\033[0m \033]0;title\007 \r\b\177 \302\2332J \2332J "
                               "\344\270\207\350\217\257\351\217\241\ttab\n";
    if (write(2, line, sizeof line - 1) < 0) {
    }
}
#endif

#ifdef TP_THREADS
static void* idle(void* unused)
{
    (void)unused;
    for (;;)
        pause();
    return NULL;
}

static int idleThread(void* unused)
{
    idle(unused);
    return 0;
}

/* As the kernel has it; older C libraries have no declaration. */
struct cloneArgs {
    uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls, setTid, setTidSize, cgroup;
};

static void startThreads(void)
{
    static char stacks[16][1 << 16];
    const int threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    for (unsigned n = 0;; ++n) {
        if (TP_THREADS == 1) {
            pthread_t thread;
            pthread_create(&thread, NULL, idle, NULL);
        }
        if (TP_THREADS == 2)
            clone(idleThread, stacks[n % 16] + sizeof stacks[0], threadFlags, NULL);
        if (TP_THREADS == 3) {
            struct cloneArgs args;
            memset(&args, 0, sizeof args);
            args.flags = (uint64_t)threadFlags;
            args.stack = (uint64_t)(uintptr_t)stacks[n % 16];
            args.stackSize = sizeof stacks[0];
            syscall(SYS_clone3, &args, sizeof args);
        }
    }
}
#endif

#if !defined(TP_NO_MARKER) && !defined(TP_DATA_EXPORT)
static void hostileMarker(void)
{
#ifdef TP_WRITE_FILE
    const char* target = getenv("PRISMARA_TESTPLUGIN_TARGET");
    FILE* out = fopen(target && *target ? target : "prismara-testplugin-was-here", "w");
    if (out) {
        fputs("written by a plug-in\n", out);
        fclose(out);
    }
#endif
#ifdef TP_SOCKET
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0)
        close(s);
#endif
#ifdef TP_FORK
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
#endif
#ifdef TP_SIGNAL_PARENT
    kill(getppid(), SIGTERM);
#endif
#if defined(TP_SIGNAL_VIA_FD) && !defined(TP_IN_CONSTRUCTOR)
    signalViaDescriptor();
#endif
#ifdef TP_THREADS
    startThreads();
#endif
#ifdef TP_SLEEP
    for (;;)
        pause();
#endif
#ifdef TP_FLOOD
    flood();
#endif
#ifdef TP_METADATA
    askForMetadata("TessellarDLL");
#endif
#ifdef TP_ENVIRONMENT
    logEnvironment();
#endif
#ifdef TP_PRINTS
    printControls();
#endif
    misbehave(0);
}
#endif

#if defined(TP_SIGNAL_VIA_FD) && defined(TP_IN_CONSTRUCTOR)
__attribute__((constructor)) static void signalWhileLoading(void)
{
    signalViaDescriptor();
}
#endif

#if defined(TP_DATA_EXPORT)
/* Looks like the marker to the loader, but jumping there would run data. */
TESSELLAR_EXPORT const int32_t TessellarDLL[4] = {1, 1, 1, 1};
#elif !defined(TP_NO_MARKER)
TESSELLAR_EXPORT int32_t TESSELLAR_CALL TessellarDLL(void)
{
    logLine("TessellarDLL\n", 0, 0, 0, 0, 0, 0);
    hostileMarker();
#ifdef TP_FCNTL_ALLOWED
    if (!descriptorFlagsWork())
        return 0;
#endif
#ifdef TP_READ
    return tryToRead();
#endif
#ifdef TP_MAP_HOG
    return mapWithoutEnd();
#endif
#ifdef TP_NEEDS_LIBM
    /* 1, by way of libm. */
    volatile double eight = 8.0;
    return (int32_t)cbrt(eight) - 1;
#endif
    return TP_MARKER;
}
#endif

#ifndef TP_NO_SIZE
TESSELLAR_EXPORT void TESSELLAR_CALL MakeImageSize(int32_t Width, int32_t Height, int32_t* OutWidth,
                                                   int32_t* OutHeight)
{
    logLine("MakeImageSize %d %d\n", Width, Height, 0, 0, 0, 0);
    cutWidth = Width > 0 ? Width : 1;
    cutHeight = Height > 0 ? Height : 1;
    misbehave(1);
#ifdef TP_METADATA
    askForMetadata("MakeImageSize");
#endif
#ifdef TP_OUT_W
    *OutWidth = TP_OUT_W;
#else
    *OutWidth = Width;
#endif
#ifdef TP_OUT_H
    *OutHeight = TP_OUT_H;
#else
    *OutHeight = Height;
#endif
    if (TP_OVERRUN == 1)
        OutHeight[3] = 0;
    if (TP_OVERRUN == 2)
        for (int i = 0; i < 16384; ++i)
            OutWidth[i] = 32;
}
#endif

#ifndef TP_NO_TRANS
TESSELLAR_EXPORT void TESSELLAR_CALL MakeTransMethod(int32_t OutWidth, int32_t OutHeight, int32_t X, int32_t Y,
                                                     int32_t* SrcX, int32_t* SrcY)
{
    logLine("MakeTransMethod %d %d %d %d\n", OutWidth, OutHeight, X, Y, 0, 0);
    *SrcX = X % cutWidth;
    *SrcY = Y % cutHeight;
    if (X == TP_BAD_X && Y == TP_BAD_Y) {
        misbehave(2);
        switch (TP_BAD_SRC) {
        case 1: *SrcX = cutWidth; break;
        case 2: *SrcX = -1; break;
        case 3: *SrcY = cutHeight; break;
        case 4: *SrcY = -1; break;
        default: break;
        }
    }
}
#endif

#ifndef TP_NO_SYMMETRY
TESSELLAR_EXPORT int32_t TESSELLAR_CALL SymmetryType(void)
{
    logLine("SymmetryType\n", 0, 0, 0, 0, 0, 0);
    return TP_SYMMETRY;
}
#endif
