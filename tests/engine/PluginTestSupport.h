#pragma once
// What the plug-in tests share: where the built plug-ins are, a temporary
// folder, the test plug-ins' call log, and the checks that a plug-in never
// reached this process and left no helper behind.

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace prismara::plugintest {

namespace fs = std::filesystem;

inline const std::string kBinDir = PRISMARA_BIN_DIR;

inline std::string Orb01Path()
{
    return kBinDir + "/orb01.so";
}

inline std::string TestPlugin(const std::string& name)
{
    return kBinDir + "/testplugins/tp_" + name + ".so";
}

// Whether this process has the library mapped. RTLD_NOLOAD never loads; a
// handle it returns is one more reference, given back at once.
inline bool IsLoaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

// True when this process has no child, running or ended but not reaped: the
// helper that ran a plug-in is gone, whatever the plug-in did.
inline bool NoChildLeft()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

using test::TempDir;

// This process's standard error in a file, for as long as the object lives.
class StderrCapture {
public:
    StderrCapture() : file_(dir_.path() / "stderr.txt")
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written meanwhile; ends the capture.
    std::string Text()
    {
        Restore();
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    TempDir dir_;
    fs::path file_;
    int saved_ = -1;
};

// Makes the test plug-ins report every call they receive. They write it to
// standard error (the helper that runs them may open no file for writing),
// which is captured for as long as the log lives; the bound on what a
// plug-in may print is lifted meanwhile (a test seam), since the log of a
// large map runs to megabytes.
class CallLog {
public:
    CallLog()
    {
        ::setenv("PRISMARA_TESTPLUGIN_LOG", "1", 1);
        ::setenv("PRISMARA_PLUGIN_OUTPUT_LIMIT", "100000000", 1);
    }
    ~CallLog()
    {
        ::unsetenv("PRISMARA_TESTPLUGIN_LOG");
        ::unsetenv("PRISMARA_PLUGIN_OUTPUT_LIMIT");
    }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // The plug-ins' lines, without their "tp " mark; anything else written to
    // standard error meanwhile is passed on. Ends the capture.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::istringstream in(capture_.Text());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("tp ", 0) == 0)
                lines.push_back(line.substr(3));
            else
                std::cerr << line << '\n';
        }
        return lines;
    }

private:
    StderrCapture capture_;
};

} // namespace prismara::plugintest
