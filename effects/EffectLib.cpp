#include "effects/EffectLib.h"

#include <cstdint>
#include <cstring>
#include <utility>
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
    if (w == 0 || h == 0)
        return;

    // Every output reads the pixels as they were, never one already
    // smoothed. The rows below the one being written still are; the two
    // above it are kept as they were in two row buffers, so that a picture
    // at the size limit is never held twice.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> aboveRow(rowBytes);
    std::vector<std::uint8_t> hereRow(picture.scanLine(0), picture.scanLine(0) + rowBytes);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* here = hereRow.data();
        const std::uint8_t* above = y == 0 ? here : aboveRow.data();
        const std::uint8_t* below = y + 1 < h ? picture.scanLine(y + 1) : here;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t l = static_cast<std::size_t>(Max(0, x - 1)) * 3;
            const std::size_t c = static_cast<std::size_t>(x) * 3;
            const std::size_t r = static_cast<std::size_t>(Min(x + 1, w - 1)) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const int sum = above[l + ch] + above[c + ch] + above[r + ch] + here[l + ch] + 2 * here[c + ch] +
                                here[r + ch] + below[l + ch] + below[c + ch] + below[r + ch];
                out[c + ch] = static_cast<std::uint8_t>(sum / 10);
            }
        }
        // The row just written was kept as it was in hereRow; the next one is
        // still untouched in the picture.
        std::swap(aboveRow, hereRow);
        if (y + 1 < h)
            std::memcpy(hereRow.data(), picture.scanLine(y + 1), rowBytes);
    }
}

} // namespace prismara
