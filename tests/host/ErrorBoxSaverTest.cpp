// The saver's error boxes on a real X server, under the openbox, xfwm4 and
// metacity window managers and without one: the box is on top of everything and has the keyboard, Enter
// or Esc closes it, and a key ends the saver afterwards. Also what a plug-in's
// failure leaves in the settings, and a start without any display.

#include "HostTestSupport.h"

#include "engine/UCommon.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace hosttest;
using hosttest::Display;
using hosttest::Window;

namespace {

std::string TestPlugin(const std::string& name)
{
    return std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_" + name + ".so";
}

std::string MakePicture(const TempDir& dir, int width, int height)
{
    prismara::Picture picture(prismara::PixelFormat::pf24bit);
    picture.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, prismara::RgbColour(x * 3, y * 5, x ^ y));
    const std::string path = (dir.Path() / "source.png").string();
    prismara::SavePng(picture, path);
    return path;
}

bool Installed(const char* program)
{
    return RunToEnd({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}, {}) == 0;
}

// The child of the root that holds the window: its frame, or itself.
Window TopLevelOf(Display* display, Window window)
{
    const Window rootWindow = DefaultRootWindow(display);
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow || parent == 0)
            return window;
        window = parent;
    }
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Rect OnRoot(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// The top-level window that the user sees at the point: the highest viewable
// child of the root that covers it.
Window TopmostAt(Display* display, int x, int y)
{
    const std::vector<Window> stack = Children(display, DefaultRootWindow(display));
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, *it, &a) && a.map_state == IsViewable && x >= a.x &&
            x < a.x + a.width + 2 * a.border_width && y >= a.y && y < a.y + a.height + 2 * a.border_width)
            return *it;
    }
    return 0;
}

Window Focus(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// A window manager on the test's server, once it manages the screen.
class WindowManager {
public:
    WindowManager(XServer& server, const std::vector<std::string>& argv, const fs::path& home)
    {
        // A home of its own: settings the manager may write stay in the test.
        process_ = std::make_unique<Process>(argv, std::map<std::string, std::string>{{"DISPLAY", server.Name()},
                                                                                      {"HOME", home.string()},
                                                                                      {"XDG_CONFIG_HOME", ""},
                                                                                      {"XDG_CACHE_HOME", ""},
                                                                                      {"XDG_DATA_HOME", ""}});
        Display* display = server.Dpy();
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        ok_ = WaitFor(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0;
                unsigned long rest = 0;
                unsigned char* data = nullptr;
                const bool there = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                                      XA_WINDOW, &type, &format, &count, &rest, &data) == Success &&
                                   count == 1;
                if (data)
                    XFree(data);
                return there || !process_->Running();
            },
            kStart) &&
              process_->Running();
    }
    bool Ok() const { return ok_; }

private:
    std::unique_ptr<Process> process_;
    bool ok_ = false;
};

struct BoxCase {
    const char* name;
    // The settings, given a folder for a picture.
    std::function<std::map<std::string, std::string>(const TempDir&)> settings;
    const char* title; // "エラー" for the program's own box, "Tessellar" for the default one
    const char* answer; // the key that closes it
};

const BoxCase kBoxCases[] = {
    {"picture moved away",
     [](const TempDir&) {
         return std::map<std::string, std::string>{{"FileType", "2"}, {"BmpFileName", "/nonexistent/moved.png"}};
     },
     "Tessellar", "Return"},
    {"plug-in that crashes",
     [](const TempDir& dir) {
         return std::map<std::string, std::string>{{"FileType", "2"},
                                                   {"BmpFileName", MakePicture(dir, 400, 300)},
                                                   {"TransType", "2"},
                                                   {"DllFileName", TestPlugin("crash_in_trans")}};
     },
     "エラー", "Escape"},
};

} // namespace

TEST(ErrorBox, IsOnTopWithTheKeyboardAndTheSaverEndsOnAKeyAfterIt)
{
    const std::vector<std::vector<std::string>> managers = {
        {"openbox", "--sm-disable"},
        {"xfwm4", "--compositor=off", "--sm-client-disable"},
        {"metacity", "--sm-disable", "--no-composite"},
        {}, // none: a bare X server
    };
    for (const auto& argv : managers) {
        if (!argv.empty() && !Installed(argv[0].c_str())) {
            ADD_FAILURE() << argv[0] << " is not installed (scripts/common.sh installs it)";
            continue;
        }
        for (const BoxCase& c : kBoxCases) {
            SCOPED_TRACE((argv.empty() ? std::string("no window manager") : argv[0]) + ", " + c.name);
            XServer server(800, 600);
            ASSERT_TRUE(server.Ok());
            TempDir dir;
            std::unique_ptr<WindowManager> manager;
            if (!argv.empty()) {
                manager = std::make_unique<WindowManager>(server, argv, dir.Path());
                ASSERT_TRUE(manager->Ok());
            }
            Display* display = server.Dpy();
            const auto settings = c.settings(dir);
            WriteSettings(dir, {{"Settings", settings}});
            // The real box: no error log. What the saver says goes to a file,
            // for a failure's message.
            auto env = SaverEnvironment(server, dir);
            env["PRISMARA_ERROR_LOG"] = "";
            const fs::path err = dir.Path() / "stderr";
            auto saver = std::make_unique<Process>(
                std::vector<std::string>{"sh", "-c", "exec '" + PrismaraPath() + "' /s 2>'" + err.string() + "'"}, env);

            Window box = 0;
            ASSERT_TRUE(WaitFor([&] { return (box = FindTitled(display, DefaultRootWindow(display), c.title)) != 0; },
                                kStart))
                << "the saver " << (saver->Running() ? "runs" : "has ended") << "; it said: " << ReadFile(err);
            // Seen: nothing lies over the box's middle. Answerable: it has the
            // keyboard.
            Window focusTop = 0;
            Window seen = 0;
            const Rect at = OnRoot(display, box);
            EXPECT_TRUE(WaitFor(
                [&] {
                    seen = TopmostAt(display, at.x + at.width / 2, at.y + at.height / 2);
                    focusTop = TopLevelOf(display, Focus(display));
                    return seen == TopLevelOf(display, box) && focusTop == seen;
                },
                kStart))
                << "topmost " << seen << ", focus in " << focusTop << ", box in " << TopLevelOf(display, box);
            EXPECT_TRUE(saver->Running());

            Xdotool(server, {"key", c.answer});
            EXPECT_TRUE(WaitFor([&] { return FindTitled(display, DefaultRootWindow(display), c.title) == 0; }, kEnd));
            // The saver covers the screen again, and keys reach it.
            const Window saverWindow = WaitForFullScreenWindow(server, *saver);
            ASSERT_NE(saverWindow, 0u);
            EXPECT_TRUE(WaitFor(
                [&] {
                    return TopmostAt(display, 400, 300) == TopLevelOf(display, saverWindow) &&
                           TopLevelOf(display, Focus(display)) == TopLevelOf(display, saverWindow);
                },
                kEnd));
            EXPECT_TRUE(saver->Running());
            Xdotool(server, {"key", "a"});
            EXPECT_EQ(saver->WaitExit(kEnd), 0);
            // Neither failure is the picture's, so its choice stays.
            EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("2"));
            EXPECT_EQ(ReadSetting(dir, "Settings", "BmpFileName"), std::optional<std::string>(settings.at("BmpFileName")));
        }
    }
}

// The box offers no minimising: where the window manager honours that (xfwm4,
// metacity) a request to minimise it is refused and the box stays in front;
// where it minimises it all the same (openbox keeps its buttons whatever the
// box asks), the box counts as answered and the saver is back. Either way the
// saver is never lost behind the desktop: a key ends it afterwards.
TEST(ErrorBox, AMinimisedBoxNeverLosesTheSaver)
{
    const std::vector<std::vector<std::string>> managers = {
        {"openbox", "--sm-disable"},
        {"xfwm4", "--compositor=off", "--sm-client-disable"},
        {"metacity", "--sm-disable", "--no-composite"},
    };
    for (const auto& argv : managers) {
        if (!Installed(argv[0].c_str())) {
            ADD_FAILURE() << argv[0] << " is not installed (scripts/common.sh installs it)";
            continue;
        }
        SCOPED_TRACE(argv[0]);
        XServer server(800, 600);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        WindowManager manager(server, argv, dir.Path());
        ASSERT_TRUE(manager.Ok());
        Display* display = server.Dpy();
        WriteSettings(dir, {{"Settings", {{"FileType", "2"}, {"BmpFileName", "/nonexistent/moved.png"}}}});
        auto env = SaverEnvironment(server, dir);
        env["PRISMARA_ERROR_LOG"] = "";
        auto saver = LaunchPrismara(env, {}, {"/s"});
        Window box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = FindTitled(display, DefaultRootWindow(display), "Tessellar")) != 0; },
                            kStart));
        const Rect at = OnRoot(display, box);
        ASSERT_TRUE(WaitFor([&] { return TopmostAt(display, at.x + at.width / 2, at.y + at.height / 2) ==
                                         TopLevelOf(display, box); },
                            kStart));
        // Minimise and maximise are not among the functions the box allows
        // the window manager (its Motif hints, which xfwm4 and metacity read).
        const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(display, box, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &rest,
                                     &data),
                  Success);
        ASSERT_EQ(count, 5u);
        const unsigned long* hints = reinterpret_cast<unsigned long*>(data);
        EXPECT_TRUE(hints[0] & 1) << "the functions are given";
        EXPECT_EQ(hints[1] & (0x01 | 0x08 | 0x10), 0u) << "neither all, minimise nor maximise: " << hints[1];
        XFree(data);

        // What a minimise button or a key binding sends.
        Xdotool(server, {"windowminimize", std::to_string(box)});
        Window saverWindow = 0;
        bool answered = false;
        ASSERT_TRUE(WaitFor(
            [&] {
                const Window top = TopmostAt(display, at.x + at.width / 2, at.y + at.height / 2);
                const Window focus = TopLevelOf(display, Focus(display));
                if (FindTitled(display, DefaultRootWindow(display), "Tessellar") == 0) {
                    saverWindow = FindChild(display, DefaultRootWindow(display), 800, 600);
                    answered = saverWindow != 0 && top == TopLevelOf(display, saverWindow) && focus == top;
                    return answered;
                }
                // Refused: the box is still in front, with the keyboard.
                return top == TopLevelOf(display, box) && focus == top && Viewable(display, box);
            },
            kEnd))
            << "neither in front nor answered: the saver is lost";
        if (!answered) {
            Xdotool(server, {"key", "Return"});
            ASSERT_NE(WaitForFullScreenWindow(server, *saver), 0u);
        }
        std::printf("%s: the minimised box was %s\n", argv[0].c_str(), answered ? "answered" : "refused");
        EXPECT_TRUE(saver->Running());
        Xdotool(server, {"key", "a"});
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
    }
}

// A plug-in's failure keeps the picture the user chose; a picture that the
// set-up refuses still gives way to the random one.
TEST(ErrorBox, APluginFailureKeepsThePictureChoice)
{
    struct Case {
        const char* plugin;
        int width; // of the picture
        int height;
        int code;
        const char* fileType; // stored afterwards
    };
    const Case cases[] = {
        {"crash", 400, 300, 7, "2"},         {"data_export", 400, 300, 8, "2"}, {"width_257", 400, 300, 9, "2"},
        {"height_31", 400, 300, 16, "2"},    {"srcx_w", 400, 300, 11, "2"},     {"srcy_neg", 400, 300, 18, "2"},
        {"symmetry_5", 400, 300, 14, "2"},   {"good", 40, 40, 5, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        XServer server(640, 480);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        const std::string picture = MakePicture(dir, c.width, c.height);
        WriteSettings(dir, {{"Settings",
                             {{"FileType", "2"},
                              {"BmpFileName", picture},
                              {"TransType", "2"},
                              {"DllFileName", TestPlugin(c.plugin)}}}});
        auto saver = LaunchPrismara(SaverEnvironment(server, dir), {}, {"/s"});
        const fs::path log = dir.Path() / "errors.log";
        ASSERT_TRUE(WaitFor([&] { return !ReadLines(log).empty(); }, kStart));
        const std::vector<std::string> errors = ReadLines(log);
        ASSERT_EQ(errors.size(), 1u);
        const std::string start =
            Logged("box", std::string(prismara::ErrorMessage(c.code)) + ":" + std::to_string(c.code));
        EXPECT_EQ(errors[0].substr(0, start.size()), start) << errors[0];
        Xdotool(server, {"key", "a"});
        ASSERT_EQ(saver->WaitExit(kEnd), 0);
        EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>(c.fileType));
        EXPECT_EQ(ReadSetting(dir, "Settings", "BmpFileName"), std::optional<std::string>(picture));
    }
}

// Without a display every mode that needs one ends with one line and status
// 1, before the toolkit could abort; the information requests need none.
TEST(NoDisplay, EndsWithOneLineAndStatusOne)
{
    TempDir dir;
    const fs::path err = dir.Path() / "stderr";
    const fs::path out = dir.Path() / "stdout";
    const std::string runtime = (dir.Path() / "runtime").string();
    fs::create_directories(runtime);
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
    };
    const Case environments[] = {
        {"nothing set", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        {"X server gone", {{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        {"xcb asked for", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"compositor gone", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-77"}, {"QT_QPA_PLATFORM", "wayland"}}},
        {"Wayland session, nothing there",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-77"}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", "wayland"}}},
    };
    const std::vector<std::vector<std::string>> commandLines = {{"/s"}, {"/p", "1234"}, {}, {"/a"}};
    const std::string program = PrismaraPath();
    for (const Case& e : environments) {
        for (const auto& args : commandLines) {
            SCOPED_TRACE(std::string(e.name) + ", " + (args.empty() ? "(settings)" : args[0]));
            std::map<std::string, std::string> env = e.env;
            env["XDG_RUNTIME_DIR"] = runtime;
            env["XDG_CONFIG_HOME"] = (dir.Path() / "config").string();
            env["PRISMARA_SAVER_FLAG_LOG"] = (dir.Path() / "flag.log").string();
            env.insert({"XDG_SESSION_TYPE", ""});
            std::string command = "exec '" + program + "'";
            for (const std::string& arg : args)
                command += " '" + arg + "'";
            command += " 2>'" + err.string() + "' >'" + out.string() + "'";
            EXPECT_EQ(RunToEnd({"sh", "-c", command}, env), 1);
            EXPECT_EQ(ReadLines(err), std::vector<std::string>{
                                          "prismara: no display (DISPLAY and WAYLAND_DISPLAY are not set or cannot "
                                          "be opened)"});
            EXPECT_FALSE(fs::exists(dir.Path() / "flag.log"));
        }
    }
    // The information requests answer on standard output.
    for (const char* request : {"--help", "--version"}) {
        SCOPED_TRACE(request);
        const std::string command =
            "exec '" + program + "' " + request + " 2>'" + err.string() + "' >'" + out.string() + "'";
        EXPECT_EQ(RunToEnd({"sh", "-c", command}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}), 0);
        EXPECT_NE(ReadFile(out).find("prismara"), std::string::npos);
        EXPECT_TRUE(ReadLines(err).empty());
    }
}

namespace {

// How many pixels of a window are white and how many black.
std::pair<int, int> WhiteAndBlack(const Shot& shot)
{
    int white = 0;
    int black = 0;
    for (const unsigned p : shot.pixels) {
        white += p == 0xFFFFFFu;
        black += p == 0u;
    }
    return {white, black};
}

std::vector<std::string> StandardErrorLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string rest = "prismara: " + text;
    for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos;) {
        lines.push_back(rest.substr(0, at));
        rest.erase(0, at + 2);
    }
    lines.push_back(rest);
    return lines;
}

} // namespace

// Inside a screen-saver daemon's window a box would open under the daemon's
// own windows: the error is drawn in the window instead and written to
// standard error once, and nothing waits for an answer.
TEST(DaemonPreview, DrawsTheErrorInTheWindowAndWritesItOnce)
{
    struct Case {
        const char* name;
        bool wrapper; // through prismara-saver -window-id, else prismara /p with XSCREENSAVER_WINDOW
        bool plugin;  // a plug-in that crashes, else a picture too small
        const char* fileType; // stored afterwards
    };
    const Case cases[] = {
        {"plug-in that crashes, XSCREENSAVER_WINDOW", false, true, "2"},
        {"picture too small, prismara-saver -window-id", true, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(800, 600);
        ASSERT_TRUE(server.Ok());
        Display* display = server.Dpy();
        TempDir dir;
        constexpr int w = 480;
        constexpr int h = 270;
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0, 0x123456);
        XMapWindow(display, host);
        XSync(display, False);

        std::map<std::string, std::string> settings{{"FileType", "2"}};
        std::string text;
        if (c.plugin) {
            settings["BmpFileName"] = MakePicture(dir, 400, 300);
            settings["TransType"] = "2";
            settings["DllFileName"] = TestPlugin("crash_in_trans");
            text = prismara::ErrorText(
                7, "ファイル[" + settings["DllFileName"] + "] プラグインが異常終了しました(SIGSEGV)");
        } else {
            settings["BmpFileName"] = MakePicture(dir, 40, 40);
            text = prismara::ErrorText(5, "");
        }
        WriteSettings(dir, {{"Settings", settings}});
        auto env = SaverEnvironment(server, dir);
        const std::string id = std::to_string(host);
        std::string command;
        if (c.wrapper) {
            command = "exec '" + std::string(PRISMARA_BIN_DIR) + "/prismara-saver' -window-id " + id;
        } else {
            env["XSCREENSAVER_WINDOW"] = id;
            command = "exec '" + PrismaraPath() + "' /p " + id;
        }
        const fs::path err = dir.Path() / "stderr";
        Process preview({"sh", "-c", command + " 2>'" + err.string() + "'"}, env);

        const fs::path log = dir.Path() / "errors.log";
        ASSERT_TRUE(WaitFor([&] { return !ReadLines(log).empty(); }, kStart));
        // Text on black, inside the host: white strokes, mostly black around.
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto [white, black] = WhiteAndBlack(Grab(display, host, w, h));
                return white > 200 && black > w * h / 2;
            },
            kStart));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(ReadLines(log), std::vector<std::string>{Logged("window", text)});
        EXPECT_EQ(ReadLines(err), StandardErrorLines(text));
        // No box anywhere: the host is the only window on the screen.
        int topLevels = 0;
        for (const Window child : Children(display, DefaultRootWindow(display)))
            topLevels += Viewable(display, child);
        EXPECT_EQ(topLevels, 1);
        EXPECT_TRUE(preview.Running());

        XDestroyWindow(display, host);
        XSync(display, False);
        EXPECT_EQ(preview.WaitExit(kEnd), 0);
        EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>(c.fileType));
        EXPECT_EQ(ReadLines(err), StandardErrorLines(text));
    }
}
