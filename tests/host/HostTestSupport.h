#pragma once
// What the saver tests drive the real program with: a private X server for
// each test, the prismara process with a private settings folder, input through
// xdotool, and screenshots read back from the server.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace hosttest {

// Xlib's names without Xlib's macros, which clash with the test framework's.
using Display = _XDisplay;
using Window = unsigned long;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous bounds for the program to start and to end, never a measure.
constexpr auto kStart = 10s;
constexpr auto kEnd = 5s;

// The status Process and the shell give a process that died of SIGTERM
// (128 + the signal's number): the saver's end when a daemon terminates it,
// once it has closed and written its settings back.
constexpr int kEndedBySigterm = 128 + 15;

// A fresh Xvfb of its own for one test, so that tests running side by side
// cannot see each other's windows or input.
class XServer {
public:
    // options: further Xvfb arguments, e.g. {"-extension", "MIT-SHM"}.
    XServer(int width, int height, int depth = 24, const std::vector<std::string>& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return display_ != nullptr; }
    const std::string& Name() const { return name_; }
    Display* Dpy() const { return display_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A temporary folder that goes with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A child process with an environment of its own.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Running();
    // The exit status, or nothing when the process has not ended within the time.
    // A process that died of a signal gives 128 + the signal's number.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    // The signal the process died of; 0 while it runs or after an exit of its own.
    int EndingSignal() const { return signal_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int signal_ = 0;
};

// Runs a program to its end; its exit status (-1 when it could not start).
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::chrono::milliseconds limit = 10s);

// Where the program keeps its settings, runtime files and logs inside the
// test's folder, with no seed or frame limit of the caller's: the part of the
// program's environment that is the same on every display.
std::map<std::string, std::string> SaverFiles(const TempDir& dir);
// The environment the saver gets: the test's display, a private settings
// folder, the error log and the flag log inside it.
std::map<std::string, std::string> SaverEnvironment(const XServer& server, const TempDir& dir);

std::string PrismaraPath();

// Starts prismara with the arguments in the environment, extra's values put
// over the environment's own.
std::unique_ptr<Process> LaunchPrismara(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& extra,
                                        const std::vector<std::string>& args);

// A line of the error log: the kind of display ("box", "default"), a tab,
// then the text on one line, with \r, \n and \ written out.
std::string Logged(const std::string& kind, const std::string& text);

// Key store file of a settings folder.
fs::path SettingsFile(const TempDir& dir);
// Writes the store file with the given groups of values.
void WriteSettings(const TempDir& dir, const std::map<std::string, std::map<std::string, std::string>>& groups);
// One value of the store file; nothing when it is not there.
std::optional<std::string> ReadSetting(const TempDir& dir, const std::string& group, const std::string& name);

std::string ReadFile(const fs::path& path);
std::vector<std::string> ReadLines(const fs::path& path);

// Sends input to the server through xdotool.
void Xdotool(const XServer& server, const std::vector<std::string>& args);

// Polls until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// A window's title (_NET_WM_NAME), empty when it has none.
std::string Title(Display* display, Window window);
// The children of a window, bottom first, as the server stacks them.
std::vector<Window> Children(Display* display, Window window);
bool Viewable(Display* display, Window window);
// A viewable window of this title anywhere in the tree (a window manager puts
// its clients into frames of its own), or 0.
Window FindTitled(Display* display, Window under, const std::string& title);

// A viewable child of parent of exactly the given size, or 0.
Window FindChild(Display* display, Window parent, int width, int height);

// The saver's full-screen window once it is on the screen, or 0 when the time
// is up or the saver ended first.
Window WaitForFullScreenWindow(XServer& server, Process& saver);

// The pixels of a window as 0x00RRGGBB words, row by row.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Shot Grab(Display* display, Window window, int width, int height);
// The same for a part of the window that starts at (x, y).
Shot GrabArea(Display* display, Window window, int x, int y, int width, int height);

// A session bus of its own, for one test. It starts no services on demand:
// what a daemon would have it start (the accessibility bus of a GTK program)
// would outlive the test.
class SessionBus {
public:
    explicit SessionBus(const TempDir& dir);
    const std::string& Address() const { return address_; }

private:
    std::unique_ptr<Process> daemon_;
    std::string address_;
};

} // namespace hosttest
