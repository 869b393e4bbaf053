/*
 * Probes the X server and the Wayland compositor by opening a connection and dropping it at once.
 * PrepareDisplay turns platform names or session variables into a Kind, and reachable runs the
 * probe that belongs to it. A platform list set by the user is only judged; the environment is
 * written just when the list is empty and the second choice alone answers. Qt reads that variable
 * when the application object is constructed, so the call has to come first.
 */
#include "host/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace prismara {

namespace {

std::string environment(const char* name)
{
    // getenv gives null for an unset name, which a std::string must not be built from; callers see
    // unset and empty alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool x11Reachable()
{
    if (environment("DISPLAY").empty())
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// Where the Wayland client library would connect: WAYLAND_DISPLAY, or
// "wayland-0", inside XDG_RUNTIME_DIR unless it is a path itself.
bool waylandReachable()
{
    // A connection handed down by whoever started us.
    if (!environment("WAYLAND_SOCKET").empty())
        return true;
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path;
    if (name.front() == '/') {
        path = name;
    } else {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the copy below also takes the terminating
    // zero.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

enum class Kind { X11, Wayland, Other };

Kind kindOf(std::string_view platform)
{
    // Arguments follow a colon: "xcb:nograb".
    platform = platform.substr(0, platform.find(':'));
    if (platform == "xcb")
        return Kind::X11;
    // Compares the first seven characters, so "wayland-egl" counts as Wayland too.
    if (platform.substr(0, 7) == "wayland")
        return Kind::Wayland;
    return Kind::Other;
}

bool reachable(Kind kind)
{
    switch (kind) {
    case Kind::X11: return x11Reachable();
    case Kind::Wayland: return waylandReachable();
    case Kind::Other: return true;
    }
    return true;
}

// Lowers its own copy of the text, ASCII letters only, so word must come in lower case:
// "ubuntu:GNOME" contains "gnome".
bool contains(std::string text, std::string_view word)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text.find(word) != std::string::npos;
}

} // namespace

bool PrepareDisplay()
{
    const std::string chosen = environment("QT_QPA_PLATFORM");
    if (!chosen.empty()) {
        // A list is tried in its order; one platform that works is enough.
        std::string_view rest = chosen;
        for (;;) {
            const std::size_t end = rest.find(';');
            if (reachable(kindOf(rest.substr(0, end))))
                return true;
            if (end == std::string_view::npos)
                return false;
            // Drops the entry with its semicolon: in "wayland;xcb" end is 7, and removing 8
            // characters leaves "xcb".
            rest.remove_prefix(end + 1);
        }
    }
    const bool gnome = contains(environment("XDG_CURRENT_DESKTOP"), "gnome") ||
                       contains(environment("XDG_SESSION_DESKTOP"), "gnome");
    const Kind preferred =
        environment("XDG_SESSION_TYPE") == "wayland" && !gnome ? Kind::Wayland : Kind::X11;
    // Nothing is set here, since Qt arrives at this platform by itself.
    if (reachable(preferred))
        return true;
    const Kind other = preferred == Kind::X11 ? Kind::Wayland : Kind::X11;
    if (!reachable(other))
        return false;
    ::setenv("QT_QPA_PLATFORM", other == Kind::Wayland ? "wayland" : "xcb", 1);
    return true;
}

} // namespace prismara
