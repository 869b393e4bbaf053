// prismara-render with sources in the later formats, run as a program: the
// unconverted tile (type 6) of an ImageMagick-written WebP, TIFF, GIF, HEIC or
// AVIF file is the same cut-out of ImageMagick's own decoding, a folder of
// only that format gives one of its pictures, and a broken copy ends the run
// with status 1 and the decoder's text, under an address-space limit of 2 GB.

#include "platform/PictureIO.h"
#include "platform/PictureTexts.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;

using tooltest::RunTool;
using tooltest::ToolRun;

fs::path Formats(const std::string& name)
{
    return fs::path(PRISMARA_TESTDATA_DIR) / "formats" / name;
}

struct Source {
    const char* file;
    bool lossless;
};

const Source kSources[] = {
    {"lossless.webp", true}, {"lossy.webp", false},    {"animated.webp", true}, {"rgb8.tif", true},
    {"rgb16.tif", true},     {"palette.tif", true},    {"alpha.tif", true},     {"plain.gif", true},
    {"transparent.gif", true}, {"interlaced.gif", true}, {"photo.heic", false},  {"alpha.heic", false},
    {"photo.avif", false},   {"alpha.avif", false},
};

// The cut-out the tile command is asked for: 64 x 64 at (16, 0) of a 96 x 64 picture.
constexpr int kAtX = 16;
constexpr int kSide = 64;

Picture ExpectedCut(const Source& s)
{
    Picture whole;
    LoadPictureAs(Formats(std::string(s.file) + ".png").string(), PictureFileFormat::Png, whole);
    Picture cut(PixelFormat::pf24bit);
    cut.setSize(kSide, kSide);
    cut.copyRect({0, 0, kSide, kSide}, whole, {kAtX, 0, kAtX + kSide, kSide});
    return cut;
}

double MeanDifference(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xFF) -
                                static_cast<int>((b.pixel(x, y) >> shift) & 0xFF));
    return sum / (3.0 * a.width() * a.height());
}

// Empty when the written tile is the expected cut-out: exactly, or for a
// lossy source within a mean difference of 2.5 steps.
std::string Compare(const Picture& written, const Picture& expected, bool lossless)
{
    if (written.width() != expected.width() || written.height() != expected.height())
        return "size " + std::to_string(written.width()) + "x" + std::to_string(written.height());
    if (lossless) {
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (written.pixel(x, y) != expected.pixel(x, y))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y);
        return "";
    }
    const double mean = MeanDifference(written, expected);
    return mean <= 2.5 ? "" : "mean difference " + std::to_string(mean);
}

// A sanitizer build's tool reserves terabytes of shadow memory at its start
// and cannot run under the limit at all: there the copies are run without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

class PictureFormatsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test::MakeTempFolder("prismara-formats-tool");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // A shell that lowers the address-space limit to 2 GB, then runs the tool.
        limited_ = dir_ / "limited";
        std::ofstream(limited_) << "#!/bin/sh\nulimit -v 2097152 || exit 99\nexec \"$@\"\n";
        fs::permissions(limited_, fs::perms::owner_all);
    }
    void TearDown() override { test::RemoveTempFolder(dir_); }

    ToolRun Tile(const std::vector<std::string>& source, const fs::path& out, bool limited = false)
    {
        std::vector<std::string> args = {"tile", "--no-settings", "--type", "6", "--unit-size", std::to_string(kSide),
                                         "--at", std::to_string(kAtX) + ",0", "--out", out.string()};
        args.insert(args.end(), source.begin(), source.end());
        return RunTool(dir_, args, limited ? limited_.string() : std::string());
    }

    fs::path dir_;
    fs::path limited_;
};

TEST_F(PictureFormatsTool, UnconvertedTileIsImageMagicksCutOut)
{
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.file);
        const fs::path out = dir_ / "tile.png";
        const ToolRun run = Tile({"--source", Formats(s.file).string()}, out);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Picture written;
        LoadPictureFile(out.string(), written);
        EXPECT_EQ(Compare(written, ExpectedCut(s), s.lossless), "");
        fs::remove(out);
    }
}

TEST_F(PictureFormatsTool, FolderOfOnlyThatFormat)
{
    // Two pictures of one format a folder; each tile is a cut-out of one of
    // them, and over a few seeds both are seen.
    struct Folder {
        const char* name;
        std::vector<Source> files;
    };
    const std::vector<Folder> folders = {{"webp", {{"lossless.webp", true}, {"lossy.webp", false}}},
                                         {"tiff", {{"rgb8.tif", true}, {"grey16.tif", true}}},
                                         {"gif", {{"plain.gif", true}, {"animated.gif", true}}},
                                         {"heic", {{"photo.heic", false}, {"alpha.heic", false}}},
                                         {"avif", {{"photo.avif", false}, {"alpha.avif", false}}}};
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.name);
        const fs::path folder = dir_ / f.name;
        fs::create_directory(folder);
        for (const Source& s : f.files)
            fs::copy_file(Formats(s.file), folder / s.file);
        std::vector<bool> seen(f.files.size(), false);
        for (int seed = 1; seed <= 12; ++seed) {
            const fs::path out = dir_ / "folder-tile.png";
            const ToolRun run = Tile({"--source-folder", folder.string(), "--seed", std::to_string(seed)}, out);
            ASSERT_EQ(run.status, 0) << run.err;
            Picture written;
            LoadPictureFile(out.string(), written);
            bool matched = false;
            for (std::size_t i = 0; i < f.files.size(); ++i)
                if (Compare(written, ExpectedCut(f.files[i]), f.files[i].lossless).empty())
                    matched = seen[i] = true;
            EXPECT_TRUE(matched) << "seed " << seed;
            fs::remove(out);
        }
        EXPECT_EQ(seen, std::vector<bool>(f.files.size(), true)) << "every picture of the folder is picked";
    }
}

TEST_F(PictureFormatsTool, BrokenCopiesEndWithStatusOneAndTheText)
{
    struct Broken {
        const char* file;
        std::size_t keep;    // bytes kept of the file, 0 for all
        std::size_t damage;  // where 16 bytes are overwritten, 0 for nowhere
    };
    const std::vector<Broken> copies = {
        {"lossless.webp", 700, 0}, {"lossy.webp", 400, 0},   {"animated.webp", 1000, 0}, {"rgb8.tif", 2000, 0},
        {"rgb8.tif", 0, 4},        {"plain.gif", 1000, 0},   {"plain.gif", 0, 10},       {"photo.heic", 900, 0},
        {"photo.heic", 0, 20},     {"photo.avif", 700, 0},   {"alpha.avif", 0, 20},
    };
    for (const Broken& b : copies) {
        SCOPED_TRACE(std::string(b.file) + " keep " + std::to_string(b.keep) + " damage " + std::to_string(b.damage));
        std::ifstream in(Formats(b.file), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), b.keep);
        if (b.keep != 0)
            bytes.resize(b.keep);
        for (std::size_t i = 0; b.damage != 0 && i < 16; ++i)
            bytes[b.damage + i] = static_cast<char>(0xF7);
        const fs::path broken = dir_ / (std::string("broken-") + b.file);
        std::ofstream(broken, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const fs::path out = dir_ / "broken-tile.png";
        const ToolRun run = Tile({"--source", broken.string()}, out, kLimitAddressSpace);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(texts::Fill(texts::PictureCannotDecode, {broken.string()})), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(PictureFormatsTool, HeadersPastThePixelBoundAreRefused)
{
    // A GIF whose screen and first frame claim 65535 x 65535, and the HEIC
    // file with 20000 x 20000 in its size box: refused from the header, under
    // the 2 GB limit that the pictures they claim (16 GiB, 1.5 GiB) would break.
    const std::string gif = {'G', 'I', 'F', '8', '9', 'a', '\xFF', '\xFF', '\xFF', '\xFF', '\x80', 0, 0, 0, 0, 0,
                             '\xFF', '\xFF', '\xFF', ',', 0, 0, 0, 0, '\xFF', '\xFF', '\xFF', '\xFF', 0, 2, 2,
                             '\x4C', '\x01', 0, ';'};
    std::ifstream in(Formats("photo.heic"), std::ios::binary);
    std::string heic((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t ispe = heic.find("ispe");
    ASSERT_NE(ispe, std::string::npos);
    // 20000 = 0x4E20, big-endian, after the box's version and flags.
    heic.replace(ispe + 8, 8, std::string("\0\0\x4E\x20\0\0\x4E\x20", 8));
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const std::string most = std::to_string(Picture::MaxPixels);
    for (const Case& c :
         {Case{"huge.gif", gif, texts::Fill(texts::PictureTooLarge, {"GIF", "65535", "65535", "4294836225", most})},
          Case{"huge.heic", heic, texts::Fill(texts::PictureTooLarge, {"HEIF", "20000", "20000", "400000000", most})}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const ToolRun run = Tile({"--source", file.string()}, dir_ / "huge-tile.png", kLimitAddressSpace);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace prismara
