// The options of a daemon's panel (xscreensaver's), which prismara-saver hands
// on for one run: they change what the saver shows, never what the store
// holds. And what the saver says about music it cannot play.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"

#include "host/start/RunOverrides.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xlib.h>

#include <fstream>
#include <regex>
#include <thread>

using namespace hosttest;
using hosttest::Window;

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The saver's standard error, kept in a file.
std::unique_ptr<Process> LaunchWithStderr(const std::vector<std::string>& argv,
                                          const std::map<std::string, std::string>& env, const fs::path& err)
{
    std::vector<std::string> shell{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$STDERR_FILE\""};
    shell.insert(shell.end(), argv.begin(), argv.end());
    auto withFile = env;
    withFile["STDERR_FILE"] = err.string();
    return std::make_unique<Process>(shell, withFile);
}

int CountLines(const std::vector<std::string>& lines, const std::regex& pattern)
{
    int n = 0;
    for (const std::string& line : lines)
        n += std::regex_match(line, pattern) ? 1 : 0;
    return n;
}

} // namespace

TEST(RunSettings, TheWordsAreCheckedOneByOne)
{
    using prismara::TRunOverrides;
    struct Case {
        const char* text;
        const char* errors;
        std::optional<int> unitType, size, weight, move, motion;
        std::optional<bool> brightness, fps;
    };
    const Case cases[] = {
        {"", "", {}, {}, {}, {}, {}, {}, {}},
        {"UnitType=7 Size=16 Weight=3 Move=10 MovePositionType=2 BrightnessChange=1 ShowFrameRate=1", "", 7, 16, 3,
         10, 2, true, true},
        {"  Size=8   Size=64 ", "", {}, 64, {}, {}, {}, {}, {}}, // the last one counts
        {"BrightnessChange=0 ShowFrameRate=0", "", {}, {}, {}, {}, {}, false, false},
        {"UnitType=10", "", 10, {}, {}, {}, {}, {}, {}},
        // Left out, each with its reason; the others still count.
        {"UnitType=9 Size=16", "UnitType: not a value from 1 to 10: 9\n", {}, 16, {}, {}, {}, {}, {}},
        {"Size=7", "Size: not a value from 8 to 64: 7\n", {}, {}, {}, {}, {}, {}, {}},
        {"Size=+16", "Size: not a value from 8 to 64: +16\n", {}, {}, {}, {}, {}, {}, {}},
        {"Weight=-1", "Weight: not a value from 1 to 99: -1\n", {}, {}, {}, {}, {}, {}, {}},
        {"Weight=99999999999", "Weight: not a value from 1 to 99: 99999999999\n", {}, {}, {}, {}, {}, {}, {}},
        {"Move=", "Move: not a value from 1 to 10: \n", {}, {}, {}, {}, {}, {}, {}},
        {"BrightnessChange=2", "BrightnessChange: not a value from 0 to 1: 2\n", {}, {}, {}, {}, {}, {}, {}},
        {"Rotate=3 Size", "not a setting: Rotate=3\nnot a setting: Size\n", {}, {}, {}, {}, {}, {}, {}},
        {"FileType=2 DllFileName=/tmp/x.so", "not a setting: FileType=2\nnot a setting: DllFileName=/tmp/x.so\n", {},
         {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string errors;
        const TRunOverrides o = TRunOverrides::Parse(c.text, errors);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(o.UnitType, c.unitType);
        EXPECT_EQ(o.Size, c.size);
        EXPECT_EQ(o.Weight, c.weight);
        EXPECT_EQ(o.Move, c.move);
        EXPECT_EQ(o.MovePositionType, c.motion);
        EXPECT_EQ(o.BrightnessChange, c.brightness);
        EXPECT_EQ(o.ShowFrameRate, c.fps);
    }
}

// The saver shows the frames of the panel's choices, reports its frame rate,
// and leaves the store byte for byte as a run without the choices leaves it.
TEST(RunSettings, ThePanelsChoicesHoldForTheRunAndTheStoreStaysAsItWas)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    SaverSettings stored;
    stored.unitType = 2;
    stored.size = 10;
    stored.move = 4;
    stored.weight = 7;
    WriteSaverSettings(dir, stored);
    const auto env = SaverEnvironment(server, dir);

    // A run without options first: what the saver itself writes back.
    {
        auto saver = LaunchPrismara(env, {}, {"/s"});
        ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);
        Xdotool(server, {"key", "Return"});
        ASSERT_EQ(saver->WaitExit(kEnd), 0);
    }
    const std::string before = ReadFile(SettingsFile(dir));
    ASSERT_NE(before.find("Size=10"), std::string::npos) << before;

    SaverSettings chosen = stored;
    chosen.unitType = 7; // flower
    chosen.size = 16;
    chosen.move = 9;
    chosen.weight = 2;
    chosen.movePositionType = 1;
    chosen.brightness = true;
    const prismara::Picture expected = ExpectedFrame(chosen, kScreenWidth, kScreenHeight, 21, 3);
    auto runEnv = env;
    runEnv["PRISMARA_SEED"] = "21";
    runEnv["PRISMARA_FRAMES"] = "3";
    const fs::path err = dir.Path() / "stderr";
    auto saver = LaunchWithStderr({std::string(PRISMARA_BIN_DIR) + "/prismara-saver", "-root", "-conversion", "flower",
                                   "-size", "16", "-move", "9", "-weight", "2", "-motion", "curve", "-brightness",
                                   "-fps"},
                                  runEnv, err);
    ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);
    EXPECT_TRUE(WaitFor(
        [&] {
            return CountDifferences(Grab(server.Dpy(), DefaultRootWindow(server.Dpy()), kScreenWidth, kScreenHeight),
                                    expected) == 0;
        },
        kStart));
    // The frame rate comes every five seconds.
    const std::regex rate("prismara: [0-9]+\\.[0-9] frames per second");
    EXPECT_TRUE(WaitFor([&] { return CountLines(ReadLines(err), rate) >= 1; }, 8s)) << ReadFile(err);
    Xdotool(server, {"key", "Return"});
    ASSERT_EQ(saver->WaitExit(kEnd), 0);
    EXPECT_EQ(ReadFile(SettingsFile(dir)), before);
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

// A value the dialog stores while a run with options is on is kept: the
// run's write-back takes the stored values, never its own.
TEST(RunSettings, ADialogsChangeDuringTheRunIsKept)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSaverSettings(dir, SaverSettings{});
    auto env = SaverEnvironment(server, dir);
    env["PRISMARA_RUN_SETTINGS"] = "Size=20 Weight=5";
    auto saver = LaunchPrismara(env, {}, {"/s"});
    ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);
    std::string text = ReadFile(SettingsFile(dir));
    const auto at = text.find("Size=8");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 6, "Size=30");
    {
        std::ofstream out(SettingsFile(dir), std::ios::binary | std::ios::trunc);
        out << text;
    }
    Xdotool(server, {"key", "Return"});
    ASSERT_EQ(saver->WaitExit(kEnd), 0);
    EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("30"));
    EXPECT_EQ(ReadSetting(dir, "Settings", "Weight"), std::optional<std::string>("1"));
}

// Music that cannot play leaves the saver silent, as before; standard error
// says why, once, and the frame report says it at the end.
TEST(RunSettings, SilentMusicSaysWhyOnce)
{
    struct Case {
        const char* file;
        const char* because; // a part of the reason, when it is known here
    };
    const Case cases[] = {
        {"", "no music file is named"},
        {"/nonexistent/music.wav", "no such file"},
        {"not-music.txt", ""},
        {"song.wma", "WMA needs gstreamer1.0-plugins-ugly and gstreamer1.0-libav"},
        {"song.mid", "MIDI needs gstreamer1.0-plugins-bad and a soundfont"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        XServer server(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        for (const char* junk : {"not-music.txt", "song.wma", "song.mid"}) {
            std::ofstream out(dir.Path() / junk);
            out << "no sound in here\n";
        }
        SaverSettings settings;
        settings.music = true;
        const std::string file = c.file;
        settings.musicFile = file.empty() || file.front() == '/' ? file : (dir.Path() / file).string();
        WriteSaverSettings(dir, settings);
        auto env = SaverEnvironment(server, dir);
        env["PRISMARA_FRAME_REPORT"] = "1";
        env["PRISMARA_FRAMES"] = "2";
        const fs::path err = dir.Path() / "stderr";
        auto saver = LaunchWithStderr({PrismaraPath(), "/s"}, env, err);
        ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);
        const std::regex silent("prismara: the music stays silent: .*");
        EXPECT_TRUE(WaitFor([&] { return CountLines(ReadLines(err), silent) >= 1; }, kStart)) << ReadFile(err);
        std::this_thread::sleep_for(500ms);
        Xdotool(server, {"key", "Return"});
        ASSERT_EQ(saver->WaitExit(kEnd), 0);
        const std::vector<std::string> lines = ReadLines(err);
        EXPECT_EQ(CountLines(lines, silent), 1) << ReadFile(err);
        EXPECT_EQ(CountLines(lines, std::regex("prismara: music: silent: .*")), 1) << ReadFile(err);
        EXPECT_NE(ReadFile(err).find(c.because), std::string::npos) << ReadFile(err);
        EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty()) << "no box, as before";
    }
}
