// The saver on more than one monitor, and the preview in a host that changes
// size: real X servers split into monitors with xrandr, the real program, and
// the frames the engine makes for the same settings and seed.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"

#include "platform/Picture.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xlib.h>

#include <string>
#include <thread>
#include <vector>

using namespace hosttest;
using hosttest::Window;
using prismara::Picture;
using prismara::Point;

namespace {


struct Monitor {
    const char* name;
    int x;
    int y;
    int width;
    int height;
};

// The root window of one X screen, split into monitors the way xrandr splits a
// real desktop. The server keeps the monitors only while a client stays
// connected, so it runs with -noreset (as XServer does) and the test's own
// connection stays open.
class MonitorServer {
public:
    MonitorServer(int width, int height, const std::vector<Monitor>& monitors) : server_(width, height)
    {
        if (!server_.Ok())
            return;
        bool first = true;
        for (const Monitor& monitor : monitors) {
            if (!Add(monitor, first))
                return;
            first = false;
        }
        ok_ = true;
    }

    bool Ok() const { return ok_; }
    XServer& Server() { return server_; }
    Display* Dpy() const { return server_.Dpy(); }
    Window Root() const { return DefaultRootWindow(server_.Dpy()); }

    // The first monitor takes the server's only output; the others take none,
    // or the server would keep its automatic monitor beside them.
    bool Add(const Monitor& m, bool first = false)
    {
        // Sizes in millimetres at 96 dots per inch, which is all xrandr asks.
        const std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width * 254 / 960) + "x" +
                                     std::to_string(m.height) + "/" + std::to_string(m.height * 254 / 960) + "+" +
                                     std::to_string(m.x) + "+" + std::to_string(m.y);
        return RunToEnd({"xrandr", "--setmonitor", m.name, geometry, first ? "screen" : "none"},
                        {{"DISPLAY", server_.Name()}}) == 0;
    }

    bool Remove(const char* name)
    {
        return RunToEnd({"xrandr", "--delmonitor", name}, {{"DISPLAY", server_.Name()}}) == 0;
    }

    // The saver's window over the monitor, once it is there.
    bool HasWindowOver(const Monitor& m) const { return FindChild(Dpy(), Root(), m.width, m.height) != 0; }

    Shot Grab(const Monitor& m) const { return GrabArea(Dpy(), Root(), m.x, m.y, m.width, m.height); }

    // Waits until the monitor shows exactly the picture.
    bool Shows(const Monitor& m, const Picture& expected) const
    {
        return WaitFor([&] { return CountDifferences(Grab(m), expected) == 0; }, kStart);
    }

private:
    XServer server_;
    bool ok_ = false;
};

// Two monitors of different sizes side by side, the mouse starting on the left.
constexpr int kServerWidth = 2048;
constexpr int kServerHeight = 768;
constexpr Monitor kLeft{"LEFT", 0, 0, 1024, 720};
constexpr Monitor kRight{"RIGHT", 1024, 0, 800, 600};

bool HaveXrandr()
{
    return RunToEnd({"sh", "-c", "command -v xrandr >/dev/null"}, {}) == 0;
}

std::unique_ptr<Process> StartSaver(const XServer& server, const TempDir& dir,
                                    const std::map<std::string, std::string>& extra,
                                    const std::vector<std::string>& args = {"/s"})
{
    return LaunchPrismara(SaverEnvironment(server, dir), extra, args);
}

} // namespace

TEST(EveryMonitor, EachShowsTheFramesAtItsOwnSize)
{
    if (!HaveXrandr())
        GTEST_SKIP() << "xrandr is not installed (package x11-xserver-utils)";
    struct Case {
        const char* name;
        SaverSettings settings;
        int frames;
    };
    SaverSettings flower;
    flower.unitType = 7;
    flower.brightness = true;
    flower.movePositionType = 1;
    SaverSettings tablecloth;
    tablecloth.unitType = 3;
    tablecloth.shuffle = true;
    const Case cases[] = {
        {"defaults, first frame", SaverSettings{}, 1},
        {"flower, brightness, curve", flower, 3},
        {"table cloth, shuffled", tablecloth, 2},
    };
    std::uint64_t seed = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorServer monitors(kServerWidth, kServerHeight, {kLeft, kRight});
        ASSERT_TRUE(monitors.Ok());
        TempDir dir;
        WriteSaverSettings(dir, c.settings);
        ++seed;
        // Each monitor shows the frame the engine makes for its own size.
        const Picture left = ExpectedFrame(c.settings, kLeft.width, kLeft.height, seed, c.frames);
        const Picture right = ExpectedFrame(c.settings, kRight.width, kRight.height, seed, c.frames);
        auto saver = StartSaver(monitors.Server(), dir,
                                {{"PRISMARA_SEED", std::to_string(seed)}, {"PRISMARA_FRAMES", std::to_string(c.frames)}});
        ASSERT_TRUE(WaitFor([&] { return monitors.HasWindowOver(kLeft) && monitors.HasWindowOver(kRight); }, kStart));
        EXPECT_TRUE(monitors.Shows(kLeft, left)) << CountDifferences(monitors.Grab(kLeft), left) << " pixels differ";
        EXPECT_TRUE(monitors.Shows(kRight, right)) << CountDifferences(monitors.Grab(kRight), right) << " pixels differ";
        EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
        Xdotool(monitors.Server(), {"key", "space"});
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
        // One run, one write-back, one raised and lowered flag, whatever the
        // number of windows.
        EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("8"));
        EXPECT_EQ(ReadLines(dir.Path() / "flag.log"),
                  (std::vector<std::string>{"raise", "window", "loop-end", "lower"}));
    }
}

TEST(EveryMonitor, InputOnEitherEndsTheSaver)
{
    if (!HaveXrandr())
        GTEST_SKIP() << "xrandr is not installed (package x11-xserver-utils)";
    using Steps = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        Steps atOnce;     // sent straight away, inside the grace time
        Steps afterGrace; // sent one after another once the grace time is over
    };
    const Case cases[] = {
        {"a key", {{"key", "a"}}, {}},
        {"a click on the left monitor", {{"mousemove", "500", "300"}, {"click", "1"}}, {}},
        {"a click on the right monitor", {{"mousemove", "1500", "300"}, {"click", "1"}}, {}},
        {"the mouse on the right monitor, at a second position",
         {{"mousemove", "1300", "200"}},
         {{"mousemove", "1400", "250"}, {"mousemove", "1420", "260"}}},
        // The same spot of two windows is not the same position.
        {"the mouse at the same spot of the other monitor",
         {{"mousemove", "300", "300"}},
         {{"mousemove", "100", "100"}, {"mousemove", "1124", "100"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorServer monitors(kServerWidth, kServerHeight, {kLeft, kRight});
        ASSERT_TRUE(monitors.Ok());
        TempDir dir;
        auto saver = StartSaver(monitors.Server(), dir, {});
        ASSERT_TRUE(WaitFor([&] { return monitors.HasWindowOver(kLeft) && monitors.HasWindowOver(kRight); }, kStart));
        const auto shown = std::chrono::steady_clock::now();
        for (const auto& step : c.atOnce)
            Xdotool(monitors.Server(), step);
        if (!c.afterGrace.empty()) {
            // Movement inside the first second does not count, on any monitor.
            std::this_thread::sleep_until(shown + 1600ms);
            ASSERT_TRUE(saver->Running());
            for (std::size_t i = 0; i < c.afterGrace.size(); ++i) {
                if (i + 1 == c.afterGrace.size()) {
                    // The first position after the grace time only counts as
                    // the first.
                    std::this_thread::sleep_for(300ms);
                    ASSERT_TRUE(saver->Running());
                }
                Xdotool(monitors.Server(), c.afterGrace[i]);
            }
        }
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
    }
}

TEST(EveryMonitor, MonitorsThatComeAndGoAreFollowed)
{
    if (!HaveXrandr())
        GTEST_SKIP() << "xrandr is not installed (package x11-xserver-utils)";
    MonitorServer monitors(kServerWidth, kServerHeight, {kLeft, kRight});
    ASSERT_TRUE(monitors.Ok());
    TempDir dir;
    const SaverSettings settings;
    const int frames = 2;
    const std::uint64_t seed = 515;
    auto saver = StartSaver(monitors.Server(), dir,
                            {{"PRISMARA_SEED", std::to_string(seed)}, {"PRISMARA_FRAMES", std::to_string(frames)}});
    ASSERT_TRUE(WaitFor([&] { return monitors.HasWindowOver(kLeft) && monitors.HasWindowOver(kRight); }, kStart));
    const Picture first = ExpectedFrame(settings, kLeft.width, kLeft.height, seed, frames);
    ASSERT_TRUE(monitors.Shows(kLeft, first));

    // The right monitor goes: so does its window; the left one draws on.
    ASSERT_TRUE(monitors.Remove(kRight.name));
    EXPECT_TRUE(WaitFor([&] { return !monitors.HasWindowOver(kRight); }, kStart));
    EXPECT_TRUE(monitors.Shows(kLeft, first));
    ASSERT_TRUE(saver->Running());

    // It comes back higher than any monitor was: a window covers it, and the
    // frame grows to the new height, the composer set up again for it.
    constexpr Monitor larger{"RIGHT", 1024, 0, 1000, 768};
    ASSERT_TRUE(monitors.Add(larger));
    ASSERT_TRUE(WaitFor([&] { return monitors.HasWindowOver(larger); }, kStart));
    const Picture grown = ExpectedFrameAfterSizes(
        settings, {Point{kLeft.width, kLeft.height}, Point{kLeft.width, larger.height}}, seed, frames);
    EXPECT_TRUE(monitors.Shows(larger, TopLeft(grown, larger.width, larger.height)))
        << CountDifferences(monitors.Grab(larger), TopLeft(grown, larger.width, larger.height)) << " pixels differ";
    EXPECT_TRUE(monitors.Shows(kLeft, TopLeft(grown, kLeft.width, kLeft.height)));

    // Input on the new monitor's window ends the saver.
    Xdotool(monitors.Server(), {"mousemove", "1500", "700"});
    Xdotool(monitors.Server(), {"click", "1"});
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

TEST(PreviewMode, FollowsItsHostThroughEveryResize)
{
    XServer server(800, 600);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    const Window host = XCreateSimpleWindow(server.Dpy(), DefaultRootWindow(server.Dpy()), 40, 30, 320, 200, 0, 0,
                                            0x123456);
    XMapWindow(server.Dpy(), host);
    XSync(server.Dpy(), False);
    const std::vector<Point> sizes = {{320, 200}, {480, 300}, {200, 150}, {640, 400}};
    const SaverSettings settings;
    const int frames = 2;
    const std::uint64_t seed = 23;
    auto saver = StartSaver(server, dir, {{"PRISMARA_SEED", std::to_string(seed)}, {"PRISMARA_FRAMES", "2"}},
                            {"/p", std::to_string(host)});
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        const Point size = sizes[n];
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        if (n > 0)
            Xdotool(server, {"windowsize", std::to_string(host), std::to_string(size.x), std::to_string(size.y)});
        // The preview takes the host's new size, and its frames fill it.
        ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host, size.x, size.y) != 0; }, kStart));
        const Picture expected =
            ExpectedFrameAfterSizes(settings, std::vector<Point>(sizes.begin(), sizes.begin() + n + 1), seed, frames);
        EXPECT_TRUE(WaitFor([&] { return CountDifferences(Grab(server.Dpy(), host, size.x, size.y), expected) == 0; },
                            kStart))
            << CountDifferences(Grab(server.Dpy(), host, size.x, size.y), expected) << " pixels differ";
    }
    EXPECT_TRUE(saver->Running());
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
    XDestroyWindow(server.Dpy(), host);
    XSync(server.Dpy(), False);
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
}
