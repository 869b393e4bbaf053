// How the frames reach a Wayland output: one block buffer shown on a grid of
// subsurfaces, and still exactly the composer's frame on the screen, at the
// usual sizes and on an output at scale 2 (the frame in the output's own
// pixels). A frame goes out only once the compositor took the last one, so
// a saver on a workspace that is not shown draws nothing and starts again
// when it is.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"
#include "SwayCompositor.h"

#include "host/present/UWaylandTile.h"
#include "host/present/WaylandBufferPool.h"
#include "host/present/UX11Tile.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;
using prismara::Picture;

namespace {

// The saver on the compositor with its standard error in a file, for the
// frame report.
struct WaylandSaver {
    std::unique_ptr<Process> process;
    fs::path errors;

    WaylandSaver(const Compositor& compositor, const TempDir& dir, const std::map<std::string, std::string>& extra)
        : errors(dir.Path() / "stderr.txt")
    {
        std::map<std::string, std::string> env = WaylandEnvironment(compositor.ClientEnvironment(), dir);
        env["PRISMARA_FRAME_REPORT"] = "1";
        env["PRISMARA_STDERR_FILE"] = errors.string();
        for (const auto& [k, v] : extra)
            env[k] = v;
        process = std::make_unique<Process>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\"", PrismaraPath(),
                                     "/s"},
            env);
    }

    // Ends the saver as an idle daemon ends it; the lines of its report.
    std::vector<std::string> End()
    {
        kill(process->Pid(), SIGTERM);
        EXPECT_EQ(process->WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
        return ReadLines(errors);
    }
};

std::optional<std::string> ReportValue(const std::vector<std::string>& report, const std::string& prefix)
{
    for (const std::string& line : report)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return std::nullopt;
}

struct TileCase {
    const char* name;
    SaverSettings settings;
    hosttest::Output output;
    const char* presenter = nullptr; // PRISMARA_PRESENTER, or the default
    const char* path = "wayland-tile";
};

void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.name;
}

SaverSettings NarrowShuffled()
{
    SaverSettings s; // unconverted, a cut-out 29 pixels wide: an odd tile
    s.unitType = 6;
    s.size = 16;
    s.noneXY = 3;
    s.shuffle = true;
    return s;
}

SaverSettings Largest()
{
    SaverSettings s; // a unit size of 256: the kaleidoscope's largest tile
    s.size = 64;
    s.move = 9;
    return s;
}

class WaylandTile : public ::testing::TestWithParam<TileCase> {};

} // namespace

TEST_P(WaylandTile, TheOutputShowsTheComposersFrameExactly)
{
    const TileCase& c = GetParam();
    START_COMPOSITOR(compositor, {c.output});
    TempDir dir;
    WriteSaverSettings(dir, c.settings);
    const int frames = 3;
    // The frame is in the output's own pixels, whatever its scale.
    const Picture expected = As24Bit(ExpectedFrame(c.settings, c.output.width, c.output.height, 61, frames));
    std::map<std::string, std::string> env{{"PRISMARA_SEED", "61"}, {"PRISMARA_FRAMES", std::to_string(frames)}};
    if (c.presenter)
        env["PRISMARA_PRESENTER"] = c.presenter;
    WaylandSaver saver(compositor, dir, env);
    EXPECT_TRUE(compositor.Shows(c.output, expected));
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
    EXPECT_EQ(ReportValue(saver.End(), "prismara: path: "), std::optional<std::string>(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WaylandTile,
    ::testing::Values(TileCase{"FullHd", SaverSettings{}, {"HEADLESS-1", 0, 0, 1920, 1080}},
                      TileCase{"Uhd", Largest(), {"HEADLESS-1", 0, 0, 3840, 2160}},
                      TileCase{"ScaleTwo", SaverSettings{}, {"HEADLESS-1", 0, 0, 1600, 1200, 2}},
                      TileCase{"ScaleTwoOddTile", NarrowShuffled(), {"HEADLESS-1", 0, 0, 1002, 702, 2}},
                      TileCase{"WholeSurfaceFullHd", SaverSettings{}, {"HEADLESS-1", 0, 0, 1920, 1080},
                               "wayland-surface", "wayland-surface"},
                      TileCase{"WholeSurfaceScaleTwoOddTile", NarrowShuffled(), {"HEADLESS-1", 0, 0, 1002, 702, 2},
                               "wayland-surface", "wayland-surface"}),
    [](const ::testing::TestParamInfo<TileCase>& info) { return std::string(info.param.name); });

TEST(WaylandTilePacing, AWorkspaceNotShownDrawsNothingAndTheFramesComeBackWhenItIs)
{
    constexpr hosttest::Output output{"HEADLESS-1", 0, 0, 640, 480};
    START_COMPOSITOR(compositor, {output});
    TempDir dir;
    WaylandSaver saver(compositor, dir, {});
    // Three screenshots a moment apart all differ: frames, not the window's
    // first paint.
    const auto drawing = [&] {
        const Picture first = compositor.Screenshot(output);
        std::this_thread::sleep_for(50ms);
        const Picture second = compositor.Screenshot(output);
        std::this_thread::sleep_for(50ms);
        return !first.empty() && !(second == first) && !(compositor.Screenshot(output) == second);
    };
    ASSERT_TRUE(WaitFor(drawing, kStart));

    compositor.Msg("workspace 2");
    const auto hidden = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    compositor.Msg("workspace 1");
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(drawing, kStart));

    const std::vector<std::string> report = saver.End();
    const std::optional<std::string> pause = ReportValue(report, "prismara: longest pause between frames: ");
    ASSERT_TRUE(pause.has_value());
    const double pauseMs = std::stod(*pause);
    const double hiddenMs = std::chrono::duration<double, std::milli>(shown - hidden).count();
    // No frame went out while the workspace was away, and the first one came
    // within a second of its return.
    EXPECT_GE(pauseMs, hiddenMs - 300) << "frames went on while hidden";
    EXPECT_LE(pauseMs, hiddenMs + 1000) << "frames came back late";
    EXPECT_EQ(ReportValue(report, "prismara: path: "), std::optional<std::string>("wayland-tile"));
}

// The grid's cells, and with them the requests a frame (three a cell), stay
// few as the screen grows: whole tiles a block, six blocks along a side up to
// 2160 pixels and never more than ten, never smaller than the X11
// presenter's block; and on a larger screen narrower blocks, whose writing
// costs more than the requests they add.
TEST(WaylandTileBlock, TheCellsStayFewAsTheScreenGrows)
{
    struct Case {
        int tile;
        int window;
        int scale;
    };
    const Case cases[] = {{48, 1920, 1}, {48, 3840, 1}, {96, 7680, 1}, {33, 1080, 1}, {33, 2160, 1},
                          {48, 3200, 2}, {37, 1002, 2}, {500, 640, 1}, {48, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tile) + " in " + std::to_string(c.window) + " at scale " +
                     std::to_string(c.scale));
        const int side = prismara::TWaylandTile::BlockSide(c.tile, c.window, c.scale);
        EXPECT_EQ(side % c.tile, 0);
        EXPECT_EQ(side % c.scale, 0);
        EXPECT_GE(side, prismara::TX11Tile::BlockSide(c.tile, c.window));
        const int along = (c.window + side - 1) / side;
        EXPECT_LE(along, c.window <= 2160 ? 6 : 10);
        if (c.window > 2160 && side > prismara::TX11Tile::BlockSide(c.tile, c.window)) {
            EXPECT_LE(side, std::max(360, c.window / 10) + c.tile * c.scale);
        }
        // No larger than the window needs, but for the scale's whole pixels.
        EXPECT_LT(side - c.tile * c.scale, c.window);
    }
}

namespace {

wl_shm* boundShm = nullptr;
wl_compositor* boundCompositor = nullptr;

void PoolGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        boundShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        boundCompositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
}
void PoolGlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kPoolRegistry{&PoolGlobal, &PoolGlobalRemove};

} // namespace

// The block's buffers under a real compositor: given out in turn, busy once
// they go to the compositor until it hands them back, and a pool larger than
// the protocol can hold refused with the reason.
TEST(WaylandBufferPool, BuffersGoInTurnComeBackAndAPoolTooLargeIsRefused)
{
    constexpr hosttest::Output output{"HEADLESS-1", 0, 0, 320, 240};
    START_COMPOSITOR(compositor, {output});
    wl_display* display = wl_display_connect(compositor.ClientEnvironment().at("WAYLAND_DISPLAY").c_str());
    ASSERT_NE(display, nullptr);
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kPoolRegistry, nullptr);
    wl_display_roundtrip(display);
    ASSERT_NE(boundShm, nullptr);
    ASSERT_NE(boundCompositor, nullptr);
    {
        prismara::TWaylandBufferPool pool;
        std::string why;
        ASSERT_TRUE(pool.Make(boundShm, 64, 32, 3, why)) << why;
        EXPECT_EQ(pool.Width(), 64);
        EXPECT_EQ(pool.Height(), 32);
        EXPECT_EQ(pool.Stride(), 256u);
        EXPECT_EQ(pool.Bits(1) - pool.Bits(0), 256 * 32);
        EXPECT_EQ(pool.FreeBuffer(-1), 0);
        // The compositor takes buffer 0, then buffer 1 in its place.
        wl_surface* surface = wl_compositor_create_surface(boundCompositor);
        for (const int i : {0, 1}) {
            ASSERT_EQ(pool.FreeBuffer(i - 1), i);
            wl_surface_attach(surface, pool.Buffer(i), 0, 0);
            wl_surface_damage_buffer(surface, 0, 0, 64, 32);
            wl_surface_commit(surface);
            pool.Attached(i);
        }
        EXPECT_EQ(pool.FreeBuffer(1), 2);
        pool.Attached(2);
        // Buffer 0 comes back once the compositor no longer needs it.
        EXPECT_TRUE(WaitFor(
            [&] {
                wl_display_roundtrip(display);
                return pool.FreeBuffer(2) == 0;
            },
            kStart));
        EXPECT_TRUE(pool.AnyFree());
        wl_surface_destroy(surface);

        // Three buffers of 40000 x 40000 pixels: more than a pool's 32-bit size.
        EXPECT_FALSE(pool.Make(boundShm, 40000, 40000, 3, why));
        EXPECT_NE(why.find("more than the protocol's pool can hold"), std::string::npos) << why;
        EXPECT_TRUE(pool.Empty());
    }
    wl_shm_destroy(boundShm);
    wl_compositor_destroy(boundCompositor);
    boundShm = nullptr;
    boundCompositor = nullptr;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}
