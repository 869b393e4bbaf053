// The plug-in conversion with real libraries, run by the real plug-in helper:
// the sample orb01 and the test plug-ins built from
// plugin/testplugins/testplugin.c, each getting one answer wrong, leaving one
// export out, or misbehaving outright.

#include "engine/UmuDll.h"

#include "PluginTestSupport.h"
#include "engine/UCommon.h"
#include "platform/Picture.h"
#include "platform/SysUtils.h"
#include "tests/common/PluginLimit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

namespace prismara {
namespace {

using namespace plugintest;

// A cut-out whose every pixel names itself: blue = x, green = y counted from
// the bottom, red = 7. So each tile pixel tells which cut-out pixel it shows.
Picture NamedPixels(int w, int h)
{
    Picture picture(PixelFormat::pf24bit);
    picture.setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, h - 1 - y, RgbColour(7, y, x));
    return picture;
}

struct Cell {
    int x = 0;
    int y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& cell)
{
    return out << '(' << cell.x << ", " << cell.y << ')';
}

// The cut-out pixel a tile pixel shows, read back from its colour.
Cell ShownCell(const Picture& tile, int column, int row)
{
    const Colour c = tile.pixel(column, row);
    EXPECT_EQ(c & 0xFF, 7u) << "at " << column << ", " << row;
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF)};
}

// Checks every pixel of a tile against the plug-in's map: the tile column c and
// row r are folded back into the converted image of w x h (the mirrored halves
// repeat neither edge), whose pixel (j, i), i counted from the bottom, shows
// the cut-out pixel map(j, i).
void ExpectTile(const Picture& tile, int w, int h, int symmetry, const std::function<Cell(int, int)>& map)
{
    const bool mirrorColumns = symmetry == 2 || symmetry == 4;
    const bool mirrorRows = symmetry == 3 || symmetry == 4;
    ASSERT_EQ(tile.width(), mirrorColumns ? 2 * w - 2 : w);
    ASSERT_EQ(tile.height(), mirrorRows ? 2 * h - 2 : h);
    int wrong = 0;
    for (int r = 0; r < tile.height(); ++r) {
        for (int c = 0; c < tile.width(); ++c) {
            const int j = c < w ? c : 2 * w - 2 - c;
            const int i = h - 1 - (r < h ? r : 2 * h - 2 - r);
            if (ShownCell(tile, c, r) != map(j, i) && ++wrong <= 5)
                ADD_FAILURE() << "tile pixel " << c << ", " << r << " shows " << ShownCell(tile, c, r)
                              << ", expected " << map(j, i);
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::unique_ptr<TDll> MakeDll(const std::string& path)
{
    auto unit = std::make_unique<TDll>();
    unit->DllPath = path;
    return unit;
}

TEST(UmuDllTest, FactoryCreatesThePluginUnitForType9)
{
    std::unique_ptr<TMakeUnit> unit = CreateUnitForType(utDll);
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(dynamic_cast<TDll*>(unit.get()), nullptr);
}

// orb01 keeps the size, shifts column x by x rows and mirrors both ways.
class Orb01Sizes : public ::testing::TestWithParam<int> {};

TEST_P(Orb01Sizes, SlantsEveryColumnAndMirrorsAboutTheLastColumnAndRow)
{
    const int side = GetParam();
    auto unit = MakeDll(Orb01Path());
    ASSERT_TRUE(unit->Prepare({side, side}, false));
    EXPECT_EQ(unit->ErrorCode, 0);
    EXPECT_EQ(unit->Detail, "");
    EXPECT_EQ(unit->OutWidth, side);
    EXPECT_EQ(unit->OutHeight, side);
    EXPECT_EQ(unit->Symmetry, 4);
    EXPECT_FALSE(IsLoaded(Orb01Path()));

    ASSERT_TRUE(unit->Convert(NamedPixels(side, side)));
    const Picture& tile = unit->OutputImage;
    EXPECT_EQ(tile.width(), 2 * side - 2);
    EXPECT_EQ(tile.height(), 2 * side - 2);
    ExpectTile(tile, side, side, 4, [side](int x, int y) { return Cell{x, (x + y) % side}; });

    // The axes are column and row side - 1, seen directly.
    const int axis = side - 1;
    for (int k = 1; k < axis; ++k) {
        EXPECT_EQ(tile.pixel(axis + k, 5), tile.pixel(axis - k, 5)) << k;
        EXPECT_EQ(tile.pixel(9, axis + k), tile.pixel(9, axis - k)) << k;
    }
    EXPECT_NE(tile.pixel(axis + 1, 5), tile.pixel(axis, 5));
}

INSTANTIATE_TEST_SUITE_P(Sides, Orb01Sizes, ::testing::Values(32, 64));

TEST(UmuDllTest, Orb01AnswersAsDocumented)
{
    void* handle = ::dlopen(Orb01Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using TransProc = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t*, std::int32_t*);
    using SizeProc = void (*)(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*);
    using IntProc = std::int32_t (*)();
    const auto trans = reinterpret_cast<TransProc>(::dlsym(handle, "MakeTransMethod"));
    const auto size = reinterpret_cast<SizeProc>(::dlsym(handle, "MakeImageSize"));
    const auto marker = reinterpret_cast<IntProc>(::dlsym(handle, "TessellarDLL"));
    const auto symmetry = reinterpret_cast<IntProc>(::dlsym(handle, "SymmetryType"));
    ASSERT_TRUE(trans && size && marker && symmetry);

    EXPECT_EQ(marker(), 1);
    EXPECT_EQ(symmetry(), 4);
    std::int32_t w = 0, h = 0;
    size(64, 48, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    struct Case {
        std::int32_t outWidth, outHeight, x, y, srcX, srcY;
    };
    const Case cases[] = {
        {64, 64, 0, 0, 0, 0},   {64, 64, 0, 63, 0, 63}, {64, 64, 63, 1, 63, 0},
        {64, 64, 10, 60, 10, 6}, {10, 64, 63, 1, 63, 0}, {10, 64, 10, 60, 10, 6},
    };
    for (const Case& c : cases) {
        std::int32_t sx = -5, sy = -5;
        trans(c.outWidth, c.outHeight, c.x, c.y, &sx, &sy);
        EXPECT_EQ(sx, c.srcX) << c.outWidth << ' ' << c.x << ' ' << c.y;
        EXPECT_EQ(sy, c.srcY) << c.outWidth << ' ' << c.x << ' ' << c.y;
    }
    // The probe the other tests rely on sees a library that is held open.
    EXPECT_TRUE(IsLoaded(Orb01Path()));
    ::dlclose(handle);
    EXPECT_FALSE(IsLoaded(Orb01Path()));
}

TEST(UmuDllTest, Orb01ExportsNothingButItsFourFunctions)
{
    if (std::system("nm --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "nm is not installed";
    const std::string command =
        "nm -D --defined-only '" + Orb01Path() + "' | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string names;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        names += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(names, "MakeImageSize\nMakeTransMethod\nSymmetryType\nTessellarDLL\n");
}

// Every way a plug-in can break the rules, on a cut-out of 64 x 48 so that
// the width and the height can be told apart in the details.
struct FailureCase {
    const char* plugin;
    std::int32_t code;
    const char* detail;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c)
{
    return out << c.plugin;
}

class PluginFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PluginFailures, GiveTheirCodeAndDetailAndLeaveNothingLoaded)
{
    const FailureCase& c = GetParam();
    const std::string path = TestPlugin(c.plugin);
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    auto unit = MakeDll(path);
    EXPECT_FALSE(unit->Prepare({64, 48}, false));
    EXPECT_EQ(unit->ErrorCode, c.code);
    EXPECT_EQ(unit->Detail, c.detail);
    EXPECT_FALSE(IsLoaded(path));
    // No tile is ever drawn from a failed build, and trying changes nothing.
    EXPECT_FALSE(unit->Convert(NamedPixels(64, 48)));
    EXPECT_EQ(unit->ErrorCode, c.code);
    EXPECT_EQ(unit->Detail, c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginFailures,
    ::testing::Values(FailureCase{"no_marker", 8, "関数名[TessellarDLL]"},
                      FailureCase{"no_size", 8, "関数名[MakeImageSize]"},
                      FailureCase{"no_trans", 8, "関数名[MakeTransMethod]"},
                      FailureCase{"no_symmetry", 8, "関数名[SymmetryType]"},
                      FailureCase{"no_size_symmetry", 8, "関数名[MakeImageSize]"},
                      FailureCase{"width_31", 15, "設定値[31] 制限値[32]"},
                      FailureCase{"width_257", 9, "設定値[257] 制限値[256]"},
                      FailureCase{"height_31", 16, "設定値[31] 制限値[32]"},
                      FailureCase{"height_257", 10, "設定値[257] 制限値[256]"},
                      FailureCase{"size_257x31", 9, "設定値[257] 制限値[256]"},
                      FailureCase{"size_31x257", 15, "設定値[31] 制限値[32]"},
                      FailureCase{"srcx_w", 11, "設定値[64] 制限値[64]"},
                      FailureCase{"srcx_neg", 17, "設定値[-1] 制限値[0]"},
                      FailureCase{"srcy_h", 12, "設定値[48] 制限値[48]"},
                      FailureCase{"srcy_neg", 18, "設定値[-1] 制限値[0]"},
                      FailureCase{"symmetry_0", 14, "変換タイプ[0]"},
                      FailureCase{"symmetry_5", 14, "変換タイプ[5]"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.plugin); });

// Plug-ins within the limits, with the expected converted size and symmetry.
struct GoodCase {
    const char* plugin;
    std::int32_t outWidth;
    std::int32_t outHeight;
    std::int32_t symmetry;
};

std::ostream& operator<<(std::ostream& out, const GoodCase& c)
{
    return out << c.plugin;
}

class PluginsWithinLimits : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PluginsWithinLimits, BuildAndDrawTheTileOfTheirSymmetry)
{
    const GoodCase& c = GetParam();
    const std::string path = TestPlugin(c.plugin);
    auto unit = MakeDll(path);
    ASSERT_TRUE(unit->Prepare({64, 48}, false)) << unit->ErrorCode << ' ' << unit->Detail;
    EXPECT_EQ(unit->ErrorCode, 0);
    EXPECT_EQ(unit->OutWidth, c.outWidth);
    EXPECT_EQ(unit->OutHeight, c.outHeight);
    EXPECT_EQ(unit->Symmetry, c.symmetry);
    EXPECT_FALSE(IsLoaded(path));

    ASSERT_TRUE(unit->Convert(NamedPixels(64, 48)));
    ExpectTile(unit->OutputImage, c.outWidth, c.outHeight, c.symmetry,
               [](int x, int y) { return Cell{x % 64, y % 48}; });
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginsWithinLimits,
                         ::testing::Values(GoodCase{"good", 64, 48, 4}, GoodCase{"width_32", 32, 48, 4},
                                           GoodCase{"width_256", 256, 48, 4}, GoodCase{"height_32", 64, 32, 4},
                                           GoodCase{"height_256", 64, 256, 4}, GoodCase{"symmetry_1", 64, 48, 1},
                                           GoodCase{"symmetry_2", 64, 48, 2}, GoodCase{"symmetry_3", 64, 48, 3},
                                           GoodCase{"size_32x256_symmetry_1", 32, 256, 1}),
                         [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.plugin); });

TEST(UmuDllTest, Symmetry1GivesExactlyTheConvertedImage)
{
    auto unit = MakeDll(TestPlugin("size_32x256_symmetry_1"));
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    ASSERT_TRUE(unit->Convert(NamedPixels(64, 64)));
    EXPECT_EQ(unit->OutputImage.width(), 32);
    EXPECT_EQ(unit->OutputImage.height(), 256);
    // The top row is row 255 of the converted image, the bottom one row 0.
    EXPECT_EQ(ShownCell(unit->OutputImage, 5, 0), (Cell{5, 255 % 64}));
    EXPECT_EQ(ShownCell(unit->OutputImage, 5, 255), (Cell{5, 0}));
}

TEST(UmuDllTest, Symmetry3MirrorsAboutTheBottomRowOfTheConvertedImage)
{
    auto unit = MakeDll(TestPlugin("symmetry_3"));
    ASSERT_TRUE(unit->Prepare({64, 48}, false));
    ASSERT_TRUE(unit->Convert(NamedPixels(64, 48)));
    const Picture& tile = unit->OutputImage;
    ASSERT_EQ(tile.height(), 94);
    // Canvas row 47 shows the plug-in's row 0: the axis.
    EXPECT_EQ(ShownCell(tile, 3, 47), (Cell{3, 0}));
    for (int k = 1; k < 47; ++k)
        EXPECT_EQ(tile.pixel(3, 47 + k), tile.pixel(3, 47 - k)) << k;
}

TEST(UmuDllTest, WrongMarkerIsRecordedAndTheBuildGoesOn)
{
    const std::string path = TestPlugin("marker_0");
    auto unit = MakeDll(path);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    EXPECT_EQ(unit->ErrorCode, 13);
    EXPECT_EQ(unit->Detail, "このDLLは使えません。");
    EXPECT_EQ(unit->Symmetry, 4);
    EXPECT_FALSE(IsLoaded(path));
    ASSERT_TRUE(unit->Convert(NamedPixels(64, 64)));
    ExpectTile(unit->OutputImage, 64, 64, 4, [](int x, int y) { return Cell{x, y}; });
}

TEST(UmuDllTest, ShuffleComesBeforeThePluginsMapAndDiffersBetweenSetUps)
{
    SetRandomSeed(20261220);
    auto unit = MakeDll(Orb01Path());
    const Picture cut = NamedPixels(32, 32);

    ASSERT_TRUE(unit->Prepare({32, 32}, true));
    // orb01 rearranges the shuffled cut-out: its map points into SourceMap.
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            ASSERT_EQ(unit->OutputMap[x][y], unit->SourceMap[x][(x + y) % 32]) << x << ", " << y;
    ASSERT_TRUE(unit->Convert(cut));
    const Picture first = unit->OutputImage;

    ASSERT_TRUE(unit->Prepare({32, 32}, true));
    ASSERT_TRUE(unit->Convert(cut));
    const Picture second = unit->OutputImage;

    ASSERT_TRUE(unit->Prepare({32, 32}, false));
    ASSERT_TRUE(unit->Convert(cut));
    const Picture plain = unit->OutputImage;
    ClearRandomSeed();

    EXPECT_EQ(first.width(), 62);
    EXPECT_EQ(second.width(), 62);
    EXPECT_FALSE(first == second);
    EXPECT_FALSE(first == plain);
    EXPECT_FALSE(IsLoaded(Orb01Path()));
}

TEST(UmuDllTest, CallsComeInTheDocumentedOrder)
{
    CallLog log;
    auto unit = MakeDll(TestPlugin("good"));
    ASSERT_TRUE(unit->Prepare({32, 34}, false));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u + 32u * 34u + 1u);
    EXPECT_EQ(lines[0], "TessellarDLL");
    EXPECT_EQ(lines[1], "MakeImageSize 32 34");
    for (int k = 0; k < 32 * 34; ++k) {
        // X in the outer loop, Y in the inner one.
        const std::string expected = "MakeTransMethod 32 34 " + std::to_string(k / 34) + ' ' + std::to_string(k % 34);
        ASSERT_EQ(lines[2 + static_cast<std::size_t>(k)], expected) << k;
    }
    EXPECT_EQ(lines.back(), "SymmetryType");
}

TEST(UmuDllTest, MissingSymmetryTypeCallsNothingOfTheLibrary)
{
    CallLog log;
    auto unit = MakeDll(TestPlugin("no_symmetry"));
    EXPECT_FALSE(unit->Prepare({64, 64}, false));
    EXPECT_EQ(unit->ErrorCode, 8);
    EXPECT_EQ(unit->Detail, "関数名[SymmetryType]");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(UmuDllTest, BadSourcePixelStopsTheBuildThere)
{
    CallLog log;
    auto unit = MakeDll(TestPlugin("srcx_w"));
    EXPECT_FALSE(unit->Prepare({64, 48}, false));
    EXPECT_EQ(unit->ErrorCode, 11);
    const std::vector<std::string> lines = log.Lines();
    // The bad pixel is (2, 3): two full columns and four pixels of the third.
    ASSERT_EQ(lines.size(), 2u + 2u * 48u + 4u);
    EXPECT_EQ(lines.back(), "MakeTransMethod 64 48 2 3");
}

TEST(UmuDllTest, SizeRulesComeBeforeTheLibraryIsTouched)
{
    struct Case {
        Point size;
        std::int32_t code;
    };
    const Case cases[] = {{{33, 33}, 4}, {{301, 64}, 4}, {{258, 64}, 1}, {{64, 30}, 2}};
    for (const Case& c : cases) {
        CallLog log;
        auto unit = MakeDll(TestPlugin("good"));
        EXPECT_FALSE(unit->Prepare(c.size, false));
        EXPECT_EQ(unit->ErrorCode, c.code) << c.size.x << " x " << c.size.y;
        EXPECT_EQ(unit->Detail, "");
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(UmuDllTest, WhatIsNoLibraryGivesCode7)
{
    TempDir dir;
    const fs::path text = dir.path() / "notes.so";
    std::ofstream(text) << "this is not a shared library\n";
    const fs::path empty = dir.path() / "empty.so";
    std::ofstream{empty};
    const fs::path fifo = dir.path() / "pipe.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string paths[] = {
        text.string(),
        empty.string(),
        (dir.path() / "missing.so").string(),
        dir.path().string(),
        dir.path().string() + "/",
        fifo.string(), // opening it would wait for a writer forever
        "",            // would otherwise name the program itself
        "prismara-no-such-plugin.so",
    };
    for (const std::string& path : paths) {
        auto unit = MakeDll(path);
        EXPECT_FALSE(unit->Prepare({64, 64}, false)) << path;
        EXPECT_EQ(unit->ErrorCode, 7) << path;
        EXPECT_EQ(unit->Detail, "ファイル[" + path + "]");
    }
}

TEST(UmuDllTest, BareNameFollowsTheLibrarySearchPath)
{
    // The C library is found by name and loads; it has none of the exports.
    auto unit = MakeDll("libc.so.6");
    EXPECT_FALSE(unit->Prepare({64, 64}, false));
    EXPECT_EQ(unit->ErrorCode, 8);
    EXPECT_EQ(unit->Detail, "関数名[TessellarDLL]");
}

TEST(UmuDllTest, LaterSetUpReloadsTheLibrary)
{
    CallLog log;
    auto unit = MakeDll(TestPlugin("good"));
    ASSERT_TRUE(unit->Prepare({32, 32}, false));
    ASSERT_TRUE(unit->Prepare({64, 32}, false));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u * 3u + 32u * 32u + 64u * 32u);
    EXPECT_EQ(lines[2 + 32 * 32 + 1], "TessellarDLL");
    EXPECT_EQ(lines[2 + 32 * 32 + 2], "MakeImageSize 64 32");
    EXPECT_EQ(unit->OutWidth, 64);
    ASSERT_TRUE(unit->Convert(NamedPixels(64, 32)));
    EXPECT_EQ(unit->OutputImage.width(), 126);
}

// Plug-ins that crash, end, hang or try what a plug-in may not do: each gives
// an error that says what happened, and neither the library nor its helper
// outlives the set-up. The library never reaches this process.
struct HostileCase {
    const char* plugin;
    std::int32_t code;
    const char* why; // the detail after "ファイル[PATH] " (code 7), or the whole detail
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c)
{
    return out << c.plugin;
}

class HostilePlugins : public ::testing::TestWithParam<HostileCase> {};

constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

TEST_P(HostilePlugins, GiveAClearErrorAndLeaveNothingBehind)
{
    const HostileCase& c = GetParam();
    const std::string path = TestPlugin(c.plugin);
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    TempDir dir;
    const fs::path target = dir.path() / "written-by-plugin.txt";
    ::setenv("PRISMARA_TESTPLUGIN_TARGET", target.c_str(), 1);
    const test::ShortPluginLimit limit(std::string(c.why) == test::kShortPluginLimitText);

    auto unit = MakeDll(path);
    EXPECT_FALSE(unit->Prepare({64, 48}, false));
    ::unsetenv("PRISMARA_TESTPLUGIN_TARGET");

    EXPECT_EQ(unit->ErrorCode, c.code);
    if (c.code == 7)
        EXPECT_EQ(unit->Detail, "ファイル[" + path + "] " + c.why);
    else
        EXPECT_EQ(unit->Detail, c.why);
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_TRUE(NoChildLeft());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(unit->Convert(NamedPixels(64, 48)));
}

// A plug-in that takes memory without end meets the helper's bound: its
// allocations fail and it crashes on them, rather than taking the machine's
// memory until the time limit. (Not the time limit: that would say so.)
TEST(UmuDllTest, APluginThatTakesMemoryWithoutEndMeetsABound)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build's plug-in helper has no memory bound (its shadow memory would not fit)";
#else
    const std::string path = TestPlugin("hog_in_trans");
    auto unit = MakeDll(path);
    EXPECT_FALSE(unit->Prepare({64, 48}, false));
    EXPECT_EQ(unit->ErrorCode, 7);
    EXPECT_EQ(unit->Detail, "ファイル[" + path + "] プラグインが異常終了しました(SIGSEGV)");
    EXPECT_TRUE(NoChildLeft());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, HostilePlugins,
    ::testing::Values(HostileCase{"crash", 7, "プラグインが異常終了しました(SIGSEGV)"},
                      HostileCase{"crash_in_size", 7, "プラグインが異常終了しました(SIGSEGV)"},
                      HostileCase{"crash_in_trans", 7, "プラグインが異常終了しました(SIGSEGV)"},
                      HostileCase{"crash_in_constructor", 7, "プラグインが異常終了しました(SIGSEGV)"},
                      HostileCase{"abort", 7, "プラグインが異常終了しました(SIGABRT)"},
                      HostileCase{"abort_in_size", 7, "プラグインが異常終了しました(SIGABRT)"},
                      HostileCase{"exit", 7, "プラグインが異常終了しました(終了コード0)"},
                      HostileCase{"exit_in_trans", 7, "プラグインが異常終了しました(終了コード0)"},
                      // The one test that waits the real limit.
                      HostileCase{"endless", 7, "プラグインが5秒以内に応答しませんでした"},
                      HostileCase{"endless_in_trans", 7, test::kShortPluginLimitText},
                      HostileCase{"overrun_near", 7, "プラグインが出力引数の外に書き込みました(関数名[MakeImageSize])"},
                      HostileCase{"overrun_far", 7, "プラグインが異常終了しました(SIGSEGV)"},
                      HostileCase{"data_export", 8, "関数名[TessellarDLL] 関数ではありません"},
                      HostileCase{"writes_file", 7, kForbidden},
                      HostileCase{"opens_socket", 7, kForbidden},
                      HostileCase{"forks", 7, kForbidden},
                      HostileCase{"signals_parent", 7, kForbidden},
                      HostileCase{"garbage", 7, "プラグインの応答が不正です"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.plugin); });

// A hostile plug-in's set-up fails, and the next set-up with a good one in
// the same unit works as if nothing had happened.
TEST(UmuDllTest, AGoodPluginWorksAfterAHostileOne)
{
    auto unit = MakeDll(TestPlugin("crash_in_trans"));
    EXPECT_FALSE(unit->Prepare({64, 64}, false));
    unit->DllPath = Orb01Path();
    unit->ErrorCode = 0;
    unit->Detail.clear();
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    ASSERT_TRUE(unit->Convert(NamedPixels(64, 64)));
    ExpectTile(unit->OutputImage, 64, 64, 4, [](int x, int y) { return Cell{x, (x + y) % 64}; });
}

// The saver's termination-signal pipe ends the wait for a plug-in that never
// answers, long before the limit; the byte that says so stays in the pipe for
// the saver to see.
TEST(UmuDllTest, CancelDescriptorEndsTheWaitAndIsLeftUnread)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    SetPluginWaitCancelFd(fds[0]);
    std::thread signaller([fd = fds[1]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const char byte = 1;
        EXPECT_EQ(::write(fd, &byte, 1), 1);
    });
    auto unit = MakeDll(TestPlugin("endless"));
    EXPECT_FALSE(unit->Prepare({64, 64}, false));
    signaller.join();
    SetPluginWaitCancelFd(-1);

    EXPECT_EQ(unit->ErrorCode, 7);
    EXPECT_EQ(unit->Detail, "ファイル[" + TestPlugin("endless") + "] プラグインの呼び出しを中断しました");
    EXPECT_TRUE(NoChildLeft());
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// A cancel descriptor that is registered but quiet changes nothing.
TEST(UmuDllTest, QuietCancelDescriptorLetsTheAnswerThrough)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    SetPluginWaitCancelFd(fds[0]);
    auto unit = MakeDll(Orb01Path());
    EXPECT_TRUE(unit->Prepare({32, 32}, false));
    SetPluginWaitCancelFd(-1);
    EXPECT_EQ(unit->Symmetry, 4);
    ::close(fds[0]);
    ::close(fds[1]);
}

// What a plug-in prints goes to standard error and never into its answer.
TEST(UmuDllTest, PluginOutputDoesNotDisturbTheAnswer)
{
    CallLog log; // the test plug-ins print every call
    auto unit = MakeDll(TestPlugin("good"));
    ASSERT_TRUE(unit->Prepare({256, 256}, false));
    EXPECT_EQ(log.Lines().size(), 2u + 256u * 256u + 1u);
    EXPECT_EQ(unit->OutWidth, 256);
    EXPECT_EQ(unit->OutHeight, 256);
}

} // namespace
} // namespace prismara
