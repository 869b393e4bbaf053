// The settings dialog's OK with plug-ins whose marker crashes, hangs or tries
// what a plug-in may not do: the dialog shows the error, saves nothing, stays
// open and usable, and the plug-in writes nothing.

#include "DialogTestSupport.h"

#include "settings/USetting.h"
#include "tests/common/PluginLimit.h"

#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <string>

namespace prismara::test {
namespace {

// Enters the path of a misbehaving plug-in in the settings dialog, presses OK and checks the
// message, the missing key and the still open window. Each parameter pairs a plug-in with the
// reason expected in the message, and that reason also decides whether the short limit applies.
// The same dialog then gets a working library, which must be accepted. A last test covers an
// export that is not a function and has its own error code.
std::string TestPlugin(const std::string& name)
{
    return std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_" + name + ".so";
}

// One text for four cases: writing a file, opening a socket, forking and signalling the parent.
constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

struct HostileMarker {
    const char* plugin;
    const char* why;
};

// Lets GoogleTest print the plug-in's name for a failed case instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const HostileMarker& c)
{
    return out << c.plugin;
}

class DialogPluginCheck : public DialogTest, public ::testing::WithParamInterface<HostileMarker> {};

TEST_P(DialogPluginCheck, OkShowsTheErrorAndSavesNothing)
{
    const HostileMarker& c = GetParam();
    const std::string plugin = TestPlugin(c.plugin);
    const std::string target = FilePath(QStringLiteral("written-by-plugin.txt")).toStdString();
    // Must be set before the click; the test later checks that no file has appeared at this path.
    setenv("PRISMARA_TESTPLUGIN_TARGET", target.c_str(), 1);
    // True just for the endless plug-in. Building a std::string makes this a comparison of text,
    // not of pointers.
    const ShortPluginLimit limit(std::string(c.why) == kShortPluginLimitText);

    auto d = std::make_unique<TfrmSetting>();
    d->show();
    Click(*d, "rdbDll");
    Find<QLineEdit>(*d, "edtDll")->setText(QString::fromStdString(plugin));
    Click(*d, "bbnOK");
    unsetenv("PRISMARA_TESTPLUGIN_TARGET");

    EXPECT_EQ(boxes, std::vector<std::string>{ErrorText(7, "ファイル[" + plugin + "] " + c.why)});
    EXPECT_TRUE(d->isVisible());
    // No key at all, so the refused OK has not even stored the choice of the library option.
    EXPECT_EQ(Stored("Settings", "TransType"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(defaults.empty());

    // Still the dialog it was: a good library is taken at once.
    boxes.clear();
    Find<QLineEdit>(*d, "edtDll")->setText(QStringLiteral(PRISMARA_BIN_DIR "/orb01.so"));
    Click(*d, "bbnOK");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(d->isVisible());
    // The value appears only now, after the second OK.
    EXPECT_EQ(Stored("Settings", "TransType"), QStringLiteral("2"));
}

// The plug-in names become test names, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Plugins, DialogPluginCheck,
    ::testing::Values(HostileMarker{"crash", "プラグインが異常終了しました(SIGSEGV)"},
                      HostileMarker{"crash_in_constructor", "プラグインが異常終了しました(SIGSEGV)"},
                      HostileMarker{"abort", "プラグインが異常終了しました(SIGABRT)"},
                      HostileMarker{"exit", "プラグインが異常終了しました(終了コード0)"},
                      HostileMarker{"endless", kShortPluginLimitText},
                      HostileMarker{"writes_file", kForbidden}, HostileMarker{"opens_socket", kForbidden},
                      HostileMarker{"forks", kForbidden}, HostileMarker{"signals_parent", kForbidden},
                      HostileMarker{"garbage", "プラグインの応答が不正です"}),
    [](const ::testing::TestParamInfo<HostileMarker>& info) { return std::string(info.param.plugin); });

TEST_F(DialogTest, OkWithAnExportThatIsDataShowsCode8)
{
    const std::string plugin = TestPlugin("data_export");
    auto d = std::make_unique<TfrmSetting>();
    d->show();
    Click(*d, "rdbDll");
    Find<QLineEdit>(*d, "edtDll")->setText(QString::fromStdString(plugin));
    Click(*d, "bbnOK");
    // The symbol is found but is data, so the message names the function with code 8 instead of
    // the file with code 7.
    EXPECT_EQ(boxes, std::vector<std::string>{ErrorText(8, "関数名[TessellarDLL] 関数ではありません")});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Stored("Settings", "TransType"), std::nullopt);
}

} // namespace
} // namespace prismara::test
