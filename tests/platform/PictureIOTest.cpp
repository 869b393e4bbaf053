// Loading picture files by name or by a given format: the files that load, the
// clear errors for those that do not, and the target left alone on failure.

#include "TestFiles.h"
#include "TextChecks.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace prismara;
using namespace prismara::test;
using prismara::texts::Fill;
using prismara::textcheck::Lead;

namespace {

// The BMP and the PNG hold the same picture, 127 by 64: the tests decode the PNG with DecodePng
// and use it as the reference for pixels loaded from the BMP. Replace one of them only together
// with the other.
const std::string kBmp = TestData("bmpsuite/g/rgb24.bmp").string();
const std::string kPng = TestData("bmpsuite/reference/rgb24.png").string();
const std::string kJpeg = OwnData("colour.jpg").string();

// Turns the outcome of a load into text to compare. Only PictureError is caught, so an exception
// of another type escapes and fails the test; success gives a marker that matches none of the
// expected texts.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PictureError& e) {
        return e.what();
    }
    return "(no error)";
}

void Copy(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace

TEST(PictureIO, FormatFromTheExtensionInAnyCase)
{
    struct Case {
        const char* name;
        PictureFileFormat format;
    };
    // Only the last dot of the last path part counts: "dir.png/photo.jpeg" is a JPEG, and
    // "a.b.c.png" a PNG.
    for (const Case& c : {Case{"a.bmp", PictureFileFormat::Bitmap}, Case{"/x/y/A.BMP", PictureFileFormat::Bitmap},
                          Case{"photo.jpg", PictureFileFormat::Jpeg}, Case{"photo.JPeG", PictureFileFormat::Jpeg},
                          Case{"dir.png/photo.jpeg", PictureFileFormat::Jpeg}, Case{"x.Png", PictureFileFormat::Png},
                          Case{"a.b.c.png", PictureFileFormat::Png}})
        EXPECT_EQ(PictureFormatFromName(c.name), c.format) << c.name;
    // "a.bmp/" and "dir.png/file" have a known extension only in a folder part, and "abmp" has no
    // dot. The whole text must match, with the name exactly as it was passed in.
    for (const char* name : {"a.tga", "a.bmpx", "abmp", "a.bmp/", "dir.png/file", ".jpe", "", "a.jp g"}) {
        const std::string error = ErrorOf([&] { PictureFormatFromName(name); });
        EXPECT_EQ(error, Fill(texts::PictureWrongExtension, {name})) << name;
    }
}

TEST(PictureIO, EachFormatLoadsByItsNameAsA24BitPicture)
{
    TempDir dir;
    Copy(kBmp, dir.file("UPPER.BMP"));
    Copy(kJpeg, dir.file("photo.JPEG"));
    Copy(kPng, dir.file("shot.png"));
    const Picture reference = DecodePng(ReadBytes(kPng));
    for (const std::string name : {"UPPER.BMP", "photo.JPEG", "shot.png"}) {
        Picture p;
        ASSERT_NO_THROW(LoadPictureFile(dir.file(name), p)) << name;
        EXPECT_EQ(p.pixelFormat(), PixelFormat::pf24bit) << name;
        EXPECT_FALSE(p.empty());
    }
    // Only the BMP is compared pixel by pixel, since the reference is the same picture; the JPEG
    // is a different fixture.
    Picture bmp;
    LoadPictureFile(dir.file("UPPER.BMP"), bmp);
    EXPECT_EQ(FirstDifference(bmp, reference), "");
}

TEST(PictureIO, LoadPictureAsIgnoresTheName)
{
    TempDir dir;
    Copy(kPng, dir.file("really-a-png.bmp"));
    Copy(kBmp, dir.file("really-a-bmp.txt"));
    Picture p;
    // LoadPictureFile goes by the extension, so PNG bytes named .bmp reach the BMP decoder and
    // fail there.
    EXPECT_NE(ErrorOf([&] { LoadPictureFile(dir.file("really-a-png.bmp"), p); }).find(texts::BmpNotBm),
              std::string::npos);
    // The JPEG text has arguments that depend on the file, so only the part before its first
    // placeholder is looked for.
    EXPECT_NE(ErrorOf([&] { LoadPictureAs(dir.file("really-a-png.bmp"), PictureFileFormat::Jpeg, p); })
                  .find(Lead(Fill(texts::JpegNotJpeg, {}))),
              std::string::npos);
    ASSERT_NO_THROW(LoadPictureAs(dir.file("really-a-png.bmp"), PictureFileFormat::Png, p));
    EXPECT_EQ(FirstDifference(p, DecodePng(ReadBytes(kPng))), "");
    Picture q;
    ASSERT_NO_THROW(LoadPictureAs(dir.file("really-a-bmp.txt"), PictureFileFormat::Bitmap, q));
    EXPECT_EQ(q, p);
}

TEST(PictureIO, FilesThatCannotBeReadGiveAClearText)
{
    TempDir dir;
    WriteBytes(dir.file("plain.txt"), {'h', 'i'});
    std::filesystem::create_directory(dir.file("folder.png"));
    // The link's target is never created: the link itself exists, but following it finds nothing,
    // which counts as a missing file.
    std::filesystem::create_symlink(dir.file("gone.png"), dir.file("dangling.png"));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
    // loader has to find out the file type before such an open, or this test hangs.
    ASSERT_EQ(::mkfifo(dir.file("pipe.bmp").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string text;
    };
    // "plain.txt/inside.png" treats a regular file as a folder. The system reports that with a
    // different error code than an absent name, yet the user gets the same text.
    const Case cases[] = {
        {dir.file("missing.bmp"), Fill(texts::PictureFileMissing, {dir.file("missing.bmp")})},
        {dir.file("dangling.png"), Fill(texts::PictureFileMissing, {dir.file("dangling.png")})},
        {dir.file("plain.txt/inside.png"), Fill(texts::PictureFileMissing, {dir.file("plain.txt/inside.png")})},
        {dir.file("folder.png"), Fill(texts::PictureIsFolder, {dir.file("folder.png")})},
        {dir.file("pipe.bmp"), Fill(texts::PictureNotRegular, {dir.file("pipe.bmp")})},
        {"", std::string(texts::NoPictureFile)},
    };
    for (const Case& c : cases) {
        // Two formats, so that "missing.bmp" is also asked for as a PNG: these errors come from
        // the path and must not depend on the decoder chosen.
        for (PictureFileFormat format : {PictureFileFormat::Bitmap, PictureFileFormat::Png}) {
            Picture p;
            const std::string error = ErrorOf([&] { LoadPictureAs(c.path, format, p); });
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

TEST(PictureIO, UnreadableFileGivesTheSystemsReason)
{
    // Permission bits do not stop root, so the load would succeed and there would be no error to
    // check.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    Copy(kBmp, dir.file("locked.bmp"));
    std::filesystem::permissions(dir.file("locked.bmp"), std::filesystem::perms::none);
    Picture p;
    EXPECT_NE(ErrorOf([&] { LoadPictureFile(dir.file("locked.bmp"), p); }).find(Fill(texts::PictureFileCannotOpen, {dir.file("locked.bmp"), "Permission denied"})),
              std::string::npos);
}

TEST(PictureIO, FileLargerThanTheCapIsRefusedUnread)
{
    TempDir dir;
    // Sparse: takes no room on the disk.
    {
        // The temporary stream closes at the end of this statement, so the file exists before
        // resize_file, which needs an existing one.
        std::ofstream(dir.file("huge.bmp")).put('B');
    }
    // 536870913 bytes, one more than the 536870912 named in the expected text.
    std::filesystem::resize_file(dir.file("huge.bmp"), 512ull * 1024 * 1024 + 1);
    Picture p;
    EXPECT_NE(ErrorOf([&] { LoadPictureFile(dir.file("huge.bmp"), p); }).find(Fill(texts::PictureFileTooLarge, {dir.file("huge.bmp"), "536870912"})),
              std::string::npos);
}

// Every kind of failure, each of them after a picture was already there: its
// size, pixels, format and colours are all left as they were.
TEST(PictureIO, FailureLeavesTheTargetPictureUnchanged)
{
    TempDir dir;
    // The min keeps resize from growing a file shorter than the cut, which would pad it with
    // zeros.
    auto cutCopy = [&](const std::string& from, const std::string& name, std::size_t keep) {
        auto bytes = ReadBytes(from);
        bytes.resize(std::min(bytes.size(), keep));
        WriteBytes(dir.file(name), bytes);
    };
    // A row of 127 pixels takes 381 bytes, padded to 384, so 64 rows need 24576 bytes; 5000 ends
    // partway through the pixels.
    cutCopy(kBmp, "cut.bmp", 5000);
    cutCopy(kPng, "cut.png", 300);
    cutCopy(kJpeg, "cut.jpg", 200);
    WriteBytes(dir.file("empty.bmp"), {});
    WriteBytes(dir.file("empty.png"), {});
    WriteBytes(dir.file("empty.jpg"), {});
    auto huge = ReadBytes(kBmp);
    // The width is stored low byte first from offset 18, so 7F 00 becomes FF FF, or 65535.
    huge[18] = 0xFF; // width 0x7F -> 0x...FF: too wide
    huge[19] = 0xFF;
    WriteBytes(dir.file("wide.bmp"), huge);
    auto zero = ReadBytes(kBmp);
    zero[22] = 0; // height 64 -> 0
    WriteBytes(dir.file("zero.bmp"), zero);
    // The content is a good PNG; the name alone makes this one fail.
    Copy(kPng, dir.file("picture.gif"));

    // Size, 32-bit format and both colours differ from what a load would bring, so a partial
    // overwrite shows. The largest components are 6 * 30 = 180 and 2 * 80 = 160, so each pixel has
    // its own colour.
    Picture original = MakePicture(7, 3, [](int x, int y) { return RgbColour(x * 30, y * 80, 5); });
    original.setPixelFormat(PixelFormat::pf32bit);
    original.brushColour = 0x102030;
    original.penColour = 0x405060;
    for (const std::string name : {"cut.bmp", "cut.png", "cut.jpg", "empty.bmp", "empty.png", "empty.jpg", "wide.bmp",
                                   "zero.bmp", "picture.gif", "missing.png"}) {
        Picture target = original;
        const std::string error = ErrorOf([&] { LoadPictureFile(dir.file(name), target); });
        EXPECT_NE(error, "(no error)") << name;
        EXPECT_NE(error.find(name), std::string::npos) << "the text names the file: " << error;
        EXPECT_EQ(target.width(), 7) << name;
        EXPECT_EQ(target.height(), 3) << name;
        EXPECT_EQ(target.pixelFormat(), PixelFormat::pf32bit) << name;
        EXPECT_EQ(target.brushColour, 0x102030u);
        EXPECT_EQ(target.penColour, 0x405060u);
        // FirstDifference looks at size and pixels only, which is why the format and the colours
        // are checked separately above.
        EXPECT_EQ(FirstDifference(target, original), "") << name;
    }
}

TEST(PictureIO, SuccessReplacesThePixelsButKeepsBrushAndPen)
{
    Picture target = MakePicture(3, 3, [](int, int) { return 0x000000; });
    target.brushColour = 0x123456;
    target.penColour = 0x654321;
    LoadPictureFile(kBmp, target);
    EXPECT_EQ(target.width(), 127);
    EXPECT_EQ(target.height(), 64);
    EXPECT_EQ(target.brushColour, 0x123456u);
    EXPECT_EQ(target.penColour, 0x654321u);
    EXPECT_EQ(FirstDifference(target, DecodePng(ReadBytes(kPng))), "");
}
