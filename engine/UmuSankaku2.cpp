#include "engine/UmuSankaku2.h"

namespace prismara {

void TSankaku2::ReadPixels()
{
    TSankaku::ReadPixels();
    // The right half of every row becomes the mirror image of the left half.
    const int W = CutWidth;
    const int H = CutHeight;
    for (int x = W / 2; x < W; ++x) {
        const TPixelCell* from = PixelBuffer[W - 1 - x];
        TPixelCell* to = PixelBuffer[x];
        for (int y = 0; y < H; ++y)
            to[y] = from[y];
    }
}

} // namespace prismara
