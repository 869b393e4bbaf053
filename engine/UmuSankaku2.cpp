#include "engine/UmuSankaku2.h"

namespace prismara {

void TSankaku2::ReadPixels()
{
    TSankaku::ReadPixels();
    // The right half of every row becomes the mirror image of the left half.
    MirrorCellRows(CutWidth, CutHeight);
}

} // namespace prismara
