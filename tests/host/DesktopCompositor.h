#pragma once
// The compositors of the big desktops, headless and private to one test:
// bare mutter, GNOME Shell and KWin, each on a session bus of its own (GNOME
// Shell with a system bus of its own too, where python3-dbusmock stands in
// for logind). Keys and pictures go the ways each of them offers: mutter's
// RemoteDesktop and ScreenCast (PipeWire) sessions on D-Bus, KWin's
// fake-input protocol and its ScreenShot2 interface (see
// fixtures/DesktopRemote.cpp and fixtures/KWinFakeKey.cpp).

#include "HostTestSupport.h"

#include "platform/Picture.h"
#include "platform/PictureIO.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace hosttest {

using prismara::Picture;

enum class DesktopKind { Mutter, GnomeShell, KWin };

inline const char* DesktopName(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::Mutter:
        return "mutter";
    case DesktopKind::GnomeShell:
        return "gnome-shell";
    case DesktopKind::KWin:
        return "kwin_wayland";
    }
    return "";
}

class DesktopCompositor {
public:
    // A compositor with one virtual output of the size, refreshed at 60 Hz.
    DesktopCompositor(DesktopKind kind, int width, int height) : kind_(kind)
    {
        if (!Missing().empty()) {
            skip_ = Missing();
            return;
        }
        runtime_ = dir_.Path() / "runtime";
        fs::create_directories(runtime_);
        chmod(runtime_.c_str(), 0700);
        fs::create_directories(dir_.Path() / "home");
        env_ = {
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"HOME", (dir_.Path() / "home").string()},
            {"XDG_CONFIG_HOME", (dir_.Path() / "home" / "config").string()},
            {"XDG_DATA_HOME", (dir_.Path() / "home" / "data").string()},
            {"XDG_CACHE_HOME", (dir_.Path() / "home" / "cache").string()},
            {"GSETTINGS_BACKEND", "memory"},
            {"DBUS_SESSION_BUS_ADDRESS", Bus("session", sessionBus_)},
            {"WAYLAND_DISPLAY", ""},
            {"DISPLAY", ""},
            {"XDG_SESSION_TYPE", "wayland"},
        };
        if (kind_ == DesktopKind::GnomeShell) {
            env_["DBUS_SYSTEM_BUS_ADDRESS"] = Bus("system", systemBus_);
            // Debian's own interpreter, which has the module.
            logind_ = std::make_unique<Process>(
                std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                env_);
        }
        if (kind_ != DesktopKind::KWin) {
            // The pictures come through PipeWire, whose links the session
            // manager makes.
            pipewire_ = std::make_unique<Process>(std::vector<std::string>{"pipewire"}, env_);
            WaitFor([&] { return fs::exists(runtime_ / "pipewire-0"); }, kStart);
            wireplumber_ = std::make_unique<Process>(std::vector<std::string>{"wireplumber"}, env_);
        }
        const std::string socket = "prismara-desktop";
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> argv;
        std::map<std::string, std::string> env = env_;
        switch (kind_) {
        case DesktopKind::Mutter:
        case DesktopKind::GnomeShell:
            argv = {kind_ == DesktopKind::Mutter ? "mutter" : "gnome-shell", "--headless", "--wayland", "--no-x11",
                    "--wayland-display", socket, "--virtual-monitor", size};
            break;
        case DesktopKind::KWin: {
            // The installed binary carries a file capability, which a
            // container refuses to run; a copy has none. Its platform plug-in
            // answers only to a program of that name.
            const fs::path copy = dir_.Path() / "bin" / "kwin_wayland";
            fs::create_directories(copy.parent_path());
            std::error_code ignored;
            fs::copy_file(Which("kwin_wayland"), copy, ignored);
            argv = {copy.string(), "--virtual", "--width", std::to_string(width), "--height",
                    std::to_string(height), "--socket", socket};
            env["QT_QPA_PLATFORM"] = "offscreen";
            env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
            env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
            break;
        }
        }
        log_ = dir_.Path() / "compositor.log";
        env["PRISMARA_COMPOSITOR_LOG"] = log_.string();
        std::vector<std::string> logged{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$PRISMARA_COMPOSITOR_LOG\" 2>&1"};
        logged.insert(logged.end(), argv.begin(), argv.end());
        compositor_ = std::make_unique<Process>(logged, env);
        env_["WAYLAND_DISPLAY"] = socket;
        // Up once a picture of the output can be had: GNOME Shell takes some
        // seconds after its socket is there.
        ok_ = WaitFor([&] { return fs::exists(runtime_ / socket) || !compositor_->Running(); }, kStart) &&
              compositor_->Running() && WaitFor([&] { return !Screenshot().empty(); }, 3 * kStart);
        if (ok_ && kind_ == DesktopKind::GnomeShell)
            ok_ = LeaveOverview();
    }

    ~DesktopCompositor()
    {
        compositor_.reset();
        wireplumber_.reset();
        pipewire_.reset();
        logind_.reset();
        systemBus_.reset();
        sessionBus_.reset();
    }

    DesktopCompositor(const DesktopCompositor&) = delete;
    DesktopCompositor& operator=(const DesktopCompositor&) = delete;

    bool Ok() const { return ok_; }
    const std::string& SkipReason() const { return skip_; }
    // What the compositor said, for a test that failed.
    std::string Log() const { return ReadFile(log_); }

    // What a client needs to reach this compositor and its buses.
    const std::map<std::string, std::string>& ClientEnvironment() const { return env_; }

    // The program's environment on this compositor: its own files in the
    // test's folder (its runtime folder too), the compositor's socket named
    // by its whole path in the compositor's runtime folder, Qt's Wayland
    // platform.
    std::map<std::string, std::string> SaverEnvironment(const TempDir& dir) const
    {
        std::map<std::string, std::string> env = SaverFiles(dir);
        for (const auto& [name, value] : env_)
            if (name != "XDG_RUNTIME_DIR")
                env[name] = value;
        env["WAYLAND_DISPLAY"] = env_.at("XDG_RUNTIME_DIR") + "/" + env_.at("WAYLAND_DISPLAY");
        env["QT_QPA_PLATFORM"] = "wayland";
        return env;
    }

    // What the output shows now; empty when no picture could be had.
    Picture Screenshot() const
    {
        TempDir dir;
        const fs::path file = dir.Path() / "shot.png";
        Picture shot;
        const char* how = kind_ == DesktopKind::KWin ? "kwin-shot" : "mutter-shot";
        if (RunToEnd({PRISMARA_BIN_DIR "/prismara-test-desktop", how, file.string()}, env_) == 0)
            prismara::LoadPictureFile(file.string(), shot);
        return shot;
    }

    // The A key pressed and let go. Nothing reaches a client before the
    // compositor has given it the keyboard, so the caller waits for what the
    // key does and types again when it did not.
    bool KeyA() const
    {
        if (kind_ == DesktopKind::KWin)
            return RunToEnd({PRISMARA_BIN_DIR "/prismara-test-kwin-key", "30"}, env_) == 0;
        return RunToEnd({PRISMARA_BIN_DIR "/prismara-test-desktop", "mutter-key", "0x61"}, env_) == 0;
    }

private:
    // The same picture twice, a moment apart: no animation running.
    Picture Settled() const
    {
        Picture settled;
        WaitFor(
            [&] {
                const Picture first = Screenshot();
                std::this_thread::sleep_for(300ms);
                settled = Screenshot();
                return !first.empty() && first == settled;
            },
            2 * kStart);
        return settled;
    }

    // GNOME Shell starts in its overview, where a new window is a thumbnail
    // and the keys go to the search; a session that has been idle long enough
    // for a saver has long left it. Escape leaves it.
    bool LeaveOverview() const
    {
        const Picture overview = Settled();
        constexpr const char* kEscape = "0xff1b";
        return WaitFor(
            [&] {
                RunToEnd({PRISMARA_BIN_DIR "/prismara-test-desktop", "mutter-key", kEscape}, env_);
                const Picture now = Settled();
                return !now.empty() && !(now == overview);
            },
            3 * kStart);
    }

    static std::string Which(const std::string& program)
    {
        for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            const fs::path path = fs::path(folder) / program;
            if (fs::exists(path))
                return path.string();
        }
        return {};
    }

    std::string Missing() const
    {
        std::vector<std::string> programs{DesktopName(kind_), "dbus-daemon"};
        if (kind_ != DesktopKind::KWin)
            programs.insert(programs.end(), {"pipewire", "wireplumber", "gst-launch-1.0"});
        for (const std::string& program : programs)
            if (Which(program).empty())
                return program + " is not installed (packages mutter, gnome-shell, kwin-wayland, dbus-daemon, "
                                 "pipewire, wireplumber, gstreamer1.0-pipewire)";
        if (kind_ == DesktopKind::GnomeShell &&
            RunToEnd({"/usr/bin/python3", "-c", "import dbusmock"}, {}) != 0)
            return "python3-dbusmock is not installed";
        return {};
    }

    // A bus of our own; no service is started on demand, so nothing outlives
    // the test.
    std::string Bus(const std::string& name, std::unique_ptr<Process>& bus)
    {
        const fs::path socket = runtime_ / (name + "_bus");
        const fs::path config = dir_.Path() / (name + "-bus.conf");
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>"
                              << (name == "system" ? "system" : "session") << "</type><listen>unix:path="
                              << socket.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
        bus = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string()},
            std::map<std::string, std::string>{});
        WaitFor([&] { return fs::exists(socket) || !bus->Running(); }, kStart);
        return "unix:path=" + socket.string();
    }

    DesktopKind kind_;
    TempDir dir_;
    fs::path runtime_;
    fs::path log_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<Process> sessionBus_;
    std::unique_ptr<Process> systemBus_;
    std::unique_ptr<Process> logind_;
    std::unique_ptr<Process> pipewire_;
    std::unique_ptr<Process> wireplumber_;
    std::unique_ptr<Process> compositor_;
    std::string skip_;
    bool ok_ = false;
};

} // namespace hosttest
