// The random picture, the folder listing and the folder picker, on real files
// in temporary folders.

#include "pictures/StandardLibrary.h"
#include "pictures/UImageShelf.h"

#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;

using TempFolder = test::TempDir;

// Writes the text byte for byte. The stream is a temporary that closes at the end of its
// statement, so the file is complete before the next line lists or loads it. The parent folder has
// to exist already.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A small picture with a pattern that tells it from any other.
Picture Sample(Colour colour)
{
    // The diagonal (0,0), (1,1), (2,2) carries the given colour, and the other pixels follow their
    // position, as (4,2) gets RgbColour(40, 40, 30). Tests that must tell two samples apart
    // therefore compare pixel (0,0); most other pixels are the same in both.
    Picture picture(PixelFormat::pf24bit);
    picture.setSize(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, x == y ? colour : RgbColour(10 * x, 20 * y, 30));
    return picture;
}

// An ASSERT here returns from this helper alone: the failure is recorded, but the calling test
// goes on.
void ExpectSamePixels(const Picture& a, const Picture& b)
{
    // Sizes come first, since the loop takes its bounds from a and would otherwise read outside a
    // smaller b.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

// Moves the whole process into a folder for one scope. The destructor moves it back, also when an
// ASSERT leaves the test early, so later tests find the directory they started with. Declare it
// after the temporary folder it enters: it is then destroyed first, and the process has left that
// folder before the folder's own object goes.
class CurrentDirectory {
public:
    // The old directory is read in the initialiser, before the body changes it.
    explicit CurrentDirectory(const fs::path& path) : old_(fs::current_path()) { fs::current_path(path); }
    ~CurrentDirectory() { fs::current_path(old_); }
    // A copy would change the directory back a second time, at a moment of its own.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path old_;
};

TEST(ListFolder, EveryEntryWithoutRecursion)
{
    TempFolder folder;
    WriteText(folder.path() / "a.txt", "a");
    WriteText(folder.path() / ".hidden", "h");
    fs::create_directory(folder.path() / "sub");
    WriteText(folder.path() / "sub" / "inner.png", "not listed");
    // The same folder with and without a trailing slash has to give the same names.
    for (const std::string& name : {folder.path().string(), folder.path().string() + "/"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> list{"kept"};
        ListFolder(name, list);
        // "kept" and the five entries. The set below would hide a name listed twice; this count
        // would not.
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(list.front(), "kept");   // added to, not replaced
        const std::set<std::string> names(list.begin() + 1, list.end());
        EXPECT_EQ(names, (std::set<std::string>{".", "..", ".hidden", "a.txt", "sub"}));
    }
    std::vector<std::string> none;
    // A missing folder and a plain file both leave the list as it was, without an exception.
    ListFolder((folder.path() / "missing").string(), none);
    ListFolder((folder.path() / "a.txt").string(), none);
    EXPECT_TRUE(none.empty());
}

TEST(FolderAccessible, OnlyFoldersThatCanBeEntered)
{
    TempFolder folder;
    WriteText(folder.path() / "file", "x");
    // Bare file names are resolved against the current directory, so the check must not leave the
    // process in the folder it tried.
    const fs::path before = fs::current_path();
    EXPECT_TRUE(FolderAccessible(folder.path().string()));
    EXPECT_TRUE(FolderAccessible(folder.path().string() + "/"));
    EXPECT_FALSE(FolderAccessible((folder.path() / "file").string()));
    EXPECT_FALSE(FolderAccessible((folder.path() / "missing").string()));
    EXPECT_FALSE(FolderAccessible(""));
    EXPECT_EQ(fs::current_path(), before);
}

TEST(TImageShelf, PictureNamesBecomePathsOthersStayBare)
{
    TempFolder folder;
    for (const char* name : {"a.bmp", "B.JPG", "c.Jpeg", "d.png", "e.tga", "noext", ".bmp", "f.png.txt", "h.WebP",
                             "i.HEIC", "j.heif", "k.avif", "l.tif", "m.TIFF", "n.gif", "o.webp.txt"})
        WriteText(folder.path() / name, "x");
    // A folder with a picture's name gets a path too: the name alone decides here, and loading
    // sorts it out later.
    fs::create_directory(folder.path() / "g.png");
    TImageShelf shelf(folder.path().string());
    const std::set<std::string> files(shelf.Files.begin(), shelf.Files.end());
    const std::string base = folder.path().string() + "/";
    // The last extension counts, in any case of letters: f.png.txt stays bare, while .bmp, which
    // is nothing but an extension, becomes a path. The 16 files, g.png and the two dot entries
    // make 19 names, 13 of them paths.
    EXPECT_EQ(files, (std::set<std::string>{base + "a.bmp", base + "B.JPG", base + "c.Jpeg", base + "d.png",
                                            base + ".bmp", base + "g.png", base + "h.WebP", base + "i.HEIC",
                                            base + "j.heif", base + "k.avif", base + "l.tif", base + "m.TIFF",
                                            base + "n.gif", "e.tga", "noext", "f.png.txt", "o.webp.txt", ".",
                                            ".."}));
    // The listing's order is kept.
    std::vector<std::string> listed;
    ListFolder(folder.path().string(), listed);
    ASSERT_EQ(listed.size(), shelf.Files.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The prefix makes a path longer than the name it came from, while a bare name keeps its
        // length.
        const bool path = shelf.Files[i].size() > listed[i].size();
        EXPECT_EQ(shelf.Files[i], path ? base + listed[i] : listed[i]);
    }
}

TEST(TImageShelf, PngNamedAsBitmapLoadsByItsContent)
{
    for (const char* name : {"photo.bmp", ".bmp", "photo.JPG"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const Picture sample = Sample(RgbColour(200, 100, 50));
        SavePng(sample, (folder.path() / name).string());
        TImageShelf shelf(folder.path().string());
        Picture picture;
        // The pick may hit "." or ".." first; those fail to load and are dropped until the picture
        // is drawn.
        shelf.Pick(picture);
        ExpectSamePixels(picture, sample);
        // Only entries that failed were dropped; the picture's own stays.
        EXPECT_NE(std::find(shelf.Files.begin(), shelf.Files.end(), folder.path().string() + "/" + name), shelf.Files.end());
    }
}

TEST(TImageShelf, FolderWithoutPicturesFailsAfterTryingEveryEntry)
{
    TempFolder folder;
    WriteText(folder.path() / "readme.txt", "text");
    WriteText(folder.path() / "notes.png", "text pretending to be a picture");
    WriteText(folder.path() / "empty.bmp", "");
    fs::create_directory(folder.path() / "sub");
    fs::create_directory(folder.path() / "album.jpg");
    SavePng(Sample(0), (folder.path() / "sub" / "inside.png").string());   // subfolders are not entered
    TempFolder elsewhere;   // bare names are looked for here and not found
    CurrentDirectory cwd(elsewhere.path());
    TImageShelf shelf(folder.path().string());
    // Five entries made above, plus "." and "..".
    ASSERT_EQ(shelf.Files.size(), 7u);
    // Filled beforehand, to show that a failing pick leaves the caller's picture alone.
    Picture picture = Sample(RgbColour(1, 2, 3));
    const Picture before = picture;
    try {
        shelf.Pick(picture);
        FAIL() << "no error";
    } catch (const EImageShelfError& e) {
        EXPECT_STREQ(e.what(), "イメージファイルが存在しません。");
    }
    // Failed entries leave the shelf as they are tried, so an empty list proves that none was
    // skipped.
    EXPECT_TRUE(shelf.Files.empty());
    ExpectSamePixels(picture, before);
    // An empty shelf fails at once, as does a folder that is not there.
    EXPECT_THROW(shelf.Pick(picture), EImageShelfError);
    TImageShelf missing((folder.path() / "missing").string());
    EXPECT_TRUE(missing.Files.empty());
    EXPECT_THROW(missing.Pick(picture), EImageShelfError);
}

TEST(TImageShelf, BareNameIsTriedInTheCurrentDirectory)
{
    TempFolder folder;
    TempFolder current;
    // The folder supplies just the name; the bytes that load come from the file of that name in
    // the current directory.
    WriteText(folder.path() / "cover.txt", "text");
    const Picture sample = Sample(RgbColour(9, 99, 199));
    SavePng(sample, (current.path() / "cover.txt").string());
    CurrentDirectory cwd(current.path());
    // "." and ".." fail and are dropped; cover.txt is found here, not in the folder.
    TImageShelf shelf(folder.path().string());
    Picture picture;
    shelf.Pick(picture);
    ExpectSamePixels(picture, sample);
}

TEST(TImageShelf, EitherPictureCanBePicked)
{
    TempFolder folder;
    const Picture red = Sample(RgbColour(255, 0, 0));
    const Picture green = Sample(RgbColour(0, 255, 0));
    SavePng(red, (folder.path() / "red.png").string());
    SavePng(green, (folder.path() / "green.png").string());
    bool sawRed = false;
    bool sawGreen = false;
    // A seed fixes which picture is drawn, so the outcome repeats from run to run. The loop stops
    // once both have been seen.
    for (std::uint64_t seed = 1; seed <= 40 && !(sawRed && sawGreen); ++seed) {
        SetRandomSeed(seed);
        TImageShelf shelf(folder.path().string());
        Picture picture;
        shelf.Pick(picture);
        sawRed = sawRed || picture.pixel(0, 0) == red.pixel(0, 0);
        sawGreen = sawGreen || picture.pixel(0, 0) == green.pixel(0, 0);
    }
    // The seed is shared state: left set, it would fix the draws of the tests that follow.
    ClearRandomSeed();
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawGreen);
}

TEST(TImageShelf, ADroppedPictureIsNeverPickedAgain)
{
    TempFolder folder;
    const Picture red = Sample(RgbColour(255, 0, 0));
    const Picture green = Sample(RgbColour(0, 255, 0));
    SavePng(red, (folder.path() / "red.png").string());
    SavePng(green, (folder.path() / "green.png").string());
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        SetRandomSeed(seed);
        TImageShelf shelf(folder.path().string());
        const std::size_t entries = shelf.Files.size(); // with "." and ".."
        Picture first;
        shelf.Pick(first);
        shelf.DropPicked();
        // Only the picture went, not the entries whose loading failed on the way.
        const std::size_t left = shelf.Files.size();
        // One of the two pictures is gone and the other is still there, whichever was picked
        // first.
        EXPECT_EQ(std::count(shelf.Files.begin(), shelf.Files.end(), folder.path().string() + "/red.png") +
                      std::count(shelf.Files.begin(), shelf.Files.end(), folder.path().string() + "/green.png"),
                  1);
        // Of 4 entries, 1 to 3 are left, depending on how many dot entries failed before the
        // picture was found.
        EXPECT_LT(left, entries);
        // A second drop without a pick in between drops nothing more.
        shelf.DropPicked();
        EXPECT_EQ(shelf.Files.size(), left);
        // Repeated picks also show that a picture stays on the shelf until it is dropped.
        for (int i = 0; i < 5; ++i) {
            Picture next;
            shelf.Pick(next);
            EXPECT_NE(next.pixel(0, 0), first.pixel(0, 0));
        }
        // This drops the second picture. At most the dot entries remain, and the next pick uses
        // them up before it throws.
        shelf.DropPicked();
        Picture none = Sample(RgbColour(1, 2, 3));
        EXPECT_THROW(shelf.Pick(none), EImageShelfError);
        EXPECT_TRUE(shelf.Files.empty());
    }
    ClearRandomSeed();
}

// The picture DrawRandomPicture makes for a seed, on a plain background. Clearing the seed
// afterwards keeps the draws of one call from reaching the next.
Picture RandomPicture(std::uint64_t seed, Colour background = 0xFFFFFF)
{
    SetRandomSeed(seed);
    Picture picture;
    picture.setHeight(480);
    picture.setWidth(640);
    picture.brushColour = background;
    picture.fillRect({0, 0, 640, 480});
    DrawRandomPicture(picture);
    ClearRandomSeed();
    return picture;
}

TEST(DrawRandomPicture, SixForty480WithBlueAtMost127)
{
    const Picture picture = RandomPicture(7);
    EXPECT_EQ(picture.width(), 640);
    EXPECT_EQ(picture.height(), 480);
    int drawn = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Colour c = picture.pixel(x, y);
            if (c == 0xFFFFFF)
                continue;   // the white the picture started with
            ++drawn;
            // Blue is the top byte of the colour. Colours are drawn below 0x800000, so the highest
            // is 0x7FFFFF, whose blue is 0x7F, or 127. White has blue 255 and so cannot be a
            // shape's colour, which is why skipping it above hides nothing.
            ASSERT_LE(c >> 16, 127u) << x << "," << y;
        }
    }
    // 3000 shapes of radius 5..14 cover a good part of the picture.
    EXPECT_GT(drawn, 640 * 480 / 4);
}

TEST(DrawRandomPicture, DrawsOverWhatThePictureHolds)
{
    // The same seed puts the same shapes on both backgrounds, so a pixel still white in one was
    // touched by no shape and must still be black in the other.
    const Picture picture = RandomPicture(7, 0x000000);
    const Picture onWhite = RandomPicture(7);
    int black = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (onWhite.pixel(x, y) == 0xFFFFFF) {
                ++black;
                ASSERT_EQ(picture.pixel(x, y), 0x000000u);
            }
    // Without an untouched pixel the loop would have compared nothing.
    EXPECT_GT(black, 0);
}

TEST(DrawRandomPicture, SeedsGiveTheirOwnPictures)
{
    const Picture a = RandomPicture(1);
    const Picture b = RandomPicture(2);
    // Made after another seed's picture, so it also shows that nothing carries over between calls.
    const Picture again = RandomPicture(1);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == again);
}

TEST(DrawRandomPicture, DrawsInTheOrderColourRadiusShapeThenXBeforeY)
{
    // Follow the same draws to find the last shape; it lies on top of all
    // others, so its centre has its colour.
    for (std::uint64_t seed : {3u, 4u, 5u}) {
        const Picture picture = RandomPicture(seed);
        SetRandomSeed(seed);
        Randomize();
        Colour colour = 0;
        int x = 0;
        int y = 0;
        // 200 rounds of 15 shapes give the 3000 shapes. Colour, radius and kind are drawn once a
        // round and shared by its 15 shapes.
        for (int round = 0; round < 200; ++round) {
            colour = static_cast<Colour>(Random(0x800000));
            // The results of these two draws are not needed, but the draws are: leaving one out
            // would shift all later numbers.
            Random(10);
            Random(2);
            for (int i = 0; i < 15; ++i) {
                // Two statements fix the order; as arguments of one call, x and y could be drawn
                // either way round.
                x = Random(640);
                y = Random(480);
            }
        }
        ClearRandomSeed();
        EXPECT_EQ(picture.pixel(x, y), colour) << seed;
    }
}

TEST(FillSourcePicture, EachFileTypeFillsTheSourceItsWay)
{
    TempFolder folder;
    const Picture sample = Sample(RgbColour(40, 80, 120));
    SavePng(sample, (folder.path() / "one.png").string());
    fs::create_directory(folder.path() / "album");
    // The album's one picture, so the folder case below can end with no other.
    SavePng(sample, (folder.path() / "album" / "two.bmp").string());

    Picture picture;
    FillSourcePicture(2, (folder.path() / "one.png").string(), "", picture);
    ExpectSamePixels(picture, sample);
    // By the name, unlike the shelf: a PNG called .bmp is refused here.
    EXPECT_THROW(FillSourcePicture(2, (folder.path() / "album" / "two.bmp").string(), "", picture), PictureError);
    EXPECT_THROW(FillSourcePicture(2, (folder.path() / "missing.png").string(), "", picture), PictureError);

    Picture fromFolder;
    FillSourcePicture(3, "", (folder.path() / "album").string(), fromFolder);
    ExpectSamePixels(fromFolder, sample);
    EXPECT_THROW(FillSourcePicture(3, "", (folder.path() / "missing").string(), fromFolder), EImageShelfError);

    // Values other than 2 and 3 fall to the random picture. The file and folder names given do not
    // exist, and the call must not mind.
    for (const std::uint8_t fileType : {1, 0, 7}) {
        SetRandomSeed(11);
        // Starts at 5 by 3 pixels, so the call has to enlarge it to 640 by 480 itself.
        Picture random = Sample(0);
        FillSourcePicture(fileType, "ignored.png", "ignored", random);
        ClearRandomSeed();
        EXPECT_EQ(random.width(), 640);
        EXPECT_EQ(random.height(), 480);
        const Picture expected = RandomPicture(11);
        // The sample's corner stays under the shapes, the rest started white.
        for (int y = 10; y < 480; y += 37)
            for (int x = 10; x < 640; x += 41)
                ASSERT_EQ(random.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    }
}

} // namespace
} // namespace prismara
