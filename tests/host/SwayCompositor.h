#pragma once
// A headless sway of its own for a test: its outputs, its IPC, screenshots
// of each output with grim, keys typed with wtype, and prismara started on it
// with a private settings folder.

#include "HostTestSupport.h"

#include "platform/Picture.h"
#include "platform/PictureIO.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace hosttest {

using prismara::Picture;

// sway will not run as root: the tests then start it as this user.
inline constexpr const char* kCompositorUser = "prismara-test";

struct Output {
    const char* name;
    int x;
    int y;
    int width;  // the mode, in the output's own pixels
    int height;
    int scale = 1;
};

inline bool Installed(const char* program)
{
    return RunToEnd({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}, {}) == 0;
}

// The user sway runs as; nothing when it cannot be had. Made when missing, as
// CI runs the tests as root.
inline std::optional<passwd> CompositorUser()
{
    if (geteuid() != 0) {
        const passwd* self = getpwuid(geteuid());
        return self ? std::optional<passwd>(*self) : std::nullopt;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (const passwd* user = getpwnam(kCompositorUser))
            return *user;
        // Tests side by side may race for the password file's lock: try again.
        RunToEnd({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kCompositorUser}, {});
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// Runs a command through the shell and gives its standard output.
inline std::string CommandOutput(const std::string& command, const std::map<std::string, std::string>& env)
{
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    RunToEnd({"sh", "-c", command + " > '" + out.string() + "'"}, env);
    return ReadFile(out);
}

// A headless sway with the given outputs, private to one test.
class Compositor {
public:
    explicit Compositor(const std::vector<Output>& outputs, const std::vector<Output>& later = {})
    {
        for (const char* program : {"sway", "swaymsg", "grim", "wtype"}) {
            if (!Installed(program)) {
                skip_ = std::string(program) + " is not installed (packages sway, grim, wtype)";
                return;
            }
        }
        const std::optional<passwd> user = CompositorUser();
        if (!user) {
            skip_ = std::string("sway refuses to run as root, and there is no user ") + kCompositorUser +
                    " to run it as (useradd failed)";
            return;
        }
        // The compositor's own runtime folder, which must belong to its user.
        std::string pattern = (fs::temp_directory_path() / "prismara-sway-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        runtime_ = pattern;
        if (chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0)
            return;
        {
            std::ofstream config(runtime_ / "config");
            config << "xwayland disable\n";
            for (const std::vector<Output>* list : {&outputs, &later})
                for (const Output& o : *list)
                    config << "output " << o.name << " resolution " << o.width << "x" << o.height << " position "
                           << o.x << " " << o.y << " scale " << o.scale << "\n";
        }
        fs::permissions(runtime_ / "config", fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
        std::vector<std::string> argv;
        if (geteuid() == 0)
            argv = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                    "--clear-groups"};
        argv.insert(argv.end(), {"sway", "-c", (runtime_ / "config").string()});
        sway_ = std::make_unique<Process>(argv, std::map<std::string, std::string>{
                                                    {"XDG_RUNTIME_DIR", runtime_.string()},
                                                    {"WLR_BACKENDS", "headless"},
                                                    {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs.size())},
                                                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                    {"WLR_RENDERER", "pixman"},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"DISPLAY", ""},
                                                    {"SWAYSOCK", ""},
                                                });
        WaitFor(
            [&] {
                std::error_code ignored;
                for (const auto& entry : fs::directory_iterator(runtime_, ignored)) {
                    const std::string name = entry.path().filename().string();
                    if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                        socket_ = entry.path().string();
                    if (name.rfind("sway-ipc.", 0) == 0)
                        ipc_ = entry.path().string();
                }
                return (!socket_.empty() && !ipc_.empty()) || !sway_->Running();
            },
            kStart);
        // The outputs are there once sway answers about them.
        ok_ = !socket_.empty() && !ipc_.empty() &&
              WaitFor([&] { return Msg("-t get_outputs").find(outputs.back().name) != std::string::npos; }, kStart);
    }

    ~Compositor()
    {
        sway_.reset();
        std::error_code ignored;
        if (!runtime_.empty())
            fs::remove_all(runtime_, ignored);
    }

    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool Ok() const { return ok_; }
    const std::string& SkipReason() const { return skip_; }

    // What a client needs to reach this compositor and nothing else.
    std::map<std::string, std::string> ClientEnvironment() const
    {
        return {{"WAYLAND_DISPLAY", socket_}, {"DISPLAY", ""}};
    }

    std::string Msg(const std::string& args) const { return CommandOutput("swaymsg -s '" + ipc_ + "' " + args, {}); }

    // What the output shows now.
    Picture Screenshot(const Output& output) const
    {
        TempDir dir;
        const fs::path file = dir.Path() / "shot.png";
        auto env = ClientEnvironment();
        env["XDG_RUNTIME_DIR"] = dir.Path().string();
        Picture shot;
        if (RunToEnd({"grim", "-o", output.name, file.string()}, env) == 0)
            prismara::LoadPictureFile(file.string(), shot);
        return shot;
    }

    bool Shows(const Output& output, const Picture& expected) const
    {
        return WaitFor([&] { return Screenshot(output) == expected; }, kStart);
    }

    // A key through a virtual keyboard. It exists only while wtype runs; the
    // pause lets the focused window take the keyboard before the key comes,
    // as it has long taken a real one: a press that comes before the client
    // has bound the seat's new keyboard reaches nobody.
    void Key(const std::string& key) const
    {
        TempDir dir;
        auto env = ClientEnvironment();
        env["XDG_RUNTIME_DIR"] = dir.Path().string();
        RunToEnd({"wtype", "-s", "200", "-P", key, "-s", "50", "-p", key}, env);
    }

    // Moves and clicks through a virtual pointer, which, like wtype's
    // keyboard, exists only while the steps run (see
    // fixtures/VirtualPointer.cpp): "move:X,Y" in the layout of the outputs
    // given, "click", "wait:MS". True when every step was taken.
    bool Pointer(const std::vector<Output>& layout, const std::vector<std::string>& steps) const
    {
        int width = 0, height = 0;
        for (const Output& o : layout) {
            width = std::max(width, o.x + o.width / o.scale);
            height = std::max(height, o.y + o.height / o.scale);
        }
        TempDir dir;
        auto env = ClientEnvironment();
        env["XDG_RUNTIME_DIR"] = dir.Path().string();
        std::vector<std::string> argv{PRISMARA_BIN_DIR "/prismara-test-virtual-pointer", std::to_string(width),
                                      std::to_string(height)};
        argv.insert(argv.end(), steps.begin(), steps.end());
        return RunToEnd(argv, env) == 0;
    }

private:
    fs::path runtime_;
    std::string socket_;
    std::string ipc_;
    std::string skip_;
    std::unique_ptr<Process> sway_;
    bool ok_ = false;
};

// The program's environment on a compositor (what reaches it, its
// ClientEnvironment): a private settings folder, the error log and the flag
// log inside the test's folder.
inline std::map<std::string, std::string> WaylandEnvironment(std::map<std::string, std::string> env,
                                                             const TempDir& dir)
{
    const std::map<std::string, std::string> files = SaverFiles(dir);
    env.insert(files.begin(), files.end());
    env.insert({"QT_QPA_PLATFORM", "wayland"});
    return env;
}

// The program with a private settings folder, on the compositor.
inline std::unique_ptr<Process> StartPrismara(const Compositor& compositor, const TempDir& dir,
                                       const std::vector<std::string>& args,
                                       const std::map<std::string, std::string>& extra = {})
{
    return LaunchPrismara(WaylandEnvironment(compositor.ClientEnvironment(), dir), extra, args);
}

// The screenshots come as 24-bit pictures, the frames as 32-bit ones.
inline Picture As24Bit(const Picture& picture)
{
    Picture copy(prismara::PixelFormat::pf24bit);
    copy.setSize(picture.width(), picture.height());
    copy.copyRect({0, 0, picture.width(), picture.height()}, picture, {0, 0, picture.width(), picture.height()});
    return copy;
}

} // namespace hosttest

#define START_COMPOSITOR(name, ...)                                                                                   \
    Compositor name(__VA_ARGS__);                                                                                       \
    if (!name.SkipReason().empty())                                                                                    \
        GTEST_SKIP() << name.SkipReason();                                                                             \
    ASSERT_TRUE(name.Ok())
