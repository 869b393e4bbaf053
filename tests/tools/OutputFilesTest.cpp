// What prismara-render writes to: a regular or new file is replaced through a
// temporary only when complete; a FIFO or a device is written as it is and
// stays what it was; a symbolic link is followed and stays a link.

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

} // namespace
} // namespace prismara
