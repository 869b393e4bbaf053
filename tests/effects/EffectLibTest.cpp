/*
 * Tests ShadeOff, a 3x3 smoothing filter that changes its picture in place, and the small Min and
 * Max helpers. Expected values come from sums worked out by hand and from Smoothed, a slow
 * reference that writes to a second picture. Black and Noise build the inputs. As the filter
 * overwrites its input, a test that needs the old pixels takes its copy or its reference result
 * before the call.
 */
#include "effects/EffectLib.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace prismara;

namespace {

Picture Black(int w, int h, PixelFormat format = PixelFormat::pf24bit)
{
    Picture p(format);
    p.setSize(w, h);
    p.brushColour = 0;
    p.fillRect({0, 0, w, h});
    return p;
}

// Reseeds on every call, so equal size and seed give equal colours in either pixel format. Writing
// through setPixel keeps the picture independent of the byte layout of a row.
Picture Noise(int w, int h, std::uint64_t seed, PixelFormat format = PixelFormat::pf24bit)
{
    SetRandomSeed(seed);
    Picture p(format);
    p.setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, RgbColour(Random(256), Random(256), Random(256)));
    return p;
}

// The filter written out pixel by pixel through the slow accessors.
Picture Smoothed(const Picture& in)
{
    Picture out(PixelFormat::pf24bit);
    out.setSize(in.width(), in.height());
    // Coordinates outside the picture are clamped, so the edge pixel repeats: (-1, -1) reads (0,
    // 0).
    auto at = [&](int x, int y) {
        return in.pixel(std::clamp(x, 0, in.width() - 1), std::clamp(y, 0, in.height() - 1));
    };
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // The centre counts twice and its eight neighbours once, which makes the
                    // weights add up to the divisor 10.
                    const int weight = dx == 0 && dy == 0 ? 2 : 1;
                    const Colour c = at(x + dx, y + dy);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += weight * static_cast<int>((c >> (8 * ch)) & 0xFF);
                }
            out.setPixel(x, y, RgbColour(sum[0] / 10, sum[1] / 10, sum[2] / 10));
        }
    return out;
}

} // namespace

TEST(EffectLib, MinAndMax)
{
    EXPECT_EQ(Min(3, -2), -2);
    EXPECT_EQ(Min(-2, 3), -2);
    EXPECT_EQ(Max(3, -2), 3);
    EXPECT_EQ(Max(7, 7), 7);
}

TEST(ShadeOff, OneColourIsUnchanged)
{
    Picture p = Black(9, 5);
    p.brushColour = RgbColour(200, 13, 99);
    p.fillRect({0, 0, 9, 5});
    const Picture before = p;
    ShadeOff(p);
    EXPECT_TRUE(p == before);
}

TEST(ShadeOff, ASingleWhitePixelSpreadsIntoItsNeighbours)
{
    Picture p = Black(5, 5);
    p.setPixel(2, 2, 0xFFFFFF);
    ShadeOff(p);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool centre = x == 2 && y == 2;
            const bool neighbour = !centre && std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            // Centre: 2 * 255 / 10 = 51. Neighbour: 255 / 10 = 25, the fraction being cut off, not
            // rounded.
            const int v = centre ? 51 : neighbour ? 25 : 0;
            EXPECT_EQ(p.pixel(x, y), RgbColour(v, v, v)) << x << "," << y;
        }
}

TEST(ShadeOff, OnePixelPictureKeepsItsValue)
{
    // All nine reads land on the one pixel, so each channel gives 10c / 10 = c.
    for (Colour c : {Colour{0}, Colour{0xFFFFFF}, RgbColour(1, 128, 254)}) {
        Picture p = Black(1, 1);
        p.setPixel(0, 0, c);
        ShadeOff(p);
        EXPECT_EQ(p.pixel(0, 0), c);
    }
}

TEST(ShadeOff, CornersRepeatTheEdgePixels)
{
    // Channel values a b / c d: at the top-left the row above is row 0 and the
    // column to the left column 0, so the sum is 5a + 2b + 2c + d.
    Picture p = Black(2, 2);
    p.setPixel(0, 0, RgbColour(100, 0, 255));
    p.setPixel(1, 0, RgbColour(10, 50, 0));
    p.setPixel(0, 1, RgbColour(20, 60, 0));
    p.setPixel(1, 1, RgbColour(30, 255, 255));
    ShadeOff(p);
    // Gives 590 / 10 = 59, 475 / 10 = 47 and 1530 / 10 = 153.
    EXPECT_EQ(p.pixel(0, 0), RgbColour((500 + 20 + 40 + 30) / 10, (0 + 100 + 120 + 255) / 10, (1275 + 255) / 10));
    // Bottom-right: 5d + 2b + 2c + a.
    EXPECT_EQ(p.pixel(1, 1), RgbColour((150 + 20 + 40 + 100) / 10, (1275 + 100 + 120) / 10, (1275 + 255) / 10));
}

TEST(ShadeOff, EveryPixelReadsTheUnsmoothedPicture)
{
    // In a picture one pixel wide or high, both neighbours across it are the pixel itself.
    for (auto [w, h] : {std::pair{17, 11}, {1, 9}, {8, 1}, {2, 3}}) {
        Picture p = Noise(w, h, 6);
        const Picture want = Smoothed(p);
        ShadeOff(p);
        EXPECT_TRUE(p == want) << w << "x" << h;
    }
}

TEST(ShadeOff, ThirtyTwoBitInputIsConvertedAndStaysTwentyFourBit)
{
    Picture p32 = Noise(13, 7, 12, PixelFormat::pf32bit);
    Picture p24 = Noise(13, 7, 12, PixelFormat::pf24bit);
    ShadeOff(p32);
    ShadeOff(p24);
    EXPECT_EQ(p32.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_TRUE(p32 == p24);
    // 13 pixels of 3 bytes make 39, so the row carries no padding.
    EXPECT_EQ(p32.row(0).size(), 13u * 3);
}

TEST(ShadeOff, EmptyPictureIsLeftEmpty)
{
    Picture p;
    ShadeOff(p);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.pixelFormat(), PixelFormat::pf24bit);
}
