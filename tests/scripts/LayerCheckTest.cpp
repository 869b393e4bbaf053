// scripts/check-layers run over small trees of one file each, and over the
// repository itself: the layers and the rooms of host/ are only kept while
// the check fails on an include that points up.

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the layer script as a child process on a directory and judges it by its exit code, 0 for a
// pass and 1 for a violation, and by the text it prints. RunCheck builds the shell command, with
// both paths quoted, and collects code and text in one result. One test gives it the source tree
// itself, the other a temporary tree made afresh from each row of a table.
struct CheckRun {
    // Stays -1 when no shell could be started or it did not exit normally, which matches neither
    // the 0 nor the 1 that the tests expect.
    int status = -1;
    std::string out;
};

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CheckRun RunCheck(const fs::path& root)
{
    // popen hands over standard output only, so error output is joined to it and a message is
    // found whichever way it was written.
    const std::string command =
        Quoted(std::string(PRISMARA_SOURCE_DIR) + "/scripts/check-layers") + " " + Quoted(root.string()) + " 2>&1";
    CheckRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), got);
    const int wait = ::pclose(pipe);
    // pclose returns a wait status, not the exit code, and only a normal exit has a code to take
    // out of it.
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return run;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disc before
    // the check reads it.
    std::ofstream(path) << text;
}

TEST(LayerCheck, TheRepositoryPasses)
{
    const CheckRun run = RunCheck(PRISMARA_SOURCE_DIR);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("ok: "), std::string::npos) << run.out;
}

TEST(LayerCheck, IncludesBetweenTheRoomsOfHost)
{
    struct Case {
        const char* file;     // the one file of the tree
        const char* includes; // what it includes
        const char* says;     // a piece of the failure, or nullptr for a pass
    };
    const Case cases[] = {
        {"host/ProgramMain.cpp", "host/window/Main.h", nullptr},
        {"host/ProgramMain.cpp", "host/idle/IdleWatcher.h", nullptr},
        {"host/window/Main.cpp", "host/present/PresenterChoice.h", nullptr},
        {"host/window/Main.cpp", "host/start/RunOverrides.h", nullptr},
        {"host/window/Main.cpp", "host/window/ScreenWindow.h", nullptr},
        {"host/idle/IdleGuards.cpp", "host/start/UScreenSaverInit.h", nullptr},
        {"host/present/UX11Tile.cpp", "host/start/UScreenSaverInit.h", nullptr},
        {"host/window/Main.cpp", "run/SaverRun.h", nullptr},
        {"host/window/SaverBoxStage.cpp", "host/ConfigMode.h", "host/window includes host/ConfigMode.h, a room above it"},
        {"host/present/PresenterChoice.cpp", "host/window/Main.h", "a room above it"},
        {"host/start/RunOverrides.cpp", "host/window/Main.h", "a room above it"},
        {"host/start/RunOverrides.cpp", "host/present/FramePresenter.h", "a room above it"},
        {"host/window/Main.cpp", "host/idle/IdleWatcher.h", "host/window includes host/idle/IdleWatcher.h, a room beside it"},
        {"host/idle/IdleGuards.cpp", "host/window/ErrorBox.h", "a room beside it"},
        {"host/window/Main.cpp", "host/elsewhere/Thing.h", "which is not a room of host/"},
        {"host/elsewhere/Thing.cpp", "host/start/UScreenSaverInit.h", "host/elsewhere/: not a room of host/"},
        // The layers' own rules still hold beside the rooms.
        {"engine/UCommon.cpp", "host/window/Main.h", "engine includes host/window/Main.h, a layer above it"},
        {"run/SaverRun.cpp", "QObject", "a Qt header below settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.includes);
        prismara::test::TempDir tree("prismara-layers");
        // The included header is never created, so the verdict has to come from the path in the
        // include line.
        WriteFile(tree.path() / c.file, std::string("#include \"") + c.includes + "\"\n");
        const CheckRun run = RunCheck(tree.path());
        if (!c.says) {
            EXPECT_EQ(run.status, 0) << run.out;
        } else {
            EXPECT_EQ(run.status, 1) << run.out;
            // Violations share the status 1, so the text is what shows that the expected rule was
            // the one that failed.
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        }
    }
}

} // namespace
