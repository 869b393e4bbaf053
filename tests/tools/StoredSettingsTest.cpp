// prismara-render and the user's stored settings, run as a program over a real
// store in a temporary XDG_CONFIG_HOME: what the command line leaves out comes
// from the store exactly as the saver reads it, what it gives wins, the store
// is never written, and a store the saver cannot read stops the tool. Also the
// source pictures that come from a folder or are drawn at random.

#include "engine/UCommon.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "ToolTestSupport.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;
using tooltest::kPlugin;
using tooltest::ReadAll;
using Outcome = tooltest::ToolRun;

void WriteAll(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Everything under a folder, names and contents, to see that nothing changed.
std::string FolderImage(const fs::path& folder)
{
    std::string image;
    if (!fs::exists(folder))
        return "(none)";
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        image += entry.path().string() + "\n";
        if (entry.is_regular_file()) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            image += std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                     std::to_string(info.st_mode) + "\n" + ReadAll(entry.path()) + "\n";
        }
    }
    return image;
}

class StoredSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = test::MakeTempFolder("prismara-stored");
        const Picture noise = test::NoisePicture(260, 200, 5);
        ClearRandomSeed();
        SavePng(noise, SourcePath());
        // A folder whose only picture is the source, and one without any.
        fs::create_directories(dir_ / "pictures");
        fs::copy_file(SourcePath(), dir_ / "pictures" / "only.png");
        fs::create_directories(dir_ / "no-pictures" / "sub");
        WriteAll(dir_ / "no-pictures" / "notes.png", "not a picture");
        WriteAll(dir_ / "no-pictures" / "readme.txt", "text");
    }

    static void TearDownTestSuite()
    {
        test::RemoveTempFolder(dir_);
    }

    void SetUp() override
    {
        // A fresh, empty configuration folder for every test.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        config_ = dir_ / (std::string("config-") + info->name());
        fs::remove_all(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }

    static std::string SourcePath() { return (dir_ / "source.png").string(); }
    static std::string PictureFolder() { return (dir_ / "pictures").string(); }
    static std::string EmptyFolder() { return (dir_ / "no-pictures").string(); }
    fs::path StoreFile() const { return config_ / "Orb" / "Tessellar.conf"; }
    void Store(const std::string& text) const { WriteAll(StoreFile(), text); }

    static Outcome Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }

    // Three small frames as one stream on standard output; the rest from args.
    static Outcome Frames(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"frames", "--width", "120", "--height", "90", "--frames", "3", "--y4m", "-"});
        return Run(args);
    }

    // Whether this build reads the store; a build without Qt says so in --help.
    static bool ReadsStore()
    {
        return Run({"frames", "--help"}).out.find("does not read the stored settings") == std::string::npos;
    }

    static std::string Tile(const std::string& name, std::vector<std::string> args, Outcome* outcome = nullptr)
    {
        const fs::path out = dir_ / name;
        fs::remove(out);
        args.insert(args.begin(), {"tile", "--at", "10,20", "--out", out.string()});
        const Outcome run = Run(args);
        if (outcome)
            *outcome = run;
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadAll(out);
    }

    static fs::path dir_;
    fs::path config_;
};

fs::path StoredSettings::dir_;

struct StoreCase {
    const char* name;
    std::string store;                 // the store file
    std::vector<std::string> explicit_; // the same settings as options, after --no-settings
};

// The numbers as the store holds them: UnitType 1 carpet, 4 rectangle, 5
// unconverted, 8 distorted square; TransType 2 the plug-in. (The random
// choice re-seeds once more than a given type does, so its frames are not
// those of the type it draws; the tile test below shows the draw.)
std::vector<StoreCase> StoreCases(const std::string& source, const std::string& folder)
{
    return {
        {"carpet over a file, shuffled, curve, brightness",
         "[Settings]\nUnitType=1\nSize=16\nFileType=2\nBmpFileName=" + source +
             "\nMove=7\nMovePositionType=1\nShuffle=1\nBrightnessChange=1\n",
         {"--type", "2", "--unit-size", "64", "--source", source, "--move", "7", "--move-type", "1", "--shuffle",
          "--brightness"}},
        {"rectangle with its aspect, shaded off",
         "[Settings]\nUnitType=4\nSize=12\nFileType=2\nBmpFileName=" + source +
             "\nShadeOff=1\n[Option]\nXY=-2\nNoneXY=4\n",
         {"--type", "5", "--unit-size", "48", "--source", source, "--aspect", "-2", "--shade-off"}},
        {"unconverted with its own aspect, from a folder, slide show",
         "[Settings]\nUnitType=5\nFileType=3\nImageFolderName=" + folder +
             "\nMovePositionType=2\n[Option]\nXY=1\nNoneXY=3\n",
         {"--type", "6", "--unit-size", "32", "--source-folder", folder, "--aspect", "3", "--move-type", "2"}},
        {"distorted square with its rotate over the random picture",
         "[Settings]\nUnitType=8\nSize=10\n[Option]\nRotate=7\n",
         {"--type", "10", "--unit-size", "40", "--source", "random", "--rotate", "7"}},
        {"plug-in conversion", "[Settings]\nTransType=2\nDllFileName=" + kPlugin + "\nUnitType=1\nSize=16\n",
         {"--type", "9", "--plugin", kPlugin, "--unit-size", "64"}},
    };
}

TEST_F(StoredSettings, TheStoreDrivesTheFramesAsTheSameOptionsWould)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    const Outcome plain = Frames({"--no-settings", "--seed", "40"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const StoreCase& c : StoreCases(SourcePath(), PictureFolder())) {
        SCOPED_TRACE(c.name);
        Store(c.store);
        const Outcome stored = Frames({"--seed", "40"});
        ASSERT_EQ(stored.status, 0) << stored.err;
        std::vector<std::string> args = c.explicit_;
        args.insert(args.end(), {"--no-settings", "--seed", "40"});
        const Outcome given = Frames(args);
        ASSERT_EQ(given.status, 0) << given.err;
        EXPECT_TRUE(stored.out == given.out) << "the stored settings and the options made different frames";
        EXPECT_FALSE(stored.out == plain.out) << "the store made no difference";
        // --no-settings really leaves the store out.
        EXPECT_TRUE(Frames({"--no-settings", "--seed", "40"}).out == plain.out);
    }
}

// The video plays at the saver's pace for the stored 待ち時間: Weight 3 waits
// 30 ms a frame, 100 frames in 3 seconds; the slide show waits 1100 ms.
TEST_F(StoredSettings, TheStoredWeightSetsTheStreamsFrameRate)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    struct Case {
        std::string store;
        std::string rate;
    };
    for (const Case& c : {Case{"[Settings]\nWeight=3\n", "F100:3"}, Case{"[Settings]\nWeight=3\nMovePositionType=2\n", "F10:11"},
                          Case{"[Settings]\nWeight=1\n", "F100:1"}}) {
        SCOPED_TRACE(c.store);
        Store(c.store);
        const Outcome run = Frames({});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string header = "YUV4MPEG2 W120 H90 " + c.rate + " Ip A1:1 C444\n";
        EXPECT_EQ(run.out.substr(0, header.size()), header);
    }
    // An option still wins over the store.
    Store("[Settings]\nWeight=3\n");
    EXPECT_EQ(Frames({"--weight", "5"}).out.rfind("YUV4MPEG2 W120 H90 F20:1 ", 0), 0u);
}

TEST_F(StoredSettings, AnEmptyStoreIsTheSameAsNoSettings)
{
    const Outcome none = Frames({"--seed", "3"});
    ASSERT_EQ(none.status, 0) << none.err;
    Store("");
    const Outcome empty = Frames({"--seed", "3"});
    const Outcome left = Frames({"--no-settings", "--seed", "3"});
    // The values of an empty store, spelled out.
    const Outcome spelled = Frames({"--no-settings", "--seed", "3", "--source", "random", "--type", "1",
                                    "--unit-size", "32", "--move", "3", "--move-type", "0", "--rotate", "3",
                                    "--no-shuffle", "--no-brightness", "--no-shade-off"});
    ASSERT_EQ(spelled.status, 0) << spelled.err;
    EXPECT_TRUE(none.out == empty.out);
    EXPECT_TRUE(none.out == left.out);
    EXPECT_TRUE(none.out == spelled.out);
}

TEST_F(StoredSettings, GivenOptionsOverrideTheStore)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    Store("[Settings]\nUnitType=1\nSize=16\nFileType=2\nBmpFileName=" + SourcePath() +
          "\nShuffle=1\nBrightnessChange=1\nShadeOff=1\nMove=9\nMovePositionType=1\n[Option]\nNoneXY=2\n");
    const std::vector<std::string> options = {"--type", "6", "--unit-size", "48", "--source", "random",
                                              "--move", "2", "--move-type", "0", "--aspect", "-1",
                                              "--no-shuffle", "--no-brightness", "--no-shade-off", "--seed", "9"};
    const Outcome overridden = Frames(options);
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    std::vector<std::string> alone = options;
    alone.push_back("--no-settings");
    EXPECT_TRUE(overridden.out == Frames(alone).out);

    // Only the unit size given: everything else still from the store.
    const Outcome partly = Frames({"--unit-size", "48", "--seed", "9"});
    const Outcome spelled = Frames({"--no-settings", "--type", "2", "--unit-size", "48", "--source", SourcePath(),
                                    "--shuffle", "--brightness", "--shade-off", "--move", "9", "--move-type", "1",
                                    "--seed", "9"});
    ASSERT_EQ(partly.status, 0) << partly.err;
    EXPECT_TRUE(partly.out == spelled.out);
}

TEST_F(StoredSettings, TheTileFollowsTheStoreToo)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    // Type 8 with only table cloth allowed, 大きさ 16, the file, shaded off.
    Store("[Settings]\nUnitType=6\nSize=16\nFileType=2\nBmpFileName=" + SourcePath() +
          "\nShadeOff=1\n[Option]\nRandom=001000000\n");
    const std::string stored = Tile("stored.png", {});
    const std::string given = Tile("given.png", {"--no-settings", "--type", "3", "--unit-size", "64", "--source",
                                                 SourcePath(), "--shade-off"});
    const std::string unshaded = Tile("unshaded.png", {"--no-shade-off"});
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored, given);
    EXPECT_NE(stored, unshaded);
    EXPECT_EQ(unshaded, Tile("plain.png", {"--no-settings", "--type", "3", "--unit-size", "64", "--source",
                                           SourcePath()}));
}

TEST_F(StoredSettings, TheStoreIsOnlyRead)
{
    // No store: none is made, not even the folder.
    EXPECT_EQ(Frames({"--seed", "1"}).status, 0);
    Tile("tile.png", {"--source", SourcePath(), "--type", "1", "--unit-size", "64"});
    EXPECT_EQ(Run({"frames", "--frames", "1", "--type", "0", "--y4m", "-"}).status, 1);
    EXPECT_FALSE(fs::exists(config_)) << FolderImage(config_);

    // A store the records would rewrite in their own order and spelling
    // (values out of range, a short Random, an unknown key): byte for byte
    // as it was, and nothing beside it.
    Store("; by hand\n[Settings]\nSize=200\nUnitType=3\nShuffle=-1\nFileType=2\nBmpFileName=" + SourcePath() +
          "\nOwn=kept\n[Option]\nRandom=1101\nRotate=50\n[BGM]\nBGMFileName=x.wav\n");
    ::chmod(StoreFile().c_str(), 0640);
    const std::string before = FolderImage(config_);
    EXPECT_EQ(Frames({"--unit-size", "32", "--seed", "1"}).status, 0);
    Tile("tile.png", {"--unit-size", "64"});
    EXPECT_EQ(Frames({"--seed", "1"}).status, ReadsStore() ? 1 : 0) << "大きさ 200 is too big for the picture";
    EXPECT_EQ(Run({"tile", "--help"}).status, 0);
    EXPECT_EQ(FolderImage(config_), before);

    // A damaged store stays as damaged as it was.
    Store("[Settings]\nSize=@ByteArray(16)\n");
    const std::string damaged = FolderImage(config_);
    EXPECT_EQ(Frames({}).status, ReadsStore() ? 1 : 0);
    EXPECT_EQ(FolderImage(config_), damaged);
}

TEST_F(StoredSettings, AStoreTheSaverCannotReadIsAnError)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    struct Damage {
        const char* name;
        std::string store; // empty: the store file is a folder
        std::string text;
    };
    const Damage damages[] = {
        {"a value of another type", "[Settings]\nSize=@ByteArray(16)\n", "'Size' のデータ型が不正です"},
        {"a list where a text belongs", "[Option]\nRandom=1, 1\n", "'Random' のデータ型が不正です"},
        {"a variant", "[Settings]\nFileType=@Variant(\\0\\0\\0\\x7f)\n", "'FileType' のデータ型が不正です"},
        {"no file but a folder", "", "」はフォルダです。"},
    };
    const fs::path out = dir_ / "never";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        fs::remove_all(config_);
        if (d.store.empty())
            fs::create_directories(StoreFile());
        else
            Store(d.store);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"frames", "--frames", "1", "--out", out.string()},
              std::vector<std::string>{"tile", "--at", "0,0", "--out", out.string()}}) {
            const Outcome failed = Run(args);
            EXPECT_EQ(failed.status, 1);
            EXPECT_NE(failed.err.find(d.text), std::string::npos) << failed.err;
            EXPECT_NE(failed.err.find(StoreFile().string()), std::string::npos) << failed.err;
            EXPECT_NE(failed.err.find("--no-settings"), std::string::npos) << failed.err;
            EXPECT_EQ(failed.out, "");
            EXPECT_FALSE(fs::exists(out));
        }
        EXPECT_EQ(Frames({"--no-settings"}).status, 0) << "--no-settings goes past the damage";
    }
}

TEST_F(StoredSettings, HandEditedValuesTheSaverReadsGiveItsDefaults)
{
    if (!ReadsStore())
        GTEST_SKIP() << "this build does not read the stored settings";
    // Texts that are no numbers, a FileType without a source and a move type
    // without a motion all load as the saver's defaults.
    Store("[Settings]\nSize=abc\nFileType=7\nUnitType=x\nMove=\nMovePositionType=5\nShuffle=abc\n"
          "[Option]\nRotate=r\nRandom=\n");
    const Outcome edited = Frames({"--seed", "2"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_TRUE(edited.out == Frames({"--no-settings", "--seed", "2"}).out);

    // A stored plug-in conversion without a library, a picture file without a
    // name, a unit type that has no conversion.
    struct Case {
        std::string store;
        std::string text;
    };
    const Case cases[] = {
        {"[Settings]\nTransType=2\n", "name no library"},
        {"[Settings]\nFileType=2\n", "name none: give --source FILE"},
        {"[Settings]\nFileType=2\nBmpFileName=" + (dir_ / "absent.png").string() + "\n", "absent.png"},
        // The first stored number without a conversion.
        {"[Settings]\nUnitType=" + std::to_string(RandomFlagCount()) + "\n", "the stored UnitType: 変換方式が不正です。:6"},
        {"[Settings]\nSize=200\n", "the stored Size on a source picture of 640 x 480: 元の画像が小さすぎます。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        Store(c.store);
        const Outcome failed = Frames({});
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find(c.text), std::string::npos) << failed.err;
        EXPECT_EQ(failed.out, "");
    }
}

TEST_F(StoredSettings, WithoutQtTheStoreIsLeftAlone)
{
    if (ReadsStore())
        GTEST_SKIP() << "this build reads the stored settings";
    Store("[Settings]\nUnitType=1\nSize=@ByteArray(16)\n");
    const Outcome run = Frames({"--seed", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == Frames({"--no-settings", "--seed", "4"}).out);
}

TEST_F(StoredSettings, SourceFolderPicksAPictureOfTheFolder)
{
    // The folder's one picture, whichever way it is named.
    const std::string fromFolder =
        Tile("folder.png", {"--no-settings", "--source-folder", PictureFolder(), "--type", "2", "--unit-size", "64"});
    const std::string fromFile =
        Tile("file.png", {"--no-settings", "--source", SourcePath(), "--type", "2", "--unit-size", "64"});
    EXPECT_FALSE(fromFolder.empty());
    EXPECT_EQ(fromFolder, fromFile);
    const Outcome frames = Frames({"--no-settings", "--source-folder", PictureFolder(), "--seed", "6"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    if (ReadsStore()) {
        Store("[Settings]\nFileType=3\nImageFolderName=" + PictureFolder() + "\n");
        EXPECT_TRUE(Frames({"--seed", "6"}).out == frames.out);
    }

    // Text files, a subfolder, a folder that is not there: the saver's error.
    fs::remove_all(config_);
    const fs::path out = dir_ / "never";
    for (const std::string& folder : {EmptyFolder(), (dir_ / "absent").string()}) {
        SCOPED_TRACE(folder);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"frames", "--frames", "1", "--source-folder", folder, "--out", out.string()},
              std::vector<std::string>{"tile", "--at", "0,0", "--source-folder", folder, "--out", out.string()}}) {
            const Outcome failed = Run(args);
            EXPECT_EQ(failed.status, 1);
            EXPECT_NE(failed.err.find("イメージファイルが存在しません。"), std::string::npos) << failed.err;
            EXPECT_FALSE(fs::exists(out));
        }
    }
    if (ReadsStore()) {
        Store("[Settings]\nFileType=3\nImageFolderName=" + EmptyFolder() + "\n");
        const Outcome failed = Frames({});
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find("イメージファイルが存在しません。"), std::string::npos) << failed.err;
    }
    const Outcome both = Frames({"--source", SourcePath(), "--source-folder", PictureFolder()});
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.err.find("give at most one of --source and --source-folder"), std::string::npos) << both.err;
}

// As in the saver, a folder picture too small for the unit makes way for
// another one of the folder; only a folder of such pictures is refused.
TEST_F(StoredSettings, FramesOfAFolderSkipAPictureTooSmallForTheUnit)
{
    const fs::path mixed = dir_ / "mixed-pictures";
    const fs::path small = dir_ / "small-pictures";
    fs::create_directories(mixed);
    fs::create_directories(small);
    SavePng(test::NoisePicture(60, 50, 8), (mixed / "a-small.png").string());
    SavePng(test::NoisePicture(70, 40, 9), (small / "small.png").string());
    ClearRandomSeed();
    fs::copy_file(SourcePath(), mixed / "b-large.png");

    // Unit size 64 needs a picture of at least 96 x 96: whichever the draw
    // takes first, the frames come from the large one.
    for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(seed);
        const Outcome run =
            Frames({"--no-settings", "--source-folder", mixed.string(), "--unit-size", "64", "--seed", seed});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(run.out.empty());
    }
    const Outcome refused =
        Frames({"--no-settings", "--source-folder", small.string(), "--unit-size", "64", "--seed", "1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(":5"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--unit-size"), std::string::npos) << refused.err;
}

TEST_F(StoredSettings, TileOfTheRandomPictureRepeatsWithItsSeed)
{
    // Unconverted, so the tile is the cut-out itself: white where no shape
    // lies, else one of the random picture's colours, whose blue is at most 127.
    const std::vector<std::string> options = {"--no-settings", "--source", "random", "--type", "6", "--unit-size",
                                              "200"};
    auto seeded = [&](const char* name, const char* seed) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--seed", seed});
        return Tile(name, args);
    };
    const std::string a = seeded("a.png", "5");
    const std::string b = seeded("b.png", "5");
    const std::string c = seeded("c.png", "6");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    Picture tile;
    LoadPictureFile((dir_ / "a.png").string(), tile);
    ASSERT_EQ(tile.width(), 200);
    ASSERT_EQ(tile.height(), 200);
    int shapes = 0;
    int tooBlue = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const Colour colour = tile.pixel(x, y) & 0xFFFFFF;
            if (colour == 0xFFFFFF)
                continue;
            ++shapes;
            tooBlue += ((colour >> 16) & 0xFF) > 127;
        }
    EXPECT_GT(shapes, 200 * 200 / 2);
    EXPECT_EQ(tooBlue, 0);

    // 640 x 480: a cut-out reaching one pixel past the edge is refused.
    std::vector<std::string> edge = {"tile", "--at", "441,0", "--out", (dir_ / "edge.png").string()};
    edge.insert(edge.end(), options.begin(), options.end());
    const Outcome past = Run(edge);
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("reaches past the source picture (640 x 480)"), std::string::npos) << past.err;
    edge[2] = "440,280";
    EXPECT_EQ(Run(edge).status, 0) << "the cut-out reaching the corner fits";
}

TEST_F(StoredSettings, FrameSizeDefaultsToFullHd)
{
    const Outcome run = Run({"frames", "--no-settings", "--frames", "1", "--y4m", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("YUV4MPEG2 W1920 H1080 F100:1 ", 0), 0u) << run.out.substr(0, 40);
    EXPECT_EQ(run.out.size(), run.out.find('\n') + 1 + 6 + std::size_t{1920} * 1080 * 3);
}

TEST_F(StoredSettings, HelpSaysWhereTheOptionsLeftOutComeFrom)
{
    for (const char* command : {"frames", "tile"}) {
        SCOPED_TRACE(command);
        const Outcome help = Run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        if (ReadsStore())
            EXPECT_NE(help.out.find(StoreFile().string()), std::string::npos) << help.out;
        else
            EXPECT_NE(help.out.find("does not read the stored settings"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--no-settings"), std::string::npos);
    }
}

} // namespace
} // namespace prismara
