/*
 * TessellarPlugin.h - the interface of a Tessellar conversion plug-in.
 *
 * A conversion plug-in is a shared library that tells the saver, pixel by
 * pixel, where each pixel of the converted image is taken from in the cut-out
 * picture, and how the converted image is mirrored into the repeating tile.
 * The saver loads the library when it sets up a source picture, asks its
 * questions and unloads it again before the first frame is drawn; frames never
 * call it. A plug-in therefore keeps no state it can rely on between set-ups.
 *
 * Only 32-bit signed integers cross the interface: by value, or through a
 * pointer to an integer that the saver owns (out-parameters). No memory is
 * allocated across it, no strings or structures are passed.
 *
 * Coordinates: x counts columns from the left edge, y counts rows from the
 * bottom edge (the bottom row is y = 0), both from 0. This holds for the output
 * pixel handed to MakeTransMethod and for the source pixel it returns.
 *
 * The four exports, looked up by name in this order:
 *
 *   TessellarDLL()      marker; return 1. Anything else makes the saver warn
 *                       (error 13) but the plug-in is still used.
 *   MakeImageSize(Width, Height, &OutWidth, &OutHeight)
 *                       the size w x h of the converted image for a cut-out of
 *                       Width x Height; each side must be within 32..256.
 *   MakeTransMethod(OutWidth, OutHeight, X, Y, &SrcX, &SrcY)
 *                       the cut-out pixel (SrcX, SrcY) whose colour the
 *                       converted pixel (X, Y) takes; 0 <= SrcX < Width and
 *                       0 <= SrcY < Height.
 *   SymmetryType()      how the converted image becomes the tile:
 *                         1  unchanged                            w x h
 *                         2  mirrored about its last column       (2w - 2) x h
 *                         3  mirrored about its bottom row (y = 0) w x (2h - 2)
 *                         4  both                                 (2w - 2) x (2h - 2)
 *                       The mirrored halves do not repeat the edge column or
 *                       row, so the tile repeats without a seam.
 *
 * Calling order at every set-up: load; look up all four exports (when one is
 * missing nothing is called); TessellarDLL (possibly more than once);
 * MakeImageSize once; MakeTransMethod once per converted pixel, X over
 * 0..OutWidth - 1 in the outer loop and Y over 0..OutHeight - 1 in the inner
 * loop; SymmetryType once; unload. All calls come from one thread, one at a
 * time. A result that breaks a limit makes the set-up fail with an error
 * message naming the value; the saver never reads outside the cut-out.
 *
 * What a plug-in runs in (Linux)
 * ------------------------------
 * The saver, the settings dialog and prismara-render never load a plug-in
 * themselves: a helper program does, for one set-up, and ends. A plug-in
 * computes its map from the numbers it is given and needs nothing else; the
 * helper gives it no more:
 *
 *   - Environment: PATH=/usr/bin:/bin and the locale (LANG, LC_*), nothing
 *     else. No HOME, DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, session bus
 *     or other variable of the user's session; LD_PRELOAD and
 *     LD_LIBRARY_PATH are not passed either.
 *   - Files: it may read the system's library folders (/lib*, /usr/lib*,
 *     /usr/local/lib, /etc/ld.so.cache), its own file and the names in its
 *     own folder, where the kernel has Landlock; anything else fails with
 *     EACCES. What a path is (stat, lstat, access, readlink, statfs, opening
 *     with O_PATH) fails with EACCES everywhere, while loading too; fstat of
 *     what it has open works. Libraries it depends on must be found in the
 *     system's library folders (not beside it: $ORIGIN does not help).
 *   - No writing to files, no sockets, no processes or threads, no signals
 *     but to itself: trying ends the helper, and the set-up fails with
 *     error 7. Standard output and error go to the program's standard error,
 *     the first 4 KiB of them, with control characters (ESC and the like)
 *     shown as \xNN.
 *   - 5 seconds for everything from loading to SymmetryType, 256 MiB of data
 *     and 512 MiB of address space, an 8 MiB stack.
 *
 * Calling convention: the platform's C calling convention, arguments in the
 * order above. On 32-bit Windows, where the system convention is stdcall,
 * TESSELLAR_CALL selects it; elsewhere it is empty.
 *
 * Building a plug-in of your own on Linux
 * ---------------------------------------
 * Write a C (or C++) file that includes this header and defines the four
 * functions with TESSELLAR_EXPORT and TESSELLAR_CALL exactly as declared
 * below. Build it with every other symbol hidden, so that only the four
 * exports are visible:
 *
 *   gcc -std=c11 -O2 -Wall -Wextra -fPIC -fvisibility=hidden \
 *       -I/path/to/this/header -shared -o myconv.so myconv.c
 *
 * Check the exports with:  nm -D --defined-only myconv.so
 *
 * With CMake (3.13 or later):
 *
 *   add_library(myconv MODULE myconv.c)
 *   target_include_directories(myconv PRIVATE /path/to/this/header)
 *   set_target_properties(myconv PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden
 *                                           CXX_VISIBILITY_PRESET hidden)
 *
 * which produces myconv.so. Choose the file in the settings dialog under
 * "外部変換(&E)". The saver opens the name exactly as given: a name without a
 * slash is looked for along the system's library search path, not in the
 * current folder, so give the full path. The sample plug-in orb01 (orb01.c
 * beside this header) is installed as <prefix>/lib/<multiarch>/prismara/orb01.so
 * (from the Debian package: /usr/lib/x86_64-linux-gnu/prismara/orb01.so;
 * <prefix>/lib/prismara where there is no multiarch folder), this header
 * as <prefix>/include/prismara/TessellarPlugin.h. In a build tree it is
 * bin/orb01.so beside the programs.
 */
#ifndef TESSELLAR_PLUGIN_H
#define TESSELLAR_PLUGIN_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSELLAR_CALL __stdcall
#else
#define TESSELLAR_CALL
#endif

#if defined(_WIN32)
#define TESSELLAR_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define TESSELLAR_EXPORT __attribute__((visibility("default")))
#else
#define TESSELLAR_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The pointer types the saver looks the exports up as. */
typedef int32_t(TESSELLAR_CALL* TTessellarDLLProc)(void);
typedef void(TESSELLAR_CALL* TMakeImageSizeProc)(int32_t Width, int32_t Height, int32_t* OutWidth,
                                                 int32_t* OutHeight);
typedef void(TESSELLAR_CALL* TMakeTransMethodProc)(int32_t OutWidth, int32_t OutHeight, int32_t X, int32_t Y,
                                                   int32_t* SrcX, int32_t* SrcY);
typedef int32_t(TESSELLAR_CALL* TSymmetryTypeProc)(void);

/* The saver includes this header only for the pointer types above. */
#ifndef TESSELLAR_HOST
TESSELLAR_EXPORT int32_t TESSELLAR_CALL TessellarDLL(void);
TESSELLAR_EXPORT void TESSELLAR_CALL MakeImageSize(int32_t Width, int32_t Height, int32_t* OutWidth,
                                                   int32_t* OutHeight);
TESSELLAR_EXPORT void TESSELLAR_CALL MakeTransMethod(int32_t OutWidth, int32_t OutHeight, int32_t X, int32_t Y,
                                                     int32_t* SrcX, int32_t* SrcY);
TESSELLAR_EXPORT int32_t TESSELLAR_CALL SymmetryType(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* TESSELLAR_PLUGIN_H */
