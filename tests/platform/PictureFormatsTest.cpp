// WebP, HEIC, AVIF, TIFF and GIF files written by ImageMagick (and libheif's
// own encoder where ImageMagick drops the alpha plane), in tests/data/formats
// each beside ImageMagick's decoding of it as a PNG. Our decoders give the
// same pixels as that decoding, put over white by our PNG reader: exactly for
// the lossless files, within a small mean difference for the lossy ones.
// Broken copies fail with a text and leave the target as it was, and headers
// that claim more than the pixel bound are refused with the size in the text.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace prismara;
using namespace prismara::test;

namespace {

struct FormatCase {
    const char* file;
    PictureFileFormat format;
    const char* name; // the format's word in the texts
    bool lossless;
};

// Every committed file; see tests/data/formats/make-files for how each was made.
const FormatCase kCases[] = {
    {"lossless.webp", PictureFileFormat::Webp, "WebP", true},
    {"alpha.webp", PictureFileFormat::Webp, "WebP", true},
    {"animated.webp", PictureFileFormat::Webp, "WebP", true},
    {"lossy.webp", PictureFileFormat::Webp, "WebP", false},
    {"lossy-alpha.webp", PictureFileFormat::Webp, "WebP", false},
    {"rgb8.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"rgb16.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"grey8.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"grey16.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"palette.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"alpha.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"alpha16.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"pages.tif", PictureFileFormat::Tiff, "TIFF", true},
    {"plain.gif", PictureFileFormat::Gif, "GIF", true},
    {"interlaced.gif", PictureFileFormat::Gif, "GIF", true},
    {"transparent.gif", PictureFileFormat::Gif, "GIF", true},
    {"animated.gif", PictureFileFormat::Gif, "GIF", true},
    {"photo.heic", PictureFileFormat::Heif, "HEIF", false},
    {"alpha.heic", PictureFileFormat::Heif, "HEIF", false},
    {"photo.avif", PictureFileFormat::Heif, "AVIF", false},
    {"alpha.avif", PictureFileFormat::Heif, "AVIF", false},
};

std::string Describe(const FormatCase& c)
{
    return c.file;
}

std::filesystem::path Formats(const std::string& name)
{
    return TestData("formats/" + name);
}

Picture Expected(const FormatCase& c)
{
    return DecodePng(ReadBytes(Formats(std::string(c.file) + ".png")));
}

std::function<Picture(std::span<const std::uint8_t>)> DecoderOf(PictureFileFormat format)
{
    switch (format) {
    case PictureFileFormat::Webp: return DecodeWebp;
    case PictureFileFormat::Heif: return DecodeHeif;
    case PictureFileFormat::Tiff: return DecodeTiff;
    case PictureFileFormat::Gif: return DecodeGif;
    default: return DecodePng;
    }
}

// The mean of |a - b| over every sample of two pictures of one size.
double MeanDifference(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Colour p = a.pixel(x, y);
            const Colour q = b.pixel(x, y);
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        }
    return sum / (3.0 * a.width() * a.height());
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PictureError& e) {
        return e.what();
    }
    return "";
}

TEST(PictureFormats, DecodeAsImageMagickDoes)
{
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(Describe(c));
        Picture decoded;
        ASSERT_NO_THROW(LoadPictureFile(Formats(c.file).string(), decoded));
        const Picture expected = Expected(c);
        EXPECT_EQ(decoded.pixelFormat(), PixelFormat::pf24bit);
        ASSERT_EQ(decoded.width(), 96);
        ASSERT_EQ(decoded.height(), 64);
        ASSERT_EQ(expected.width(), 96);
        ASSERT_EQ(expected.height(), 64);
        if (c.lossless) {
            EXPECT_EQ(FirstDifference(decoded, expected), "");
        } else {
            EXPECT_LE(MeanDifference(decoded, expected), 2.5);
        }
    }
}

TEST(PictureFormats, TransparencyIsPutOverWhiteAsForPng)
{
    // The same picture with its alpha, lossless: the top rows are nearly
    // clear, so nearly white, the bottom ones keep their colour.
    const Picture webp = DecodeWebp(ReadBytes(Formats("alpha.webp")));
    const Picture tiff = DecodeTiff(ReadBytes(Formats("alpha.tif")));
    EXPECT_EQ(FirstDifference(webp, tiff), "");
    const Picture opaque = DecodeWebp(ReadBytes(Formats("lossless.webp")));
    // Clear on the left, opaque on the right.
    EXPECT_EQ(webp.pixel(0, 30), 0xFFFFFFu);
    EXPECT_EQ(webp.pixel(95, 30), opaque.pixel(95, 30));
    EXPECT_NE(webp.pixel(47, 30), opaque.pixel(47, 30));
    EXPECT_NE(webp.pixel(47, 30), 0xFFFFFFu);
    // A transparent GIF index is white too, and so is the canvas outside
    // every frame.
    const Picture gif = DecodeGif(ReadBytes(Formats("transparent.gif")));
    EXPECT_EQ(gif.pixel(0, 30), 0xFFFFFFu);
    EXPECT_NE(gif.pixel(95, 30), 0xFFFFFFu);
}

TEST(PictureFormats, FirstFrameOrPageOnly)
{
    // The second frame or page of these files is another picture altogether.
    const Picture colour = DecodeWebp(ReadBytes(Formats("lossless.webp")));
    EXPECT_EQ(FirstDifference(DecodeWebp(ReadBytes(Formats("animated.webp"))), colour), "");
    EXPECT_EQ(FirstDifference(DecodeTiff(ReadBytes(Formats("pages.tif"))), DecodeTiff(ReadBytes(Formats("rgb8.tif")))),
              "");
}

TEST(PictureFormats, ByContentWhateverTheName)
{
    TempDir dir;
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(Describe(c));
        const std::string wrong = dir.file(std::string(c.file) + ".bmp");
        WriteBytes(wrong, ReadBytes(Formats(c.file)));
        Picture byName;
        LoadPictureFile(Formats(c.file).string(), byName);
        Picture byContent;
        ASSERT_NO_THROW(LoadPictureAs(wrong, c.format, byContent));
        EXPECT_EQ(FirstDifference(byContent, byName), "");
        // Every other decoder refuses it with a text of its own.
        for (const PictureFileFormat other : AllPictureFormats) {
            if (other == c.format)
                continue;
            EXPECT_NE(ErrorOf([&] { LoadPictureAs(wrong, other, byContent); }), "");
        }
    }
}

TEST(PictureFormats, ExtensionsInAnyCase)
{
    struct Name {
        const char* name;
        PictureFileFormat format;
    };
    for (const Name& n : {Name{"a.webp", PictureFileFormat::Webp}, Name{"A.WEBP", PictureFileFormat::Webp},
                          Name{"IMG_0001.HEIC", PictureFileFormat::Heif}, Name{"x.heif", PictureFileFormat::Heif},
                          Name{"x.Avif", PictureFileFormat::Heif}, Name{"scan.tif", PictureFileFormat::Tiff},
                          Name{"scan.TIFF", PictureFileFormat::Tiff}, Name{"dir.png/chat.GiF", PictureFileFormat::Gif}}) {
        SCOPED_TRACE(n.name);
        EXPECT_TRUE(IsPictureFileName(n.name));
        EXPECT_EQ(PictureFormatFromName(n.name), n.format);
    }
    for (const char* name : {"a.webp.txt", "a.tga", "a.heics", "a.tiff2", "gif", "a.gif/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsPictureFileName(name));
        EXPECT_EQ(ErrorOf([&] { PictureFormatFromName(name); }), texts::Fill(texts::PictureWrongExtension, {name}));
    }
}

// Cut copies: every decoder notices the missing part, whether it is in the
// header, the pixels or only at the end, and says so without touching the
// target.
TEST(PictureFormats, TruncatedCopiesFail)
{
    TempDir dir;
    Picture target(PixelFormat::pf24bit);
    target.setSize(3, 2);
    const Picture before = target;
    for (const FormatCase& c : kCases) {
        const auto bytes = ReadBytes(Formats(c.file));
        for (const std::size_t keep : {std::size_t{0}, std::size_t{5}, std::size_t{20}, bytes.size() / 3,
                                       bytes.size() / 2, bytes.size() * 9 / 10, bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(keep));
            const std::string path = dir.file(std::string("cut-") + c.file);
            WriteBytes(path, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)});
            const std::string error = ErrorOf([&] { LoadPictureFile(path, target); });
            ASSERT_NE(error, "");
            EXPECT_EQ(error.rfind(texts::Fill(texts::PictureCannotDecode, {path}) + "\r\n", 0), 0u) << error;
            EXPECT_EQ(textcheck::NotJapanese(error), "") << error;
            EXPECT_EQ(error.find('\n', error.find("\r\n") + 2), std::string::npos) << "two lines: " << error;
            EXPECT_EQ(target, before);
        }
    }
}

// Damage where the decoder must see it: the structure that says where the
// pixels are and how they are coded.
TEST(PictureFormats, CorruptedCopiesFail)
{
    struct Damage {
        const char* file;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        std::string expected; // what the text starts with
    };
    auto replace = [](std::vector<std::uint8_t>& bytes, const std::string& what, const std::string& with) {
        const auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
        ASSERT_NE(at, bytes.end()) << what;
        std::copy(with.begin(), with.end(), at);
    };
    auto scramble = [](std::vector<std::uint8_t>& bytes, std::size_t from) {
        for (std::size_t i = from; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(bytes[i] * 73u + 41u);
    };
    const std::vector<Damage> cases = {
        {"lossless.webp", [&](auto& b) { replace(b, "VP8L", "VP8Q"); }, "WebP "},
        {"lossless.webp", [&](auto& b) { scramble(b, 21); }, "WebP "},
        {"lossy.webp", [&](auto& b) { b[23] ^= 0xFF; }, "WebP "}, // the VP8 frame's start code
        {"animated.webp", [&](auto& b) { replace(b, "VP8L", "VP8L\x01\x02\x03\x04\x05"); }, "WebP "}, // the first frame's header
        {"rgb8.tif", [&](auto& b) { b[4] = 0xF0, b[5] = 0xFF, b[6] = 0xFF; }, "TIFF "}, // the directory's offset
        {"rgb8.tif", [&](auto& b) { scramble(b, 8); }, "TIFF "},
        {"palette.tif", [&](auto& b) { scramble(b, 10); }, "TIFF "}, // the deflated strip
        {"plain.gif", [&](auto& b) { scramble(b, 13); }, "GIF "},
        {"interlaced.gif", [&](auto& b) { replace(b, std::string(1, ','), std::string(1, '#')); }, "GIF "},
        {"photo.heic", [&](auto& b) { replace(b, "iloc", "iloq"); }, "HEIF "},
        {"photo.heic", [&](auto& b) { scramble(b, 40); }, "HEIF "},
        {"photo.avif", [&](auto& b) { replace(b, "pitm", "pitq"); }, "AVIF "},
        {"alpha.avif", [&](auto& b) { replace(b, "av1C", "av1Q"); }, "AVIF "},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.file);
        auto bytes = ReadBytes(Formats(d.file));
        d.apply(bytes);
        const auto format = PictureFormatFromName(d.file);
        const std::string error = ErrorOf([&] { DecoderOf(format)(bytes); });
        EXPECT_EQ(error.rfind(d.expected, 0), 0u) << error;
        EXPECT_EQ(textcheck::NotJapanese(error), "") << error;
    }
}

// Tiny files whose headers claim more pixels than we load: each is refused
// from its header with the size it claims, so nothing of that size is ever
// allocated (the 2 GB address-space runs of the render tool check the same
// from outside).
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, bool big)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (big ? 24 - 8 * i : 8 * i));
}

// A lossless WebP header of the given size (each side at most 16384).
std::vector<std::uint8_t> WebpLossless(std::uint32_t width, std::uint32_t height)
{
    auto bytes = ReadBytes(Formats("lossless.webp"));
    const std::uint32_t bits = (width - 1) | ((height - 1) << 14);
    EXPECT_EQ(bytes[20], 0x2F);
    for (int i = 0; i < 4; ++i)
        bytes[21 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i < 3 ? bits >> (8 * i) : (bits >> 24) | (bytes[24] & 0xF0));
    return bytes;
}

// An extended WebP (VP8X) whose canvas is as given, with the animation flag.
std::vector<std::uint8_t> WebpCanvas(std::uint32_t width, std::uint32_t height)
{
    auto bytes = Bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0,
                        0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 3; ++i) {
        bytes[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((width - 1) >> (8 * i));
        bytes[27 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((height - 1) >> (8 * i));
    }
    Put32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8), false);
    return bytes;
}

// A classic little-endian TIFF, 8-bit RGB, one strip whose bytes are not there.
std::vector<std::uint8_t> TiffHeader(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = Bytes({'I', 'I', 42, 0, 8, 0, 0, 0});
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::vector<Entry> entries = {{256, 4, 1, width},     {257, 4, 1, height}, {258, 3, 1, 8},
                                        {259, 3, 1, 1},         {262, 3, 1, 2},      {273, 4, 1, 200},
                                        {277, 3, 1, 3},         {278, 4, 1, height}, {279, 4, 1, 0xFFFFFFF0u}};
    bytes.push_back(static_cast<std::uint8_t>(entries.size()));
    bytes.push_back(0);
    for (const Entry& e : entries) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 12, 0);
        bytes[at] = static_cast<std::uint8_t>(e.tag), bytes[at + 1] = static_cast<std::uint8_t>(e.tag >> 8);
        bytes[at + 2] = static_cast<std::uint8_t>(e.type);
        Put32(bytes, at + 4, e.count, false);
        if (e.type == 3)
            bytes[at + 8] = static_cast<std::uint8_t>(e.value), bytes[at + 9] = static_cast<std::uint8_t>(e.value >> 8);
        else
            Put32(bytes, at + 8, e.value, false);
    }
    bytes.resize(bytes.size() + 4 + 64, 0); // no next directory, a little padding
    return bytes;
}

// A GIF with a screen and a first frame of the given size, and two colours.
std::vector<std::uint8_t> GifHeader(std::uint16_t width, std::uint16_t height)
{
    auto lo = [](std::uint16_t v) { return v & 0xFF; };
    auto hi = [](std::uint16_t v) { return v >> 8; };
    return Bytes({'G', 'I', 'F', '8', '9', 'a', lo(width), hi(width), lo(height), hi(height), 0x80, 0, 0,
                  0, 0, 0, 255, 255, 255, // the palette
                  ',', 0, 0, 0, 0, lo(width), hi(width), lo(height), hi(height), 0,
                  2, 2, 0x4C, 0x01, 0, ';'});
}

// The HEIC or AVIF file with the size in its "ispe" box changed.
std::vector<std::uint8_t> HeifSize(const char* file, std::uint32_t width, std::uint32_t height)
{
    auto bytes = ReadBytes(Formats(file));
    const std::string ispe = "ispe";
    const auto at = std::search(bytes.begin(), bytes.end(), ispe.begin(), ispe.end());
    EXPECT_NE(at, bytes.end());
    const auto offset = static_cast<std::size_t>(at - bytes.begin()) + 8; // past the version and flags
    Put32(bytes, offset, width, true);
    Put32(bytes, offset + 4, height, true);
    return bytes;
}

TEST(PictureFormats, HeadersPastTheBoundAreRefused)
{
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        PictureFileFormat format;
        const char* name;
        std::uint64_t width, height;
    };
    const std::vector<Case> cases = {
        {"lossless WebP", WebpLossless(16384, 16384), PictureFileFormat::Webp, "WebP", 16384, 16384},
        {"lossless WebP, one past", WebpLossless(8193, 8192), PictureFileFormat::Webp, "WebP", 8193, 8192},
        {"animated WebP canvas", WebpCanvas(20000, 20000), PictureFileFormat::Webp, "WebP", 20000, 20000},
        {"TIFF", TiffHeader(100000, 100000), PictureFileFormat::Tiff, "TIFF", 100000, 100000},
        {"TIFF, one past", TiffHeader(8192, 8193), PictureFileFormat::Tiff, "TIFF", 8192, 8193},
        {"GIF", GifHeader(65535, 65535), PictureFileFormat::Gif, "GIF", 65535, 65535},
        {"GIF, one past", GifHeader(8193, 8192), PictureFileFormat::Gif, "GIF", 8193, 8192},
        {"HEIC", HeifSize("photo.heic", 20000, 20000), PictureFileFormat::Heif, "HEIF", 20000, 20000},
        {"AVIF", HeifSize("photo.avif", 8193, 8192), PictureFileFormat::Heif, "AVIF", 8193, 8192},
    };
    const std::string most = std::to_string(Picture::MaxPixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = ErrorOf([&] { DecoderOf(c.format)(c.bytes); });
        EXPECT_EQ(error, texts::Fill(texts::PictureTooLarge, {c.name, std::to_string(c.width), std::to_string(c.height),
                                                               std::to_string(c.width * c.height), most}));
    }
}

TEST(PictureFormats, NotOfTheFormatSaysWhichStartIsMissing)
{
    const auto png = ReadBytes(TestData("pngsuite/png/basn2c08.png"));
    EXPECT_EQ(ErrorOf([&] { DecodeWebp(png); }), texts::WebpNoSignature);
    EXPECT_EQ(ErrorOf([&] { DecodeHeif(png); }), texts::HeifNoSignature);
    EXPECT_EQ(ErrorOf([&] { DecodeTiff(png); }), texts::TiffNoSignature);
    EXPECT_EQ(ErrorOf([&] { DecodeGif(png); }), texts::GifNoSignature);
    for (const auto& decode : {DecoderOf(PictureFileFormat::Webp), DecoderOf(PictureFileFormat::Heif),
                               DecoderOf(PictureFileFormat::Tiff), DecoderOf(PictureFileFormat::Gif)})
        EXPECT_NE(ErrorOf([&] { decode({}); }), "");
}

} // namespace
