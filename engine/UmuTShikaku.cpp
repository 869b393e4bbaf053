#include "engine/UmuTShikaku.h"

namespace prismara {

// Square conversions use the width for both sides.
void TTShikaku::MakeMap()
{
    const int W = CutWidth;
    FillIdentity(W, W);
    if (UseShuffle)
        ShuffleMap();
    // Kept: x + y <= W - 1, the diagonal included.
    for (int y = 0; y < W; ++y)
        for (int x = 0; x <= W - 1 - y; ++x)
            OutputMap[x][y] = SourceMap[x][y];
    // The rest: mirror images across the diagonal x + y = W - 1.
    for (int y = 1; y < W; ++y)
        for (int x = W - 1; x >= W - y; --x)
            OutputMap[x][y] = SourceMap[W - 1 - y][W - 1 - x];
}

void TTShikaku::DrawTile()
{
    const int W = CutWidth;
    OutputImage.setSize(2 * W - 2, 2 * W - 2);
    RenderConverted(W, W);
    MirrorBoth(W, W);
}

} // namespace prismara
