// Pictures with a long side: the bound is on the pixels in all, so a panorama
// far wider than any screen loads from each of the three formats, and a
// picture past the bound is refused with its size and the bound in the text.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

using namespace prismara;
using namespace prismara::test;

namespace {

// Past 16384 on the long side, yet 17000 x 600 is only 10,200,000 pixels, well under the 8192 x
// 8192 = 67,108,864 that the refusal test steps over.
constexpr int kWide = 17000;
constexpr int kHigh = 600;

// Smooth enough that JPEG keeps it within a few steps.
Colour Panorama(int x, int y)
{
    // Both ramps run from exactly 0 to 255: x = 16999 gives 16999 * 255 / 16999. The
    // multiplication comes first, or integer division would leave 0 everywhere but at the far
    // edge.
    return RgbColour(x * 255 / (kWide - 1), y * 255 / (kHigh - 1), 128);
}

// Builds the file by hand: a 14-byte file header, a 40-byte info header, then the rows. Header
// fields not set here stay zero, which for compression means plain uncompressed pixels. The rows
// are copied as they lie in memory, so the picture must hold three bytes a pixel in blue, green,
// red order.
void WriteBmp24(const Picture& picture, const std::string& path)
{
    // BMP rows are padded to a multiple of four bytes: 17 pixels take 51 bytes and a stride of 52,
    // while 17000 pixels take 51000 and need no padding.
    const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width()) * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(picture.height());
    std::vector<std::uint8_t> out(54 + pixels, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(picture.width()));
    put32(22, static_cast<std::uint32_t>(picture.height()));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < picture.height(); ++y) {
        // Bottom-up rows.
        std::uint8_t* row = out.data() + 54 + static_cast<std::size_t>(picture.height() - 1 - y) * stride;
        // Copies the pixel bytes alone, so any padding keeps the zeros the buffer was filled with.
        std::memcpy(row, picture.scanLine(y), static_cast<std::size_t>(picture.width()) * 3);
    }
    WriteBytes(path, out);
}

void WriteJpeg(const Picture& picture, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
    cinfo.input_components = 3;
    // Set before jpeg_set_defaults, which picks the stored colour space from it. The BGR order is
    // a libjpeg-turbo extension that takes the scan lines without swapping channels.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg wants a pointer to non-const samples, hence the copy into a row of our own.
        std::memcpy(row.data(), picture.scanLine(static_cast<int>(cinfo.next_scanline)), row.size());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // libjpeg leaves the stream open, and jpeg_finish_compress still writes to it, so it is closed
    // last.
    std::fclose(file);
}

// The largest difference in one channel, not the sum: (10, 20, 30) against (12, 15, 30) gives 5.
// The top byte is ignored.
int Distance(Colour a, Colour b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

} // namespace

TEST(LargePicture, APanoramaLoadsFromEachFormat)
{
    TempDir dir;
    const Picture panorama = MakePicture(kWide, kHigh, Panorama);
    WriteBmp24(panorama, dir.file("wide.bmp"));
    SavePng(panorama, dir.file("wide.png"));
    WriteJpeg(panorama, dir.file("wide.jpg"));
    struct Case {
        const char* name;
        int tolerance;
    };
    // BMP and PNG are lossless and must match exactly; JPEG may be off by up to 6 in a channel.
    for (const Case& c : {Case{"wide.bmp", 0}, Case{"wide.png", 0}, Case{"wide.jpg", 6}}) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_NO_THROW(LoadPictureFile(dir.file(c.name), p));
        ASSERT_EQ(p.width(), kWide);
        ASSERT_EQ(p.height(), kHigh);
        // Three corners, a point near the middle, and the columns on either side of 16384, where a
        // limit on the side length or a 14-bit coordinate would show.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWide - 1, 0}, std::pair{8500, 300},
                                   std::pair{16383, 10}, std::pair{16384, 10}, std::pair{kWide - 1, kHigh - 1}})
            EXPECT_LE(Distance(p.pixel(x, y), Panorama(x, y)), c.tolerance) << x << "," << y;
    }
}

// A file that claims a picture past the bound is refused from its header, and
// the text, in Japanese, says how large it is and how large a picture may be.
TEST(LargePicture, PastTheBoundIsRefusedWithItsSizeAndTheBound)
{
    TempDir dir;
    const Picture small = MakePicture(16, 8, Panorama);
    WriteBmp24(small, dir.file("big.bmp"));
    SavePng(small, dir.file("big.png"));
    WriteJpeg(small, dir.file("big.jpg"));
    // 8193 x 8192: one column past 8192 x 8192.
    auto bmp = ReadBytes(dir.file("big.bmp"));
    // Little-endian low halves of width and height: 01 20 is 0x2001 = 8193, 00 20 is 0x2000 =
    // 8192. The high halves are already zero, as the picture was 16 x 8.
    bmp[18] = 0x01, bmp[19] = 0x20, bmp[22] = 0x00, bmp[23] = 0x20;
    WriteBytes(dir.file("big.bmp"), bmp);
    auto jpg = ReadBytes(dir.file("big.jpg"));
    // Looks for the baseline frame header, FF C0. Two length bytes and one precision byte follow
    // the marker, so the big-endian height is at offset 5 and the width at 7.
    for (std::size_t i = 0; i + 8 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = 0x20, jpg[i + 6] = 0x00; // height
            jpg[i + 7] = 0x20, jpg[i + 8] = 0x01; // width
            break;
        }
    WriteBytes(dir.file("big.jpg"), jpg);
    // The PNG's header is checked by its CRC: rewrite it whole.
    auto png = ReadBytes(dir.file("big.png"));
    // The first chunk's data starts at 16, after the 8-byte signature, 4-byte length and 4-byte
    // type; width and height are big-endian.
    png[16] = 0, png[17] = 0, png[18] = 0x20, png[19] = 0x01;
    png[20] = 0, png[21] = 0, png[22] = 0x20, png[23] = 0x00;
    // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, but not the length.
    // It is stored right behind them, at 29, high byte first.
    const auto crc = static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    WriteBytes(dir.file("big.png"), png);

    for (const auto& [name, format] : {std::pair{"big.bmp", "BMP"}, std::pair{"big.png", "PNG"}, std::pair{"big.jpg", "JPEG"}}) {
        SCOPED_TRACE(name);
        // Starts as a known picture, so the comparison at the end shows that a refused load leaves
        // its target untouched.
        Picture target = small;
        try {
            LoadPictureFile(dir.file(name), target);
            ADD_FAILURE() << "loaded";
        } catch (const PictureError& e) {
            // The whole text is compared: a first line naming the file, then the reason with 8193
            // * 8192 = 67117056 pixels, 8192 more than 8192 x 8192.
            EXPECT_EQ(std::string(e.what()),
                      texts::Fill(texts::PictureCannotDecode, {dir.file(name)}) + "\r\n" +
                          texts::Fill(texts::PictureTooLarge,
                                      {format, "8193", "8192", "67117056", std::to_string(Picture::MaxPixels)}));
            EXPECT_EQ(textcheck::NotJapanese(e.what()), "");
        }
        EXPECT_EQ(target, small);
    }
}
