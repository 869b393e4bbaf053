// The real saver with plug-ins that crash, hang or try what a plug-in may not
// do: the saver shows the error, stays alive and ends on a key or a
// termination signal, and the plug-in writes nothing.

#include "HostTestSupport.h"

#include "engine/PluginGuard.h"
#include "engine/UCommon.h"
#include "engine/UmuDll.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "pluginhost/PluginAnswer.h"
#include "tests/common/PluginLimit.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace hosttest;
using hosttest::Window;

namespace {


std::string TestPlugin(const std::string& name)
{
    return std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_" + name + ".so";
}

// Whether some process has `parent` as its parent and this name.
bool HasChildNamed(pid_t parent, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // The kernel keeps 15 characters of a name.
        if (ppid == parent && comm == name.substr(0, 15))
            return true;
    }
    return false;
}

struct PluginSaver {
    XServer server{800, 600};
    TempDir dir;
    std::unique_ptr<Process> process;
    fs::path target;

    explicit PluginSaver(const std::string& plugin, std::map<std::string, std::string> more = {},
                         bool shortLimit = false)
    {
        more["TransType"] = "2";
        more["DllFileName"] = plugin;
        WriteSettings(dir, {{"Settings", more}});
        auto env = SaverEnvironment(server, dir);
        target = dir.Path() / "written-by-plugin.txt";
        env["PRISMARA_TESTPLUGIN_TARGET"] = target.string();
        if (shortLimit)
            prismara::test::AddShortPluginLimit(env);
        process = std::make_unique<Process>(std::vector<std::string>{PrismaraPath(), "/s"}, env);
    }

    bool WaitForWindow() { return WaitForFullScreenWindow(server, *process) != 0; }

    std::vector<std::string> Errors() const { return ReadLines(dir.Path() / "errors.log"); }
};

constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

struct HostileCase {
    const char* plugin;
    const char* why;
    bool endWithSignal; // else with a key
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c)
{
    return out << c.plugin;
}

class HostilePluginSaver : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePluginSaver, ShowsTheErrorAndStillEnds)
{
    const HostileCase& c = GetParam();
    PluginSaver saver(TestPlugin(c.plugin), {}, std::string(c.why) == prismara::test::kShortPluginLimitText);
    ASSERT_TRUE(saver.server.Ok());
    ASSERT_TRUE(saver.WaitForWindow());
    ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
    const std::string expected =
        Logged("box", prismara::ErrorText(7, "ファイル[" + TestPlugin(c.plugin) + "] " + c.why));
    EXPECT_EQ(saver.Errors(), std::vector<std::string>{expected});
    EXPECT_TRUE(saver.process->Running());

    if (c.endWithSignal)
        kill(saver.process->Pid(), SIGTERM);
    else
        Xdotool(saver.server, {"key", "a"});
    EXPECT_EQ(saver.process->WaitExit(kEnd), c.endWithSignal ? kEndedBySigterm : 0);
    EXPECT_FALSE(fs::exists(saver.target));
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, HostilePluginSaver,
    ::testing::Values(HostileCase{"crash_in_trans", "プラグインが異常終了しました(SIGSEGV)", false},
                      HostileCase{"crash_in_constructor", "プラグインが異常終了しました(SIGSEGV)", true},
                      HostileCase{"abort", "プラグインが異常終了しました(SIGABRT)", false},
                      HostileCase{"exit_in_trans", "プラグインが異常終了しました(終了コード0)", true},
                      HostileCase{"endless_in_trans", prismara::test::kShortPluginLimitText, false},
                      HostileCase{"overrun_far", "プラグインが異常終了しました(SIGSEGV)", true},
                      HostileCase{"writes_file", kForbidden, false},
                      HostileCase{"opens_socket", kForbidden, true},
                      HostileCase{"signals_parent", kForbidden, false},
                      HostileCase{"garbage", "プラグインの応答が不正です", true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.plugin); });

TEST(PluginSaver, AnExportThatIsDataIsCode8)
{
    PluginSaver saver(TestPlugin("data_export"));
    ASSERT_TRUE(saver.server.Ok());
    ASSERT_TRUE(saver.WaitForWindow());
    ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
    EXPECT_EQ(saver.Errors(),
              std::vector<std::string>{Logged("box", prismara::ErrorText(8, "関数名[TessellarDLL] 関数ではありません"))});
    Xdotool(saver.server, {"key", "a"});
    EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
}

// A plain picture file the saver can load, in the folder.
std::string SourcePicture(const TempDir& folder)
{
    const std::string picture = (folder.Path() / "source.png").string();
    prismara::Picture source(prismara::PixelFormat::pf24bit);
    source.setSize(400, 300);
    prismara::SavePng(source, picture);
    return picture;
}

// The saver's window is up and its plug-in helper has started.
bool WaitsForThePlugin(PluginSaver& saver)
{
    return saver.server.Ok() && saver.WaitForWindow() &&
           WaitFor([&] { return HasChildNamed(saver.process->Pid(), "prismara-plugin-host"); }, kStart);
}

// A termination signal while the saver waits for a plug-in that never answers
// ends the wait there and then, and the saver ends cleanly. The plug-in did
// not fail: nothing is shown, and the stored picture is not given up for the
// random one as after a failed set-up.
TEST(PluginSaver, ATerminationSignalEndsTheWaitForAPluginQuietly)
{
    TempDir pictures;
    const std::string picture = SourcePicture(pictures);
    PluginSaver saver(TestPlugin("endless"), {{"FileType", "2"}, {"BmpFileName", picture}});
    ASSERT_TRUE(WaitsForThePlugin(saver));
    kill(saver.process->Pid(), SIGTERM);
    EXPECT_EQ(saver.process->WaitExit(kEnd), kEndedBySigterm);
    EXPECT_EQ(saver.Errors(), std::vector<std::string>{});
    EXPECT_EQ(ReadSetting(saver.dir, "Settings", "FileType"), std::optional<std::string>("2"));
    EXPECT_FALSE(HasChildNamed(saver.process->Pid(), "prismara-plugin-host"));
}

// The frame report says where a plug-in's reads are not confined: not on
// this kernel as it is (where it has Landlock), but as on one without it;
// orb01 works either way.
TEST(PluginSaver, TheFrameReportSaysWhereAPluginsReadsAreNotConfined)
{
    const std::string note = "prismara: plug-in reads: not confined (the kernel has no Landlock)";
    const struct {
        std::vector<std::string> wrapper;
        bool noted;
    } cases[] = {
        {{}, !prismara::PluginReadsConfined()},
        {{std::string(PRISMARA_BIN_DIR) + "/prismara-test-without-landlock"}, true},
    };
    for (const auto& c : cases) {
        XServer server{800, 600};
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        WriteSettings(dir, {{"Settings", {{"TransType", "2"}, {"DllFileName", std::string(PRISMARA_BIN_DIR) + "/orb01.so"}}}});
        auto env = SaverEnvironment(server, dir);
        const fs::path errors = dir.Path() / "stderr.txt";
        env["PRISMARA_FRAME_REPORT"] = "1";
        env["PRISMARA_STDERR_FILE"] = errors.string();
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\""};
        argv.insert(argv.end(), c.wrapper.begin(), c.wrapper.end());
        argv.insert(argv.end(), {PrismaraPath(), "/s"});
        Process saver(argv, env);
        ASSERT_NE(WaitForFullScreenWindow(server, saver), 0u);
        kill(saver.Pid(), SIGTERM);
        EXPECT_EQ(saver.WaitExit(kEnd), kEndedBySigterm);
        EXPECT_EQ(ReadLines(dir.Path() / "errors.log"), std::vector<std::string>{});
        const std::vector<std::string> lines = ReadLines(errors);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), note), c.noted ? 1 : 0) << c.wrapper.size();
    }
}

// The saver and the settings dialog keep their memory to themselves: their
// /proc/PID/mem belongs to root, whoever runs them, so that no process of the
// user (a plug-in's helper on a kernel without Landlock, say) can read it. Run
// as another user where this test runs as root, since root owns it anyway.
class PrivateMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(PrivateMemory, TheProgramsMemoryBelongsToRoot)
{
    // A build tree in a private folder (a clone in mktemp -d) is closed to
    // that user: it runs a copy of the program from a folder open to it.
    TempDir open;
    std::string path = PrismaraPath();
    if (geteuid() == 0) {
        const fs::path copy = open.Path() / "prismara";
        fs::copy_file(path, copy);
        fs::permissions(open.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        path = copy.string();
    }
    const pid_t program = fork();
    if (program == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        // Without a display, and with a store that is not there.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", "/nonexistent", 1);
        setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
        setenv("PRISMARA_ERROR_LOG", "/dev/null", 1);
        execl(path.c_str(), "prismara", GetParam(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(program, 0);
    const std::string mem = "/proc/" + std::to_string(program) + "/mem";
    int status = 0;
    const auto ownedByRoot = [&] {
        struct stat info {};
        return stat(mem.c_str(), &info) == 0 && info.st_uid == 0;
    };
    // Before its exec the child is still this test's own process.
    const fs::path programExe = fs::canonical(path);
    const auto started = [&] {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(program) + "/exe", error) == programExe;
    };
    // The child is reaped once, wherever its end is first seen.
    bool ended = false;
    const auto reaped = [&] { return ended || (ended = waitpid(program, &status, WNOHANG) == program); };
    const bool privateMemory =
        WaitFor([&] { return (started() && ownedByRoot()) || reaped(); }, kStart) && !ended && ownedByRoot();
    reaped();
    if (!ended) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    if (ended && WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        GTEST_SKIP() << "the build tree is not open to another user";
    EXPECT_FALSE(ended) << "ended with status " << status;
    EXPECT_TRUE(privateMemory);
}

INSTANTIATE_TEST_SUITE_P(Modes, PrivateMemory, ::testing::Values("/s", "/c"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "/s" ? std::string("Saver") : std::string("Dialog");
                         });

} // namespace

namespace {

// Input while the saver waits for a plug-in that never answers ends the saver
// there and then, long before the helper's time limit: the helper is killed,
// nothing is shown, and the picture choice stays.
TEST(PluginSaver, InputWhileWaitingForAPluginEndsTheSaverAtOnce)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> input;
        bool afterGrace; // mouse movement counts only after the grace time
    };
    const Case cases[] = {
        {"key", {{"key", "a"}}, false},
        {"click", {{"click", "1"}}, false},
        {"second mouse position", {{"mousemove", "100", "100"}, {"mousemove", "300", "200"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir pictures;
        const std::string picture = SourcePicture(pictures);
        PluginSaver saver(TestPlugin("endless"), {{"FileType", "2"}, {"BmpFileName", picture}});
        ASSERT_TRUE(WaitsForThePlugin(saver));
        const auto waitBegan = std::chrono::steady_clock::now();
        if (c.afterGrace)
            std::this_thread::sleep_for(1300ms);
        for (const auto& input : c.input)
            Xdotool(saver.server, input);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
        const auto ended = std::chrono::steady_clock::now();
        // Generous bounds, never a measure: the saver did not sit out the limit.
        EXPECT_LT(ended - sent, 3s);
        EXPECT_LT(ended - waitBegan, prismara::pluginanswer::kAnswerLimit);
        EXPECT_EQ(saver.Errors(), std::vector<std::string>{});
        EXPECT_EQ(ReadSetting(saver.dir, "Settings", "FileType"), std::optional<std::string>("2"));
        EXPECT_EQ(ReadSetting(saver.dir, "Settings", "BmpFileName"), std::optional<std::string>(picture));
    }
}

} // namespace

namespace {

// The preview sets up while its window is still being made, before anyone
// reads the termination-signal pipe: a signal still ends the wait for a
// plug-in that never answers at once, and nothing is shown.
TEST(PluginSaver, ATerminationSignalEndsThePreviewsWaitForAPlugin)
{
    XServer server{800, 600};
    ASSERT_TRUE(server.Ok());
    Display* display = server.Dpy();
    const hosttest::Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    TempDir dir;
    WriteSettings(dir, {{"Settings", {{"TransType", "2"}, {"DllFileName", TestPlugin("endless")}}}});
    auto env = SaverEnvironment(server, dir);
    env["XSCREENSAVER_WINDOW"] = std::to_string(host); // a daemon's: no box either way
    Process preview({PrismaraPath(), "/p", std::to_string(host)}, env);
    ASSERT_TRUE(WaitFor([&] { return HasChildNamed(preview.Pid(), "prismara-plugin-host"); }, kStart));
    const auto sent = std::chrono::steady_clock::now();
    kill(preview.Pid(), SIGTERM);
    EXPECT_EQ(preview.WaitExit(kEnd), kEndedBySigterm);
    // Well before the helper's limit, and before the ending limit's forced end.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
    EXPECT_EQ(ReadLines(dir.Path() / "errors.log"), std::vector<std::string>{});
}

} // namespace
