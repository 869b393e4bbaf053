// prismara-render tile --type 9 with plug-ins that crash, hang or try what a
// plug-in may not do: the tool ends by itself with status 1 and the error text
// saying what happened, writes no tile, and the plug-in writes nothing either.

#include "ToolTestSupport.h"

#include "engine/PluginGuard.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "tests/common/PluginLimit.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace prismara {
namespace {

namespace fs = std::filesystem;

std::string TestPlugin(const std::string& name)
{
    return std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_" + name + ".so";
}

// A folder with a source picture, and an empty store.
class PluginTileFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test::MakeTempFolder("prismara-plugin-tile");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        Picture source(PixelFormat::pf24bit);
        source.setSize(200, 200);
        SavePng(source, (dir_ / "source.png").string());
    }
    void TearDown() override
    {
        ::unsetenv("PRISMARA_TESTPLUGIN_TARGET");
        test::RemoveTempFolder(dir_);
    }

    tooltest::ToolRun RunTile(const std::string& plugin) const
    {
        return tooltest::RunTool(dir_, {"tile", "--source", (dir_ / "source.png").string(), "--type", "9",
                                        "--unit-size", "64", "--at", "0,0", "--plugin", plugin, "--out",
                                        (dir_ / "tile.png").string()});
    }

    fs::path dir_;
};

class PluginTile : public PluginTileFolder,
                   public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

TEST_P(PluginTile, EndsWithTheErrorAndWritesNothing)
{
    const auto& [name, why] = GetParam();
    const std::string plugin = TestPlugin(name);
    const fs::path target = dir_ / "written-by-plugin.txt";
    ::setenv("PRISMARA_TESTPLUGIN_TARGET", target.c_str(), 1);
    const test::ShortPluginLimit limit(std::string(why) == test::kShortPluginLimitText);
    const tooltest::ToolRun run = RunTile(plugin);
    // Status 1 means the tool itself ended normally, not by a signal.
    EXPECT_EQ(run.status, 1);
    // What a plug-in prints goes to standard error, before the error text,
    // and never into standard output, where a video stream may be going.
    const std::string text = "DLLの呼び出しに失敗しました。:7\nファイル[" + plugin + "] " + why + "\n";
    EXPECT_TRUE(run.err.ends_with(text)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "tile.png"));
    EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginTile,
    ::testing::Values(std::pair{"crash_in_trans", "プラグインが異常終了しました(SIGSEGV)"},
                      std::pair{"crash_in_constructor", "プラグインが異常終了しました(SIGSEGV)"},
                      std::pair{"abort_in_size", "プラグインが異常終了しました(SIGABRT)"},
                      std::pair{"exit_in_trans", "プラグインが異常終了しました(終了コード0)"},
                      std::pair{"endless_in_trans", test::kShortPluginLimitText},
                      std::pair{"overrun_near", "プラグインが出力引数の外に書き込みました(関数名[MakeImageSize])"},
                      std::pair{"overrun_far", "プラグインが異常終了しました(SIGSEGV)"},
                      std::pair{"writes_file", kForbidden}, std::pair{"opens_socket", kForbidden},
                      std::pair{"forks", kForbidden}, std::pair{"signals_parent", kForbidden},
                      std::pair{"garbage", "プラグインの応答が不正です"}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_F(PluginTileFolder, ExportThatIsDataIsCode8)
{
    const tooltest::ToolRun run = RunTile(TestPlugin("data_export"));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("関数が呼び出せませんでした。:8\n関数名[TessellarDLL] 関数ではありません\n")) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "tile.png"));
}

// --verbose says whether a plug-in's reads are confined: on this kernel as
// it is, and as on one without Landlock, where orb01 still makes its tile.
TEST_F(PluginTileFolder, VerboseSaysWhetherAPluginsReadsAreConfined)
{
    const struct {
        std::string wrapper;
        std::string note;
    } cases[] = {
        {"", PluginReadsConfined() ? "plug-in reads: confined (Landlock " : "plug-in reads: not confined"},
        {std::string(PRISMARA_BIN_DIR) + "/prismara-test-without-landlock",
         "plug-in reads: not confined (the kernel has no Landlock)"},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "tile.png");
        const tooltest::ToolRun run =
            tooltest::RunTool(dir_,
                              {"tile", "--source", (dir_ / "source.png").string(), "--type", "9", "--unit-size", "64",
                               "--at", "0,0", "--plugin", tooltest::kPlugin, "--out", (dir_ / "tile.png").string(),
                               "--verbose"},
                              c.wrapper);
        EXPECT_EQ(run.status, 0) << c.wrapper << run.err;
        EXPECT_TRUE(run.err.starts_with("prismara-render: " + c.note)) << c.wrapper << ": " << run.err;
        EXPECT_TRUE(fs::exists(dir_ / "tile.png")) << c.wrapper;
    }
    // Without --verbose, nothing is said.
    EXPECT_EQ(RunTile(tooltest::kPlugin).err, "");
}

} // namespace
} // namespace prismara
