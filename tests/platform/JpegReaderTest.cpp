// JPEG: grey, colour, progressive and four-channel files, and the ways a file
// can be cut short or lie about its size.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

using namespace prismara;
using namespace prismara::test;
using prismara::texts::Fill;
using prismara::textcheck::Lead;

namespace {

struct Expect {
    Point at;
    int r, g, b;
};

// The fixtures are 32 x 32 with 16 x 16 quarters: red, green / blue, grey 128
// (made with ImageMagick from that pattern at quality 92).
const Expect kQuarters[] = {{{8, 8}, 255, 0, 0}, {{24, 8}, 0, 255, 0}, {{8, 24}, 0, 0, 255}, {{24, 24}, 128, 128, 128}};
// The same in grey, as ImageMagick makes it: Rec. 709 weights .2126, .7152, .0722.
const Expect kGreyQuarters[] = {{{8, 8}, 54, 54, 54}, {{24, 8}, 182, 182, 182}, {{8, 24}, 18, 18, 18}, {{24, 24}, 128, 128, 128}};

void ExpectNear(const Picture& p, const Expect& e, int tolerance, const std::string& what)
{
    const Colour c = p.pixel(e.at.x, e.at.y);
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>((c >> 16) & 0xFF);
    EXPECT_LE(std::abs(r - e.r), tolerance) << what << " red at " << e.at.x << "," << e.at.y;
    EXPECT_LE(std::abs(g - e.g), tolerance) << what << " green at " << e.at.x << "," << e.at.y;
    EXPECT_LE(std::abs(b - e.b), tolerance) << what << " blue at " << e.at.x << "," << e.at.y;
}

// A four-channel JPEG written with libjpeg: every pixel the given CMYK samples,
// stored as given, with or without Adobe's marker.
std::vector<std::uint8_t> FourChannelJpeg(J_COLOR_SPACE stored, bool adobe, const std::array<std::uint8_t, 4>& sample)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row;
    for (unsigned x = 0; x < cinfo.image_width; ++x)
        row.insert(row.end(), sample.begin(), sample.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Offset of the first marker FF xx after the start of image, or npos.
std::size_t FindMarker(const std::vector<std::uint8_t>& b, std::uint8_t marker, std::size_t from = 2)
{
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker)
            return i;
    return std::string::npos;
}

void PutBigEndian16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

std::string ErrorOf(const std::vector<std::uint8_t>& bytes)
{
    try {
        DecodeJpeg(bytes);
    } catch (const PictureError& e) {
        return e.what();
    }
    return "(loaded)";
}

} // namespace

TEST(JpegReader, ColourGreyAndProgressiveFilesLoad)
{
    for (const char* name : {"colour.jpg", "progressive.jpg"}) {
        Picture p;
        ASSERT_NO_THROW(LoadPictureFile(OwnData(name).string(), p)) << name;
        EXPECT_EQ(p.width(), 32);
        EXPECT_EQ(p.height(), 32);
        EXPECT_EQ(p.pixelFormat(), PixelFormat::pf24bit);
        for (const Expect& e : kQuarters)
            ExpectNear(p, e, 8, name);
    }
    Picture grey;
    ASSERT_NO_THROW(LoadPictureFile(OwnData("grey.jpg").string(), grey));
    for (const Expect& e : kGreyQuarters)
        ExpectNear(grey, e, 4, "grey.jpg");
}

TEST(JpegReader, AdobeCmykFileComesOutInRgb)
{
    // ImageMagick writes CMYK as Adobe does: YCCK, inverted, with Adobe's marker.
    Picture p;
    ASSERT_NO_THROW(LoadPictureFile(OwnData("cmyk.jpg").string(), p));
    for (const Expect& e : kQuarters)
        ExpectNear(p, e, 10, "cmyk.jpg");
}

TEST(JpegReader, FourChannelFilesWithAndWithoutAdobesMarker)
{
    struct Case {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe;
        std::array<std::uint8_t, 4> sample;
        Expect expected;
    };
    // Inverted (Adobe) samples are ink left out: 255 is no ink. Plain samples
    // are ink: 0 is none. Red is full magenta and yellow, a dark red also some black.
    const Case cases[] = {
        {"Adobe CMYK red", JCS_CMYK, true, {255, 0, 0, 255}, {{5, 5}, 255, 0, 0}},
        {"Adobe CMYK dark red", JCS_CMYK, true, {255, 0, 0, 128}, {{5, 5}, 128, 0, 0}},
        {"Adobe YCCK blue", JCS_YCCK, true, {0, 0, 255, 255}, {{5, 5}, 0, 0, 255}},
        {"plain CMYK red", JCS_CMYK, false, {0, 255, 255, 0}, {{5, 5}, 255, 0, 0}},
        {"plain CMYK grey", JCS_CMYK, false, {0, 0, 0, 127}, {{5, 5}, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        Picture p;
        ASSERT_NO_THROW(p = DecodeJpeg(FourChannelJpeg(c.stored, c.adobe, c.sample))) << c.name;
        ExpectNear(p, c.expected, 3, c.name);
    }
}

TEST(JpegReader, EveryCutOfAFileFailsWithAText)
{
    for (const char* name : {"colour.jpg", "progressive.jpg", "grey.jpg", "cmyk.jpg"}) {
        const auto bytes = ReadBytes(OwnData(name));
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::string error = ErrorOf({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
            ASSERT_EQ(error.rfind("JPEG ", 0), 0u) << name << " cut at " << cut << ": " << error;
        }
    }
    const auto bytes = ReadBytes(OwnData("colour.jpg"));
    // Only the end-of-image marker missing: libjpeg would make do, we do not.
    EXPECT_EQ(ErrorOf({bytes.begin(), bytes.end() - 2}), Fill(texts::JpegCutShort, {"Premature end of JPEG file"}));
}

TEST(JpegReader, LyingSizesFailBeforeAnythingIsAllocated)
{
    const auto good = ReadBytes(OwnData("colour.jpg"));
    const std::size_t sof = FindMarker(good, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    struct Case {
        unsigned width, height;
        std::string text;
    };
    const std::string most = std::to_string(Picture::MaxPixels);
    // A long side alone is no reason to refuse: 20000 x 32 fails only because
    // its data is not there.
    for (const Case& c : {Case{20000, 32, Lead(Fill(texts::JpegCutShort, {}))}, Case{32, 20000, Lead(Fill(texts::JpegCutShort, {}))},
                          Case{32, 65535, "JPEG "},
                          Case{16384, 16384, Fill(texts::PictureTooLarge, {"JPEG", "16384", "16384", "268435456", most})},
                          Case{65500, 65500, Fill(texts::PictureTooLarge, {"JPEG", "65500", "65500", "4290250000", most})},
                          Case{0, 32, "JPEG "},
                          Case{32, 0, "JPEG "}, Case{64, 32, "premature end of data segment"},
                          Case{4096, 4096, "premature end of data segment"}}) {
        auto bytes = good;
        PutBigEndian16(bytes, sof + 5, c.height);
        PutBigEndian16(bytes, sof + 7, c.width);
        const std::string error = ErrorOf(bytes);
        EXPECT_EQ(error.rfind("JPEG ", 0), 0u) << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
}

TEST(JpegReader, NotAJpegFileFailsWithAText)
{
    EXPECT_EQ(ErrorOf({}), texts::JpegEmpty);
    EXPECT_EQ(ErrorOf(ReadBytes(TestData("pngsuite/png/basn2c08.png"))),
              Fill(texts::JpegNotJpeg, {"Not a JPEG file: starts with 0x89 0x50"}));
}

TEST(JpegReader, EndlessProgressiveScansAreCutOff)
{
    // The last scan of a progressive file, repeated: libjpeg only warns about
    // the odd progression, and would decode every repeat.
    const auto good = ReadBytes(OwnData("progressive.jpg"));
    std::size_t last = std::string::npos;
    for (std::size_t at = FindMarker(good, 0xDA); at != std::string::npos; at = FindMarker(good, 0xDA, at + 2))
        last = at;
    ASSERT_NE(last, std::string::npos);
    const std::size_t end = good.size() - 2; // EOI
    std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < 600; ++i)
        bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(last), good.begin() + static_cast<std::ptrdiff_t>(end));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    EXPECT_EQ(ErrorOf(bytes), Fill(texts::JpegTooManyScans, {"500"}));
    // A few repeats are within the bound and load.
    std::vector<std::uint8_t> few(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < 3; ++i)
        few.insert(few.end(), good.begin() + static_cast<std::ptrdiff_t>(last), good.begin() + static_cast<std::ptrdiff_t>(end));
    few.push_back(0xFF);
    few.push_back(0xD9);
    EXPECT_NO_THROW(DecodeJpeg(few));
}
