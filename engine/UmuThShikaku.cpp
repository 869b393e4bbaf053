#include "engine/UmuThShikaku.h"

namespace prismara {

void ThTShikaku::MakeMap()
{
    const int W = CutWidth;
    FillIdentity(W, W);
    if (UseShuffle)
        ShuffleMap();
    // Bottom quarter, kept.
    for (int y = 0; y <= W / 2; ++y)
        for (int x = y; x <= W - 1 - y; ++x)
            OutputMap[x][y] = SourceMap[x][y];
    // Left quarter: the bottom one mirrored across x = y (on the diagonal the
    // same value as above).
    for (int x = 0; x <= W / 2; ++x)
        for (int y = x; y <= W - 1 - x; ++y)
            OutputMap[x][y] = SourceMap[y][x];
    // Upper-right half: what the two quarters hold, mirrored across
    // x + y = W - 1; every entry read lies strictly below that diagonal.
    for (int y = 1; y < W; ++y)
        for (int x = W - 1; x >= W - y; --x)
            OutputMap[x][y] = OutputMap[W - 1 - y][W - 1 - x];
}

} // namespace prismara
