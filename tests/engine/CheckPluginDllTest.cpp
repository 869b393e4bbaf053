// The check the settings dialog runs on a chosen plug-in: the plug-in helper
// loads the library and asks only the marker; the check shows what is wrong.

#include "engine/UCommon.h"
#include "engine/UmuDll.h"

#include "PluginTestSupport.h"

#include "platform/SysUtils.h"
#include "tests/common/PluginLimit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prismara {
namespace {

using namespace plugintest;

class CheckPluginDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorPresenter([this](const std::string& text) { shown.push_back(text); });
        dir = test::MakeTempFolder("prismara-check");
    }
    void TearDown() override
    {
        SetErrorPresenter(nullptr);
        test::RemoveTempFolder(dir);
    }

    std::vector<std::string> shown;
    fs::path dir;
};

TEST_F(CheckPluginDllTest, SamplePluginPassesSilently)
{
    const std::string path = kBinDir + "/orb01.so";
    EXPECT_NO_THROW(CheckPluginDll(path));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(CheckPluginDllTest, OnlyTheMarkerIsCalled)
{
    // The other exports are not even looked for: a plug-in without
    // SymmetryType passes here and fails only when the saver builds its map,
    // and so does one that would crash in MakeTransMethod.
    for (const char* name : {"no_symmetry", "crash_in_trans", "overrun_far"}) {
        CallLog log;
        EXPECT_NO_THROW(CheckPluginDll(TestPlugin(name))) << name;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"TessellarDLL"}) << name;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(CheckPluginDllTest, WrongMarkerWarnsAndPasses)
{
    const std::string path = TestPlugin("marker_0");
    EXPECT_NO_THROW(CheckPluginDll(path));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "このDLLは使えません。:13\r\nこのDLLは使えません。");
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(CheckPluginDllTest, MissingMarkerShowsCode8AndAborts)
{
    const std::string path = TestPlugin("no_marker");
    EXPECT_THROW(CheckPluginDll(path), EAbort);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "関数が呼び出せませんでした。:8\r\n関数名[TessellarDLL]");
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(CheckPluginDllTest, WhatDoesNotLoadShowsCode7AndAborts)
{
    const fs::path text = dir / "readme.so";
    std::ofstream(text) << "not a library\n";
    const std::string paths[] = {text.string(), (dir / "missing.so").string(), dir.string(), ""};
    for (const std::string& path : paths) {
        shown.clear();
        EXPECT_THROW(CheckPluginDll(path), EAbort) << path;
        ASSERT_EQ(shown.size(), 1u) << path;
        EXPECT_EQ(shown[0], "DLLの呼び出しに失敗しました。:7\r\nファイル[" + path + "]");
    }
}

// The check runs the marker in the same helper as the saver's set-up: a
// marker that crashes, hangs or does what a plug-in may not shows error 7
// saying what happened, stops the save, and leaves the dialog running.
struct HostileMarker {
    const char* plugin;
    const char* text; // what is shown, after "...:7\r\nファイル[PATH] " for code 7
    std::int32_t code = 7;
};

std::ostream& operator<<(std::ostream& out, const HostileMarker& c)
{
    return out << c.plugin;
}

class HostileMarkers : public ::testing::TestWithParam<HostileMarker> {
protected:
    void SetUp() override
    {
        SetErrorPresenter([this](const std::string& text) { shown.push_back(text); });
    }
    void TearDown() override { SetErrorPresenter(nullptr); }
    std::vector<std::string> shown;
};

TEST_P(HostileMarkers, ShowWhatHappenedAndAbort)
{
    const HostileMarker& c = GetParam();
    const std::string path = TestPlugin(c.plugin);
    TempDir dir;
    const fs::path target = dir.path() / "written-by-plugin.txt";
    ::setenv("PRISMARA_TESTPLUGIN_TARGET", target.c_str(), 1);
    const test::ShortPluginLimit limit(std::string(c.text) == test::kShortPluginLimitText);
    EXPECT_THROW(CheckPluginDll(path), EAbort);
    ::unsetenv("PRISMARA_TESTPLUGIN_TARGET");

    ASSERT_EQ(shown.size(), 1u);
    if (c.code == 7)
        EXPECT_EQ(shown[0], std::string("DLLの呼び出しに失敗しました。:7\r\nファイル[") + path + "] " + c.text);
    else
        EXPECT_EQ(shown[0], std::string("関数が呼び出せませんでした。:8\r\n") + c.text);
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_TRUE(NoChildLeft());
    EXPECT_FALSE(fs::exists(target));
}

constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

INSTANTIATE_TEST_SUITE_P(
    Plugins, HostileMarkers,
    ::testing::Values(HostileMarker{"crash", "プラグインが異常終了しました(SIGSEGV)"},
                      HostileMarker{"crash_in_constructor", "プラグインが異常終了しました(SIGSEGV)"},
                      HostileMarker{"abort", "プラグインが異常終了しました(SIGABRT)"},
                      HostileMarker{"exit", "プラグインが異常終了しました(終了コード0)"},
                      HostileMarker{"endless", test::kShortPluginLimitText},
                      HostileMarker{"data_export", "関数名[TessellarDLL] 関数ではありません", 8},
                      HostileMarker{"writes_file", kForbidden}, HostileMarker{"opens_socket", kForbidden},
                      HostileMarker{"forks", kForbidden}, HostileMarker{"signals_parent", kForbidden},
                      HostileMarker{"garbage", "プラグインの応答が不正です"}),
    [](const ::testing::TestParamInfo<HostileMarker>& info) { return std::string(info.param.plugin); });

} // namespace
} // namespace prismara
