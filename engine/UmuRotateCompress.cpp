#include "engine/UmuRotateCompress.h"

#include "engine/UUnitMath.h"

#include <algorithm>
#include <cmath>

namespace prismara {

namespace {

// The side of the converted image: the square inscribed in the circle that
// fits the shorter side of the cut-out.
int RotateSide(int w, int h)
{
    const int m = std::min(w, h);
    return TruncToInt(m / std::sqrt(2.0L));
}

} // namespace

void TRotateCompress::MakeMap()
{
    const int W = CutWidth;
    const int H = CutHeight;
    const int S = RotateSide(W, H);

    FillIdentity(W, H);
    if (UseShuffle)
        ShuffleMap();

    for (int x = 0; x < S; ++x) {
        for (int y = 0; y < S; ++y) {
            const int dx = x - S / 2;
            const int dy = y - S / 2;
            const double r = static_cast<double>(std::sqrt(static_cast<long double>(dx * dx + dy * dy)));
            // atan2 of (0, 0) is 0, as the centre needs.
            const long double theta = std::atan2(static_cast<long double>(dy), static_cast<long double>(dx));
            const double phi = static_cast<double>(static_cast<long double>(Rotate) * theta);
            // Truncated toward the centre, not rounded.
            int sx = TruncToInt(std::cos(static_cast<long double>(phi)) * r) + W / 2;
            int sy = TruncToInt(std::sin(static_cast<long double>(phi)) * r) + H / 2;
            sx = std::clamp(sx, 0, W - 1);
            sy = std::clamp(sy, 0, H - 1);
            OutputMap[x][y] = SourceMap[sx][sy];
        }
    }
}

void TRotateCompress::DrawTile()
{
    const int S = RotateSide(CutWidth, CutHeight);
    OutputImage.setSize(2 * S - 2, 2 * S - 2);
    RenderConverted(S, S);
    MirrorBoth(S, S);
}

} // namespace prismara
