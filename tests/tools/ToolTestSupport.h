#pragma once
// What the tests of prismara-render share: where the tool and the sample
// plug-in are, and running the tool as a program with its output caught.

#include "tests/common/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace prismara::tooltest {

namespace fs = std::filesystem;

inline const std::string kTool = std::string(PRISMARA_BIN_DIR) + "/prismara-render";
inline const std::string kPlugin = std::string(PRISMARA_BIN_DIR) + "/orb01.so";

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The argv array of a program; the strings must outlive it.
inline std::vector<char*> Argv(std::vector<std::string>& all)
{
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The exit status of a child, or -1 when it did not exit normally.
inline int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The tool with these arguments and this process's environment, reading
// nothing; its standard output and error are caught in stdout.txt and
// stderr.txt of the folder.
inline ToolRun RunTool(const fs::path& folder, std::vector<std::string> args, const std::string& wrapper = {})
{
    const fs::path outFile = folder / "stdout.txt";
    const fs::path errFile = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), kTool);
    // A program that runs the tool in turn, when one is given.
    if (!wrapper.empty())
        args.insert(args.begin(), wrapper);
    auto argv = Argv(args);
    ToolRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    run.status = Wait(pid);
    run.out = ReadAll(outFile);
    run.err = ReadAll(errFile);
    return run;
}

} // namespace prismara::tooltest
