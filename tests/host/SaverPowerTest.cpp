// Nobody sees a saver whose window another window covers whole: on an X
// server it then draws nothing, and starts again as soon as it is uncovered.
// (Xvfb has no DPMS, the other reason to stop; the saver asks for it only
// where the server has it.)

#include "HostTestSupport.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;
using hosttest::Display;
using hosttest::Window;

namespace {

struct ReportingSaver {
    std::unique_ptr<Process> process;
    fs::path errors;

    ReportingSaver(const XServer& server, const TempDir& dir) : errors(dir.Path() / "stderr.txt")
    {
        auto env = SaverEnvironment(server, dir);
        env["PRISMARA_FRAME_REPORT"] = "1";
        env["PRISMARA_STDERR_FILE"] = errors.string();
        process = std::make_unique<Process>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PRISMARA_STDERR_FILE\"", PrismaraPath(),
                                     "/s"},
            env);
    }

    std::optional<double> EndAndReadLongestPause()
    {
        kill(process->Pid(), SIGTERM);
        if (process->WaitExit(kEnd) != kEndedBySigterm)
            return std::nullopt;
        const std::string prefix = "prismara: longest pause between frames: ";
        for (const std::string& line : ReadLines(errors))
                if (line.rfind(prefix, 0) == 0)
                return std::stod(line.substr(prefix.size()));
        return std::nullopt;
    }
};

// Frames follow each other: three screenshots a moment apart all differ
// (the window's first paint before the first frame is one change only).
bool Changing(Display* dpy, Window window, int w, int h)
{
    return WaitFor(
        [&] {
            const Shot first = Grab(dpy, window, w, h);
            std::this_thread::sleep_for(50ms);
            const Shot second = Grab(dpy, window, w, h);
            std::this_thread::sleep_for(50ms);
            return second.pixels != first.pixels && Grab(dpy, window, w, h).pixels != second.pixels;
        },
        kStart);
}

} // namespace

TEST(SaverPower, AWhollyCoveredSaverDrawsNothingUntilItIsUncovered)
{
    struct Case {
        const char* name;
        int coverWidth; // a cover smaller than the screen leaves the saver seen
        bool pauses;
    };
    constexpr int w = 640;
    constexpr int h = 480;
    for (const Case c : {Case{"wholly covered", w + 20, true}, Case{"partly covered", w / 2, false}}) {
        SCOPED_TRACE(c.name);
        XServer server(w, h);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        ReportingSaver saver(server, dir);
        const Window window = WaitForFullScreenWindow(server, *saver.process);
        ASSERT_NE(window, 0u);
        Display* dpy = server.Dpy();
        ASSERT_TRUE(Changing(dpy, window, w, h));

        // Another client's window on top, as a locker's or a daemon's would be.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x336699;
        const Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, static_cast<unsigned>(c.coverWidth),
                                           h + 20, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(dpy, cover);
        XSync(dpy, False);
        const auto covered = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1500ms);
        XUnmapWindow(dpy, cover);
        XSync(dpy, False);
        const auto uncovered = std::chrono::steady_clock::now();
        EXPECT_TRUE(Changing(dpy, window, w, h));
        XDestroyWindow(dpy, cover);
        XSync(dpy, False);

        const std::optional<double> pause = saver.EndAndReadLongestPause();
        ASSERT_TRUE(pause.has_value());
        const double coveredMs = std::chrono::duration<double, std::milli>(uncovered - covered).count();
        if (c.pauses) {
            EXPECT_GE(*pause, coveredMs - 300) << "frames went on under the cover";
            EXPECT_LE(*pause, coveredMs + 1000) << "frames came back late";
        } else {
            EXPECT_LT(*pause, 1000) << "a partly covered saver stopped";
        }
    }
}
