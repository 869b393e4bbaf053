// The saver window inside the test process, where its flags, timers and the
// pointer can be looked at directly; and the frame wait it takes from the
// settings.

#include "HostTestSupport.h"

#include "host/window/Main.h"
#include "host/start/UScreenSaverInit.h"
#include "run/FrameWait.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hosttest;
using namespace prismara;

// Pins how weight and move type turn into the draw timer's interval in milliseconds, including
// weights far outside the normal range.
TEST(FrameWait, FromTheWeightAndTheMotion)
{
    struct Case {
        int weight;
        int movePositionType;
        int wait;
    };
    // The ordinary rows fit weight times 10 for move types 0 and 1, and weight times 500 less 400
    // for type 2: weight 3 gives 30 or 1500 - 400 = 1100. Results below 1 become 1, so type 2 with
    // weight 0 (-400) waits 1, and 300000000 times 10 stops at the largest 32-bit int.
    const Case cases[] = {
        {1, 0, 10},    {1, 1, 10},        {3, 0, 30},     {99, 1, 990},
        {1, 2, 100},   {3, 2, 1100},      {99, 2, 49100},
        // Hand-edited weights: never a stopped timer, never an overflow.
        {0, 0, 1},     {-5, 0, 1},        {0, 2, 1},      {300000000, 0, 2147483647},
        {5000000, 2, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Weight " << c.weight << ", move type " << c.movePositionType);
        EXPECT_EQ(FrameWaitFor(c.weight, c.movePositionType), c.wait);
    }
}

TEST(SaverWindow, RunModeWindowCoversTheScreenAndHidesThePointerWhileItLives)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    // Qt runs inside this process, so its display and platform must be in the environment before
    // QApplication is constructed.
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_CONFIG_HOME", (dir.Path() / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    setenv("PRISMARA_ERROR_LOG", (dir.Path() / "errors.log").c_str(), 1);

    const char* argv[] = {"prismara", "/s"};
    const TScreenSaverInit init(2, argv);
    // QApplication keeps a reference to argc and uses the argv array, so both must outlive it. Its
    // list leaves out "/s", which goes to init alone.
    int argc = 1;
    char name[] = "prismara";
    char* qtArgv[] = {name, nullptr};
    QApplication app(argc, qtArgv);
    {
        // The inner scope destroys the window while the application still exists, so the cursor
        // can be checked afterwards.
        TfrmMain window;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("frmMain"));

        const auto* timMouse = window.findChild<QTimer*>(QStringLiteral("timMouse"));
        const auto* timDraw = window.findChild<QTimer*>(QStringLiteral("timDraw"));
        ASSERT_NE(timMouse, nullptr);
        ASSERT_NE(timDraw, nullptr);
        EXPECT_TRUE(timMouse->isActive());
        EXPECT_EQ(timMouse->interval(), 200);
        EXPECT_FALSE(timDraw->isActive());

        window.ShowSaver();
        EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
        // The first activation starts the draw timer at 100 ms; the first
        // frame re-arms it with the wait from the settings (Weight 1: 10 ms).
        ASSERT_TRUE(WaitFor(
            [&] {
                // No event loop runs here; timers and window events only advance when the wait
                // pumps them.
                QCoreApplication::processEvents();
                return timDraw->isActive();
            },
            5s));
        // Checked before any more events are processed, because the first frame replaces this
        // interval.
        EXPECT_EQ(timDraw->interval(), 100);
        ASSERT_TRUE(WaitFor(
            [&] {
                QCoreApplication::processEvents();
                return window.FramesDrawn() > 0;
            },
            5s));
        EXPECT_EQ(timDraw->interval(), 10);
    }
    // Gone with the window.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
    // The environment belongs to the whole process, so later tests would otherwise inherit this
    // test's display and directories.
    for (const char* variable : {"DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PRISMARA_ERROR_LOG"})
        unsetenv(variable);
}
