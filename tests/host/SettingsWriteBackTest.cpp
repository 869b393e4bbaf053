// The saver's write-back at its end on a full disk, and beside the settings
// dialog that changed a value while a preview ran.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace hosttest;
using hosttest::Display;
using hosttest::Window;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool Exists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The saver in a mount namespace of its own whose settings folder is a small
// tmpfs filled up to `leave` free bytes; $TMPDIR is that full tmpfs too. What
// the store holds afterwards and what else is left in its folder are copied
// out, since the tmpfs goes with the namespace.
const char* const FullDiskScript = R"(
mount -t tmpfs -o "size=$FS_SIZE" tmpfs "$XDG_CONFIG_HOME" || { touch "$OUT/no-mount"; exit 0; }
mkdir -p "$XDG_CONFIG_HOME/Orb"
cp "$OUT/before.conf" "$XDG_CONFIG_HOME/Orb/Tessellar.conf"
avail=$(df --output=avail -B1 "$XDG_CONFIG_HOME" | tail -n 1)
if [ "$avail" -gt "$LEAVE" ]; then head -c $((avail - LEAVE)) /dev/zero > "$XDG_CONFIG_HOME/filler" 2>/dev/null; fi
"$PRISMARA" /s 2>"$OUT/stderr.txt" &
echo $! > "$OUT/pid.tmp" && mv "$OUT/pid.tmp" "$OUT/pid"
wait $!
echo $? > "$OUT/rc"
cp "$XDG_CONFIG_HOME/Orb/Tessellar.conf" "$OUT/after.conf"
ls -A "$XDG_CONFIG_HOME/Orb" > "$OUT/left.txt"
)";

TEST(SaverWriteBack, AFullDiskKeepsTheOldStoreAndShowsTheWriteError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Hand-written values, which the saver writes back normalised: a write
    // that needs room. A small store on 12 KB and a large one on 28 KB.
    std::string large = "[Other]\n";
    for (int i = 0; i < 300; ++i)
        large += "key" + std::to_string(1000 + i) + "=@ByteArray(another program's value " + std::to_string(i) + ")\n";
    const struct {
        const char* fsSize;
        std::string store;
        int leave;
    } cases[] = {
        {"12k", "[Settings]\nFileType=7\nSize=+9\n\n[BGM]\nFlag=0\nFile=\n\n[Option]\nRotate=+5\n", 0},
        {"12k", "[Settings]\nFileType=7\nSize=+9\n\n[BGM]\nFlag=0\nFile=\n\n[Option]\nRotate=+5\n", 100},
        {"28k", large + "\n[Settings]\nFileType=7\nSize=+9\n", 0},
        {"28k", large + "\n[Settings]\nFileType=7\nSize=+9\n", 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fsSize) + " leaving " + std::to_string(c.leave));
        XServer server(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        fs::create_directories(dir.Path() / "config");
        WriteBytes(dir.Path() / "before.conf", c.store);
        auto env = SaverEnvironment(server, dir);
        env["OUT"] = dir.Path().string();
        env["FS_SIZE"] = c.fsSize;
        env["LEAVE"] = std::to_string(c.leave);
        env["PRISMARA"] = PrismaraPath();
        env["TMPDIR"] = (dir.Path() / "config").string();
        env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
        Process shell({"unshare", "--mount", "--propagation", "private", "sh", "-c", FullDiskScript}, env);
        ASSERT_TRUE(WaitFor([&] { return Exists(dir.Path() / "pid") || Exists(dir.Path() / "no-mount") || !shell.Running(); },
                            kStart));
        if (Exists(dir.Path() / "no-mount") || !Exists(dir.Path() / "pid"))
            GTEST_SKIP() << "no private mount namespace with a tmpfs here";
        const pid_t saver = std::stoi(ReadFile(dir.Path() / "pid"));
        // The window is up: the store was read from the full disk and $TMPDIR.
        ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), DefaultRootWindow(server.Dpy()), kScreenWidth,
                                                   kScreenHeight) != 0; },
                            kStart));
        kill(saver, SIGTERM);
        ASSERT_EQ(shell.WaitExit(kEnd), 0);
        EXPECT_EQ(ReadFile(dir.Path() / "rc"), std::to_string(kEndedBySigterm) + "\n");
        EXPECT_EQ(ReadFile(dir.Path() / "after.conf"), c.store) << "the old bytes survive";
        EXPECT_EQ(ReadFile(dir.Path() / "left.txt"), "Tessellar.conf\n");
        const std::vector<std::string> errors = ReadLines(dir.Path() / "errors.log");
        const std::string shown =
            "default\t'" + (dir.Path() / "config" / "Orb" / "Tessellar.conf").string() + "' の設定に失敗しました";
        ASSERT_FALSE(errors.empty()) << "the user sees the failed save";
        for (const std::string& line : errors)
            EXPECT_EQ(line, shown);
        // The music is off; a store that cannot be written is no reason the
        // music would stay silent.
        for (const std::string& line : ReadLines(dir.Path() / "stderr.txt"))
            EXPECT_EQ(line.find("music"), std::string::npos) << line;
    }
}

// The lost-change case: a preview runs, the settings dialog's OK changes the
// size from 8 to 12, then the preview ends. Its write-back keeps 12.
TEST(SaverWriteBack, APreviewEndingAfterTheDialogsOkKeepsTheNewSize)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSettings(dir, {{"Settings", {{"Size", "8"}, {"Move", "4"}}}});
    const Window host = XCreateSimpleWindow(server.Dpy(), DefaultRootWindow(server.Dpy()), 0, 0, 320, 200, 0, 0, 0);
    XMapWindow(server.Dpy(), host);
    XSync(server.Dpy(), False);
    Process preview({PrismaraPath(), "/p", std::to_string(host)}, SaverEnvironment(server, dir));
    ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host, 320, 200) != 0; }, kStart));

    // The settings dialog, driven as the user does: the size box, then OK.
    Process dialog({PrismaraPath()}, SaverEnvironment(server, dir));
    const std::string title = "Tessellarの設定";
    Xdotool(server, {"search", "--sync", "--name", title, "mousemove", "--window", "%1", "157", "364", "click", "1"});
    Xdotool(server, {"key", "ctrl+a"});
    Xdotool(server, {"type", "12"});
    Xdotool(server, {"search", "--sync", "--name", title, "mousemove", "--window", "%1", "428", "24", "click", "1"});
    ASSERT_EQ(dialog.WaitExit(kEnd), 0);
    ASSERT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("12"));

    XDestroyWindow(server.Dpy(), host);
    XSync(server.Dpy(), False);
    ASSERT_EQ(preview.WaitExit(kEnd), 0);
    EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("12"));
    // What the preview read and did not change is still written back as before.
    EXPECT_EQ(ReadSetting(dir, "Settings", "Move"), std::optional<std::string>("4"));
    EXPECT_EQ(ReadSetting(dir, "Option", "Rotate"), std::optional<std::string>("3"));
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

} // namespace
