/*
 * Starts the programs a test needs, each in an environment built from the test's own, and watches
 * them by polling. XServer, Process and SessionBus share this path: spawn forks and executes, and
 * the object that holds the pid or the Process ends the child in its destructor. The settings and
 * log helpers agree with SaverFiles on where things lie in the test's TempDir, so that folder has
 * to outlive whatever runs in it. The X helpers then find windows and read pixels through the
 * server's connection, where a failed request shows as an empty or zero result.
 */
#include "HostTestSupport.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosttest {

namespace {

// Starts from the test's own environment and lays env over it. An empty value removes the
// variable, so none can be passed on as set but empty.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Only the first equals sign separates: "A=b=c" gives the name A and the value "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value.empty())
            all.erase(name);
        else
            all[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : all)
        result.push_back(name + "=" + value);
    return result;
}

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int keepFd = -1)
{
    // The pointer arrays borrow the characters of argv and envStrings, so both must stay unchanged
    // until the exec. They are filled before the fork, which leaves the child nothing to allocate.
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Nothing a test starts outlives it, not even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Descriptors from 3 up would otherwise be inherited, among them the test's X connections.
        // keepFd is the one the child is meant to write to; -1 matches none.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when the exec failed. 127 is also what a shell reports for a command not
        // found, and _exit skips the exit handlers and stream buffers copied from the test.
        _exit(127);
    }
    return pid;
}

// Xlib's default handler ends the process on an error. A window may vanish between being listed
// and being asked about, so the error is dropped and the failing call's own result tells the
// caller.
int x11ErrorsIgnored(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XServer::XServer(int width, int height, int depth, const std::vector<std::string>& options)
    : width_(width), height_(height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // With -displayfd the server picks a free display number itself and writes it once it is
    // ready, so parallel tests need not agree on numbers. -noreset keeps it from resetting when
    // its last client leaves.
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_ = spawn(argv, {}, fds[1]);
    // The server must hold the only write end: if it dies early, the read below then sees the end
    // of the pipe instead of waiting out the deadline.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        // The number comes digit by digit and ends with a newline: '1', '0', '3', newline gives
        // the name ":103". When nothing was read, display_ stays null and Ok() is false.
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (display_)
        XSetErrorHandler(x11ErrorsIgnored);
}

XServer::~XServer()
{
    // Closed while the server still runs: Xlib ends the whole process when it finds a connection
    // broken.
    if (display_)
        XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Up to 200 waits of 10 ms, so about two seconds to end on SIGTERM. Once the child is
        // reaped, the waitpid below returns -1 rather than 0, and the kill is skipped.
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "prismara-host-XXXXXX").string();
    // mkdtemp replaces the X's in place and makes the folder with mode 0700. On failure the path
    // stays empty, which the destructor checks before removing anything.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path_.empty())
        fs::remove_all(path_, ignored);
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    pid_ = spawn(argv, env);
}

Process::~Process()
{
    // A set status_ means the child was reaped and its pid may belong to another process by now,
    // so it must not be signalled.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// Also collects the exit: waitpid yields a child's status just once, so it is kept here, and later
// calls answer from it.
bool Process::Running()
{
    if (status_ || pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // SIGTERM, 15, gives 143. A program may also exit with 143 by itself; signal_ tells the
        // two apart.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return false;
    }
    return true;
}

std::optional<int> Process::WaitExit(std::chrono::milliseconds limit)
{
    // Running() stores the status as a side effect of the polling. At the limit status_ is still
    // empty, and the process is left running.
    WaitFor([this] { return !Running(); }, limit);
    return status_;
}

// A program still running at the limit gives -1 and is killed as the local Process goes. One that
// could not be executed gives 127, from spawn's child.
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::chrono::milliseconds limit)
{
    Process process(argv, env);
    return process.WaitExit(limit).value_or(-1);
}

std::string PrismaraPath()
{
    return std::string(PRISMARA_BIN_DIR) + "/prismara";
}

std::unique_ptr<Process> LaunchPrismara(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& extra,
                                        const std::vector<std::string>& args)
{
    // env is a copy, so the caller's map stays as it was. An empty value in extra takes the
    // variable away from the program.
    for (const auto& [name, value] : extra)
        env[name] = value;
    std::vector<std::string> argv{PrismaraPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(argv, env);
}

// The backslash is escaped too, so that a line break in the text and a written-out \n stay
// different. Only the tab after kind is added; tabs inside the text pass unchanged.
std::string Logged(const std::string& kind, const std::string& text)
{
    std::string line = kind + "\t";
    for (char c : text) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
    return line;
}

std::map<std::string, std::string> SaverFiles(const TempDir& dir)
{
    return {
        {"XDG_CONFIG_HOME", (dir.Path() / "config").string()},
        {"XDG_RUNTIME_DIR", dir.Path().string()},
        {"PRISMARA_ERROR_LOG", (dir.Path() / "errors.log").string()},
        {"PRISMARA_SAVER_FLAG_LOG", (dir.Path() / "flag.log").string()},
        {"PRISMARA_SEED", ""},
        {"PRISMARA_FRAMES", ""},
    };
}

std::map<std::string, std::string> SaverEnvironment(const XServer& server, const TempDir& dir)
{
    std::map<std::string, std::string> env = SaverFiles(dir);
    // insert leaves names already present alone, so a name added both here and in SaverFiles would
    // keep the value from there.
    env.insert({
        {"DISPLAY", server.Name()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"XAUTHORITY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XSCREENSAVER_WINDOW", ""},
        {"PRISMARA_DAEMON_WINDOW", ""},
    });
    return env;
}

fs::path SettingsFile(const TempDir& dir)
{
    // Must stay under the folder that SaverFiles gives as XDG_CONFIG_HOME, or the program and the
    // tests would use different stores.
    return dir.Path() / "config" / "Orb" / "Tessellar.conf";
}

// Replaces the whole file, so groups left out are gone afterwards. Values are written as they are,
// without escaping: the caller gives them in the form the INI file needs.
void WriteSettings(const TempDir& dir, const std::map<std::string, std::map<std::string, std::string>>& groups)
{
    fs::create_directories(SettingsFile(dir).parent_path());
    std::ofstream out(SettingsFile(dir), std::ios::binary);
    for (const auto& [group, values] : groups) {
        out << '[' << group << "]\n";
        for (const auto& [name, value] : values)
            out << name << '=' << value << '\n';
        out << '\n';
    }
}

std::optional<std::string> ReadSetting(const TempDir& dir, const std::string& group, const std::string& name)
{
    QSettings store(QString::fromStdString(SettingsFile(dir).string()), QSettings::IniFormat);
    const QString key = QString::fromStdString(group + "/" + name);
    // Asked first so that a key stored with an empty value is told from one that is absent.
    if (!store.contains(key))
        return std::nullopt;
    return store.value(key).toString().toStdString();
}

// A file that cannot be opened reads as empty text, which lets callers poll for a file that a
// program has yet to create.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing file gives no lines, the same as an empty one. A last line without its newline counts
// as well.
std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void Xdotool(const XServer& server, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // xdotool matches window names by the locale's character set: in the
    // POSIX locale (no LANG, as in containers) a Japanese title never matches.
    RunToEnd(argv, {{"DISPLAY", server.Name()}, {"LC_ALL", "C.UTF-8"}});
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the clock, so the condition is tried at least once even with a limit of
        // zero, and once more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

Window WaitForFullScreenWindow(XServer& server, Process& saver)
{
    Window found = 0;
    WaitFor(
        [&] {
            // Looks only at direct children of the root window, so a window that a window manager
            // has put into a frame is not found here.
            found = FindChild(server.Dpy(), DefaultRootWindow(server.Dpy()), server.Width(), server.Height());
            return found != 0 || !saver.Running();
        },
        kStart);
    return found;
}

std::string Title(Display* display, Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length 1024 counts units of four bytes, so up to 4096 bytes of title are read. A
    // property of another type comes back with a count of 0 and gives an empty title.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

std::vector<Window> Children(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        list.assign(children, children + count);
        if (children)
            XFree(children);
    }
    return list; // bottom first, as the server stacks them
}

bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    // IsViewable requires all ancestors to be mapped too. A window that is already gone fails the
    // query and counts as not viewable.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Searches depth first, a child before its own children; the window under itself is not compared.
// Nothing below an unviewable window can be viewable, so that branch is skipped whole.
Window FindTitled(Display* display, Window under, const std::string& title)
{
    for (const Window child : Children(display, under)) {
        if (!Viewable(display, child))
            continue;
        if (Title(display, child) == title)
            return child;
        if (const Window found = FindTitled(display, child, title))
            return found;
    }
    return 0;
}

Window FindChild(Display* display, Window parent, int width, int height)
{
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    Window found = 0;
    // The loop stops at the first match instead of returning, so that the list is still freed
    // below. Children come bottom first, so the lowest match wins.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == width && attributes.height == height)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

Shot Grab(Display* display, Window window, int width, int height)
{
    return GrabArea(display, window, 0, 0, width, height);
}

Shot GrabArea(Display* display, Window window, int x0, int y0, int width, int height)
{
    Shot shot;
    XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // XGetImage fails when the window is not viewable or the area leaves the screen, for example.
    // The shot then has width 0 and no pixels, so check that before calling At().
    if (!image)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return shot;
}

SessionBus::SessionBus(const TempDir& dir)
{
    const fs::path config = dir.Path() / "bus.conf";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << dir.Path().string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                             "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
                             "own=\"*\"/></policy></busconfig>\n";
    const fs::path file = dir.Path() / "bus-address";
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{"sh", "-c",
                                 "exec dbus-daemon --config-file='" + config.string() +
                                     "' --nofork --print-address > '" + file.string() + "'"},
        std::map<std::string, std::string>{});
    WaitFor(
        [&] {
            address_ = ReadFile(file);
            // The newline shows that the address was written in full; without this check a partly
            // written one could be taken.
            return address_.find('\n') != std::string::npos || !daemon_->Running();
        },
        kStart);
    // If the daemon ended early, this leaves whatever was written, possibly nothing, so callers
    // should check Address() for being empty.
    address_ = address_.substr(0, address_.find('\n'));
}

} // namespace hosttest
