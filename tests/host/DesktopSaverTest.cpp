// The saver under the compositors of GNOME and KDE: bare mutter (which
// paints no wholly covered surface and sends such a surface no frame
// callbacks), GNOME Shell and KWin, each headless at 60 Hz. The pattern
// moves for seconds, the last frame on the screen is the engine's, a key ends
// the saver; and the idle watcher under KWin, whose ext-idle-notify-v1 it
// takes.

#include "DesktopCompositor.h"
#include "ExpectedFrames.h"
#include "HostTestSupport.h"

#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;
using prismara::Picture;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

#define START_DESKTOP(name, kind)                                                                                      \
    DesktopCompositor name(kind, kWidth, kHeight);                                                                     \
    if (!name.SkipReason().empty())                                                                                    \
        GTEST_SKIP() << name.SkipReason();                                                                             \
    ASSERT_TRUE(name.Ok()) << name.Log()

// The screenshots come as 24-bit pictures, the frames as 32-bit ones.
Picture As24(const Picture& picture)
{
    Picture copy(prismara::PixelFormat::pf24bit);
    copy.setSize(picture.width(), picture.height());
    copy.copyRect({0, 0, picture.width(), picture.height()}, picture, {0, 0, picture.width(), picture.height()});
    return copy;
}

// Three screenshots a moment apart all differ: frames going on, not the
// window's first paint or a picture standing still.
bool Moving(const DesktopCompositor& desktop)
{
    return WaitFor(
        [&] {
            const Picture first = desktop.Screenshot();
            std::this_thread::sleep_for(50ms);
            const Picture second = desktop.Screenshot();
            std::this_thread::sleep_for(50ms);
            return !first.empty() && !second.empty() && !(second == first) && !(desktop.Screenshot() == second);
        },
        kStart);
}

// A key typed until the saver ends: a key the compositor sends before it has
// given the saver's window the keyboard reaches nobody.
bool KeyEnds(const DesktopCompositor& desktop, Process& saver)
{
    return WaitFor(
        [&] {
            desktop.KeyA();
            return saver.WaitExit(2s).has_value();
        },
        3 * kStart);
}

class DesktopSaver : public ::testing::TestWithParam<DesktopKind> {};

} // namespace

TEST_P(DesktopSaver, ThePatternMovesForSecondsEndsOnTheEnginesFrameAndAKeyEndsTheSaver)
{
    START_DESKTOP(desktop, GetParam());
    TempDir dir;
    // Eight seconds of steps at Weight 1, the last of them kept on the
    // screen.
    constexpr int kSteps = 800;
    const SaverSettings settings;
    const fs::path errors = dir.Path() / "stderr.txt";
    std::map<std::string, std::string> env = desktop.SaverEnvironment(dir);
    for (const auto& [name, value] : std::map<std::string, std::string>{{"PRISMARA_SEED", "17"},
                                                                       {"PRISMARA_FRAMES", std::to_string(kSteps)},
                                                                       {"PRISMARA_FRAME_REPORT", "1"},
                                                                       {"PRISMARA_STDERR_FILE", errors.string()}})
        env[name] = value;
    Process saver({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\"", PrismaraPath(), "/s"}, env);

    ASSERT_TRUE(Moving(desktop)) << ReadFile(errors);
    // Still moving seconds later: a compositor that stops calling back after
    // the first frames would leave a still picture here.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Moving(desktop)) << ReadFile(errors);
    const Picture expected = As24(ExpectedFrame(settings, kWidth, kHeight, 17, kSteps));
    EXPECT_TRUE(WaitFor([&] { return desktop.Screenshot() == expected; }, 2 * kStart));
    EXPECT_TRUE(KeyEnds(desktop, saver));
    EXPECT_EQ(saver.WaitExit(kEnd), std::optional<int>(0));

    const std::vector<std::string> report = ReadLines(errors);
    // Every step was taken, and the frames were what the output's refresh
    // let through: fewer than the steps, a frame a refresh at most.
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "prismara: presenter: wayland-tile, because x11-tile: Qt platform wayland, not xcb"),
              report.end())
        << ReadFile(errors);
    bool counted = false;
    for (const std::string& line : report) {
        long long count = 0;
        char what[16] = {};
        if (std::sscanf(line.c_str(), "prismara: %lld %15[a-z],", &count, what) != 2)
            continue;
        if (std::string(what) == "frames") {
            EXPECT_GT(count, 0) << line;
            EXPECT_LT(count, kSteps) << line;
        } else if (std::string(what) == "steps") {
            EXPECT_EQ(count, kSteps) << line;
            counted = true;
        }
    }
    EXPECT_TRUE(counted) << ReadFile(errors);
}

// Bare mutter paints no wholly covered surface and sends it no frame
// callbacks: with the callbacks asked on the window's own surface under the
// grid (a test seam), the grid stands still, the watchdog gives it up, and
// the window's own surface takes over, says why, and moves.
TEST(DesktopSaverWatchdog, AGridThatGetsNoCallbacksGivesWayToTheWindowsSurface)
{
    START_DESKTOP(desktop, DesktopKind::Mutter);
    TempDir dir;
    const fs::path errors = dir.Path() / "stderr.txt";
    std::map<std::string, std::string> env = desktop.SaverEnvironment(dir);
    for (const auto& [name, value] : std::map<std::string, std::string>{{"PRISMARA_SEED", "23"},
                                                                       {"PRISMARA_FRAME_REPORT", "1"},
                                                                       {"PRISMARA_WAYLAND_CALLBACK_ON_WINDOW", "1"},
                                                                       {"PRISMARA_STDERR_FILE", errors.string()}})
        env[name] = value;
    Process saver({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\"", PrismaraPath(), "/s"}, env);
    const std::string handedOver = "prismara: presenter: wayland-surface, because wayland-tile stalled: the "
                                   "compositor paints the window but sent no frame callback for its own surface "
                                   "within 3 s";
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> lines = ReadLines(errors);
            return std::find(lines.begin(), lines.end(), handedOver) != lines.end();
        },
        3 * kStart))
        << ReadFile(errors);
    EXPECT_TRUE(Moving(desktop)) << ReadFile(errors);
    EXPECT_TRUE(KeyEnds(desktop, saver));
    EXPECT_EQ(saver.WaitExit(kEnd), std::optional<int>(0));
    const std::vector<std::string> report = ReadLines(errors);
    EXPECT_NE(std::find(report.begin(), report.end(), "prismara: path: wayland-surface"), report.end())
        << ReadFile(errors);
}

INSTANTIATE_TEST_SUITE_P(Compositors, DesktopSaver,
                         ::testing::Values(DesktopKind::Mutter, DesktopKind::GnomeShell, DesktopKind::KWin),
                         [](const ::testing::TestParamInfo<DesktopKind>& info) {
                             switch (info.param) {
                             case DesktopKind::Mutter:
                                 return std::string("BareMutter");
                             case DesktopKind::GnomeShell:
                                 return std::string("GnomeShell");
                             case DesktopKind::KWin:
                                 return std::string("KWin");
                             }
                             return std::string();
                         });

// KWin offers ext-idle-notify-v1: the watcher takes it, the saver comes
// after the period, a key ends it, and it comes again a period later.
TEST(DesktopIdleWatcher, KWinIdleNotifyStartsTheSaverAndAKeyEndsIt)
{
    START_DESKTOP(desktop, DesktopKind::KWin);
    TempDir dir;
    std::map<std::string, std::string> env = desktop.SaverEnvironment(dir);
    // No session services for the guards to ask: KWin's bus has none of a
    // session manager's.
    const fs::path log = dir.Path() / "watcher.log";
    const fs::path flags = dir.Path() / "flag.log";
    const auto count = [&](const std::string& line) {
        const std::vector<std::string> lines = ReadLines(flags);
        return std::count(lines.begin(), lines.end(), line);
    };
    Process watcher({"sh", "-c", "exec '" + PrismaraPath() + "' --idle 0.05 --verbose 2>'" + log.string() + "'"}, env);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return count("window") >= 1; }, 3 * kStart)) << ReadFile(log);
    // The period is 3 s, counted from the watcher's start at the earliest.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2800ms);
    const auto typed = [&](long ends) {
        return WaitFor(
            [&] {
                desktop.KeyA();
                return WaitFor([&] { return count("lower") >= ends; }, 2s);
            },
            3 * kStart);
    };
    ASSERT_TRUE(typed(1)) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return count("window") >= 2; }, 3 * kStart)) << ReadFile(log);
    EXPECT_TRUE(typed(2)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("idle source: ext-idle-notify-v1 (Wayland)"), std::string::npos) << ReadFile(log);
    EXPECT_TRUE(watcher.Running());
    kill(watcher.Pid(), SIGTERM);
    EXPECT_TRUE(watcher.WaitExit(kEnd).has_value());
}
