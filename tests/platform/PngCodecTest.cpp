// PNG: the whole PngSuite, transparency over white in every colour type, and the
// PNG writer the tools use.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>
#include <png.h>

#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <optional>

using namespace prismara;
using namespace prismara::test;
using prismara::texts::Fill;
using prismara::textcheck::Lead;

namespace {

// Checks the PNG decoder against the files of a public test suite and against small pictures made
// here, and the PNG writer by loading back what it wrote. SuiteFiles sorts the suite by name: a
// leading x marks a corrupt file, which must fail with a PictureError, and the others must load.
// WritePng turns a PngLayout into a file through libpng, independently of the writer under test,
// and Over works out the expected colour of a partly transparent pixel over white. Damaged inputs
// are cut from a good file or given a changed size in the header.
std::vector<std::string> SuiteFiles(bool corrupt)
{
    std::vector<std::string> files;
    for (const auto& entry : TestDataFolder("pngsuite/png")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

Picture Suite(const std::string& name)
{
    return DecodePng(ReadBytes(TestData("pngsuite/png/" + name)));
}

// Width and height straight from the IHDR chunk.
std::pair<int, int> HeaderSize(const std::vector<std::uint8_t>& file)
{
    // PNG stores its numbers with the highest byte first. No length is checked, so the file must
    // hold at least the 24 bytes read here.
    auto be32 = [&](std::size_t at) {
        return static_cast<int>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    };
    // 8 bytes of signature, 4 of chunk length and 4 of chunk type put the width at 16 and the
    // height at 20.
    return {be32(16), be32(20)};
}

// A PNG of raw rows in any colour type and depth, written with libpng.
struct PngLayout {
    int width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Needed for the palette colour type and left empty for the grey and RGB layouts here.
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha; // tRNS for a palette
    std::optional<png_color_16> transparent; // tRNS for grey or RGB
    // One entry per line, height in all, with samples packed as in the file: two 1-bit pixels
    // share one byte, and 16-bit samples go high byte first. libpng reads a full row from each
    // pointer, so a short entry would be read past its end.
    std::vector<std::vector<png_byte>> rows;
};

// Returns void because ASSERT_NE and FAIL leave the function with a plain return. They do not stop
// the calling test.
void WritePng(const std::string& path, const PngLayout& layout)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given above, libpng reports a failure by jumping back here, where
    // setjmp then returns non-zero. The writer and the file are released on this way out as well.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng could not write the test file";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), layout.bitDepth,
                 layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    // The list may be shorter than the palette; entries without an alpha are opaque. With {0} and
    // two colours, entry 0 is clear and entry 1 is solid.
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    if (layout.transparent) {
        png_color_16 t = *layout.transparent;
        // Grey and RGB pictures name one transparent colour instead of a list, so the alpha
        // pointer is null and its count 0.
        png_set_tRNS(png, info, nullptr, 0, &t);
    }
    // Writes the header, palette and transparency chunks, so they must all be set by now and the
    // pixels can follow.
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& row : layout.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    // Runs all seven passes by itself for an interlaced picture, so the caller hands over the same
    // full rows either way.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

constexpr Colour kWhite = 0xFFFFFF;

// Alpha 0 gives 255 and alpha 255 gives c. Over(200, 64) is (12800 + 48705) / 255 = 241.2, so 241.
unsigned Over(unsigned c, unsigned a)
{
    // Straight from the definition, in floating point.
    return static_cast<unsigned>(std::lround((c * a + 255.0 * (255 - a)) / 255.0));
}

} // namespace

TEST(PngSuite, EveryValidFileLoadsAtItsSize)
{
    const auto files = SuiteFiles(false);
    // Guards against a missing or half-filled folder, with which the loop below would pass without
    // testing much.
    ASSERT_GT(files.size(), 140u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const auto bytes = ReadBytes(TestData("pngsuite/png/" + name));
        Picture p;
        ASSERT_NO_THROW(p = DecodePng(bytes));
        // The expected size is read from the bytes and not through the decoder, so a decoder
        // mistake cannot confirm itself.
        const auto [w, h] = HeaderSize(bytes);
        EXPECT_EQ(p.width(), w);
        EXPECT_EQ(p.height(), h);
        // Grey, palette and 16-bit files must come out as 24-bit too.
        EXPECT_EQ(p.pixelFormat(), PixelFormat::pf24bit);
    }
}

TEST(PngSuite, EveryCorruptFileFailsWithAText)
{
    const auto files = SuiteFiles(true);
    ASSERT_GE(files.size(), 14u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        try {
            DecodePng(ReadBytes(TestData("pngsuite/png/" + name)));
            ADD_FAILURE() << "loaded";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("PNG ", 0), 0u) << e.what();
            // The prefix alone is 4 characters, so more than 8 means that some reason follows it.
            EXPECT_GT(std::string(e.what()).size(), 8u) << e.what();
        }
    }
}

// Files the suite makes of one picture in different ways: interlaced or not,
// other IDAT splits, compression levels, suggested palettes, and background
// chunks, which we do not use (transparency always goes over white).
TEST(PngSuite, OnePictureStoredInDifferentWaysDecodesTheSame)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Names are eight characters plus ".png", with i or n in fourth place for interlaced or not:
    // basi0g01.png is paired with basn0g01.png. The size files, which start with s, follow the
    // same pattern.
    for (const std::string& name : SuiteFiles(false))
        if (name.size() == 12 && name[3] == 'i' && (name.rfind("bas", 0) == 0 || name[0] == 's'))
            pairs.emplace_back(name, name.substr(0, 3) + "n" + name.substr(4));
    // Counted before the pairs listed by hand are added, so it proves that the rule on names found
    // its files.
    ASSERT_GT(pairs.size(), 30u);
    for (const char* same : {"oi1n0g16", "oi2n0g16", "oi4n0g16", "oi9n0g16"})
        pairs.emplace_back(std::string(same) + ".png", "basn0g16.png");
    for (const char* same : {"oi1n2c16", "oi2n2c16", "oi4n2c16", "oi9n2c16", "pp0n2c16", "ps1n2c16", "ps2n2c16"})
        pairs.emplace_back(std::string(same) + ".png", "basn2c16.png");
    for (const char* same : {"z03n2c08", "z06n2c08", "z09n2c08"})
        pairs.emplace_back(std::string(same) + ".png", "z00n2c08.png");
    for (const char* same : {"ps1n0g08", "ps2n0g08"})
        pairs.emplace_back(std::string(same) + ".png", "basn0g08.png");
    // These differ in their background chunk, so a decoder that used it would give different
    // colours in the clear parts.
    for (const char* same : {"tbgn3p08", "tbwn3p08", "tbyn3p08"})
        pairs.emplace_back(std::string(same) + ".png", "tbbn3p08.png");
    pairs.emplace_back("tbgn2c16.png", "tbbn2c16.png");
    pairs.emplace_back("bgan6a08.png", "basn6a08.png");
    pairs.emplace_back("bgwn6a08.png", "basn6a08.png");
    pairs.emplace_back("bgai4a08.png", "basi4a08.png");
    pairs.emplace_back("bgbn4a08.png", "basn4a08.png");
    pairs.emplace_back("bggn4a16.png", "basn4a16.png");
    pairs.emplace_back("bgyn6a16.png", "basn6a16.png");
    for (const auto& [a, b] : pairs)
        EXPECT_EQ(FirstDifference(Suite(a), Suite(b)), "") << a << " vs " << b;
}

TEST(PngSuite, TransparentPixelsComeOutWhite)
{
    // basn6a08 fades its alpha from 0 in the top-left corner; its tRNS cousin
    // tbwn0g16 has its transparent grey all around the edge.
    for (const char* name : {"basn6a08.png", "basn4a08.png", "basn6a16.png", "tbwn0g16.png", "tbbn3p08.png"}) {
        // Looks for some white but not white alone. The upper bound catches a decoder that treats
        // the whole picture as clear.
        const Picture p = Suite(name);
        int white = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                white += p.pixel(x, y) == kWhite;
        EXPECT_GT(white, 0) << name;
        EXPECT_LT(white, p.width() * p.height()) << name;
    }
}

// Two pixels in every colour type: an opaque one and one with transparency, the
// latter put over white by the definition.
TEST(PngCodec, TransparencyGoesOverWhiteInEveryColourType)
{
    TempDir dir;
    struct Case {
        const char* name;
        PngLayout layout;
        Colour first, second;
    };
    auto rgb = [](int r, int g, int b) { return png_color{static_cast<png_byte>(r), static_cast<png_byte>(g), static_cast<png_byte>(b)}; };
    std::vector<Case> cases;
    {
        // Pixel 1 uses entry 1 with alpha 64, so (200, 100, 50) becomes (241, 216, 204) over
        // white.
        PngLayout s{2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {rgb(10, 20, 30), rgb(200, 100, 50)}, {255, 64}, std::nullopt, {{0, 1}}};
        cases.push_back({"palette with tRNS", s, RgbColour(10, 20, 30), RgbColour(Over(200, 64), Over(100, 64), Over(50, 64))});
    }
    {
        // 0x40 is 01 in its two top bits, so the first pixel takes entry 0 and the second entry 1.
        // The single alpha covers entry 0.
        PngLayout s{2, 1, PNG_COLOR_TYPE_PALETTE, 1, false, {rgb(0, 0, 0), rgb(0, 0, 255)}, {0}, std::nullopt, {{0x40}}};
        cases.push_back({"1-bit palette, entry 0 clear", s, kWhite, RgbColour(0, 0, 255)});
    }
    {
        // The last field of png_color_16 is the grey value. 78 differs from it by one and must
        // stay opaque, so the match has to be exact.
        PngLayout s{2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, png_color_16{0, 0, 0, 0, 77}, {{77, 78}}};
        cases.push_back({"grey with tRNS", s, kWhite, RgbColour(78, 78, 78)});
    }
    {
        // 0x3A holds the grey values 3 and 10. The transparent value 3 is meant at 4 bits, before
        // scaling; 10 then becomes 10 * 17 = 170.
        PngLayout s{2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, png_color_16{0, 0, 0, 0, 3}, {{0x3A}}};
        cases.push_back({"4-bit grey with tRNS", s, kWhite, RgbColour(170, 170, 170)});
    }
    {
        PngLayout s{2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, png_color_16{0, 1, 2, 3, 0}, {{1, 2, 3, 1, 2, 4}}};
        cases.push_back({"RGB with tRNS", s, kWhite, RgbColour(1, 2, 4)});
    }
    {
        // The two pixels differ in the last byte alone, 0xBC against 0xBD. Comparing after the
        // reduction to 8 bits would make both transparent, so the match must use all 16 bits.
        PngLayout s{2, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, png_color_16{0, 0x1234, 0x5678, 0x9ABC, 0},
                  {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD}}};
        cases.push_back({"16-bit RGB with tRNS", s, kWhite, RgbColour(0x12, 0x56, 0x9A)});
    }
    {
        PngLayout s{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, std::nullopt, {{90, 255, 90, 100}}};
        cases.push_back({"grey and alpha", s, RgbColour(90, 90, 90), RgbColour(Over(90, 100), Over(90, 100), Over(90, 100))});
    }
    {
        // The first pixel has alpha 0, so its colour (250, 5, 0) must leave no trace in the white.
        PngLayout s{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, std::nullopt, {{250, 5, 0, 0, 40, 80, 120, 200}}};
        cases.push_back({"RGBA", s, kWhite, RgbColour(Over(40, 200), Over(80, 200), Over(120, 200))});
    }
    {
        // 16 bits scale to 8 with rounding: 0x10F0 is 16.87 / 255, so 17, where
        // keeping the high byte would give 16.
        PngLayout s{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, std::nullopt,
                  {{0xFF, 0xFF, 0x10, 0xF0, 0x00, 0x00, 0xFF, 0xFF, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x80, 0x00}}};
        // The second pixel's samples scale cleanly: 0x1000 / 257 is 15.94, so 16, and the alpha
        // 0x8000 / 257 is 127.502, so 128.
        cases.push_back({"16-bit RGBA", s, RgbColour(255, 17, 0),
                         RgbColour(Over(0x10, 0x80), Over(0x20, 0x80), Over(0x30, 0x80))});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is written anew for each case; opening with "wb" drops the previous
        // content.
        WritePng(dir.file("t.png"), c.layout);
        Picture p;
        ASSERT_NO_THROW(LoadPictureFile(dir.file("t.png"), p));
        ASSERT_EQ(p.width(), 2);
        EXPECT_EQ(p.pixel(0, 0), c.first);
        EXPECT_EQ(p.pixel(1, 0), c.second);
    }
}

TEST(PngCodec, InterlacedAlphaPictureMatchesTheSamePictureNotInterlaced)
{
    TempDir dir;
    // 11 x 9 is no multiple of the 8 x 8 interlacing pattern, so the passes end in partial blocks
    // at the right and bottom.
    PngLayout s{11, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, std::nullopt, {}};
    for (int y = 0; y < s.height; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < s.width; ++x)
            for (int v : {x * 20, y * 25, 255 - x * 10, (x * 31 + y * 17) % 256})
                row.push_back(static_cast<png_byte>(v));
        s.rows.push_back(row);
    }
    WritePng(dir.file("plain.png"), s);
    // Only the flag changes; the rows are shared, so a difference between the two pictures must
    // come from interlacing.
    s.interlaced = true;
    WritePng(dir.file("interlaced.png"), s);
    const Picture plain = DecodePng(ReadBytes(dir.file("plain.png")));
    const Picture interlaced = DecodePng(ReadBytes(dir.file("interlaced.png")));
    EXPECT_EQ(FirstDifference(plain, interlaced), "");
    // A fixed value, as two pictures that are wrong in the same way would still match. At (3, 2)
    // the alpha is 93 + 34 = 127, and red 60 becomes 158.
    EXPECT_EQ(plain.pixel(3, 2), RgbColour(Over(60, 127), Over(50, 127), Over(225, 127)));
}

TEST(PngCodec, SavePngWritesWhatLoads)
{
    TempDir dir;
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        Picture p = MakePicture(17, 5, [](int x, int y) { return RgbColour(x * 15, y * 50, 255 - x); });
        p.setPixelFormat(format);
        SavePng(p, dir.file("out.png"));
        const auto bytes = ReadBytes(dir.file("out.png"));
        // The signature takes 8 bytes and the IHDR chunk with its length, type and CRC takes 25,
        // so offsets 24 and 25, bit depth and colour type, are safe to read.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(bytes[24], 8);
        // Both formats must be written as plain RGB and load back with the same colours; the
        // fourth byte of a 32-bit pixel is not stored as alpha.
        EXPECT_EQ(FirstDifference(DecodePng(bytes), p), "");
    }
}

TEST(PngCodec, SavePngFailsWithATextWhereItCannotWrite)
{
    TempDir dir;
    const Picture p = MakePicture(2, 2, [](int, int) { return kWhite; });
    // One path lies in a folder that does not exist, the other is itself a folder. Both must be
    // named in the text.
    for (const std::string& path : {dir.file("missing/out.png"), dir.path().string()}) {
        try {
            SavePng(p, path);
            ADD_FAILURE() << path;
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(SavePng(Picture(), dir.file("empty.png")), PictureError);
    // The refusal must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.png")));
}

TEST(PngCodec, DamagedFilesFailWithAText)
{
    const auto good = ReadBytes(TestData("pngsuite/png/basn2c08.png"));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const std::string most = std::to_string(Picture::MaxPixels);
    // Keeps the first n bytes; n must not be larger than the good file.
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Puts a new width at bytes 16 to 19 and a height at 20 to 23, highest byte first, and leaves
    // the pixel data as it was.
    auto withSize = [&](std::uint32_t w, std::uint32_t h) {
        auto b = good;
        for (int i = 0; i < 4; ++i) {
            b[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            b[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        // A correct CRC, so that only the size is wrong.
        const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), b.data() + 12, 17));
        // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored
        // right after them at 29. With a stale CRC the decoder could fail on that instead of on
        // the size.
        for (int i = 0; i < 4; ++i)
            b[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        return b;
    };
    // cut(8) keeps just the signature, cut(20) ends after the width, and the last 12 bytes are the
    // whole IEND chunk: length, type and CRC with no data. 16384 * 16384 is 268435456 pixels.
    // 2147483647 is the largest side the format allows, and twice that, 4294967294, no longer fits
    // a signed 32-bit number, so the text shows whether the product was taken in a wider type.
    const Case cases[] = {
        {"empty", {}, std::string(texts::PngNoSignature)},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, std::string(texts::PngNoSignature)},
        {"signature only", cut(8), std::string(texts::PngCutShort)},
        {"inside IHDR", cut(20), std::string(texts::PngCutShort)},
        {"inside IDAT", cut(good.size() / 2), ""},
        {"before IEND", cut(good.size() - 12), ""},
        {"wide, and its data is not there", withSize(17000, 4), ""},
        {"too many pixels", withSize(16384, 16384), Fill(texts::PictureTooLarge, {"PNG", "16384", "16384", "268435456", most})},
        // Past libpng's own limit on a side: still our text, with the reason.
        {"widest a PNG can be", withSize(0x7FFFFFFF, 2), Fill(texts::PictureTooLarge, {"PNG", "2147483647", "2", "4294967294", most})},
        {"zero width", withSize(0, 32), ""},
    };
    for (const Case& c : cases) {
        try {
            DecodePng(c.bytes);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("PNG ", 0), 0u) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.name << ": " << e.what();
        }
    }
}
