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
 *   TP_HOG=k                allocates and touches memory without end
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
 */
#ifdef TP_DATA_EXPORT
/* The header's prototypes would declare it a function. */
#define TESSELLAR_HOST
#endif
#include "TessellarPlugin.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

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
    misbehave(0);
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
