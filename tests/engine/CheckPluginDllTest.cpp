// The check the settings dialog runs on a chosen plug-in: it loads the library,
// asks only the marker, shows what is wrong and releases the library again.

#include "engine/UCommon.h"

#include "platform/SysUtils.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;

const std::string kBinDir = PRISMARA_BIN_DIR;

std::string TestPlugin(const std::string& name)
{
    return kBinDir + "/testplugins/tp_" + name + ".so";
}

bool IsLoaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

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
        ::unsetenv("PRISMARA_TESTPLUGIN_LOG");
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
    const fs::path log = dir / "calls.txt";
    ::setenv("PRISMARA_TESTPLUGIN_LOG", log.c_str(), 1);
    // The other exports are not even looked for: a plug-in without
    // SymmetryType passes here and fails only when the saver builds its map.
    EXPECT_NO_THROW(CheckPluginDll(TestPlugin("no_symmetry")));
    EXPECT_TRUE(shown.empty());
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "TessellarDLL\n");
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

} // namespace
} // namespace prismara
