// A screen-saver daemon ends the saver with SIGTERM and expects it gone at
// once. After the signal nothing waits for an answer (a failed write-back is
// told on standard error and in the error log, never in a box), the store's
// lock is waited for only briefly, and a box already open goes with the saver.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace hosttest;
using hosttest::Window;

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The saver under a shell that limits the size of the files it may write:
// 0 makes every write of the store fail (as on a full disk, for root too).
bool HasTopWindowNamed(hosttest::Display* display, const std::string& name)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], netName, 0, 256, False, utf8, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            found = std::string(reinterpret_cast<char*>(data), items) == name;
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Its standard error goes through a FIFO to a reader started before the
// limit, which the limit does not bind.
// The saver itself (the shell has made way for it) with its handler of
// SIGTERM in place.
// (The status is readable although the saver keeps its memory from others.)
bool CatchesTermination(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool saver = false;
    for (std::string line; std::getline(status, line);) {
        if (line == "Name:\tprismara")
            saver = true;
        if (line.rfind("SigCgt:", 0) == 0)
            return saver && (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
}

const char* const LimitedSaver =
    R"(mkfifo "$2.fifo" && cat "$2.fifo" >"$2" & while [ ! -p "$2.fifo" ]; do sleep 0.01; done;
       trap '' XFSZ; ulimit -f "$1"; exec "$0" /s 2>"$2.fifo")";

TEST(Termination, TheSaverEndsAtOnceAndShowsNothingThatWaits)
{
    const struct {
        const char* name;
        bool log;           // PRISMARA_ERROR_LOG set
        bool writesFail;    // every write of the store fails
        bool lockHeld;      // another writer holds the store's lock for good
        bool boxFirst;      // an error box is open when the signal comes
        bool duringStart;   // the signal comes while the window is being made
    } cases[] = {
        {"the write-back fails, no log: no box", false, true, false, false, false},
        {"the write-back fails, with the log", true, true, false, false, false},
        {"another writer holds the lock", true, false, true, false, false},
        {"another writer holds the lock, no log", false, false, true, false, false},
        {"an error box is open", false, false, false, true, false},
        // Making the window waits on the lock for the music record's
        // write-back; the signal cuts that short too.
        {"the lock is held while the window is made", true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        // FileType 7 is written back as 1: the end has something to write.
        std::map<std::string, std::map<std::string, std::string>> settings = {
            {"Settings", {{"FileType", "7"}, {"Size", "8"}}}};
        if (c.boxFirst)
            settings = {{"Settings", {{"FileType", "2"}, {"BmpFileName", (dir.Path() / "missing.bmp").string()}}}};
        WriteSettings(dir, settings);
        const std::string before = ReadFile(SettingsFile(dir));
        int lock = -1;
        if (c.lockHeld) {
            lock = ::open(SettingsFile(dir).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        auto env = SaverEnvironment(server, dir);
        if (!c.log)
            env["PRISMARA_ERROR_LOG"] = "";
        const fs::path said = dir.Path() / "stderr.txt";
        Process saver({"sh", "-c", LimitedSaver, PrismaraPath(), c.writesFail ? "0" : "unlimited", said.string()},
                      env);
        if (c.duringStart) {
            ASSERT_TRUE(WaitFor([&] { return CatchesTermination(saver.Pid()); }, kStart));
        } else if (!c.boxFirst) {
            ASSERT_NE(WaitForFullScreenWindow(server, saver), 0u);
        }
        if (c.boxFirst) {
            // The missing picture's box is modal and waits for OK. The saver's
            // window makes way for it, so it may be gone before it is seen.
            ASSERT_TRUE(WaitFor([&] { return HasTopWindowNamed(server.Dpy(), "Tessellar"); }, kStart));
            ASSERT_TRUE(saver.Running());
        }
        kill(saver.Pid(), SIGTERM);
        const auto sent = std::chrono::steady_clock::now();
        // Closed, written back, and then ended by the signal itself, as its
        // parent (a daemon, a shell) expects of a program it terminates.
        EXPECT_EQ(saver.WaitExit(kEnd), std::optional<int>(kEndedBySigterm)) << ReadFile(said);
        EXPECT_EQ(saver.EndingSignal(), SIGTERM);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        RecordProperty("milliseconds", static_cast<int>(took.count()));
        std::printf("%s: ended %lld ms after SIGTERM\n", c.name, static_cast<long long>(took.count()));
        if (lock >= 0)
            ::close(lock);

        const std::string failed = "'" + SettingsFile(dir).string() + "' の設定に失敗しました";
        if (c.writesFail || c.lockHeld) {
            EXPECT_EQ(ReadFile(SettingsFile(dir)), before) << "the old store stays";
            // Both records tell their failure where nothing waits.
            // The reader has it once the saver's end of the FIFO is closed.
            WaitFor([&] { return ReadFile(said).find(failed) != std::string::npos; }, 2s);
            const std::string text = ReadFile(said);
            const auto first = text.find("prismara: " + failed);
            ASSERT_NE(first, std::string::npos) << text;
            EXPECT_NE(text.find("prismara: " + failed, first + 1), std::string::npos) << text;
            // (The limit binds the log file too.)
            if (c.log && !c.writesFail) {
                EXPECT_EQ(ReadLines(dir.Path() / "errors.log"),
                          (std::vector<std::string>{Logged("default", failed), Logged("default", failed)}));
            }
        } else {
            // The box went with the saver, which still wrote its record back.
            EXPECT_EQ(ReadSetting(dir, "Settings", "BmpFileName"),
                      std::optional<std::string>((dir.Path() / "missing.bmp").string()));
            EXPECT_FALSE(HasTopWindowNamed(server.Dpy(), "Tessellar"));
        }
        // The signal came from its own ending, not from the 2 s limit's.
        EXPECT_EQ(ReadFile(said).find("ended 2 s after the termination signal"), std::string::npos) << ReadFile(said);
    }
}

} // namespace
