/*
 * Blurs a picture from a private copy of its pixels, so the order of writing cannot affect the
 * result. Min and Max pin each neighbour's row and column to the picture's edge. The weights add
 * up to 10, the divisor, so flat areas keep their colour.
 */
#include "effects/EffectLib.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace prismara {

int Min(int a, int b)
{
    return a < b ? a : b;
}

int Max(int a, int b)
{
    return a > b ? a : b;
}

void ShadeOff(Picture& picture)
{
    const int h = picture.height();
    const int w = picture.width();
    picture.setPixelFormat(PixelFormat::pf24bit);
    // Tested after the conversion, so an empty picture still changes format.
    if (w == 0 || h == 0)
        return;

    // The pixels as they were: every output reads only these, never a pixel
    // already smoothed. Filled completely before anything is written.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> copy(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(copy.data() + rowBytes * static_cast<std::size_t>(y), picture.scanLine(y), rowBytes);

    // Row -1 becomes 0 and row h becomes h - 1; in a picture one row high all three are row 0.
    auto rowOf = [&](int r) { return copy.data() + rowBytes * static_cast<std::size_t>(Max(0, Min(r, h - 1))); };
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* above = rowOf(y - 1);
        const std::uint8_t* here = rowOf(y);
        const std::uint8_t* below = rowOf(y + 1);
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t l = static_cast<std::size_t>(Max(0, x - 1)) * 3;
            const std::size_t c = static_cast<std::size_t>(x) * 3;
            const std::size_t r = static_cast<std::size_t>(Min(x + 1, w - 1)) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const int sum = above[l + ch] + above[c + ch] + above[r + ch] + here[l + ch] + 2 * here[c + ch] +
                                here[r + ch] + below[l + ch] + below[c + ch] + below[r + ch];
                // The sum is at most 2550, so no clamp is needed. A lone 255 on black becomes 51,
                // its neighbours 25.
                out[c + ch] = static_cast<std::uint8_t>(sum / 10);
            }
        }
    }
}

} // namespace prismara
