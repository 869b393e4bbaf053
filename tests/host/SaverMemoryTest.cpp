// The saver's memory at the picture size limit: showing a folder whose picture
// of 8192 x 8192 it loads again at every interval, its peak stays near one
// decoded copy of the picture, which is what prismara-render's tile command
// needs for the same file. Both peaks are the kernel's, measured here, so the
// bound is a ratio that no load on the machine moves.

#include "HostTestSupport.h"

#include "platform/Picture.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>

extern char** environ;

using namespace hosttest;

namespace {

constexpr int kSide = 8192;
// Decoding a picture this large takes seconds on a loaded machine; the test
// waits for the loads, never for a time.
constexpr auto kLoads = 240s;

// A picture of the limit's size in the 24-bit layout the decoders give, in
// broad bands that compress well, written by the program's own PNG writer.
void WriteLargePng(const fs::path& path)
{
    prismara::Picture picture(prismara::PixelFormat::pf24bit);
    picture.setSize(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x / 64);
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 64);
            row[3 * x + 2] = static_cast<std::uint8_t>((x / 512) ^ (y / 512));
        }
    }
    prismara::SavePng(picture, path.string());
}

// ffmpeg's test source as a baseline JPEG (ffmpeg is one of the test packages).
bool WriteLargeJpeg(const fs::path& path)
{
    return RunToEnd({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                     "testsrc2=size=" + std::to_string(kSide) + "x" + std::to_string(kSide) + ":rate=1", "-frames:v",
                     "1", "-q:v", "3", path.string()},
                    {}, 120s) == 0;
}

// Runs the program to its end; its peak resident memory in KiB, or -1 when it
// failed.
long PeakOfRun(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// The peak resident memory of a running process, KiB (VmHWM).
long PeakOfProcess(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Counts the opens of files in a folder, as the saver opens its picture to
// load it.
class OpenCounter {
public:
    explicit OpenCounter(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~OpenCounter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The opens of files so far; the folder's own (for its listing) do not count.
    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                if ((event.mask & IN_OPEN) && !(event.mask & IN_ISDIR) && event.len > 0)
                    ++opens_;
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return opens_;
    }

private:
    int fd_ = -1;
    int opens_ = 0;
};

} // namespace

TEST(SaverMemory, AFolderPictureAtTheSizeLimitIsHeldOnceWhileTheNextOneLoads)
{
    struct Case {
        const char* name;
        const char* file;
        const char* shadeOff; // softened once it is loaded
    };
    for (const Case c : {Case{"PNG", "picture.png", "0"}, Case{"JPEG", "picture.jpg", "0"},
                         Case{"PNG softened", "picture.png", "1"}}) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const fs::path picture = folder.Path() / c.file;
        if (picture.extension() == ".png")
            WriteLargePng(picture);
        else
            ASSERT_TRUE(WriteLargeJpeg(picture));

        // One decoded copy and the tool's own needs.
        TempDir out;
        const long tool = PeakOfRun({std::string(PRISMARA_BIN_DIR) + "/prismara-render", "tile", "--no-settings",
                                     "--source", picture.string(), "--at", "0,0", "--out",
                                     (out.Path() / "tile.png").string(),
                                     std::string(c.shadeOff) == "1" ? "--shade-off" : "--no-shade-off"});
        ASSERT_GT(tool, 0);
        // A picture at the limit is larger than everything else the tool holds.
        ASSERT_GT(tool, std::int64_t{kSide} * kSide * 3 / 1024);

        XServer server(800, 600);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        WriteSettings(dir, {{"Settings",
                             {{"FileType", "3"}, {"ImageFolderName", folder.Path().string()}, {"ImageChangeTime", "1"},
                              {"ShadeOff", c.shadeOff}}}});
        OpenCounter counter(folder.Path());
        ASSERT_TRUE(counter.Ok());
        auto saver = LaunchPrismara(SaverEnvironment(server, dir), {}, {"/s"});
        // The third open starts the third load: the second, which replaced a
        // picture on the screen, has then ended.
        ASSERT_TRUE(WaitFor([&] { return counter.Opens() >= 3 || !saver->Running(); }, kLoads));
        ASSERT_TRUE(saver->Running());
        const long peak = PeakOfProcess(saver->Pid());
        kill(saver->Pid(), SIGTERM);
        EXPECT_EQ(saver->WaitExit(kEnd), kEndedBySigterm);

        ASSERT_GT(peak, 0);
        EXPECT_LE(static_cast<double>(peak) / static_cast<double>(tool), 1.2)
            << "saver " << peak / 1024 << " MiB, prismara-render tile " << tool / 1024 << " MiB";
    }
}
