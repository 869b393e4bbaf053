// How the frames reach the screen. On an X server that takes the frame's tile,
// the server repeats it over the window, and the screen is still exactly the
// composer's frame: tiles that divide nothing, tiles wider than half the
// screen, screens smaller than what is sent, with and without shared memory,
// after exposures too. Elsewhere the window's painter draws the frame. The
// saver says which way ran in its frame report.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"

#include "platform/Picture.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

using namespace hosttest;
using hosttest::Display;
using hosttest::Window;

namespace {


// The saver with its standard error in a file, for the frame report.
struct Saver {
    std::unique_ptr<Process> process;
    fs::path errors;

    Saver(const XServer& server, const TempDir& dir, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& extra)
        : errors(dir.Path() / "stderr.txt")
    {
        auto env = SaverEnvironment(server, dir);
        env["PRISMARA_FRAME_REPORT"] = "1";
        env["PRISMARA_STDERR_FILE"] = errors.string();
        for (const auto& [k, v] : extra)
            env[k] = v;
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\"",
                                      PrismaraPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        process = std::make_unique<Process>(argv, env);
    }

    // Ends the saver as a daemon ends its hacks, and gives the way the frames
    // went to the screen, from the report it prints at the end.
    std::optional<std::string> EndAndReadPath()
    {
        kill(process->Pid(), SIGTERM);
        if (process->WaitExit(kEnd) != kEndedBySigterm)
            return std::nullopt;
        const std::string prefix = "prismara: path: ";
        for (const std::string& line : ReadLines(errors))
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        return std::nullopt;
    }

    // The lines that name the presenter and why, in their order.
    std::vector<std::string> PresenterLines() const
    {
        std::vector<std::string> found;
        for (const std::string& line : ReadLines(errors))
            if (line.rfind("prismara: presenter: ", 0) == 0)
                found.push_back(line);
        return found;
    }
};

bool ShowsExactly(const XServer& server, Window window, int w, int h, const prismara::Picture& expected)
{
    return WaitFor([&] { return CountDifferences(Grab(server.Dpy(), window, w, h), expected) == 0; }, kStart);
}

Window WaitForChild(const XServer& server, Window parent, int w, int h)
{
    Window found = 0;
    WaitFor([&] { return (found = FindChild(server.Dpy(), parent, w, h)) != 0; }, kStart);
    return found;
}

struct ExactCase {
    const char* name;
    SaverSettings settings;
    int width;
    int height;
    std::vector<std::string> serverOptions;
    const char* path;
};

// Named rows print as their name.
void PrintTo(const ExactCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string ExactCaseName(const ::testing::TestParamInfo<ExactCase>& info)
{
    return info.param.name;
}

SaverSettings Largest()
{
    SaverSettings s; // a unit size of 256: the kaleidoscope's largest tile
    s.size = 64;
    s.move = 9;
    return s;
}

SaverSettings NarrowShuffled()
{
    SaverSettings s; // unconverted, a cut-out 29 pixels wide, scrambled
    s.unitType = 6;
    s.size = 16;
    s.noneXY = 3;
    s.shuffle = true;
    return s;
}

SaverSettings PulsingTableCloth()
{
    SaverSettings s;
    s.unitType = 3;
    s.brightness = true;
    s.movePositionType = 1;
    return s;
}

class ScreenTile : public ::testing::TestWithParam<ExactCase> {};

} // namespace

TEST_P(ScreenTile, TheScreenShowsTheComposersFrameExactly)
{
    const ExactCase& c = GetParam();
    XServer server(c.width, c.height, 24, c.serverOptions);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSaverSettings(dir, c.settings);
    const int frames = 3;
    const prismara::Picture expected = ExpectedFrame(c.settings, c.width, c.height, 77, frames);
    Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "77"}, {"PRISMARA_FRAMES", std::to_string(frames)}});
    const Window window = WaitForChild(server, DefaultRootWindow(server.Dpy()), c.width, c.height);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(ShowsExactly(server, window, c.width, c.height, expected))
        << CountDifferences(Grab(server.Dpy(), window, c.width, c.height), expected) << " pixels differ";
    EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenTile,
    ::testing::Values(
        ExactCase{"DefaultTileOnAScreenItDoesNotDivide", SaverSettings{}, 1000, 700, {}, "x11-tile shm"},
        ExactCase{"LargestTileWiderThanHalfTheScreen", Largest(), 1000, 700, {}, "x11-tile shm"},
        ExactCase{"NarrowShuffledTileWidenedInTheClient", NarrowShuffled(), 1001, 703, {}, "x11-tile shm"},
        ExactCase{"ScreenSmallerThanTheWidenedTile", PulsingTableCloth(), 150, 100, {}, "x11-tile shm"},
        ExactCase{"WithoutSharedMemory", PulsingTableCloth(), 1000, 700, {"-extension", "MIT-SHM"}, "x11-tile"},
        ExactCase{"LargestTileWithoutSharedMemory", Largest(), 1000, 700, {"-extension", "MIT-SHM"}, "x11-tile"}),
    ExactCaseName);

TEST(ScreenTileExposure, WhatIsPaintedOverTheWindowGivesWayToTheLastFrameAgain)
{
    for (bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "requests");
        constexpr int w = 900;
        constexpr int h = 600;
        XServer server(w, h, 24, sharedMemory ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 5, 2);
        Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "5"}, {"PRISMARA_FRAMES", "2"}});
        const Window window = WaitForChild(server, DefaultRootWindow(server.Dpy()), w, h);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(ShowsExactly(server, window, w, h, expected));

        // Another client scribbles over part of the window, then the server
        // tells the saver that part needs painting; the drawing has stopped
        // after two frames, so only the exposure can bring the frame back.
        Display* dpy = server.Dpy();
        GC gc = XCreateGC(dpy, window, 0, nullptr);
        XSetForeground(dpy, gc, 0xFF00FF);
        XFillRectangle(dpy, window, gc, 123, 77, 401, 333);
        XFreeGC(dpy, gc);
        XSync(dpy, False);
        EXPECT_GT(CountDifferences(Grab(dpy, window, w, h), expected), 0);
        XClearArea(dpy, window, 123, 77, 401, 333, True);
        XSync(dpy, False);
        EXPECT_TRUE(ShowsExactly(server, window, w, h, expected))
            << CountDifferences(Grab(dpy, window, w, h), expected) << " pixels differ";
        EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>(sharedMemory ? "x11-tile shm" : "x11-tile"));
    }
}

TEST(ScreenTilePreview, AHostSmallerThanTheTileShowsTheTilesCorner)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    constexpr int w = 60;
    constexpr int h = 40;
    Display* dpy = server.Dpy();
    const Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, w, h, 0, 0, 0);
    XMapWindow(dpy, host);
    XSync(dpy, False);
    const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 3, 2);
    Saver saver(server, dir, {"/p", std::to_string(host)}, {{"PRISMARA_SEED", "3"}, {"PRISMARA_FRAMES", "2"}});
    ASSERT_NE(WaitForChild(server, host, w, h), 0u);
    EXPECT_TRUE(ShowsExactly(server, host, w, h, expected))
        << CountDifferences(Grab(dpy, host, w, h), expected) << " pixels differ";
    EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>("x11-tile shm"));
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
}

TEST(ScreenTileFallback, ADisplayThatCannotTakeTheTileGetsThePaintersFrames)
{
    // A 16-bit screen: the window's pixels are not the frame's layout, so the
    // painter draws the frame and the display reduces it to its depth.
    {
        SCOPED_TRACE("16-bit screen");
        constexpr int w = 640;
        constexpr int h = 480;
        XServer server(w, h, 16);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 4, 2);
        Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "4"}, {"PRISMARA_FRAMES", "2"}});
        const Window window = WaitForChild(server, DefaultRootWindow(server.Dpy()), w, h);
        ASSERT_NE(window, 0u);
        // Each pixel as the 5-6-5 bits of the frame's colour.
        auto reduced = [&] {
            const Shot shot = Grab(server.Dpy(), window, w, h);
            long long differences = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const prismara::Colour c = expected.pixel(x, y); // 0x00BBGGRR
                    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                    differences += shot.At(x, y) != (((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                }
            return differences;
        };
        EXPECT_TRUE(WaitFor([&] { return reduced() == 0; }, kStart)) << reduced() << " pixels differ";
        EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>("qpainter"));
    }
    // No X connection at all.
    {
        SCOPED_TRACE("offscreen platform");
        XServer server(320, 240);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        Saver saver(server, dir, {"/s"}, {{"QT_QPA_PLATFORM", "offscreen"}, {"PRISMARA_FRAMES", "3"}});
        ASSERT_TRUE(WaitFor([&] { return ReadLines(dir.Path() / "flag.log").size() >= 2; }, kStart));
        std::this_thread::sleep_for(1s); // past the first frames, which come 100 ms after the window
        EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>("qpainter"));
    }
}

namespace {

struct ChoiceCase {
    const char* name;
    int depth;
    std::vector<std::string> serverOptions;
    const char* forced; // PRISMARA_PRESENTER, or nullptr
    const char* path;
    const char* presenter; // its name in the table
    const char* because; // why that presenter: the better way declined, or how it was chosen
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresenterChoice : public ::testing::TestWithParam<ChoiceCase> {};

} // namespace

// The saver names its presenter and says why, once when it chooses and again
// in the frame report: why it did not take the better way, or how the way
// was chosen. The environment can force either way; the screen shows the
// composer's frame whichever way it took.
TEST_P(PresenterChoice, TheReportNamesThePresenterAndWhy)
{
    const ChoiceCase& c = GetParam();
    constexpr int w = 640;
    constexpr int h = 480;
    XServer server(w, h, c.depth, c.serverOptions);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    std::map<std::string, std::string> env{{"PRISMARA_SEED", "8"}, {"PRISMARA_FRAMES", "2"}};
    if (c.forced)
        env["PRISMARA_PRESENTER"] = c.forced;
    Saver saver(server, dir, {"/s"}, env);
    const Window window = WaitForChild(server, DefaultRootWindow(server.Dpy()), w, h);
    ASSERT_NE(window, 0u);
    if (c.depth == 24) {
        const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 8, 2);
        EXPECT_TRUE(ShowsExactly(server, window, w, h, expected))
            << CountDifferences(Grab(server.Dpy(), window, w, h), expected) << " pixels differ";
    } else {
        // Past the first frames, which come 100 ms after the window.
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(saver.EndAndReadPath(), std::optional<std::string>(c.path));
    const std::string line = std::string("prismara: presenter: ") + c.presenter + ", because " + c.because;
    EXPECT_EQ(saver.PresenterLines(), (std::vector<std::string>{line, line}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresenterChoice,
    ::testing::Values(
        ChoiceCase{"BestWayNamedToo", 24, {}, nullptr, "x11-tile shm", "x11-tile", "it is the first the display takes"},
        ChoiceCase{"SixteenBitScreen", 16, {}, nullptr, "qpainter", "painter",
                   "x11-tile: visual depth 16; wayland-tile: not Wayland; wayland-surface: not Wayland"},
        ChoiceCase{"NoSharedMemory", 24, {"-extension", "MIT-SHM"}, nullptr, "x11-tile", "x11-tile",
                   "no MIT-SHM: tile sent in requests"},
        ChoiceCase{"PainterForced", 24, {}, "painter", "qpainter", "painter", "PRISMARA_PRESENTER=painter"},
        ChoiceCase{"TileForced", 24, {}, "x11-tile", "x11-tile shm", "x11-tile", "PRISMARA_PRESENTER=x11-tile"},
        ChoiceCase{"TileForcedWhereItCannotBe", 16, {}, "x11-tile", "qpainter", "painter",
                   "PRISMARA_PRESENTER=x11-tile, but visual depth 16"},
        ChoiceCase{"WaylandForcedOnX11", 24, {}, "wayland-tile", "qpainter", "painter",
                   "PRISMARA_PRESENTER=wayland-tile, but not Wayland"},
        ChoiceCase{"UnknownPresenterNamed", 24, {}, "vulkan", "x11-tile shm", "x11-tile",
                   "PRISMARA_PRESENTER=vulkan is not a presenter; it is the first the display takes"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });
