// The preview's host is somebody else's window: /p refuses the root window
// and a window that is not mapped (it would cover the screen for good, or
// have to map the window), and leaves the window as it was.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace hosttest;
using hosttest::Window;

namespace {

struct Look {
    int mapState = -1;
    int x = 0, y = 0, width = 0, height = 0;
    unsigned children = 0;
    bool operator==(const Look&) const = default;
};

Look LookAt(hosttest::Display* display, Window window)
{
    Look look;
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes))
        return look;
    look.mapState = attributes.map_state;
    look.x = attributes.x;
    look.y = attributes.y;
    look.width = attributes.width;
    look.height = attributes.height;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    if (XQueryTree(display, window, &root, &parent, &children, &look.children) && children)
        XFree(children);
    return look;
}

TEST(PreviewHost, TheRootWindowAndAnUnmappedWindowAreRefusedAndLeftAlone)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    hosttest::Display* display = server.Dpy();
    const Window root = DefaultRootWindow(display);
    const Window unmapped = XCreateSimpleWindow(display, root, 10, 10, 200, 150, 0, 0, 0x123456);
    XSync(display, False);
    const struct {
        const char* name;
        Window window;
        std::string said;
    } cases[] = {
        {"the root window", root, " is the root window; the preview draws only inside a host window"},
        {"an unmapped window", unmapped, " is not mapped; the preview draws only inside a host window on the screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Look before = LookAt(display, c.window);
        const fs::path said = dir.Path() / "stderr.txt";
        Process preview({"sh", "-c", "exec \"$0\" /p \"$1\" 2>\"$2\"", PrismaraPath(), std::to_string(c.window),
                         said.string()},
                        SaverEnvironment(server, dir));
        EXPECT_EQ(preview.WaitExit(kStart), std::optional<int>(1));
        EXPECT_NE(ReadFile(said).find("prismara: window " + std::to_string(c.window) + c.said), std::string::npos)
            << ReadFile(said);
        EXPECT_EQ(LookAt(display, c.window), before) << "the window was changed";
        EXPECT_EQ(LookAt(display, unmapped).mapState, IsUnmapped);
        // Nothing of ours was left on the screen, nor a settings file.
        EXPECT_EQ(FindChild(display, root, 640, 480), 0u);
        EXPECT_FALSE(fs::exists(SettingsFile(dir)));
    }
}

} // namespace
