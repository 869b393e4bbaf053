// prismara --idle under real servers: the X server's idle time on Xvfb (with
// openbox for a full-screen window), a private session bus for the
// inhibitions the watcher keeps, a real xscreensaver that it must give way
// to, a headless sway (org_kde_kwin_idle, an inhibiting window) and a headless
// GNOME (mutter's idle monitor). The saver it starts is the real prismara /s;
// the flag log tells each start ("raise") and end ("lower").

#include "HostTestSupport.h"
#include "SwayCompositor.h"

#include "host/idle/IdlePeriod.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

// Last: Xlib's macros (None, Bool, Status) would clash with what comes before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace hosttest;
using Clock = std::chrono::steady_clock;

namespace {

// The period of every test: 0.05 minutes.
constexpr auto kPeriod = 3s;
// How long a test waits to see that no saver comes: well over two periods.
constexpr auto kKeptAway = 8s;

long Count(const fs::path& log, const std::string& line)
{
    const std::vector<std::string> lines = ReadLines(log);
    return std::count(lines.begin(), lines.end(), line);
}

// The watcher, its standard error (what --verbose says) in a file.
std::unique_ptr<Process> StartWatcher(const std::map<std::string, std::string>& env, const TempDir& dir,
                                      const std::vector<std::string>& args)
{
    std::string command = "exec '" + PrismaraPath() + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>'" + (dir.Path() / "watcher.log").string() + "'";
    return std::make_unique<Process>(std::vector<std::string>{"sh", "-c", command}, env);
}

std::string WatcherLog(const TempDir& dir)
{
    return ReadFile(dir.Path() / "watcher.log");
}

struct Watching {
    fs::path flags;
    long Starts() const { return Count(flags, "raise"); }
    long Ends() const { return Count(flags, "lower"); }
    bool WaitStarts(long n, std::chrono::milliseconds limit = 15s) const
    {
        return WaitFor([&] { return Starts() >= n; }, limit);
    }
    bool WaitEnds(long n) const
    {
        return WaitFor([&] { return Ends() >= n; }, 10s);
    }
};

// An address where no bus answers: the watcher must not start one of its
// own (dbus-launch would, for the display) and sees no desktop services.
std::string NoBus(const TempDir& dir)
{
    return "unix:path=" + (dir.Path() / "no-bus").string();
}

} // namespace

TEST(IdlePeriod, MinutesAreReadAsTheUserWritesThem)
{
    const struct {
        const char* text;
        std::optional<std::uint32_t> milliseconds;
    } cases[] = {
        {"10", 600'000},       {"0.05", 3'000},     {".05", 3'000},     {"1.5", 90'000},   {"10080", 604'800'000},
        {"0.0500001", 3'000},  {"0.04", std::nullopt}, {"0", std::nullopt}, {"10081", std::nullopt},
        {"-1", std::nullopt},  {"+1", std::nullopt}, {"1e3", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt},
        {".", std::nullopt},   {"1.2.3", std::nullopt}, {" 1", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prismara::ParseIdleMinutes(c.text), c.milliseconds) << c.text;

    const struct {
        std::uint32_t milliseconds;
        const char* said;
    } periods[] = {{3'000, "3 s"}, {59'999, "59.999 s"}, {60'000, "1 min"}, {150'000, "2.5 min"}, {600'000, "10 min"}};
    for (const auto& p : periods)
        EXPECT_EQ(prismara::DescribePeriod(p.milliseconds).toStdString(), p.said);
}

// No input for the period starts the saver on every monitor; input within
// the period keeps it away; a key ends it; it comes back after the next
// period; and a period stored meanwhile is the one waited for next.
TEST(IdleWatcher, X11IdleTimeStartsTheSaverAndInputEndsIt)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSettings(dir, {{"Idle", {{"Minutes", "0.05"}}}, {"Settings", {{"Size", "16"}}}});
    auto env = SaverEnvironment(server, dir);
    env["DBUS_SESSION_BUS_ADDRESS"] = NoBus(dir);
    const Watching saver{dir.Path() / "flag.log"};
    auto watcher = StartWatcher(env, dir, {"--idle", "--verbose"});
    ASSERT_TRUE(WaitFor([&] { return WatcherLog(dir).find("waiting for") != std::string::npos; }, kStart));
    // A second watcher of the same session steps aside at once.
    {
        TempDir second;
        auto other = StartWatcher(env, second, {"--idle", "0.05"});
        EXPECT_EQ(other->WaitExit(kStart), 0);
        EXPECT_EQ(WatcherLog(second), "prismara: another prismara --idle watches this session; this one ends\n");
    }

    // Typing every second for six seconds: never idle for the period.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(1s);
        Xdotool(server, {"key", "shift"});
    }
    EXPECT_EQ(saver.Starts(), 0);
    const auto lastKey = Clock::now();
    ASSERT_TRUE(saver.WaitStarts(1));
    EXPECT_GE(Clock::now() - lastKey, kPeriod - 200ms);
    EXPECT_NE(WaitForFullScreenWindow(server, *watcher), 0u);
    EXPECT_TRUE(watcher->Running());

    // Six seconds from now on, read when the next period begins.
    WriteSettings(dir, {{"Idle", {{"Minutes", "0.1"}}}, {"Settings", {{"Size", "16"}}}});
    Xdotool(server, {"key", "a"});
    ASSERT_TRUE(saver.WaitEnds(1));
    const auto ended = Clock::now();
    ASSERT_TRUE(saver.WaitStarts(2, 20s));
    EXPECT_GE(Clock::now() - ended, 6s - 500ms);
    EXPECT_NE(WaitForFullScreenWindow(server, *watcher), 0u);
    Xdotool(server, {"key", "a"});
    ASSERT_TRUE(saver.WaitEnds(2));

    // The saver's write-back keeps the watcher's group.
    EXPECT_EQ(ReadSetting(dir, "Idle", "Minutes"), std::optional<std::string>("0.1"));
    EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("16"));
    const std::string log = WatcherLog(dir);
    EXPECT_NE(log.find("idle source: MIT-SCREEN-SAVER"), std::string::npos) << log;
    EXPECT_NE(log.find("waiting for 6 s without input\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("idle inhibitor"), std::string::npos) << "the X server holds no saver off unsaid: " << log;

    // The session's end (SIGTERM) ends a running saver with the watcher.
    ASSERT_TRUE(saver.WaitStarts(3, 20s));
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 3; }, kStart));
    kill(watcher->Pid(), SIGTERM);
    EXPECT_EQ(watcher->WaitExit(kEnd), 0);
    EXPECT_EQ(saver.Ends(), 3);
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

// The lock against a second watcher of the session is taken only in a folder
// that no other user can have made or can change: the runtime folder, else a
// private folder of ours in the temporary folder. Where another user's
// folder or a link stands in its place, the watcher says so and ends rather
// than watch unlocked beside a second one. Another user's files are made by
// giving them to the "nobody" id, as root.
TEST(IdleWatcher, TheSessionLockIsTakenOnlyInAFolderOfOurOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's folders need root to make";
    constexpr uid_t stranger = 65534;
    const auto own = [](const fs::path& path, uid_t owner, mode_t mode) {
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
        if (!fs::is_symlink(path)) {
            ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
        }
    };
    struct Case {
        const char* name;
        bool runtimeFolder; // XDG_RUNTIME_DIR set to `runtime`; else unset
        // Makes what is there before the watcher starts, in the temporary
        // folder or as the runtime folder; gives the reason it is refused
        // (empty: the watcher runs).
        std::function<std::string(const fs::path& tmp, const fs::path& runtime, const fs::path& elsewhere)> make;
    };
    const std::string folderName = "prismara-idle-" + std::to_string(::getuid());
    const Case cases[] = {
        {"another user's folder in the temporary folder", false,
         [&](const fs::path& tmp, const fs::path&, const fs::path&) {
             fs::create_directory(tmp / folderName);
             own(tmp / folderName, stranger, 0777);
             return (tmp / folderName).string() + " belongs to another user (uid 65534)";
         }},
        {"another user's private folder there", false,
         [&](const fs::path& tmp, const fs::path&, const fs::path&) {
             fs::create_directory(tmp / folderName);
             own(tmp / folderName, stranger, 0700);
             return (tmp / folderName).string() + " belongs to another user (uid 65534)";
         }},
        {"another user's link there, to a folder of theirs", false,
         [&](const fs::path& tmp, const fs::path&, const fs::path& elsewhere) {
             fs::create_directory(elsewhere / "theirs");
             own(elsewhere / "theirs", stranger, 0777);
             fs::create_directory_symlink(elsewhere / "theirs", tmp / folderName);
             own(tmp / folderName, stranger, 0);
             return (tmp / folderName).string() + " is a symbolic link (of uid 65534), not a folder of ours";
         }},
        {"a link there to a private folder of ours", false,
         [&](const fs::path& tmp, const fs::path&, const fs::path& elsewhere) {
             fs::create_directory(elsewhere / "mine");
             own(elsewhere / "mine", 0, 0700);
             fs::create_directory_symlink(elsewhere / "mine", tmp / folderName);
             return (tmp / folderName).string() + " is a symbolic link (of uid 0), not a folder of ours";
         }},
        {"a folder of ours there that others may enter", false,
         [&](const fs::path& tmp, const fs::path&, const fs::path&) {
             fs::create_directory(tmp / folderName);
             own(tmp / folderName, 0, 0755);
             return (tmp / folderName).string() + " is open to other users (mode 0755)";
         }},
        {"another user's runtime folder", true,
         [&](const fs::path&, const fs::path& runtime, const fs::path&) {
             own(runtime, stranger, 0700);
             return runtime.string() + " belongs to another user (uid 65534)";
         }},
        {"a runtime folder that others may write", true,
         [&](const fs::path&, const fs::path& runtime, const fs::path&) {
             own(runtime, 0, 01777);
             return runtime.string() + " is open to other users (mode 1777)";
         }},
        {"nothing there yet: a private folder is made", false,
         [](const fs::path&, const fs::path&, const fs::path&) { return std::string(); }},
        {"our own runtime folder", true,
         [&](const fs::path&, const fs::path& runtime, const fs::path&) {
             own(runtime, 0, 0700);
             return std::string();
         }},
    };
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path tmp = dir.Path() / "tmp";
        const fs::path runtime = dir.Path() / "runtime";
        const fs::path elsewhere = dir.Path() / "elsewhere";
        for (const fs::path& folder : {tmp, runtime, elsewhere})
            fs::create_directory(folder);
        // A shared temporary folder, as /tmp is.
        ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
        const std::string refused = c.make(tmp, runtime, elsewhere);
        auto env = SaverEnvironment(server, dir);
        env["DBUS_SESSION_BUS_ADDRESS"] = NoBus(dir);
        env["XDG_RUNTIME_DIR"] = c.runtimeFolder ? runtime.string() : "";
        env["TMPDIR"] = tmp.string();
        auto watcher = StartWatcher(env, dir, {"--idle", "10", "--verbose"});
        if (!refused.empty()) {
            EXPECT_EQ(watcher->WaitExit(kStart), 1);
            const std::string log = WatcherLog(dir);
            EXPECT_NE(log.find("prismara: no lock against a second watcher of this session: " + refused +
                               "; prismara --idle ends\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("waiting for"), std::string::npos) << log;
        } else {
            ASSERT_TRUE(WaitFor([&] { return WatcherLog(dir).find("waiting for") != std::string::npos; }, kStart))
                << WatcherLog(dir);
            // The lock holds there: a second watcher steps aside.
            TempDir second;
            auto other = StartWatcher(env, second, {"--idle", "10"});
            EXPECT_EQ(other->WaitExit(kStart), 0);
            EXPECT_EQ(WatcherLog(second), "prismara: another prismara --idle watches this session; this one ends\n");
            if (!c.runtimeFolder) {
                struct stat info {};
                ASSERT_EQ(::lstat((tmp / folderName).c_str(), &info), 0);
                EXPECT_TRUE(S_ISDIR(info.st_mode));
                EXPECT_EQ(info.st_mode & 07777, 0700u);
                EXPECT_EQ(info.st_uid, ::getuid());
            }
            kill(watcher->Pid(), SIGTERM);
            EXPECT_EQ(watcher->WaitExit(kEnd), 0);
        }
        // Another user's folders are left as they were, and nothing is
        // made in them.
        if (fs::is_directory(elsewhere / "theirs")) {
            EXPECT_TRUE(fs::is_empty(elsewhere / "theirs"));
        }
    }
}

// What asks the screen to stay on keeps the saver away; once it lets go the
// saver comes after the next period.
TEST(IdleWatcher, WhatKeepsTheScreenOnKeepsTheSaverAway)
{
    using Keeper = std::pair<std::function<void()>, std::function<void()>>;
    struct Case {
        const char* name;
        const char* said; // what --verbose says about it
        // Sets the keeper up before the watcher starts; gives what keeps the
        // screen on once the watcher runs, and what lets it go.
        std::function<Keeper(XServer&, const TempDir&, std::map<std::string, std::string>&)> keep;
    };
    const Case cases[] = {
        {"a full-screen window of another program under openbox", "a full-screen window \"player\"",
         [](XServer& server, const TempDir&, std::map<std::string, std::string>& env) -> Keeper {
             auto wm = std::make_shared<Process>(std::vector<std::string>{"openbox"}, env);
             Display* dpy = server.Dpy();
             const Window root = DefaultRootWindow(dpy);
             const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
             // openbox is up once it names the active window (none yet).
             WaitFor(
                 [&] {
                     Atom type = None;
                     int format = 0;
                     unsigned long count = 0, after = 0;
                     unsigned char* data = nullptr;
                     XGetWindowProperty(dpy, root, active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                        &data);
                     if (data)
                         XFree(data);
                     return type == XA_WINDOW;
                 },
                 kStart);
             const Window window = XCreateSimpleWindow(dpy, root, 0, 0, 200, 100, 0, 0, 0x808080);
             XStoreName(dpy, window, "player");
             Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
             XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<unsigned char*>(&fullScreen), 1);
             XMapWindow(dpy, window);
             XSync(dpy, False);
             EXPECT_TRUE(WaitFor([&] { return FindChild(dpy, root, server.Width(), server.Height()) != 0; }, kStart));
             return {[] {}, [dpy, window, wm] {
                         XDestroyWindow(dpy, window);
                         XSync(dpy, False);
                     }};
         }},
        {"an org.freedesktop.ScreenSaver inhibition the watcher keeps", "test-player (playing a video) keeps the screen on",
         [](XServer&, const TempDir& dir, std::map<std::string, std::string>& env) -> Keeper {
             auto bus = std::make_shared<SessionBus>(dir);
             env["DBUS_SESSION_BUS_ADDRESS"] = bus->Address();
             static int argc = 1;
             static char name[] = "test";
             static char* argv[] = {name, nullptr};
             auto app = std::make_shared<QCoreApplication>(argc, argv);
             auto connection = std::make_shared<QDBusConnection>(
                 QDBusConnection::connectToBus(QString::fromStdString(bus->Address()), QStringLiteral("player")));
             // Once the watcher holds the name.
             auto inhibit = [player = connection.get()] {
                 QDBusMessage call = QDBusMessage::createMethodCall(
                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
                 call.setArguments({QStringLiteral("test-player"), QStringLiteral("playing a video")});
                 EXPECT_TRUE(WaitFor(
                     [&] {
                         const QDBusReply<uint> cookie = player->call(call);
                         return cookie.isValid() && cookie.value() != 0;
                     },
                     kStart));
             };
             // The player goes, and its inhibition with it: the connection
             // closes once no object refers to it.
             auto leave = [bus, app, connection]() mutable {
                 connection.reset();
                 QDBusConnection::disconnectFromBus(QStringLiteral("player"));
             };
             return {inhibit, leave};
         }},
        {"another saver already on the screen", "another saver is running",
         [](XServer& server, const TempDir& dir, std::map<std::string, std::string>& env) -> Keeper {
             std::shared_ptr<Process> other = LaunchPrismara(env, {}, {"/s"});
             EXPECT_TRUE(WaitFor([&] { return Count(dir.Path() / "flag.log", "window") == 1; }, kStart));
             return {[] {}, [&server, other] {
                         Xdotool(server, {"key", "a"});
                         EXPECT_EQ(other->WaitExit(kEnd), 0);
                     }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(640, 480);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        auto env = SaverEnvironment(server, dir);
        env["DBUS_SESSION_BUS_ADDRESS"] = NoBus(dir);
        const Watching saver{dir.Path() / "flag.log"};
        const auto [keepOn, release] = c.keep(server, dir, env);
        const long before = saver.Starts();
        auto watcher = StartWatcher(env, dir, {"--idle", "0.05", "--verbose"});
        keepOn();
        std::this_thread::sleep_for(kKeptAway);
        EXPECT_EQ(saver.Starts(), before);
        EXPECT_NE(WatcherLog(dir).find(c.said), std::string::npos) << WatcherLog(dir);
        release();
        const auto released = Clock::now();
        EXPECT_TRUE(saver.WaitStarts(before + 1));
        EXPECT_LE(Clock::now() - released, 2 * kPeriod + 2s);
        EXPECT_TRUE(watcher->Running());
    }
}

// org.freedesktop.ScreenSaver counts inhibitions by the caller's connection:
// a program that asks for ever more of them is refused at its own share,
// while another program's inhibition is still taken; the first one's go
// when it leaves the bus, and the saver comes once the other lets go.
TEST(IdleWatcher, OneProgramsInhibitionsLeaveRoomForAnothers)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    SessionBus bus(dir);
    auto env = SaverEnvironment(server, dir);
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const Watching saver{dir.Path() / "flag.log"};
    auto watcher = StartWatcher(env, dir, {"--idle", "0.05", "--verbose"});
    ASSERT_TRUE(WaitFor([&] { return WatcherLog(dir).find("the watcher keeps its inhibitions") != std::string::npos; },
                        kStart))
        << WatcherLog(dir);

    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString address = QString::fromStdString(bus.Address());
    auto inhibit = [](QDBusConnection& caller, const QString& application) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call.setArguments({application, QStringLiteral("keeps the screen on")});
        return QDBusReply<uint>(caller.call(call, QDBus::Block, 5000));
    };
    {
        QDBusConnection hog = QDBusConnection::connectToBus(address, QStringLiteral("hog"));
        ASSERT_TRUE(hog.isConnected());
        int taken = 0;
        QDBusReply<uint> reply;
        for (; taken <= 1024; ++taken) {
            reply = inhibit(hog, QStringLiteral("hog"));
            if (!reply.isValid())
                break;
            EXPECT_NE(reply.value(), 0u);
        }
        EXPECT_GT(taken, 0);
        EXPECT_LT(taken, 1024) << "one program does not get the session's whole share";
        EXPECT_EQ(reply.error().name(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));

        QDBusConnection player = QDBusConnection::connectToBus(address, QStringLiteral("player"));
        const QDBusReply<uint> cookie = inhibit(player, QStringLiteral("player"));
        ASSERT_TRUE(cookie.isValid()) << cookie.error().message().toStdString();
        EXPECT_NE(cookie.value(), 0u);

        // The hog leaves the bus: the player's inhibition alone keeps the
        // saver away now.
        hog = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("hog"));
        ASSERT_TRUE(WaitFor([&] { return WatcherLog(dir).find("but player (keeps the screen on)") != std::string::npos; },
                            3 * kPeriod))
            << WatcherLog(dir);
        EXPECT_EQ(saver.Starts(), 0);
        QDBusMessage end = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        end.setArguments({QVariant::fromValue(cookie.value())});
        EXPECT_EQ(player.call(end, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        const auto released = Clock::now();
        EXPECT_TRUE(saver.WaitStarts(1));
        EXPECT_LE(Clock::now() - released, 2 * kPeriod + 2s);
        player = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("player"));
    }
    EXPECT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 1; }, kStart));
    Xdotool(server, {"key", "a"});
    EXPECT_TRUE(saver.WaitEnds(1));
    EXPECT_TRUE(watcher->Running());
}

// Where a screen-saver daemon runs, the user's set-up wins: the watcher says
// so and ends, whether the daemon was there first or came later (found at
// the next idle period), and whether it shows on the display (xscreensaver's
// window) or on the session bus (mate-screensaver).
TEST(IdleWatcher, ARunningScreenSaverDaemonMakesTheWatcherStepAside)
{
    const struct {
        const char* name;
        std::vector<std::string> daemon;
        std::vector<std::string> ready; // succeeds once the daemon answers
        bool daemonFirst;
    } cases[] = {
        {"xscreensaver", {"xscreensaver", "-no-splash"}, {"xscreensaver-command", "-version"}, true},
        {"xscreensaver", {"xscreensaver", "-no-splash"}, {"xscreensaver-command", "-version"}, false},
        {"mate-screensaver", {"mate-screensaver", "--no-daemon"}, {"mate-screensaver-command", "--query"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.daemonFirst ? " first" : " later"));
        if (RunToEnd({"sh", "-c", "command -v " + c.daemon.front() + " >/dev/null"}, {}) != 0)
            GTEST_SKIP() << c.name << " is not installed";
        XServer server(640, 480);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        SessionBus bus(dir);
        auto env = SaverEnvironment(server, dir);
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
        env["HOME"] = dir.Path().string();
        std::unique_ptr<Process> watcher;
        if (!c.daemonFirst) {
            watcher = StartWatcher(env, dir, {"--idle", "0.1", "--verbose"});
            ASSERT_TRUE(WaitFor([&] { return WatcherLog(dir).find("waiting for") != std::string::npos; }, kStart));
        }
        Process daemon(c.daemon, env);
        ASSERT_TRUE(WaitFor([&] { return RunToEnd(c.ready, env) == 0; }, kStart));
        if (c.daemonFirst)
            watcher = StartWatcher(env, dir, {"--idle", "0.05", "--verbose"});
        EXPECT_EQ(watcher->WaitExit(15s), 0);
        EXPECT_NE(WatcherLog(dir).find(std::string(c.name) + " is running: it starts the screen saver in this "
                                                            "session, so prismara --idle ends"),
                  std::string::npos)
            << WatcherLog(dir);
        EXPECT_EQ(Count(dir.Path() / "flag.log", "raise"), 0);
    }
}

// Headless sway speaks org_kde_kwin_idle (not yet ext-idle-notify-v1): the
// saver comes after the period, a key ends it, it comes back; a window that
// inhibits idle keeps it away until that window goes.
TEST(IdleWatcher, SwayIdleProtocolAndAnInhibitingWindow)
{
    START_COMPOSITOR(compositor, {{"HEADLESS-1", 0, 0, 640, 480}});
    TempDir dir;
    auto env = WaylandEnvironment(compositor.ClientEnvironment(), dir);
    env.insert({"DBUS_SESSION_BUS_ADDRESS", NoBus(dir)});
    const Watching saver{dir.Path() / "flag.log"};
    auto watcher = StartWatcher(env, dir, {"--idle", "0.05", "--verbose"});
    const auto started = Clock::now();
    ASSERT_TRUE(saver.WaitStarts(1));
    EXPECT_GE(Clock::now() - started, kPeriod - 200ms);
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 1; }, kStart));
    compositor.Key("a");
    ASSERT_TRUE(saver.WaitEnds(1));
    ASSERT_TRUE(saver.WaitStarts(2));
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 2; }, kStart));
    compositor.Key("a");
    ASSERT_TRUE(saver.WaitEnds(2));
    EXPECT_NE(WatcherLog(dir).find("idle source: org_kde_kwin_idle"), std::string::npos) << WatcherLog(dir);
    // The compositor tells nobody of an inhibitor: the waiting line says
    // that it may be holding the saver off.
    EXPECT_NE(WatcherLog(dir).find("waiting for 3 s without input; the compositor may be holding the saver off: it "
                                   "sends no idle event while a Wayland idle inhibitor is active"),
              std::string::npos)
        << WatcherLog(dir);

    // The inhibiting window; typing once so that the period starts anew.
    TempDir clientDir;
    auto clientEnv = compositor.ClientEnvironment();
    clientEnv["XDG_RUNTIME_DIR"] = clientDir.Path().string();
    const fs::path said = clientDir.Path() / "said";
    auto inhibitor = std::make_unique<Process>(
        std::vector<std::string>{"sh", "-c",
                                 "exec '" + std::string(PRISMARA_BIN_DIR) + "/prismara-test-idle-inhibitor' > '" +
                                     said.string() + "'"},
        clientEnv);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(said) == "inhibiting\n"; }, kStart));
    std::this_thread::sleep_for(kKeptAway);
    EXPECT_EQ(saver.Starts(), 2);
    inhibitor.reset();
    const auto released = Clock::now();
    EXPECT_TRUE(saver.WaitStarts(3));
    EXPECT_LE(Clock::now() - released, 2 * kPeriod + 2s);
    EXPECT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 3; }, kStart));
    compositor.Key("a");
    EXPECT_TRUE(saver.WaitEnds(3));
    EXPECT_TRUE(watcher->Running());
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

namespace {

// A headless GNOME: mutter on a session bus of its own, with one virtual
// monitor, and keys typed through its remote-desktop interface, which is how
// it takes input without devices. The remote-desktop session lives as long
// as the connection that made it, so the test holds one.
class Gnome {
public:
    static constexpr uint ShiftKey = 0xffe1;
    explicit Gnome(const TempDir& dir) : bus_(dir), runtime_(dir.Path() / "mutter-runtime")
    {
        if (RunToEnd({"sh", "-c", "command -v mutter >/dev/null"}, {}) != 0) {
            skip_ = "mutter is not installed";
            return;
        }
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        mutter_ = std::make_unique<Process>(
            std::vector<std::string>{"mutter", "--headless", "--virtual-monitor", "640x480", "--wayland", "--no-x11"},
            std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime_.string()},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus_.Address()},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"DISPLAY", ""}});
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), QStringLiteral("gnome")));
        ok_ = WaitFor(
            [&] {
                return (fs::exists(runtime_ / "wayland-0") &&
                        Call(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                             QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), {})
                                .type() == QDBusMessage::ReplyMessage) ||
                       !mutter_->Running();
            },
            kStart) &&
              mutter_->Running();
        if (!ok_)
            return;
        const QDBusReply<QDBusObjectPath> session =
            Call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                 QStringLiteral("CreateSession"), {});
        ok_ = session.isValid();
        if (!ok_)
            return;
        session_ = session.value().path();
        ok_ = Call(session_, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Start"), {})
                  .type() == QDBusMessage::ReplyMessage;
        // The session's keyboard comes into being with its first key, too
        // late for a client to receive that key: one before anything runs.
        Key(ShiftKey);
        std::this_thread::sleep_for(500ms);
    }
    ~Gnome()
    {
        connection_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome"));
    }

    const std::string& SkipReason() const { return skip_; }
    bool Ok() const { return ok_; }

    std::map<std::string, std::string> ClientEnvironment() const
    {
        return {{"WAYLAND_DISPLAY", (runtime_ / "wayland-0").string()},
                {"DBUS_SESSION_BUS_ADDRESS", bus_.Address()},
                {"DISPLAY", ""}};
    }

    // An inhibition from a connection of its own, which ends with it.
    bool Inhibit()
    {
        player_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), QStringLiteral("player")));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call.setArguments({QStringLiteral("test-player"), QStringLiteral("playing a video")});
        const QDBusReply<uint> cookie = player_->call(call);
        return cookie.isValid() && cookie.value() != 0;
    }
    void EndInhibition()
    {
        player_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("player"));
    }

    void Key(uint keysym)
    {
        for (const bool pressed : {true, false})
            Call(session_, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
                 QStringLiteral("NotifyKeyboardKeysym"), {QVariant::fromValue(keysym), pressed});
    }

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments)
    {
        const QString service = interface.startsWith(QStringLiteral("org.gnome.Mutter.RemoteDesktop"))
                                    ? QStringLiteral("org.gnome.Mutter.RemoteDesktop")
                                    : QStringLiteral("org.gnome.Mutter.IdleMonitor");
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        return connection_->call(call, QDBus::Block, 2000);
    }

    SessionBus bus_;
    fs::path runtime_;
    std::unique_ptr<Process> mutter_;
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<QDBusConnection> player_;
    QString session_;
    std::string skip_;
    bool ok_ = false;
};

} // namespace

// GNOME's idle monitor: the saver comes after the period, a key ends it, it
// comes back after the next period, and an inhibition keeps it away. (Mutter
// 43 offers no Wayland idle inhibitor, and a bare mutter has no session
// manager to ask: GNOME's own inhibitions go through org.gnome.SessionManager,
// which a full GNOME session has.)
TEST(IdleWatcher, GnomeIdleMonitorUnderHeadlessMutter)
{
    TempDir dir;
    Gnome gnome(dir);
    if (!gnome.SkipReason().empty())
        GTEST_SKIP() << gnome.SkipReason();
    ASSERT_TRUE(gnome.Ok());
    auto env = WaylandEnvironment(gnome.ClientEnvironment(), dir);
    const Watching saver{dir.Path() / "flag.log"};
    auto watcher = StartWatcher(env, dir, {"--idle", "0.05", "--verbose"});
    const auto started = Clock::now();
    ASSERT_TRUE(saver.WaitStarts(1));
    EXPECT_GE(Clock::now() - started, kPeriod - 200ms);
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 1; }, kStart));
    std::this_thread::sleep_for(500ms); // the window takes the keyboard
    gnome.Key('a');
    ASSERT_TRUE(saver.WaitEnds(1));
    const auto ended = Clock::now();
    ASSERT_TRUE(saver.WaitStarts(2));
    EXPECT_GE(Clock::now() - ended, kPeriod - 500ms);
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 2; }, kStart));
    std::this_thread::sleep_for(500ms);
    gnome.Key('a');
    ASSERT_TRUE(saver.WaitEnds(2));
    // A player that inhibits through org.freedesktop.ScreenSaver, which a
    // bare mutter leaves to the watcher; each blocked idle period the watcher
    // asks again a period later (the idle monitor counting on from the idle
    // time already reached), and the saver comes once the player is gone.
    ASSERT_TRUE(gnome.Inhibit());
    std::this_thread::sleep_for(kKeptAway);
    EXPECT_EQ(saver.Starts(), 2);
    EXPECT_NE(WatcherLog(dir).find("test-player (playing a video) keeps the screen on"), std::string::npos);
    gnome.EndInhibition();
    const auto released = Clock::now();
    EXPECT_TRUE(saver.WaitStarts(3));
    EXPECT_LE(Clock::now() - released, 2 * kPeriod + 2s);
    ASSERT_TRUE(WaitFor([&] { return Count(saver.flags, "window") == 3; }, kStart));
    std::this_thread::sleep_for(500ms);
    gnome.Key('a');
    EXPECT_TRUE(saver.WaitEnds(3));
    const std::string log = WatcherLog(dir);
    EXPECT_NE(log.find("idle source: org.gnome.Mutter.IdleMonitor"), std::string::npos) << log;
    EXPECT_TRUE(watcher->Running());
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}
