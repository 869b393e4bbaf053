// The error box under GNOME's compositor, which draws no title bars for its
// clients: the saver gives the box a title row of its own there, so that the
// caption is seen and the box can be moved (sway, which decorates, gets none:
// WaylandSaverTest). The picture of it is in the screenshots the lead looks at;
// this holds the decision, taken from what the compositor announces.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

using namespace hosttest;

namespace {

bool HasMark(const TempDir& dir, const std::string& mark)
{
    const std::vector<std::string> marks = ReadLines(dir.Path() / "flag.log");
    return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

} // namespace

TEST(GnomeErrorBox, GetsATitleRowOfItsOwn)
{
    if (RunToEnd({"sh", "-c", "command -v mutter >/dev/null"}, {}) != 0)
        GTEST_SKIP() << "mutter is not installed (scripts/common.sh installs it)";
    TempDir dir;
    SessionBus bus(dir); // mutter will not start without one
    ASSERT_FALSE(bus.Address().empty());
    const fs::path runtime = dir.Path() / "mutter-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    Process mutter({"mutter", "--headless", "--virtual-monitor", "640x480", "--wayland", "--no-x11"},
                   {{"XDG_RUNTIME_DIR", runtime.string()},
                    {"DBUS_SESSION_BUS_ADDRESS", bus.Address()},
                    {"WAYLAND_DISPLAY", ""},
                    {"DISPLAY", ""}});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(runtime / "wayland-0") || !mutter.Running(); }, kStart));
    ASSERT_TRUE(mutter.Running());

    WriteSettings(dir, {{"Settings", {{"FileType", "2"}, {"BmpFileName", "/nonexistent/moved.png"}}}});
    auto env = SaverFiles(dir);
    env["PRISMARA_ERROR_LOG"] = ""; // the real box
    env["WAYLAND_DISPLAY"] = (runtime / "wayland-0").string();
    env["QT_QPA_PLATFORM"] = "wayland";
    env["DISPLAY"] = "";
    Process saver({PrismaraPath(), "/s"}, env);
    EXPECT_TRUE(WaitFor([&] { return HasMark(dir, "box-title-bar") || !saver.Running(); }, kStart))
        << "the box got no title row of its own";
    EXPECT_TRUE(saver.Running());
    // The open box goes with the saver when a signal ends it.
    kill(saver.Pid(), SIGTERM);
    EXPECT_EQ(saver.WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
}
