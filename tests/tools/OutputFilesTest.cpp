// What prismara-render writes to: a regular or new file is replaced through a
// temporary only when complete; a FIFO or a device is written as it is and
// stays what it was, also when the write fails; a symbolic link is followed
// and stays a link, except a stranger's link in a shared sticky folder.

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test::MakeTempFolder("prismara-outputs");
    }
    void TearDown() override
    {
        test::RemoveTempFolder(dir_);
    }

    // A few small frames of the random picture, the same every time.
    tooltest::ToolRun Frames(const std::string& y4m) const
    {
        return tooltest::RunTool(dir_, {"frames", "--no-settings", "--source", "random", "--type", "1",
                                        "--unit-size", "64", "--width", "96", "--height", "64", "--frames", "3",
                                        "--seed", "7", "--y4m", y4m});
    }
    tooltest::ToolRun Tile(const std::string& out) const
    {
        return tooltest::RunTool(dir_, {"tile", "--no-settings", "--source", "random", "--type", "1",
                                        "--unit-size", "64", "--at", "10,10", "--seed", "7", "--out", out});
    }

    // The stream as written to a new regular file.
    std::string Reference()
    {
        const fs::path file = dir_ / "reference.y4m";
        EXPECT_EQ(Frames(file.string()).status, 0);
        std::string bytes = tooltest::ReadAll(file);
        fs::remove(file);
        return bytes;
    }

    // Names of the folder's files other than the caught output.
    std::vector<std::string> Files(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Everything a FIFO gets, read on a thread of its own while the tool writes.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo)
        : thread_([this, fifo] {
              const int fd = ::open(fifo.c_str(), O_RDONLY);
              if (fd < 0)
                  return;
              char buffer[65536];
              for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                  bytes_.append(buffer, static_cast<std::size_t>(n));
              ::close(fd);
          })
    {
    }
    std::string Bytes()
    {
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::thread thread_;
};

TEST_F(OutputFiles, FifoGetsTheStreamAndStaysAFifo)
{
    const std::string expected = Reference();
    ASSERT_EQ(expected.rfind("YUV4MPEG2 W96 H64", 0), 0u);
    const fs::path fifo = dir_ / "stream.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    FifoReader reader(fifo);
    const tooltest::ToolRun run = Frames(fifo.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(reader.Bytes() == expected) << "the FIFO got another stream";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Files(dir_), std::vector<std::string>{"stream.fifo"});
}

TEST_F(OutputFiles, FifoGetsTheTileAndStaysAFifo)
{
    const fs::path fifo = dir_ / "tile.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    const tooltest::ToolRun run = Tile(fifo.string());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string png = reader.Bytes();
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const fs::path file = dir_ / "tile.png";
    ASSERT_EQ(Tile(file.string()).status, 0);
    EXPECT_TRUE(png == tooltest::ReadAll(file)) << "the FIFO got another tile";
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A device node of the test's own: the null device's numbers in the scratch
// folder. Making one needs root (and a system that allows it).
TEST_F(OutputFiles, DeviceIsWrittenAndStaysADevice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    const fs::path device = dir_ / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "this system refuses to make a device node: " << std::strerror(errno);

    for (const bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "--y4m" : "tile --out");
        const tooltest::ToolRun run = stream ? Frames(device.string()) : Tile(device.string());
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat info {};
        ASSERT_EQ(::lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(::major(info.st_rdev), 1u);
        EXPECT_EQ(::minor(info.st_rdev), 3u);
        EXPECT_EQ(Files(dir_), std::vector<std::string>{"null"});
    }
}

TEST_F(OutputFiles, LinkIsFollowedAndStaysALink)
{
    const std::string expected = Reference();
    fs::create_directory(dir_ / "real");
    const fs::path target = dir_ / "real" / "saver.y4m";
    { std::ofstream(target) << "old content"; }
    const fs::path link = dir_ / "link.y4m";
    fs::create_symlink("real/saver.y4m", link);

    const tooltest::ToolRun run = Frames(link.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/saver.y4m"));
    EXPECT_EQ(tooltest::ReadAll(target), expected);
    EXPECT_EQ(Files(dir_ / "real"), std::vector<std::string>{"saver.y4m"});

    // A link to a file not there yet makes that file.
    const fs::path dangling = dir_ / "dangling.png";
    fs::create_symlink("real/new.png", dangling);
    EXPECT_EQ(Tile(dangling.string()).status, 0);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(tooltest::ReadAll(dir_ / "real" / "new.png").substr(1, 3), "PNG");
}

// A regular file is replaced by a new one only once the new one is complete;
// a failed run leaves the old one as it was.
TEST_F(OutputFiles, RegularFileIsReplacedWholeOrNotAtAll)
{
    const fs::path file = dir_ / "saver.y4m";
    { std::ofstream(file) << "old content"; }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(Frames(file.string()).status, 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "renamed into place, not written over";
    EXPECT_EQ(tooltest::ReadAll(file).rfind("YUV4MPEG2", 0), 0u);

    { std::ofstream(file, std::ios::trunc) << "old content"; }
    const tooltest::ToolRun failed =
        tooltest::RunTool(dir_, {"frames", "--no-settings", "--source", (dir_ / "missing.png").string(), "--frames",
                                 "2", "--y4m", file.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(tooltest::ReadAll(file), "old content");
    EXPECT_EQ(Files(dir_), std::vector<std::string>{"saver.y4m"});
}

// The null and the full device's numbers in the scratch folder. Making one
// needs root (and a system that allows it).
bool MakeDevice(const fs::path& path, unsigned minor)
{
    return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0;
}

std::string Look(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    return std::to_string(info.st_ino) + " mode " + std::to_string(info.st_mode) + " device " +
           std::to_string(info.st_rdev);
}

// A failed write into something written in place leaves it there: the full
// device, a FIFO whose reader goes away at once, a frame of a frames folder.
TEST_F(OutputFiles, InPlaceTargetsStayWhenTheWriteFails)
{
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make; // false: not possible here
        bool y4m;
    };
    auto fifoLeftAtOnce = [](const fs::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0)
            return false;
        // The reader opens and goes at once; what the tool writes is more
        // than the pipe holds, so a write fails.
        std::thread([path] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
        }).detach();
        return true;
    };
    const Case cases[] = {
        {"tile into the full device", [](const fs::path& p) { return MakeDevice(p, 7); }, false},
        {"stream into the full device", [](const fs::path& p) { return MakeDevice(p, 7); }, true},
        {"tile into a FIFO without reader", fifoLeftAtOnce, false},
        {"stream into a FIFO without reader", fifoLeftAtOnce, true},
    };
    // Outputs larger than a pipe's 64 KiB.
    auto run = [this](bool y4m, const fs::path& target) {
        if (y4m)
            return tooltest::RunTool(dir_, {"frames", "--no-settings", "--source", "random", "--type", "1",
                                            "--unit-size", "64", "--width", "96", "--height", "64", "--frames", "20",
                                            "--seed", "7", "--y4m", target.string()});
        return tooltest::RunTool(dir_, {"tile", "--no-settings", "--source", "random", "--type", "1", "--unit-size",
                                        "256", "--at", "0,0", "--seed", "7", "--out", target.string()});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir_ / "target";
        fs::remove(target);
        if (!c.make(target)) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << "(not made here: " << std::strerror(errno) << ")";
            continue;
        }
        const std::string before = Look(target);
        const tooltest::ToolRun failed = run(c.y4m, target);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find("cannot write " + target.string()), std::string::npos) << failed.err;
        EXPECT_EQ(Look(target), before);
        EXPECT_EQ(Files(dir_), std::vector<std::string>{"target"});
    }

    // A frames folder: the first frame is new and goes with the failed run;
    // the second, the full device, stays.
    const fs::path folder = dir_ / "frames";
    fs::create_directory(folder);
    if (MakeDevice(folder / "frame-00002.png", 7)) {
        const std::string before = Look(folder / "frame-00002.png");
        const tooltest::ToolRun failed =
            tooltest::RunTool(dir_, {"frames", "--no-settings", "--source", "random", "--type", "1", "--unit-size",
                                     "64", "--width", "96", "--height", "64", "--frames", "3", "--out", folder.string()});
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(Look(folder / "frame-00002.png"), before);
        EXPECT_EQ(Files(folder), std::vector<std::string>{"frame-00002.png"});
    }
}

// /dev/stdout is written in place, whatever standard output is: here the
// tool's caught output file, which stays the same file.
TEST_F(OutputFiles, StandardOutputByNameIsWrittenInPlace)
{
    const std::string expected = Reference();
    const fs::path caught = dir_ / "stdout.txt";
    { std::ofstream(caught) << "to be replaced"; }
    struct stat before {};
    ASSERT_EQ(::stat(caught.c_str(), &before), 0);
    const tooltest::ToolRun run = Frames("/dev/stdout");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(caught.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_TRUE(run.out == expected) << "standard output got another stream";
    EXPECT_EQ(Files(dir_), std::vector<std::string>{});
}

// The old tool wrote TARGET.part-PID through fopen: a link planted under
// that name redirected the output. The temporary is now made with O_EXCL
// under a name nobody can know, so planted links (here for the next few
// hundred process ids) lead nowhere.
TEST_F(OutputFiles, PlantedTemporaryNamesAreNotFollowed)
{
    const fs::path victim = dir_ / "victim";
    { std::ofstream(victim) << "precious"; }
    const fs::path target = dir_ / "tile.png";
    int next = 0;
    { std::ifstream("/proc/sys/kernel/ns_last_pid") >> next; }
    ASSERT_GT(next, 0);
    for (int pid = next + 1; pid < next + 400; ++pid)
        fs::create_symlink(victim, target.string() + ".part-" + std::to_string(pid));
    const tooltest::ToolRun run = Tile(target.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tooltest::ReadAll(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(tooltest::ReadAll(target).substr(1, 3), "PNG");
    // A new file has the permissions of any new file, not a temporary's.
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// As the kernel's protected_symlinks: in a sticky folder that everybody may
// write to, a link is followed only when it is ours or the folder owner's.
// Another user's link is made by giving it to the "nobody" id, as root.
TEST_F(OutputFiles, LinksInSharedFoldersAreFollowedOnlyWhereTheSystemWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    constexpr uid_t stranger = 65534;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"a stranger's link in a shared sticky folder", 01777, 0, stranger, false},
        {"our own link there", 01777, 0, 0, true},
        {"the folder owner's link", 01777, stranger, stranger, true},
        {"a stranger's link in a folder without the sticky bit", 0777, 0, stranger, true},
        {"a stranger's link in a sticky folder only its owner writes", 01755, 0, stranger, true},
    };
    for (const auto& c : cases) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stream ? ", --y4m" : ", tile --out"));
            const fs::path shared = dir_ / "shared";
            fs::remove_all(shared);
            fs::create_directory(shared);
            const fs::path victim = dir_ / "victim";
            { std::ofstream(victim, std::ios::trunc) << "precious"; }
            const fs::path link = shared / "out";
            fs::create_symlink(victim, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            const tooltest::ToolRun run = stream ? Frames(link.string()) : Tile(link.string());
            EXPECT_TRUE(fs::is_symlink(link));
            if (c.followed) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_NE(tooltest::ReadAll(victim), "precious");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(tooltest::ReadAll(victim), "precious");
                EXPECT_NE(run.err.find("the symbolic link " + link.string() + " belongs to another user (uid 65534)"),
                          std::string::npos)
                    << run.err;
            }
            EXPECT_EQ(Files(shared), std::vector<std::string>{"out"});
            ::chmod(shared.c_str(), 0755);
        }
    }
}

// The same rule for every folder of the path: a stranger's link to one of
// root's folders, planted in a shared sticky folder, is refused wherever it
// stands in --out's path, also when a link of our own leads to it, and
// root's files stay as they were; our own link there, and a stranger's in a
// folder without the sticky bit, are followed as the kernel would.
TEST_F(OutputFiles, AStrangersLinkToAFolderIsRefusedAnywhereInThePath)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    constexpr uid_t stranger = 65534;
    const fs::path roots = dir_ / "roots";
    const fs::path shared = dir_ / "shared";
    const auto frames = [this](const std::string& folder) {
        return tooltest::RunTool(dir_, {"frames", "--no-settings", "--source", "random", "--type", "1",
                                        "--unit-size", "64", "--width", "96", "--height", "64", "--frames", "2",
                                        "--seed", "7", "--out", folder});
    };
    const struct {
        const char* name;
        std::function<tooltest::ToolRun()> run;
        std::vector<std::string> made; // in root's folder when the link is followed
    } runs[] = {
        {"tile into the linked folder", [&] { return Tile((shared / "d" / "x.png").string()); }, {"x.png"}},
        {"tile into a folder below it", [&] { return Tile((shared / "d" / "sub" / "x.png").string()); },
         {"sub/x.png"}},
        {"tile through a link of ours to the stranger's",
         [&] { return Tile((shared / "ours" / "x.png").string()); }, {"x.png"}},
        {"a stream into the linked folder", [&] { return Frames((shared / "d" / "x.y4m").string()); }, {"x.y4m"}},
        {"frames into a new folder below it", [&] { return frames((shared / "d" / "new").string()); },
         {"new/frame-00001.png", "new/frame-00002.png"}},
        {"frames into the linked folder itself", [&] { return frames((shared / "d").string()); },
         {"frame-00001.png", "frame-00002.png"}},
    };
    const struct {
        const char* name;
        uid_t linkOwner;
        mode_t sharedMode;
        bool followed;
    } owners[] = {
        {"a stranger's link in a shared sticky folder", stranger, 01777, false},
        {"our own link there", 0, 01777, true},
        {"a stranger's link in a folder without the sticky bit", stranger, 0777, true},
    };
    for (const auto& owner : owners) {
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(owner.name) + ", " + r.name);
            fs::remove_all(roots);
            fs::remove_all(shared);
            fs::create_directories(roots / "sub");
            ASSERT_EQ(::chmod(roots.c_str(), 0700), 0);
            { std::ofstream(roots / "x.png") << "precious"; }
            { std::ofstream(roots / "sub" / "x.png") << "precious"; }
            fs::create_directory(shared);
            fs::create_directory_symlink(roots, shared / "d");
            ASSERT_EQ(::lchown((shared / "d").c_str(), owner.linkOwner, owner.linkOwner), 0);
            fs::create_directory_symlink("d", shared / "ours");
            ASSERT_EQ(::chmod(shared.c_str(), owner.sharedMode), 0);

            const tooltest::ToolRun run = r.run();
            std::vector<std::string> inRoots;
            for (const auto& entry : fs::recursive_directory_iterator(roots))
                if (entry.is_regular_file())
                    inRoots.push_back(fs::relative(entry.path(), roots).string());
            std::sort(inRoots.begin(), inRoots.end());
            if (owner.followed) {
                EXPECT_EQ(run.status, 0) << run.err;
                for (const std::string& made : r.made) {
                    EXPECT_EQ(tooltest::ReadAll(roots / made).substr(0, 4), made.ends_with(".y4m") ? "YUV4" : "\x89PNG")
                        << made;
                }
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find("the symbolic link " + (shared / "d").string() +
                                       " belongs to another user (uid 65534) and lies in the shared folder " +
                                       shared.string() + ", where links of others are not followed"),
                          std::string::npos)
                    << run.err;
                EXPECT_EQ(inRoots, (std::vector<std::string>{"sub/x.png", "x.png"}));
                EXPECT_EQ(tooltest::ReadAll(roots / "x.png"), "precious");
                EXPECT_EQ(tooltest::ReadAll(roots / "sub" / "x.png"), "precious");
                EXPECT_FALSE(fs::exists(roots / "new"));
            }
            EXPECT_EQ(Files(shared), (std::vector<std::string>{"d", "ours"}));
            ::chmod(shared.c_str(), 0755);
        }
    }
}

} // namespace
} // namespace prismara
