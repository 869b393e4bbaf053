// prismara-render tile, run as a program: its tiles are exactly the engine's
// tiles of the same cut-out, and its failures end with status 1, a text on
// standard error and no file.

#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UMakeUnit.h"
#include "engine/UmuDll.h"
#include "engine/UmuRotateCompress.h"
#include "platform/PictureIO.h"
#include "platform/PictureTexts.h"
#include "platform/SysUtils.h"
#include "ToolTestSupport.h"
#include "engine/Conversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;

using tooltest::ReadAll;
using RunResult = tooltest::ToolRun;
// The picture has 400 x 300 = 120000 pixels, so an index needs 17 bits and fits the 24 bits of a
// colour. Tests that place a cut-out against the right or bottom edge depend on these two numbers.
constexpr int kSourceWidth = 400;
constexpr int kSourceHeight = 300;

// Every pixel of the source has its own colour: its index in the picture.
Picture UniqueColourPicture()
{
    Picture p(PixelFormat::pf24bit);
    p.setSize(kSourceWidth, kSourceHeight);
    for (int y = 0; y < kSourceHeight; ++y)
        for (int x = 0; x < kSourceWidth; ++x) {
            // Counts row by row, so the last pixel has index 119999, or 0x1D4BF, and gets red
            // 0x01, green 0xD4 and blue 0xBF. A tile cut one pixel off therefore differs in colour
            // everywhere.
            const int index = y * kSourceWidth + x;
            p.setPixel(x, y, RgbColour(index >> 16, (index >> 8) & 0xFF, index & 0xFF));
        }
    return p;
}

class TileCommand : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all tests share one folder and one source
    // picture. Each test has to remove what it wrote, or StrayFiles reports it in a later one.
    static void SetUpTestSuite()
    {
        dir_ = test::MakeTempFolder("prismara-tile");
        // The tool reads the user's stored settings for every option left out:
        // these runs see an empty store, whoever runs them.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        source_ = UniqueColourPicture();
        // The picture stays in memory as well: the tool reads the PNG, while the tests compare its
        // tiles with source_.
        SavePng(source_, (dir_ / "source.png").string());
    }

    static void TearDownTestSuite()
    {
        test::RemoveTempFolder(dir_);
    }

    // RunTool hands this process's environment to the child, which is how the XDG_CONFIG_HOME set
    // above reaches the tool. Each run truncates stdout.txt and stderr.txt in dir_ before writing
    // them.
    static RunResult Run(const std::vector<std::string>& args) { return tooltest::RunTool(dir_, args); }

    static std::string SourcePath() { return (dir_ / "source.png").string(); }
    static std::string OutPath(const std::string& name) { return (dir_ / name).string(); }

    // The files of the folder besides the source and the captured output.
    static std::vector<std::string> StrayFiles()
    {
        // Folders are listed too, not only files: a config or no-such-folder directory made by the
        // tool would show up here. The three names skipped below are there in normal use.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "source.png" && name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        return names;
    }

    // Static because googletest makes a new fixture object for each test, while the folder and the
    // picture have to last for the whole suite.
    static fs::path dir_;
    static Picture source_;
};

fs::path TileCommand::dir_;
Picture TileCommand::source_;

// An empty optional means that Arguments leaves the option off the command line and EngineTile
// uses its own default: step 0 for the aspect, 3 for the angle factor, no shuffle without a seed.
struct TileCase {
    int type;
    int unitSize;
    Point at;
    std::optional<int> aspect;
    std::optional<int> rotate;
    // One field stands for two options: a value adds both --shuffle and --seed, so a shuffled case
    // can be repeated by EngineTile in this process.
    std::optional<std::uint64_t> seed; // with --shuffle
};

// Names a case in the trace of a failure, with only the options it sets: type 1, size 64 at 3,4
// with step 3 reads "type 1 size 64 at 3,4 aspect 3".
std::string Describe(const TileCase& c)
{
    std::string text = "type " + std::to_string(c.type) + " size " + std::to_string(c.unitSize) + " at " +
                       std::to_string(c.at.x) + "," + std::to_string(c.at.y);
    if (c.aspect)
        text += " aspect " + std::to_string(*c.aspect);
    if (c.rotate)
        text += " rotate " + std::to_string(*c.rotate);
    if (c.seed)
        text += " shuffle seed " + std::to_string(*c.seed);
    return text;
}

// The tile the engine makes in this process from the same cut-out.
// 17000 x 600, every pixel's colour from its place, so a cut-out from the
// wrong place shows.
Picture MakePanorama()
{
    Picture p(PixelFormat::pf24bit);
    p.setSize(17000, 600);
    // The column takes two bytes because it goes past 255: the last one, 16999, is 0x4267 and
    // gives red 0x67 and green 0x42. Blue has the low byte of the row.
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.setPixel(x, y, RgbColour(x & 0xFF, (x >> 8) & 0xFF, y & 0xFF));
    return p;
}

// Follows the engine's own steps without the tool: make the unit, set its options, prepare it for
// the cut size, convert the cut-out. It returns an empty picture when any step fails, so a caller
// can tell this from a tile.
Picture EngineTile(const Picture& source, const TileCase& c, const std::string& plugin = {})
{
    auto unit = CreateUnitForType(static_cast<std::uint8_t>(c.type));
    if (!unit)
        return {};
    // Only the type that has an angle factor gets one. The 3 for a missing value has to match what
    // the tool uses with an empty store, since the tool is then run without --rotate.
    if (auto* rotating = dynamic_cast<TRotateCompress*>(unit.get()))
        rotating->Rotate = c.rotate.value_or(3);
    if (auto* dll = dynamic_cast<TDll*>(unit.get()))
        dll->DllPath = plugin;
    // The cut need not be square: for type 6 with unit size 100 and step -2 the tool's tile is 100
    // x 64. Prepare and the copy below both have to use this same size.
    const Point cut = CutSizeFor(static_cast<std::uint8_t>(c.type), c.unitSize, c.aspect.value_or(0));
    if (c.seed)
        SetRandomSeed(*c.seed);
    const bool prepared = unit->Prepare(cut, c.seed.has_value());
    // The seed is set outside the unit, so it is cleared straight after Prepare, before the result
    // is looked at. A failed Prepare thus leaves no seed behind for the next case either.
    ClearRandomSeed();
    if (!prepared)
        return {};
    Picture cutImage;
    cutImage.setSize(cut.x, cut.y);
    // The target rectangle starts at 0,0 and the source one at the place of the case, with right
    // and bottom as place plus size: a 64 x 64 cut at 37,11 is copied from {37, 11, 101, 75}.
    cutImage.copyRect({0, 0, cut.x, cut.y}, source, {c.at.x, c.at.y, c.at.x + cut.x, c.at.y + cut.y});
    if (!unit->Convert(cutImage))
        return {};
    return unit->OutputImage;
}

// Builds the command line for the same case that EngineTile computes. An option the case leaves
// empty is not passed at all, so the tool falls back on its stored settings, which are empty here.
std::vector<std::string> Arguments(const std::string& sourcePath, const TileCase& c, const std::string& out)
{
    std::vector<std::string> args = {"tile",        "--source", sourcePath,
                                     "--type",      std::to_string(c.type),
                                     "--unit-size", std::to_string(c.unitSize),
                                     "--at",        std::to_string(c.at.x) + "," + std::to_string(c.at.y),
                                     "--out",       out};
    // The value goes in as a word of its own, so the steps -5, -3 and -1 also check that the tool
    // takes a word starting with a minus sign as a value.
    if (c.aspect) {
        args.push_back("--aspect");
        args.push_back(std::to_string(*c.aspect));
    }
    if (c.rotate) {
        // Written as one word with an equals sign, unlike --aspect above, so both ways of giving a
        // value are run, each with negative numbers.
        args.push_back("--rotate=" + std::to_string(*c.rotate));
    }
    if (c.seed) {
        args.push_back("--shuffle");
        args.push_back("--seed");
        args.push_back(std::to_string(*c.seed));
    }
    return args;
}

::testing::AssertionResult SamePixels(const Picture& a, const Picture& b)
{
    // The sizes come first because the loops below use the bounds of a for both pictures; with a
    // smaller b they would ask for pixels it does not have.
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "sizes " << a.width() << " x " << a.height() << " and " << b.width()
                                             << " x " << b.height();
    // Stops at the first difference and names its place, so a wrong tile gives one line and not
    // thousands.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

TEST_F(TileCommand, TilesAreTheEnginesTiles)
{
    // Eight types with five cases each make 40 runs; the aspect, angle and ignored-option cases
    // below bring the total to 63.
    const int types[] = {utSankaku, utSankaku2, utTShikaku, utThTShikaku, utShikaku, utNone, utSharp, utRotateCompress};
    std::vector<TileCase> cases;
    for (int type : types) {
        cases.push_back({type, 32, {0, 0}, {}, {}, {}});
        cases.push_back({type, 64, {37, 11}, {}, {}, {}});
        // The place is 300,200, so a 100 x 100 cut ends at 400,300 and takes in the last column
        // and row. One pixel further would be refused.
        cases.push_back({type, 100, {kSourceWidth - 100, kSourceHeight - 100}, {}, {}, {}});
        // This cut touches both far edges as well: 144 + 256 = 400 and 44 + 256 = 300. The failure
        // test below has 258 refused as too large for type 1.
        cases.push_back({type, 256, {144, 44}, {}, {}, {}});
        cases.push_back({type, 128, {5, 150}, {}, {}, std::uint64_t{42}});
    }
    // The aspect steps of the two free-shape conversions, and another type
    // that ignores the aspect.
    for (int type : {utShikaku, utNone})
        for (int aspect : {-5, -3, -1, 1, 2, 5})
            cases.push_back({type, 100, {13, 7}, aspect, {}, {}});
    // The place is 366,0, so a cut 32 wide would end at column 398, two short of the edge.
    cases.push_back({utShikaku, 32, {398 - 32, 0}, 5, {}, {}});
    cases.push_back({utSankaku, 64, {3, 4}, 3, {}, {}});
    // The angle factor, zero and negative values included.
    for (int rotate : {0, -3, -1, 1, 2, 7, 20, 123456})
        cases.push_back({utRotateCompress, 96, {50, 60}, {}, rotate, {}});
    // The angle factor means nothing to other types.
    cases.push_back({utSharp, 64, {9, 9}, {}, -4, {}});

    for (const TileCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        const std::string out = OutPath("tile.png");
        const RunResult run = Run(Arguments(SourcePath(), c, out));
        // ASSERT rather than EXPECT: after a failed run there is no tile to load, and the tool's
        // own error text tells more than a failed load would.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        Picture written;
        LoadPictureFile(out, written);
        const Picture expected = EngineTile(source_, c);
        // EngineTile returns an empty picture when the engine fails. This check keeps such a
        // failure apart from a tile that merely differs.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(SamePixels(written, expected));
        // Every case writes to the same name. Removing the tile makes sure the next case cannot
        // pass with the picture of this one.
        fs::remove(out);
    }
    // With each tile removed, anything still here was left by the tool, such as a temporary file
    // beside its output.
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(TileCommand, UnconvertedTileIsTheSourceRectangle)
{
    // Independent of the engine: the unconverted tile is the cut-out itself,
    // 100 x 64 for the aspect step -2.
    const RunResult run = Run({"tile", "--source", SourcePath(), "--type", "6", "--unit-size", "100", "--at", "21,33",
                               "--aspect", "-2", "--out", OutPath("none.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    Picture written;
    LoadPictureFile(OutPath("none.png"), written);
    // Both sizes are asserted before the loop, which reads 100 x 64 pixels from the tile. In the
    // source that is columns 21 to 120 and rows 33 to 96, well inside 400 x 300.
    ASSERT_EQ(written.width(), 100);
    ASSERT_EQ(written.height(), 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(written.pixel(x, y), source_.pixel(21 + x, 33 + y));
    fs::remove(OutPath("none.png"));
}

TEST_F(TileCommand, ShuffleWithASeedRepeatsItself)
{
    const std::vector<std::string> base = {"tile", "--source", SourcePath(), "--type", "3", "--unit-size", "64",
                                           "--at", "10,10", "--shuffle"};
    // Each call copies the base arguments, adds its own and --out, and removes the file after
    // loading it, so the runs share nothing but the source.
    auto run = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--out");
        args.push_back(OutPath(name));
        const RunResult r = Run(args);
        // Has to be EXPECT: the fatal ASSERT macros return without a value, which does not compile
        // in a lambda that returns a Picture.
        EXPECT_EQ(r.status, 0) << r.err;
        Picture p;
        LoadPictureFile(OutPath(name), p);
        fs::remove(OutPath(name));
        return p;
    };
    const Picture a = run("a.png", {"--seed", "7"});
    const Picture b = run("b.png", {"--seed", "7"});
    const Picture c = run("c.png", {"--seed", "8"});
    EXPECT_TRUE(SamePixels(a, b));
    // Without this check the one above would also pass if the tool ignored --shuffle or the seed:
    // seed 7 twice has to agree, and seed 8 has to give another tile.
    EXPECT_FALSE(SamePixels(a, c));
}

struct ErrorCase {
    std::string name;
    std::vector<std::string> args; // after "tile"; --out is added unless absent on purpose
    // Searched for anywhere in standard error, so a case may give the whole message or only the
    // part that tells it from others.
    std::string text;              // expected in standard error
    // False in two cases: the one that leaves --out off on purpose, and the one where --at has to
    // stay the last word, since an added --out would follow it.
    bool addOut = true;
};

TEST_F(TileCommand, FailuresExitWithOneAndWriteNoFile)
{
    const std::string src = SourcePath();
    // The name ends in .png and the file exists, so the run gets as far as reading it and fails on
    // the content, not on a missing file.
    const fs::path textFile = dir_ / "notes.png";
    { std::ofstream(textFile) << "not a picture"; }
    // The first unit type the table of conversions has no row for.
    const std::string pastTheTable = std::to_string(int{HighestUnitType} + 1);
    // Several values sit just past a limit. A cut of 64 at 337 ends at 401 in a picture 400 wide;
    // one at row 201 that is 100 high ends at 301 of 300; 4294967296 is one more than 32 bits
    // hold. Size 301 is both odd and too large, and code 4 shows that odd is reported first. The
    // config folder counts as missing only as long as no run has created it.
    const std::vector<ErrorCase> cases = {
        {"too large", {"--source", src, "--type", "1", "--unit-size", "258", "--at", "0,0"}, "tile: --unit-size 258: 切り出した画像が大きすぎます。:1\n"},
        {"too small", {"--source", src, "--type", "3", "--unit-size", "30", "--at", "0,0"}, "切り出した画像が小さすぎます。:2\n"},
        {"odd width", {"--source", src, "--type", "1", "--unit-size", "33", "--at", "0,0"}, "切り出した画像サイズが奇数です(奇数不可)。:4\n"},
        {"odd beats large", {"--source", src, "--type", "7", "--unit-size", "301", "--at", "0,0"}, ":4\n"},
        {"type 0", {"--source", src, "--type", "0", "--unit-size", "64", "--at", "0,0"}, "変換方式が不正です。:6\n"},
        {"type past the table", {"--source", src, "--type", pastTheTable, "--unit-size", "64", "--at", "0,0"}, "tile: --type " + pastTheTable + ": 変換方式が不正です。:6\n"},
        {"aspect too thin", {"--source", src, "--type", "5", "--unit-size", "10", "--at", "0,0", "--aspect", "5"}, "tile: --unit-size 10 with --aspect 5: 切り出した画像が小さすぎます。:2\n"},
        {"past the edge", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "337,0"}, "tile: --at: the cut-out of 64 x 64 at 337,0 reaches past the source picture"},
        {"past the bottom", {"--source", src, "--type", "6", "--unit-size", "100", "--at", "0,201", "--aspect", "2"}, "reaches past"},
        {"missing source", {"--source", (dir_ / "absent.png").string(), "--type", "1", "--unit-size", "64", "--at", "0,0"}, "tile: --source: " + texts::Fill(texts::PictureFileMissing, {(dir_ / "absent.png").string()})},
        {"unreadable source", {"--source", textFile.string(), "--type", "1", "--unit-size", "64", "--at", "0,0"}, "notes.png"},
        {"no out", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0"}, "--out is required", false},
        {"no at", {"--source", src, "--type", "1", "--unit-size", "64"}, "--at is required"},
        {"type text", {"--source", src, "--type", "one", "--unit-size", "64", "--at", "0,0"}, "--type must be a whole number from 0 to 255"},
        {"type 256", {"--source", src, "--type", "256", "--unit-size", "64", "--at", "0,0"}, "--type must be"},
        {"size 0", {"--source", src, "--type", "1", "--unit-size", "0", "--at", "0,0"}, "--unit-size must be"},
        {"size 64px", {"--source", src, "--type", "1", "--unit-size", "64px", "--at", "0,0"}, "--unit-size must be"},
        {"at without comma", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "5"}, "--at must be two numbers X,Y"},
        {"negative at", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "-1,0"}, "--at X must be"},
        {"aspect 6", {"--source", src, "--type", "5", "--unit-size", "64", "--at", "0,0", "--aspect", "6"}, "--aspect must be a whole number from -5 to 5"},
        {"rotate too big", {"--source", src, "--type", "10", "--unit-size", "64", "--at", "0,0", "--rotate", "4294967296"}, "--rotate must be"},
        {"seed negative", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0", "--seed", "-1"}, "--seed must be"},
        {"unknown option", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0", "--colour", "red"}, "unknown option --colour"},
        {"stray word", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0", "extra"}, "unexpected argument \"extra\""},
        {"twice", {"--source", src, "--type", "1", "--type", "2", "--unit-size", "64", "--at", "0,0"}, "--type is given twice"},
        {"value missing", {"--source", src, "--type", "1", "--unit-size", "64", "--at"}, "--at needs a value", false},
        {"switch with value", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0", "--shuffle=yes"}, "--shuffle takes no value"},
        {"source and folder", {"--source", src, "--source-folder", dir_.string(), "--type", "1", "--unit-size", "64", "--at", "0,0"}, "give at most one of --source and --source-folder"},
        {"shuffle both ways", {"--source", src, "--type", "1", "--unit-size", "64", "--at", "0,0", "--shuffle", "--no-shuffle"}, "--shuffle and --no-shuffle contradict each other"},
        {"missing folder", {"--source-folder", (dir_ / "config").string(), "--type", "1", "--unit-size", "64", "--at", "0,0"}, "イメージファイルが存在しません。"},
        {"plug-in without library", {"--source", src, "--type", "9", "--unit-size", "64", "--at", "0,0"}, "--type 9 needs --plugin"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"tile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The same name for every case, so one failure that did write a file is caught by the
        // check at the end of its own round.
        const std::string out = OutPath("failed.png");
        if (c.addOut) {
            args.push_back("--out");
            args.push_back(out);
        }
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        // Error texts belong on standard error alone; a caller that reads the tool's standard
        // output must not find them there.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(out));
    }
    // Has to go before the last check, because StrayFiles would count notes.png, which this test
    // wrote itself.
    fs::remove(textFile);
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(TileCommand, EngineErrorTextIsTheOptionThenMessageColonCode)
{
    // Built-in conversions leave the detail empty: the whole text is the one line.
    const RunResult run = Run({"tile", "--source", SourcePath(), "--type", "2", "--unit-size", "20", "--at", "0,0",
                               "--out", OutPath("x.png")});
    EXPECT_EQ(run.status, 1);
    // Compares the whole text, where the table above only searches for a part, so a second line, a
    // missing line end or a different program name fails here.
    EXPECT_EQ(run.err, "prismara-render tile: --unit-size 20: 切り出した画像が小さすぎます。:2\n");
}

// A panorama wider than any side limit is a source like any other, and --at
// takes every corner inside it.
TEST_F(TileCommand, APanoramaTakesACutOutAnywhereInside)
{
    const Picture wide = MakePanorama();
    const std::string path = OutPath("wide.png");
    SavePng(wide, path);
    // The second place is the last one that fits: 16936 + 64 = 17000 and 536 + 64 = 600. The third
    // covers columns 16383 to 16446 and so crosses column 16384.
    for (const Point at : {Point{0, 0}, Point{16936, 536}, Point{16383, 100}}) {
        const TileCase c{1, 64, at, {}, {}, {}};
        const RunResult run = Run(Arguments(path, c, OutPath("wide-tile.png")));
        ASSERT_EQ(run.status, 0) << run.err;
        Picture written;
        LoadPictureFile(OutPath("wide-tile.png"), written);
        EXPECT_TRUE(SamePixels(written, EngineTile(wide, c))) << at.x << "," << at.y;
        fs::remove(OutPath("wide-tile.png"));
    }
    // One column further than the last place that fits: 16937 + 64 = 17001, past the width of
    // 17000.
    const RunResult past = Run(Arguments(path, TileCase{1, 64, {16937, 0}, {}, {}, {}}, OutPath("wide-tile.png")));
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("reaches past the source picture (17000 x 600)"), std::string::npos) << past.err;
    fs::remove(path);
}

TEST_F(TileCommand, UnwritableOutputLeavesNoFile)
{
    // The parent folder does not exist. The tool has to fail rather than create it, since
    // StrayFiles below would list no-such-folder.
    const std::string out = (dir_ / "no-such-folder" / "tile.png").string();
    const RunResult run = Run({"tile", "--source", SourcePath(), "--type", "1", "--unit-size", "64", "--at", "0,0",
                               "--out", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(TileCommand, PluginType)
{
    const std::string plugin = std::string(PRISMARA_BIN_DIR) + "/orb01.so";
    const TileCase c{utDll, 64, {20, 30}, {}, {}, {}};
    std::vector<std::string> args = Arguments(SourcePath(), c, OutPath("plugin.png"));
    args.push_back("--plugin");
    args.push_back(plugin);
    const RunResult run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture written;
    LoadPictureFile(OutPath("plugin.png"), written);
    // The same library is loaded a second time, in this process, through the DllPath that
    // EngineTile sets.
    EXPECT_TRUE(SamePixels(written, EngineTile(source_, c, plugin)));
    fs::remove(OutPath("plugin.png"));

    // A library that does not load: code 7 with the path as the detail.
    std::vector<std::string> bad = Arguments(SourcePath(), c, OutPath("plugin.png"));
    bad.push_back("--plugin");
    bad.push_back((dir_ / "absent.so").string());
    const RunResult failed = Run(bad);
    EXPECT_EQ(failed.status, 1);
    // The path appears twice: after --plugin in the first line, and again in the second line,
    // which is the detail of the engine's error.
    EXPECT_EQ(failed.err, "prismara-render tile: --plugin " + (dir_ / "absent.so").string() +
                              ": DLLの呼び出しに失敗しました。:7\nファイル[" + (dir_ / "absent.so").string() + "]\n");
    // The good tile of this name was removed above, so a file found here could only come from the
    // failed run.
    EXPECT_FALSE(fs::exists(OutPath("plugin.png")));
}

TEST_F(TileCommand, HelpListsEveryOption)
{
    // The second command line lacks --unit-size, --at and --out, so it also checks that --help is
    // answered before required options are missed.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"tile", "--help"},
                                                 std::vector<std::string>{"tile", "--type", "1", "--help"}}) {
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, 0);
        for (const char* option : {"--source", "--source-folder", "--type", "--unit-size", "--at", "--aspect",
                                   "--rotate", "--plugin", "--shuffle", "--no-shuffle", "--shade-off",
                                   "--no-shade-off", "--no-settings", "--seed", "--out", "--help"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    const RunResult top = Run({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("tile"), std::string::npos);
    // No command at all is an error with status 1, whereas --help on its own succeeds with 0.
    const RunResult none = Run({});
    EXPECT_EQ(none.status, 1);
    const RunResult unknown = Run({"mosaic"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("unknown command \"mosaic\""), std::string::npos);
}

} // namespace
} // namespace prismara
