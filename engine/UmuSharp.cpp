#include "engine/UmuSharp.h"

#include "engine/UUnitMath.h"

#include <cmath>
#include <stdexcept>

namespace prismara {

namespace {

// The side of the converted image for a cut-out of width w.
int SharpSide(int w)
{
    return RoundHalfEven((std::sqrt(2.0L) * w) / 2);
}

} // namespace

void TSharp::MakeMap()
{
    const int W = CutWidth;
    const long double t = std::tan(PiExtended / 8);
    const long double c = std::cos(PiExtended / 8);
    const long double s = std::sin(PiExtended / 8);
    const long double c2 = c * c - s * s;
    const long double s2 = 2 * c * s;
    const int R = SharpSide(W);
    auto source = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= W || y >= W)
            throw std::logic_error("flower map reads outside the cut-out");
        return SourceMap[x][y];
    };

    FillIdentity(W, W);
    if (UseShuffle)
        ShuffleMap();

    for (int x = 0; x < R; ++x) {
        const int lim = RoundHalfEven(x * t);
        // The wedge itself.
        for (int y = 0; y <= lim; ++y)
            OutputMap[x][y] = SourceMap[x][y];
        // Between 22.5 and 45 degrees: mirrored back into the wedge across the
        // line at 22.5 degrees.
        for (int y = lim + 1; y <= x; ++y)
            OutputMap[x][y] = source(RoundHalfEven(x * c2 + y * s2), RoundHalfEven(x * s2 - y * c2));
    }
    // Above the diagonal: mirrored across x = y.
    for (int a = 0; a < R; ++a)
        for (int b = R - 1; b >= a + 1; --b)
            OutputMap[a][b] = OutputMap[b][a];
}

void TSharp::DrawTile()
{
    const int R = SharpSide(CutWidth);
    OutputImage.setSize(2 * R - 2, 2 * R - 2);
    RenderConverted(R, R);
    MirrorBoth(R, R);
}

} // namespace prismara
