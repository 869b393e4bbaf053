/*
 * Finds out whether something already guards or holds the screen, and answers with a phrase that
 * says what, or with an empty string. The evidence comes from three places: windows and properties
 * on the X display that the constructor opens, names and calls on the session bus, and the
 * processes listed under /proc, narrowed to this user and session. Nothing found is kept between
 * calls, so each question looks again. A display or bus that cannot be reached counts as no
 * obstacle, and the remaining checks still run.
 */
#include "host/idle/IdleGuards.h"

#include "host/start/UScreenSaverInit.h"
#include "host/idle/ScreenSaverService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace prismara {

namespace {

// Daemons that start savers (their own hacks) and own the screen while they
// run: where one runs, the user's set-up is theirs.
constexpr std::array SaverDaemons{"xscreensaver", "mate-screensaver", "xfce4-screensaver"};
// The bus name a daemon owns, and the name it is reported under.
constexpr std::array DaemonBusNames{std::pair{"org.mate.ScreenSaver", "mate-screensaver"},
                                    std::pair{"org.xfce.ScreenSaver", "xfce4-screensaver"}};
// org.gnome.SessionManager's inhibit flag for "idle".
constexpr uint GnomeInhibitIdle = 8;

// Xlib's default handler ends the process on a protocol error. With this one the failed request
// just reports failure through its own return value, which the callers test.
int XErrorsIgnored(Display*, XErrorEvent*)
{
    // A window may go between asking for it and asking about it.
    return 0;
}

// Takes apart the NUL-separated lists of /proc. The NUL after the last entry leaves no empty part
// behind, but an argument that is itself empty drops out as well.
std::vector<std::string> SplitNul(const QByteArray& bytes)
{
    std::vector<std::string> parts;
    for (const QByteArray& part : bytes.split('\0'))
        if (!part.isEmpty())
            parts.emplace_back(part.constData(), static_cast<std::size_t>(part.size()));
    return parts;
}

// Files in /proc report a size of zero, so the read goes by a limit and not by the file's size. A
// process that has ended meanwhile gives empty bytes, the same as a file that may not be read.
QByteArray ReadProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

std::string Basename(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The '=' must follow the name directly, so DISPLAY does not match an entry that merely starts
// with it. For "DISPLAY=:0" the name has 7 characters and the value starts at 8, giving ":0". A
// variable set to nothing gives an empty string, a missing one gives nullopt.
std::optional<std::string> Variable(const std::vector<std::string>& environment, const std::string& name)
{
    for (const std::string& entry : environment)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

// Whether a process of this user shows on the same screen as the watcher:
// the same X display, or else the same Wayland socket. A user may have more
// than one session, and another session's saver is none of ours. A process
// that keeps its memory to itself (the saver does) shows no environment to
// anyone but root: it counts as this session's, as two savers are worse
// than none.
bool SameSession(const std::optional<std::vector<std::string>>& environment)
{
    if (!environment)
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    // A process without DISPLAY yields nullopt, which equals no string, so it belongs to another
    // session.
    if (!display.isEmpty())
        return Variable(*environment, "DISPLAY") == display.toStdString();
    // A Wayland socket name such as wayland-0 is relative to the runtime folder, and two users or
    // sessions may both have one, so the folder must match too.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    return !wayland.isEmpty() && Variable(*environment, "WAYLAND_DISPLAY") == wayland.toStdString() &&
           Variable(*environment, "XDG_RUNTIME_DIR") == qgetenv("XDG_RUNTIME_DIR").toStdString();
}

// The real user of a process, from its status, which stays readable when the
// process is not dumpable (its /proc folder then belongs to root).
std::optional<uid_t> RealUser(const QString& folder)
{
    // The line holds the real, effective, saved and file system ids, separated by tabs:
    // "Uid:\t1000\t0\t0\t0" becomes "1000 0 0 0" once simplified, and the first field, 1000, is
    // the real user.
    for (const QByteArray& line : ReadProcFile(folder + QStringLiteral("/status")).split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        const uint uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        return ok ? std::optional<uid_t>(static_cast<uid_t>(uid)) : std::nullopt;
    }
    return std::nullopt;
}

struct SessionProcess {
    pid_t pid;
    std::vector<std::string> arguments;
};

// This user's processes of this session, but the watcher itself.
std::vector<SessionProcess> SessionProcesses()
{
    std::vector<SessionProcess> processes;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number || pid == getpid())
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        // A process that has gone since the listing has no user; nullopt differs from every uid,
        // so it is skipped here.
        if (RealUser(folder) != getuid())
            continue;
        // Kernel threads and zombies have an empty command line. Skipping them lets the callers
        // take arguments.front() without a check.
        std::vector<std::string> arguments = SplitNul(ReadProcFile(folder + QStringLiteral("/cmdline")));
        if (arguments.empty())
            continue;
        QFile environ(folder + QStringLiteral("/environ"));
        // Stays nullopt only when the file cannot be opened, which SameSession treats differently
        // from an environment that was read and lacks the variable.
        std::optional<std::vector<std::string>> environment;
        if (environ.open(QIODevice::ReadOnly))
            environment = SplitNul(environ.read(256 * 1024));
        if (!SameSession(environment))
            continue;
        processes.push_back({pid, std::move(arguments)});
    }
    return processes;
}

// xscreensaver marks a window of its own, a child of the root, with its
// version, where xscreensaver-command looks for it too.
bool XScreenSaverWindow(Display* display)
{
    // With True the atom is looked up and not created: None means that no client has named it on
    // this server, so no window can carry it and the walk is spared.
    const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
    if (version == None)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Success alone does not show that the property exists: for a window without it the call
        // succeeds too and leaves the type None.
        found = XGetWindowProperty(display, children[i], version, 0, 64, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success &&
                type != None;
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

bool NameOwned(const QString& name)
{
    // The connection test comes first because a bus that is not connected has no interface object
    // to ask.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(name);
}

} // namespace

// The service is borrowed and may be null. The error handler is set for the whole process, not
// just for this connection. Without a display, display_ stays null and the X checks are left out.
TIdleGuards::TIdleGuards(const TScreenSaverService* service) : service_(service)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && (display_ = XOpenDisplay(nullptr)))
        XSetErrorHandler(XErrorsIgnored);
}

TIdleGuards::~TIdleGuards()
{
    if (display_)
        XCloseDisplay(display_);
}

QString TIdleGuards::SaverDaemon() const
{
    if (display_ && XScreenSaverWindow(display_))
        return QStringLiteral("xscreensaver is running");
    for (const auto& [name, daemon] : DaemonBusNames)
        if (NameOwned(QString::fromLatin1(name)))
            return QStringLiteral("%1 is running").arg(QString::fromLatin1(daemon));
    // Last, as it reads several files for each process: it finds a daemon that shows neither the
    // window nor a bus name.
    for (const SessionProcess& process : SessionProcesses())
        for (const char* daemon : SaverDaemons)
            if (Basename(process.arguments.front()) == daemon)
                return QStringLiteral("%1 is running (process %2)").arg(QString::fromLatin1(daemon)).arg(process.pid);
    return {};
}

QString TIdleGuards::Blocker() const
{
    // All three checks run before the loop starts, since the list is built first. Their order
    // decides only which reason is given when several apply.
    for (QString why : {OtherSaver(), Inhibited(), FullScreenWindow()})
        if (!why.isEmpty())
            return why;
    return {};
}

QString TIdleGuards::OtherSaver() const
{
    if (display_) {
        XScreenSaverInfo info{};
        int event = 0;
        int error = 0;
        if (XScreenSaverQueryExtension(display_, &event, &error) &&
            XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), &info) && info.state == ScreenSaverOn)
            return QStringLiteral("the X server's screen saver is on");
    }
    for (const SessionProcess& process : SessionProcesses()) {
        if (Basename(process.arguments.front()) != "prismara")
            continue;
        const std::vector<std::string> parameters(process.arguments.begin() + 1, process.arguments.end());
        // The command line is read by the program's own parser, so a prismara process in another
        // mode, such as the watcher's, does not count as a saver.
        const std::uint8_t mode = ParseCommandLine(parameters).mode;
        if (mode == smRun || mode == smPreview)
            return QStringLiteral("another saver is running (process %1: prismara %2)")
                .arg(process.pid)
                .arg(QString::fromStdString(parameters.front()));
    }
    return {};
}

QString TIdleGuards::Inhibited() const
{
    if (service_) {
        const QString inhibition = service_->Inhibition();
        if (!inhibition.isEmpty())
            return QStringLiteral("%1 keeps the screen on (org.freedesktop.ScreenSaver)").arg(inhibition);
    }
    const QString gnome = QStringLiteral("org.gnome.SessionManager");
    // Asking for the owner first keeps the call from starting a session manager that is not
    // running.
    if (NameOwned(gnome)) {
        QDBusMessage call = QDBusMessage::createMethodCall(gnome, QStringLiteral("/org/gnome/SessionManager"), gnome,
                                                           QStringLiteral("IsInhibited"));
        call.setArguments({QVariant::fromValue(GnomeInhibitIdle)});
        // Blocks the caller for at most two seconds; an error or a timeout gives an invalid reply,
        // which counts as not inhibited.
        const QDBusReply<bool> inhibited = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (inhibited.isValid() && inhibited.value())
            return QStringLiteral("an application inhibits idle (org.gnome.SessionManager)");
    }
    return {};
}

QString TIdleGuards::FullScreenWindow() const
{
    if (!display_)
        return {};
    // Leaves out empty on any failure or when the property has another type. Xlib hands over
    // 32-bit items as an array of unsigned long, which is 64 bits wide on 64-bit Linux, so the
    // data must be read with that type.
    const auto property = [&](Window window, const char* name, Atom wanted, std::vector<unsigned long>& out) {
        out.clear();
        const Atom atom = XInternAtom(display_, name, True);
        if (atom == None)
            return;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, atom, 0, 1024, False, wanted, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
    };
    std::vector<unsigned long> active;
    property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, active);
    // Window managers may set the property to None while no window is active.
    if (active.empty() || active.front() == None)
        return {};
    const Window window = active.front();
    std::vector<unsigned long> state;
    property(window, "_NET_WM_STATE", XA_ATOM, state);
    const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", True);
    for (const unsigned long atom : state) {
        if (fullScreen != None && atom == fullScreen) {
            char* title = nullptr;
            // Carries its own leading space and quotes, so the phrase reads well with or without a
            // title: window 44040199 gives "a full-screen window (0x2a00007) is active".
            QString name;
            if (XFetchName(display_, window, &title) && title)
                name = QStringLiteral(" \"%1\"").arg(QString::fromLocal8Bit(title));
            if (title)
                XFree(title);
            return QStringLiteral("a full-screen window%1 (0x%2) is active").arg(name).arg(window, 0, 16);
        }
    }
    return {};
}

} // namespace prismara
