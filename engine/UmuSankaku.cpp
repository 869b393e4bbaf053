#include "engine/UmuSankaku.h"

#include "engine/UUnitMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace prismara {

void TSankaku::MakeMap()
{
    const int W = CutWidth;
    const long double s = std::sqrt(3.0L);
    const int half = W / 2;
    // Height of the triangle of side W, kept as a double as the geometry below
    // measures from it.
    const double hf = static_cast<double>((s / 2) * W);
    const int h = RoundHalfEven(hf);
    // Topmost row of column i inside the triangle, plus one row of margin.
    auto edge = [&](int i) { return TruncToInt(s * std::min(i, W - i)) + 1; };
    // Passes 3 and 4 land inside the filled region for every even width; a
    // position outside the table would be a fault of this code, not of input.
    auto source = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= SourceMapSide || y >= SourceMapSide)
            throw std::logic_error("triangle map reads outside the source map");
        return SourceMap[x][y];
    };

    // The shuffle exchanges entries over the whole W x H corner, also the rows
    // above the triangle that the fill below leaves alone; the identity gives
    // them cells of the cut-out, so nothing from outside it can be swapped in.
    FillIdentity(W, CutHeight);
    // The triangle's rows with a guard row repeating row h - 1 ...
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < h; ++y)
            SourceMap[x][y] = x * 256 + y;
        SourceMap[x][h] = x * 256 + (h - 1);
    }
    // ... and a guard column repeating column W - 1, up to row W.
    for (int y = 0; y <= W; ++y)
        SourceMap[W][y] = (W - 1) * 256 + y;

    if (UseShuffle)
        ShuffleMap();

    // The passes run in this order; where the margins of neighbouring
    // triangles overlap, the later pass wins.
    // Pass 1: the triangle standing, moved right by half.
    for (int i = 0; i < W; ++i)
        for (int j = 0; j <= edge(i); ++j)
            OutputMap[half + i][j] = source(i, j);

    // Pass 2: the triangle upside down, in the last third.
    for (int i = 0; i < W; ++i)
        for (int j = 0; j <= edge(i); ++j)
            if (j <= h)
                OutputMap[2 * W + i][h - j] = source(i, j);

    // Pass 3: the first hanging and the second standing triangle.
    for (int i = 0; i < W; ++i) {
        for (int k = 0; k <= edge(i); ++k) {
            const double u = static_cast<double>(((W - i) - k * s) / 2);
            const double v = static_cast<double>((s * (W - i) + k) / 2);
            const double sx = static_cast<double>(W / 2.0L + u);
            const double sy = static_cast<double>(hf - v);
            if (RoundHalfEven(sy) >= 0 && k <= h) {
                const std::int32_t c = source(RoundHalfEven(sx), RoundHalfEven(sy));
                OutputMap[i][h - k] = c;
                OutputMap[W + half + i][k] = c;
            }
        }
    }

    // Pass 4: the second hanging and the third standing triangle, the latter
    // wrapping round from the strip's end to its start.
    for (int i = 0; i < W; ++i) {
        for (int k = 0; k <= edge(i); ++k) {
            const double u = static_cast<double>((k * s - i) / 2);
            const double v = static_cast<double>((s * i + k) / 2);
            const double sx = static_cast<double>(W / 2.0L + u);
            const double sy = static_cast<double>(hf - v);
            if (RoundHalfEven(sy) >= 0 && k <= h) {
                const std::int32_t c = source(RoundHalfEven(sx), RoundHalfEven(sy));
                OutputMap[W + i][h - k] = c;
                OutputMap[(2 * W + half + i) % (3 * W)][k] = c;
            }
        }
    }
}

void TSankaku::DrawTile()
{
    const int W = CutWidth;
    const int h = RoundHalfEven((std::sqrt(3.0L) / 2) * W);
    OutputImage.setSize(3 * W, 2 * h - 2);
    RenderConverted(3 * W, h);
    // Only the rows are mirrored: the strip repeats across by itself.
    MirrorRows(h);
}

} // namespace prismara
