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
 * When the environment names a file in PRISMARA_TESTPLUGIN_LOG, every call is
 * appended to it as one line, so a test can see what the saver called, in
 * which order, even after the library is unloaded.
 */
#include "TessellarPlugin.h"

#include <stdio.h>
#include <stdlib.h>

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

static FILE* logFile;

static void logLine(const char* format, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    if (!logFile) {
        const char* path = getenv("PRISMARA_TESTPLUGIN_LOG");
        if (!path || !*path)
            return;
        logFile = fopen(path, "a");
        if (!logFile)
            return;
    }
    fprintf(logFile, format, a, b, c, d, e, f);
    fflush(logFile);
}

__attribute__((destructor)) static void closeLog(void)
{
    if (logFile)
        fclose(logFile);
    logFile = NULL;
}

#ifndef TP_NO_MARKER
TESSELLAR_EXPORT int32_t TESSELLAR_CALL TessellarDLL(void)
{
    logLine("TessellarDLL\n", 0, 0, 0, 0, 0, 0);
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
