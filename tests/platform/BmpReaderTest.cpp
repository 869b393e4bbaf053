// Every layout the BMP reader knows, written by a small encoder here and compared
// with a PNG of the same pixels; then files that lie about themselves.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <optional>

using namespace prismara;
using namespace prismara::test;
using prismara::textcheck::Lead;

namespace {

// Which bits of a pixel hold each channel. A mask of 0 means that the channel has no bits.
struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// How the encoder packs the rows. It is kept apart from the compression number in the header, so a
// variant has to set both: Rle8 goes with 1, Rle4 with 2 and Rle24 with 4 under the 64-byte
// header.
enum class Rle { None, Rle8, Rle4, Rle24 };

// Describes one file for EncodeBmp, which writes the values without checking that they agree. That
// lets the mask test below ask for headers that contradict themselves.
struct Variant {
    Variant(const char* n, std::uint32_t header, int bits, std::uint32_t comp = 0, bool down = false,
            std::optional<Masks> m = std::nullopt, Rle r = Rle::None)
        : name(n), headerSize(header), bitCount(bits), compression(comp), topDown(down), masks(m), rle(r)
    {
    }
    const char* name;
    // In bytes, and the choice of layout: 12 is the core header with 16-bit sizes, 64 the OS/2 2.x
    // one, and 40, 52, 56, 108 and 124 each extend the one before.
    std::uint32_t headerSize;
    int bitCount;
    std::uint32_t compression;
    // Stored as a negative height, which the core header's branch does not write, so the core
    // variants leave it false.
    bool topDown;
    std::optional<Masks> masks; // BI_BITFIELDS / BI_ALPHABITFIELDS
    Rle rle;
};

// A picture with the palette and the indices it was made from (for 1 to 8 bits).
struct Source {
    Picture picture;
    // Both this and the index stay empty for direct colours. The index runs row by row from the
    // top, pixel (x, y) at y * w + x.
    std::vector<Colour> palette;
    std::vector<int> index;
};

// Bits 0, 1 and 2 of n switch red, green and blue: 5 gives red and blue. Higher bits are ignored,
// so the colours repeat after eight.
Colour Primary(int n)
{
    // The eight colours whose channels are 0 or 255: exact in every bit-field layout.
    return RgbColour(n & 1 ? 255 : 0, n & 2 ? 255 : 0, n & 4 ? 255 : 0);
}

Source PaletteSource(int w, int h, int colours)
{
    Source s;
    // 37 is odd, so i * 37 % 256 differs for every index below 256. No two palette entries look
    // alike, and a wrongly read index shows up as a wrong colour.
    for (int i = 0; i < colours; ++i)
        s.palette.push_back(RgbColour(i * 37 % 256, 255 - i * 11 % 256, i * 5 % 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            // Runs of equal pixels and single ones, so RLE needs both kinds of run.
            s.index.push_back(x < w / 3 ? (y % colours) : ((x * 3 + y * 5) % colours));
    // The function given here looks up both the index and the palette, so both must be filled
    // before this line.
    s.picture = MakePicture(w, h, [&](int x, int y) { return s.palette[static_cast<std::size_t>(s.index[static_cast<std::size_t>(y * w + x)])]; });
    return s;
}

// Collects the file's bytes, least significant byte first as BMP stores its numbers. The header
// fields known only later are written as 0 and overwritten with put32.
struct Writer {
    std::vector<std::uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Overwrites four bytes that must already be there; it does not make the buffer longer.
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

// Scales each 8-bit channel to the width of its mask and moves it into place. With mask 0x7C00 the
// shift is 10 and the largest value 31, so 200 becomes (200 * 31 + 127) / 255 = 24, stored as
// 0x6000.
std::uint32_t Pack(Colour c, const Masks& m)
{
    auto channel = [](unsigned value, std::uint32_t mask) -> std::uint32_t {
        // countr_zero gives 32 for a zero mask, and shifting a 32-bit value by that much is
        // undefined.
        if (mask == 0)
            return 0;
        const int shift = std::countr_zero(mask);
        // 64 bits keep value * max from overflowing when a mask is wide.
        const std::uint64_t max = static_cast<std::uint64_t>(mask) >> shift;
        return static_cast<std::uint32_t>(((value * max + 127) / 255) << shift);
    };
    return channel(c & 0xFF, m.red) | channel((c >> 8) & 0xFF, m.green) | channel((c >> 16) & 0xFF, m.blue) |
           m.alpha; // opaque
}

// The row of pixels of file row r, RLE-encoded: runs of two or more equal pixels
// as encoded runs, the rest as literals of three or more (or encoded runs of one).
void EncodeRleRow(Writer& out, const Source& s, int y, Rle rle)
{
    const int w = s.picture.width();
    // What counts as equal for a run: the whole colour for RLE24, the palette index otherwise.
    auto value = [&](int x) -> std::uint32_t {
        if (rle == Rle::Rle24)
            return s.picture.pixel(x, y);
        return static_cast<std::uint32_t>(s.index[static_cast<std::size_t>(y * w + x)]);
    };
    auto emitPixel = [&](std::uint32_t v) {
        if (rle == Rle::Rle24) {
            // Blue goes first, as in the uncompressed 24-bit rows.
            out.u8((v >> 16) & 0xFF);
            out.u8((v >> 8) & 0xFF);
            out.u8(v & 0xFF);
        } else {
            out.u8(v);
        }
    };
    int x = 0;
    while (x < w) {
        int run = 1;
        // RLE4 runs alternate two indices; keep them to one here.
        while (x + run < w && run < 255 && value(x + run) == value(x))
            ++run;
        // Fewer than three pixels at the end of the row cannot form a literal, so they go out as
        // encoded runs, even of one.
        if (run >= 2 || w - x < 3) {
            out.u8(static_cast<unsigned>(run));
            // An RLE4 run alternates the two halves of its byte, so the index goes into both: 5 is
            // written as 0x55.
            if (rle == Rle::Rle4)
                out.u8(value(x) << 4 | value(x));
            else
                emitPixel(value(x));
            x += run;
            continue;
        }
        int n = 1;
        // Takes the next pixel as long as it does not start a run itself. For the values 1 2 3 3
        // it stops at n = 2, leaving the two 3s to an encoded run. The last pixel of the row has
        // no neighbour and is taken.
        while (x + n < w && n < 255 && (x + n + 1 >= w || value(x + n) != value(x + n + 1)))
            ++n;
        // After a zero byte the counts 1 and 2 mean end of picture and delta, so a literal this
        // short would be read as an escape. One pixel goes out as a run, and the loop looks again
        // from the next.
        if (n < 3) {
            out.u8(1);
            rle == Rle::Rle4 ? out.u8(value(x) << 4) : emitPixel(value(x));
            ++x;
            continue;
        }
        out.u8(0);
        out.u8(static_cast<unsigned>(n));
        std::size_t written = 0;
        if (rle == Rle::Rle4) {
            // Two indices share a byte, the first in the high half. An odd count leaves the last
            // low half 0: five pixels take three bytes.
            for (int i = 0; i < n; i += 2, ++written)
                out.u8(value(x + i) << 4 | (i + 1 < n ? value(x + i + 1) : 0));
        } else {
            for (int i = 0; i < n; ++i)
                emitPixel(value(x + i));
            written = static_cast<std::size_t>(n) * (rle == Rle::Rle24 ? 3 : 1);
        }
        // A literal is padded to an even number of bytes. The zero and the count before it are two
        // bytes and do not change that: three RLE24 pixels take 9 bytes and one of padding.
        if (written % 2 != 0)
            out.u8(0);
        x += n;
    }
    out.u8(0);
    out.u8(0); // end of row
}

// Builds a whole file in memory: file header, info header, masks, palette, then rows in file
// order. The file size and pixel offset are patched in once they are known. Indices are used up to
// 8 bits and the picture's colours above that.
std::vector<std::uint8_t> EncodeBmp(const Source& s, const Variant& v)
{
    const Picture& p = s.picture;
    const int w = p.width(), h = p.height();
    Writer out;
    out.u8('B');
    out.u8('M');
    out.u32(0); // file size, filled in below
    out.u32(0);
    out.u32(0); // pixel offset, filled in below
    const bool core = v.headerSize == 12;
    const bool os2 = v.headerSize == 64;
    const Masks masks = v.masks.value_or(Masks{});
    if (core) {
        // This header has no fields for compression, masks or palette length; after the palette,
        // the pixel offset is what shows where it ends.
        out.u32(12);
        out.u16(static_cast<unsigned>(w));
        out.u16(static_cast<unsigned>(h));
        out.u16(1);
        out.u16(static_cast<unsigned>(v.bitCount));
    } else {
        out.u32(v.headerSize);
        out.u32(static_cast<std::uint32_t>(w));
        // A negative height marks rows stored from the top; the cast keeps its two's complement
        // bits.
        out.u32(static_cast<std::uint32_t>(v.topDown ? -h : h));
        out.u16(1);
        out.u16(static_cast<unsigned>(v.bitCount));
        out.u32(v.compression);
        // The size of the pixel data stays 0 even for RLE, so those variants load only if the
        // reader finds the end of the data by itself.
        out.u32(0);
        out.u32(2835);
        out.u32(2835);
        // An 8-bit file made here has 64 colours instead of 256, so the reader must go by this
        // count.
        out.u32(v.bitCount <= 8 ? static_cast<std::uint32_t>(s.palette.size()) : 0);
        out.u32(0);
        if (os2) {
            // 24 bytes bring the 40 already written to 64.
            for (int i = 0; i < 24; ++i)
                out.u8(0);
        } else {
            // The longer headers grow by steps: three masks make 52 bytes, alpha 56, the colour
            // space with its twelve values 108, and four more values 124. Each test adds to the
            // ones before.
            if (v.headerSize >= 52) {
                out.u32(masks.red);
                out.u32(masks.green);
                out.u32(masks.blue);
            }
            if (v.headerSize >= 56)
                out.u32(masks.alpha);
            if (v.headerSize >= 108) {
                out.u32(0x73524742); // 'sRGB'
                for (int i = 0; i < 12; ++i)
                    out.u32(0);
            }
            if (v.headerSize >= 124)
                for (std::uint32_t f : {4u, 0u, 0u, 0u})
                    out.u32(f);
            // A 40-byte header has no room for masks, so they follow it and are not counted in its
            // size: three for compression 3, a fourth for 6.
            if (v.headerSize == 40 && v.masks) {
                out.u32(masks.red);
                out.u32(masks.green);
                out.u32(masks.blue);
                if (v.compression == 6)
                    out.u32(masks.alpha);
            }
        }
    }
    if (v.bitCount <= 8)
        for (Colour c : s.palette) {
            out.u8((c >> 16) & 0xFF);
            out.u8((c >> 8) & 0xFF);
            out.u8(c & 0xFF);
            // Palette entries are four bytes long, but three with the core header.
            if (!core)
                out.u8(0);
        }
    // Byte 10 holds the pixel offset. It can be set only now, with headers, masks and palette all
    // written.
    out.put32(10, static_cast<std::uint32_t>(out.bytes.size()));

    for (int r = 0; r < h; ++r) {
        // Rows go bottom-up unless the variant says otherwise: with h = 7, file row 0 is picture
        // row 6.
        const int y = v.topDown ? r : h - 1 - r;
        if (v.rle != Rle::None) {
            EncodeRleRow(out, s, y, v.rle);
            continue;
        }
        const std::size_t start = out.bytes.size();
        if (v.bitCount <= 8) {
            unsigned acc = 0;
            int filled = 0;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel ends up in the highest bits: at 4 bits, the indices 5 and 10
                // make 0x5A.
                acc = acc << v.bitCount | static_cast<unsigned>(s.index[static_cast<std::size_t>(y * w + x)]);
                filled += v.bitCount;
                if (filled == 8) {
                    out.u8(acc);
                    acc = 0;
                    filled = 0;
                }
            }
            // Moves the pixels of a part-filled byte up to its high end. Of 13 pixels at 1 bit,
            // five are left over and shift by 3.
            if (filled > 0)
                out.u8(acc << (8 - filled));
        } else {
            for (int x = 0; x < w; ++x) {
                const Colour c = p.pixel(x, y);
                if (v.bitCount == 24) {
                    out.u8((c >> 16) & 0xFF);
                    out.u8((c >> 8) & 0xFF);
                    out.u8(c & 0xFF);
                } else if (v.bitCount == 16) {
                    // Without masks, 16-bit pixels are 5-5-5 with the top bit unused.
                    out.u16(Pack(c, v.masks.value_or(Masks{0x7C00, 0x03E0, 0x001F, 0})));
                } else if (v.masks) {
                    out.u32(Pack(c, *v.masks));
                } else {
                    // Without masks the top byte is unused: fill it with noise.
                    out.u32(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) |
                            (static_cast<std::uint32_t>(x * 37 + y) & 0xFF) << 24);
                }
            }
        }
        // Rows are padded to four bytes counted from their own start, since the pixel data need
        // not begin at a multiple of four in the file. 13 pixels at 24 bits take 39 bytes and one
        // of padding.
        while ((out.bytes.size() - start) % 4 != 0)
            out.u8(0);
    }
    if (v.rle != Rle::None) {
        out.u8(0);
        out.u8(1); // end of picture
    }
    // Written last, when the length is final.
    out.put32(2, static_cast<std::uint32_t>(out.bytes.size()));
    return out.bytes;
}

// Chooses pixels that the variant can hold without loss, so that the comparison can be exact.
Source SourceFor(const Variant& v, int w, int h)
{
    // Gives 2, 4, 16 or 64 colours for 1, 2, 4 or 8 bits. The 8-bit palettes are short on purpose
    // of the min, and every index stays inside them.
    if (v.bitCount <= 8)
        return PaletteSource(w, h, 1 << std::min(v.bitCount, 6));
    Source s;
    // Channels that may not be 8 bits wide would round other values, so these layouts get the
    // eight primary colours. The test looks at the red mask alone: a byte in one of the three low
    // positions counts as exact, and anything else, 0xFF000000 included, takes the primaries.
    if (v.bitCount == 16 || (v.masks && (v.masks->red != 0xFF0000 && v.masks->red != 0xFF && v.masks->red != 0xFF00)))
        s.picture = MakePicture(w, h, [](int x, int y) { return Primary(x / 2 + y); });
    else
        s.picture = MakePicture(w, h, [](int x, int y) {
            // The first four columns share one colour, which gives RLE24 a run to encode; the rest
            // change from pixel to pixel.
            return x < 4 ? RgbColour(9, 99, 199) : RgbColour(x * 13 + y, x * 3 + 100, 255 - y * 7);
        });
    return s;
}

// Fields left out mean uncompressed, bottom-up, no masks and no RLE. A new entry must keep bit
// count, compression, masks and Rle in step, because the encoder does not check them.
const Variant kVariants[] = {
    {"pal1", 40, 1},
    {"pal2", 40, 2},
    {"pal4", 40, 4},
    {"pal8", 40, 8},
    {"pal8 top-down", 40, 8, 0, true},
    {"pal4 top-down", 40, 4, 0, true},
    {"pal8 OS/2 core header", 12, 8},
    {"pal1 OS/2 core header", 12, 1},
    {"pal8 OS/2 2.x header", 64, 8},
    {"pal8 V2 header", 52, 8},
    {"pal8 V3 header", 56, 8},
    {"pal8 V4 header", 108, 8},
    {"pal8 V5 header", 124, 8},
    {"rgb16 5-5-5", 40, 16},
    {"rgb16 5-5-5 top-down", 40, 16, 0, true},
    {"rgb16 5-6-5 bit fields", 40, 16, 3, false, Masks{0xF800, 0x07E0, 0x001F, 0}},
    {"rgb16 5-5-5 bit fields V5", 124, 16, 3, false, Masks{0x7C00, 0x03E0, 0x001F, 0}},
    {"rgb16 4-4-4 bit fields V2", 52, 16, 3, false, Masks{0x0F00, 0x00F0, 0x000F, 0}},
    {"rgb24", 40, 24},
    {"rgb24 top-down", 40, 24, 0, true},
    {"rgb24 OS/2 core header", 12, 24},
    {"rgb24 V5 header", 124, 24},
    {"rgb32", 40, 32},
    {"rgb32 top-down V4", 108, 32, 0, true},
    {"rgb32 bit fields", 40, 32, 3, false, Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
    {"rgb32 bit fields reversed", 40, 32, 3, false, Masks{0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
    {"rgb32 bit fields V2 high bytes", 52, 32, 3, false, Masks{0xFF000000, 0x00FF0000, 0x0000FF00, 0}},
    {"rgb32 10-10-10 bit fields", 40, 32, 3, false, Masks{0x3FF00000, 0x000FFC00, 0x000003FF, 0}},
    {"rgb32 alpha bit fields opaque", 40, 32, 6, false, Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
    {"rgba32 V5 opaque", 124, 32, 3, false, Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
    {"RLE8", 40, 8, 1, false, std::nullopt, Rle::Rle8},
    {"RLE8 V5", 124, 8, 1, false, std::nullopt, Rle::Rle8},
    {"RLE4", 40, 4, 2, false, std::nullopt, Rle::Rle4},
    {"RLE24 OS/2 2.x", 64, 24, 4, false, std::nullopt, Rle::Rle24},
};

} // namespace

TEST(BmpReader, EveryLayoutMatchesAPngOfTheSamePixels)
{
    TempDir dir;
    for (const Variant& v : kVariants) {
        // The widths reach different ends of a row: 13 and 31 leave part-filled bytes and need
        // padding, 16 fills its bytes exactly, and 1 x 1 is the smallest picture.
        for (const auto& [w, h] : {std::pair{13, 7}, std::pair{16, 3}, std::pair{1, 1}, std::pair{31, 2}}) {
            SCOPED_TRACE(std::string(v.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Source s = SourceFor(v, w, h);
            WriteBytes(dir.file("v.bmp"), EncodeBmp(s, v));
            SavePng(s.picture, dir.file("v.png"));
            Picture bmp, png;
            ASSERT_NO_THROW(LoadPictureFile(dir.file("v.bmp"), bmp));
            ASSERT_NO_THROW(LoadPictureFile(dir.file("v.png"), png));
            EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf24bit);
            // The PNG goes through the same loading function, and the source is compared as well,
            // so a change made alike to both loaded pictures does not go unseen.
            EXPECT_EQ(FirstDifference(bmp, png), "");
            EXPECT_EQ(FirstDifference(bmp, s.picture), "");
        }
    }
}

namespace {

// A file built byte by byte: 4 x 2 pixels, RLE8, palette of three colours.
std::vector<std::uint8_t> Rle8File(const std::vector<std::uint8_t>& data, int w = 4, int h = 2)
{
    // Adds no end mark of its own: the data is put in as given, so a case can leave the mark out
    // or stop in the middle of a code.
    Writer out;
    out.u8('B');
    out.u8('M');
    out.u32(0);
    out.u32(0);
    // The pixel offset: file header, info header and three palette entries of four bytes, 66 in
    // all.
    out.u32(14 + 40 + 12);
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(w));
    out.u32(static_cast<std::uint32_t>(h));
    out.u16(1);
    out.u16(8);
    out.u32(1);
    out.u32(static_cast<std::uint32_t>(data.size()));
    out.u32(0);
    out.u32(0);
    out.u32(3);
    out.u32(0);
    // Index 0 is red, 1 green and 2 blue, which is how to read the data bytes in the cases below.
    for (Colour c : {RgbColour(255, 0, 0), RgbColour(0, 255, 0), RgbColour(0, 0, 255)}) {
        out.u8((c >> 16) & 0xFF);
        out.u8((c >> 8) & 0xFF);
        out.u8(c & 0xFF);
        out.u8(0);
    }
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    return out.bytes;
}

constexpr Colour R = RgbColour(255, 0, 0), G = RgbColour(0, 255, 0), B = RgbColour(0, 0, 255), W = 0xFFFFFF;

} // namespace

// Deltas, early ends of rows and of the picture leave pixels white; rows are
// bottom-up.
TEST(BmpReader, RleEscapes)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::array<Colour, 8> expected; // top row, then bottom row
    };
    // In "delta up", 1, 2 puts a blue pixel at the bottom left and leaves x at 1. The escape 0, 2,
    // 1, 1 then moves one right and one up, so 1, 0 paints the third pixel of the top row red. The
    // last case loads without an end mark because both rows are full.
    const Case cases[] = {
        {"two rows", {4, 0, 0, 0, 2, 1, 2, 2, 0, 0, 0, 1}, {G, G, B, B, R, R, R, R}},
        {"delta right", {0, 2, 2, 0, 2, 1, 0, 1}, {W, W, W, W, W, W, G, G}},
        {"delta up", {1, 2, 0, 2, 1, 1, 1, 0, 0, 1}, {W, W, R, W, B, W, W, W}},
        {"end of picture early", {2, 1, 0, 1, 4, 2}, {W, W, W, W, G, G, W, W}},
        {"early end of row", {1, 0, 0, 0, 1, 1, 0, 1}, {G, W, W, W, R, W, W, W}},
        {"literal with padding", {0, 3, 2, 1, 0, 0, 1, 0, 0, 0, 0, 1}, {W, W, W, W, B, G, R, R}},
        {"every row filled, end mark missing", {4, 0, 0, 0, 4, 1, 0, 0}, {G, G, G, G, R, R, R, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_NO_THROW(p = DecodeBmp(Rle8File(c.data)));
        // The expected colours are listed from the top, so i % 4 is the column and i / 4 the row.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(p.pixel(i % 4, i / 4), c.expected[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(BmpReader, BrokenRleFailsWithAText)
{
    struct Case {
        std::vector<std::uint8_t> data;
        std::string text;
    };
    const std::string endsInside = Lead(texts::Fill(texts::FileEndsInside, {"BMP", texts::SectionRleData}));
    // For a picture of 4 x 2: a run and a literal of five pixels, a pixel after two row ends,
    // deltas five to the right and three up, data that stops with a row unfilled or holds nothing,
    // and escapes cut off before their bytes are complete.
    const Case cases[] = {
        {{5, 0, 0, 1}, texts::Fill(texts::BmpRlePastRow, {"0"})},
        {{0, 5, 1, 1, 1, 1, 1, 0, 0, 1}, texts::Fill(texts::BmpRlePastRow, {"0"})},
        {{0, 0, 0, 0, 1, 0, 0, 1}, std::string(texts::BmpRlePastTop)},
        {{0, 2, 5, 0, 0, 1}, std::string(texts::BmpRleDeltaOutside)},
        {{0, 2, 0, 3, 0, 1}, std::string(texts::BmpRleDeltaOutside)},
        {{4, 0, 0, 0}, std::string(texts::BmpRleNoEnd)},
        {{}, std::string(texts::BmpRleNoEnd)},
        {{0, 4, 1, 1}, endsInside},
        {{0, 2}, endsInside},
    };
    for (const Case& c : cases) {
        try {
            DecodeBmp(Rle8File(c.data));
            ADD_FAILURE() << c.text << ": loaded";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            // rfind from position 0 can match only at the start, so this asks that the message
            // begin with the format's name.
            EXPECT_EQ(std::string(e.what()).rfind("BMP ", 0), 0u) << e.what();
        }
    }
}

namespace {

// rgba32 V5 with the given alpha in every pixel of the left half and 255 in the right.
std::vector<std::uint8_t> AlphaFile(unsigned leftAlpha, unsigned rightAlpha)
{
    Source s;
    s.picture = MakePicture(4, 2, [](int, int) { return RgbColour(200, 100, 0); });
    Variant v{"rgba", 124, 32, 3, false, Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
    auto bytes = EncodeBmp(s, v);
    // The 124-byte header holds the masks itself and there is no palette, so the pixels follow
    // directly at byte 138.
    const std::size_t pixels = 14 + 124;
    // The alpha mask is the top byte of a little-endian pixel, hence + 3. Rows of four pixels take
    // 16 bytes without padding, so i % 4 is the column in either row.
    for (int i = 0; i < 8; ++i)
        bytes[pixels + static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(i % 4 < 2 ? leftAlpha : rightAlpha);
    return bytes;
}

} // namespace

TEST(BmpReader, AlphaIsPutOverWhiteUnlessAllOfItIsZero)
{
    struct Case {
        unsigned left, right;
        Colour leftColour, rightColour;
    };
    // With alpha 128 over white, 200 becomes (200 * 128 + 255 * 127) / 255 = 227, and 100 and 0
    // become 177 and 127. Alpha 0 gives white as long as some other pixel has alpha; when all of
    // it is 0 the colours are kept as they are.
    for (const Case& c : {Case{0, 255, W, RgbColour(200, 100, 0)}, Case{128, 255, RgbColour(227, 177, 127), RgbColour(200, 100, 0)},
                          Case{0, 0, RgbColour(200, 100, 0), RgbColour(200, 100, 0)}}) {
        const Picture p = DecodeBmp(AlphaFile(c.left, c.right));
        EXPECT_EQ(p.pixel(0, 0), c.leftColour) << c.left;
        EXPECT_EQ(p.pixel(1, 1), c.leftColour) << c.left;
        EXPECT_EQ(p.pixel(3, 0), c.rightColour) << c.left;
    }
}

namespace {

// An 8-bit, 4 x 2 file with a palette of two colours, then a change to it.
std::vector<std::uint8_t> Pal8File()
{
    // The result is 70 bytes long: 54 of headers, 8 of palette and two rows of 4 without padding.
    // The offsets and lengths in the tests below rest on this layout.
    Source s = PaletteSource(4, 2, 2);
    return EncodeBmp(s, Variant{"pal8", 40, 8});
}

// Overwrites two bytes, low byte first; both must lie inside the buffer.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// Each case spoils one sound file and expects an error that names the fault with the numbers found
// in the file.
TEST(BmpReader, LyingHeadersFailWithAText)
{
    struct Case {
        std::string text;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    using texts::Fill;
    const std::string most = std::to_string(Picture::MaxPixels);
    // Offsets changed here: 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28
    // bit count, 30 compression, 46 palette length. A pixel offset of 54 leaves no room for the
    // two colours, 20 lies inside the headers and 999 past the end. The height 0x80000000 is the
    // lowest negative number; its size, 2147483648, does not fit a signed 32-bit value.
    const Case cases[] = {
        {std::string(texts::BmpNotBm), [](auto& b) { b[0] = 'X'; }},
        {Fill(texts::BmpWidthNotPositive, {"0"}), [](auto& b) { Put32(b, 18, 0); }},
        {Fill(texts::BmpWidthNotPositive, {"-4"}), [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-4)); }},
        {std::string(texts::BmpHeightZero), [](auto& b) { Put32(b, 22, 0); }},
        // The bound is on all the pixels: the size and the bound are in the text.
        {Fill(texts::PictureTooLarge, {"BMP", "2147483647", "2", "4294967294", most}),
         [](auto& b) { Put32(b, 18, 0x7FFFFFFF); }},
        {Fill(texts::PictureTooLarge, {"BMP", "4", "2147483648", "8589934592", most}),
         [](auto& b) { Put32(b, 22, 0x80000000u); }},
        {Fill(texts::PictureTooLarge, {"BMP", "16384", "16384", "268435456", most}), [](auto& b) {
             // Neither side is extreme by itself; it is the product, 268435456, that passes the
             // bound.
             Put32(b, 18, 16384);
             Put32(b, 22, 16384);
         }},
        {Fill(texts::BmpPlanes, {"2"}), [](auto& b) { Put16(b, 26, 2); }},
        {Fill(texts::BmpBitCount, {"7", texts::BmpBitsRgb}), [](auto& b) { Put16(b, 28, 7); }},
        {Fill(texts::BmpBitCount, {"8", texts::BmpBitsRle4}), [](auto& b) { Put32(b, 30, 2); }},
        {Fill(texts::BmpCompression, {"9"}), [](auto& b) { Put32(b, 30, 9); }},
        {Fill(texts::BmpPaletteTooLong, {"1000", "2"}), [](auto& b) { Put32(b, 46, 1000); }},
        {Fill(texts::BmpPaletteTooLong, {"2", "0"}), [](auto& b) { Put32(b, 10, 54); }},
        {Lead(Fill(texts::BmpPixelOffset, {"999"})), [](auto& b) { Put32(b, 10, 999); }},
        {Lead(Fill(texts::BmpPixelOffset, {"20"})), [](auto& b) { Put32(b, 10, 20); }},
        {Fill(texts::BmpPixelsCutShort, {"8", "4"}), [](auto& b) { b.resize(b.size() - 4); }},
        {Fill(texts::BmpUnknownHeader, {"41"}), [](auto& b) { Put32(b, 14, 41); }},
        {Lead(Fill(texts::FileEndsInside, {"BMP", texts::SectionInfoHeader})), [](auto& b) { b.resize(30); }},
        {Lead(Fill(texts::FileEndsInside, {"BMP", texts::SectionFileHeader})), [](auto& b) { b.resize(9); }},
        {std::string(texts::BmpRleTopDown), [](auto& b) {
             // RLE8 fits the file's 8 bits, so the negative height is what is left to refuse.
             Put32(b, 30, 1);
             Put32(b, 22, static_cast<std::uint32_t>(-2));
         }},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so that no change carries over to the next.
        auto bytes = Pal8File();
        c.change(bytes);
        try {
            DecodeBmp(bytes);
            ADD_FAILURE() << c.text << ": loaded";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("BMP ", 0), 0u) << e.what();
        }
    }
}

TEST(BmpReader, BadColourMasksFailWithAText)
{
    struct Case {
        Masks masks;
        int bitCount;
        std::string text;
    };
    using texts::Fill;
    // 0xF0F0 has a gap between its bits; 0xF800 and 0x0FE0 share the bit 0x0800; 0x1F0000 starts
    // at bit 16 of a 16-bit pixel; and in the last case alpha covers the same bits as blue.
    for (const Case& c : {Case{{0xF0F0, 0, 0, 0}, 16, Fill(texts::BmpMaskNotOneRun, {texts::ChannelRed})},
                          Case{{0xF800, 0x0FE0, 0x1F, 0}, 16, Fill(texts::BmpMasksOverlap, {texts::ChannelRed, texts::ChannelGreen})},
                          Case{{0x1F0000, 0x7E0, 0x1F, 0}, 16, Fill(texts::BmpMaskPastPixel, {texts::ChannelRed, "16"})},
                          Case{{0xFF0000, 0xFF00, 0xFF, 0xFF}, 32, Fill(texts::BmpMasksOverlap, {texts::ChannelBlue, texts::ChannelAlpha})}}) {
        Source s;
        s.picture = MakePicture(2, 2, [](int, int) { return W; });
        // The 124-byte header carries all four masks, so alpha reaches the reader without
        // compression 6.
        const auto bytes = EncodeBmp(s, Variant{"masks", 124, c.bitCount, 3, false, c.masks});
        try {
            DecodeBmp(bytes);
            ADD_FAILURE() << c.text << ": loaded";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

TEST(BmpReader, IndexPastAShortPaletteIsBlack)
{
    auto bytes = Pal8File();
    const std::size_t pixels = 14 + 40 + 8;
    // 200 is far past the two palette entries. Rows are bottom-up, so the first pixel byte is (0,
    // 1) in the picture; it must load as black instead of failing.
    bytes[pixels] = 200; // bottom-left pixel
    const Picture p = DecodeBmp(bytes);
    EXPECT_EQ(p.pixel(0, 1), 0x000000u);
}
