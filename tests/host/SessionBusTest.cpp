// Where no session bus is set, the saver and the preview start none: the
// toolkit's accessibility bridge would have libdbus launch one for the X
// display (dbus-launch and a dbus-daemon), which outlives the saver.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

using namespace hosttest;
using hosttest::Window;

namespace {

// Processes whose parent is one of these, by name.
std::vector<std::string> ChildrenOf(const std::vector<pid_t>& parents)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold blanks and brackets.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        for (const pid_t p : parents)
            if (parent == p)
                found.push_back(line.substr(open + 1, close - open - 1) + " " + name);
    }
    return found;
}

bool IsBusProgram(const std::string& child)
{
    return child.rfind("dbus-launch ", 0) == 0 || child.rfind("dbus-daemon ", 0) == 0;
}

} // namespace

TEST(SessionBus, TheSaverAndThePreviewStartNone)
{
    if (RunToEnd({"sh", "-c", "command -v dbus-launch >/dev/null"}, {}) != 0) {
        ADD_FAILURE() << "dbus-launch is not installed (scripts/common.sh installs dbus-x11)";
        return;
    }
    // What a launched bus leaves behind would otherwise go to init: here it
    // comes to this test, which can see it (and end it).
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "/p" : "/s");
        XServer server(640, 480);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        const fs::path home = dir.Path() / "home";
        fs::create_directories(home);
        auto env = SaverEnvironment(server, dir);
        env["DBUS_SESSION_BUS_ADDRESS"] = ""; // none set; XDG_RUNTIME_DIR (the test's folder) holds no bus either
        env["HOME"] = home.string();
        Window host = 0;
        std::vector<std::string> args{"/s"};
        if (preview) {
            host = XCreateSimpleWindow(server.Dpy(), DefaultRootWindow(server.Dpy()), 10, 10, 320, 240, 0, 0, 0);
            XMapWindow(server.Dpy(), host);
            XSync(server.Dpy(), False);
            args = {"/p", std::to_string(host)};
        }
        auto saver = LaunchPrismara(env, {}, args);
        if (preview)
            ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host, 320, 240) != 0; }, kStart));
        else
            ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);

        std::vector<std::string> launched;
        for (const std::string& child : ChildrenOf({getpid(), saver->Pid()}))
            if (IsBusProgram(child))
                launched.push_back(child);
        EXPECT_EQ(launched, std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(home / ".dbus" / "session-bus")) << "dbus-launch wrote its bus's address";
        kill(saver->Pid(), SIGTERM);
        EXPECT_EQ(saver->WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
    }
    // A bus that was launched all the same is not left running (its daemon
    // may have come to this process after the check).
    for (const std::string& child : ChildrenOf({getpid()}))
        if (IsBusProgram(child))
            kill(std::stoi(child.substr(child.rfind(' ') + 1)), SIGTERM);
}
