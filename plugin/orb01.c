/*
 * orb01 - the sample conversion plug-in delivered with the saver.
 *
 * The converted image has the cut-out's size; every column x is rotated
 * cyclically by x rows, which slants the picture diagonally, and the result
 * is mirrored both ways into the tile.
 */
#include "TessellarPlugin.h"

TESSELLAR_EXPORT int32_t TESSELLAR_CALL TessellarDLL(void)
{
    return 1;
}

TESSELLAR_EXPORT void TESSELLAR_CALL MakeImageSize(int32_t Width, int32_t Height, int32_t* OutWidth,
                                                   int32_t* OutHeight)
{
    *OutWidth = Width;
    *OutHeight = Height;
}

/* OutWidth is not needed: the column stays where it is. X + Y is never
 * negative and OutHeight never 0, so the remainder is always a valid row. */
TESSELLAR_EXPORT void TESSELLAR_CALL MakeTransMethod(int32_t OutWidth, int32_t OutHeight, int32_t X, int32_t Y,
                                                     int32_t* SrcX, int32_t* SrcY)
{
    (void)OutWidth;
    *SrcX = X;
    *SrcY = (X + Y) % OutHeight;
}

TESSELLAR_EXPORT int32_t TESSELLAR_CALL SymmetryType(void)
{
    return 4;
}
