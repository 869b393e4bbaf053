// BT.601 limited-range planes: every row function this processor runs gives
// the rounded integer formula for every colour, whatever the fourth byte
// holds, at every row length and alignment, and writes nothing past the row.

#include "platform/Picture.h"
#include "platform/YCbCr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace prismara;

namespace {

// Compares the row converters and the whole-picture conversion with a formula worked out afresh
// for each pixel. Expected() stays in int, so a plane's byte is held against a number that was
// never cut to eight bits. The tests take the functions from YCbCrRowFunctions() one by one, first
// over the colours, then over row lengths and start addresses; the last test goes through
// PictureToYCbCr() instead. Where buffers are prefilled with kGuard, a changed guard byte means a
// write outside a plane.
struct Sample {
    int y, cb, cr;
};

Sample Expected(int r, int g, int b)
{
    // The 128 inside each sum rounds to nearest before the shift, and negative sums need a shift
    // that rounds down. Pure red (255, 0, 0) gives y = (16958 >> 8) + 16 = 82, cb = (-9562 >> 8) +
    // 128 = -38 + 128 = 90 and cr = 112 + 128 = 240.
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

constexpr std::uint8_t kGuard = 0xA5;

} // namespace

TEST(YCbCr, EveryFunctionGivesTheFormulaForEveryColour)
{
    // One row per red and green pair, blue running along it: 2^24 colours.
    constexpr int kRow = 256 * 256;
    std::vector<std::uint8_t> pixels(4 * kRow);
    std::vector<std::uint8_t> y(kRow), cb(kRow), cr(kRow);
    const auto functions = YCbCrRowFunctions();
    // An empty list would let the loop below pass without converting anything.
    ASSERT_GE(functions.size(), 1u);
    for (std::size_t f = 0; f < functions.size(); ++f) {
        SCOPED_TRACE("row function " + std::to_string(f));
        for (int r = 0; r < 256; ++r) {
            for (int i = 0; i < kRow; ++i) {
                // The low byte of i is blue and the high byte green: i = 0x1234 gives blue 0x34
                // and green 0x12. The bytes of a pixel lie in the order blue, green, red, unused.
                pixels[4 * i] = static_cast<std::uint8_t>(i & 0xFF);    // blue
                pixels[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);  // green
                pixels[4 * i + 2] = static_cast<std::uint8_t>(r);       // red
                // The unused byte takes every value too; it must not count.
                pixels[4 * i + 3] = static_cast<std::uint8_t>(i * 7 + r);
            }
            functions[f](pixels.data(), kRow, y.data(), cb.data(), cr.data());
            for (int i = 0; i < kRow; ++i) {
                const Sample want = Expected(r, i >> 8, i & 0xFF);
                // FAIL() returns from the test, so the first wrong colour is reported and the
                // remaining colours and functions are not run.
                if (y[i] != want.y || cb[i] != want.cb || cr[i] != want.cr) {
                    FAIL() << "r " << r << " g " << (i >> 8) << " b " << (i & 0xFF) << ": got " << int(y[i]) << " "
                           << int(cb[i]) << " " << int(cr[i]) << ", want " << want.y << " " << want.cb << " "
                           << want.cr;
                }
            }
        }
    }
}

TEST(YCbCr, EveryLengthAndAlignmentConvertsThatManyPixelsAndNoMore)
{
    constexpr int kMax = 131;
    // Eight spare pixels cover the shifted starts: the furthest row begins at byte 13 and reads 4
    // * 131 bytes, ending at 537 of 556.
    std::vector<std::uint8_t> pixels(4 * (kMax + 8));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (const YCbCrRowFunction convert : YCbCrRowFunctions()) {
        for (int offset = 0; offset < 4; ++offset) {
            for (int count = 0; count <= kMax; ++count) {
                SCOPED_TRACE("offset " + std::to_string(offset) + " count " + std::to_string(count));
                // Planes start off any vector boundary and end in guard bytes.
                std::vector<std::uint8_t> planes(3 * (kMax + 4), kGuard);
                // The planes lie kMax + 1 bytes apart, so even the longest row leaves a guard byte
                // before the next plane. At offset 3 they start at 4, 136 and 268, and the last
                // byte checked is 268 + 131 = 399 of 405.
                std::uint8_t* y = planes.data() + 1 + offset;
                std::uint8_t* cb = y + kMax + 1;
                std::uint8_t* cr = cb + kMax + 1;
                // The extra byte shifts which buffer byte serves as which channel. That does no
                // harm, as the expected values are read through the same pointer.
                const std::uint8_t* in = pixels.data() + 4 * offset + 1;
                convert(in, count, y, cb, cr);
                for (int i = 0; i < count; ++i) {
                    const Sample want = Expected(in[4 * i + 2], in[4 * i + 1], in[4 * i]);
                    ASSERT_EQ(y[i], want.y) << i;
                    ASSERT_EQ(cb[i], want.cb) << i;
                    ASSERT_EQ(cr[i], want.cr) << i;
                }
                // With a count of 0 this looks at the first byte of each plane, so an empty row
                // must write nothing at all.
                for (const std::uint8_t* plane : {y, cb, cr})
                    ASSERT_EQ(plane[count], kGuard);
                EXPECT_EQ(y[-1], kGuard);
            }
        }
    }
}

TEST(YCbCr, PicturesOfBothFormatsBecomeRowsWithoutPadding)
{
    for (const PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        SCOPED_TRACE(format == PixelFormat::pf24bit ? "24-bit" : "32-bit");
        Picture picture(format);
        // An odd width, so that 24-bit rows carry padding and 32-bit rows end
        // off a vector step.
        picture.setSize(77, 5);
        for (int row = 0; row < picture.height(); ++row)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, row, RgbColour(x * 3 + row * 40, 255 - x * 2, (x * x + row) & 0xFF));
        const std::size_t plane = 77 * 5;
        // One byte more than the three planes need, to catch a write past the end of the last.
        std::vector<std::uint8_t> planes(3 * plane + 1, kGuard);
        PictureToYCbCr(picture, planes.data(), planes.data() + plane, planes.data() + 2 * plane);
        for (int row = 0; row < picture.height(); ++row)
            for (int x = 0; x < picture.width(); ++x) {
                // The colour is read back because the red passed in above can reach 76 * 3 + 4 *
                // 40 = 388, more than a byte holds; what the picture stored is what has to be
                // converted.
                const Colour c = picture.pixel(x, row);
                // A Colour keeps red in its lowest byte and blue in its third, the reverse of the
                // byte order in a pixel row.
                const Sample want = Expected(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                // Rows follow each other at exactly 77 bytes in the planes, so pixel (3, 2) is at
                // 2 * 77 + 3 = 157.
                const std::size_t i = static_cast<std::size_t>(row) * 77 + x;
                ASSERT_EQ(planes[i], want.y) << x << "," << row;
                ASSERT_EQ(planes[plane + i], want.cb) << x << "," << row;
                ASSERT_EQ(planes[2 * plane + i], want.cr) << x << "," << row;
            }
        EXPECT_EQ(planes[3 * plane], kGuard);
    }
}
