// prismara-saver, the hack a screen-saver daemon runs: it is run here beside a
// stand-in prismara that writes down the parameters it was given.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace hosttest;

namespace {

struct WrapperCase {
    const char* window;            // XSCREENSAVER_WINDOW, nullptr for unset
    std::vector<std::string> args; // parameters of the wrapper
    int exitCode;
    const char* passed;            // what prismara got, nullptr for not run
};

const WrapperCase kWrapperCases[] = {
    {nullptr, {}, 0, "/s"},
    {"", {}, 0, "/s"},
    {"0x1a00003", {}, 0, "/p 27262979"},
    {"0X1A00003", {}, 0, "/p 27262979"},
    {"0xffffffff", {}, 0, "/p 4294967295"},
    {"27262979", {}, 0, "/p 27262979"},
    {"000123", {}, 0, "/p 123"},
    {"0", {}, 0, "/p 0"},
    {nullptr, {"-window-id", "0x10"}, 0, "/p 16"},
    {"0x20", {"-window-id", "99"}, 0, "/p 99"},
    {nullptr, {"-root"}, 0, "/s"},
    {"0x", {}, 2, nullptr},
    {"0x1g", {}, 2, nullptr},
    {"0x100000000", {}, 2, nullptr},
    {"12ab", {}, 2, nullptr},
    {"-5", {}, 2, nullptr},
    {"4294967296", {}, 2, nullptr},
    {nullptr, {"-window-id"}, 2, nullptr},
    // The daemon's usual arguments, with one dash or two.
    {"0x10", {"--root"}, 0, "/p 16"},
    {nullptr, {"--window-id=0x10"}, 0, "/p 16"},
    {nullptr, {"-window"}, 0, "/s"},
    {nullptr, {"-display", ":5", "-install", "-visual", "default", "-fps"}, 0, "/s"},
    {nullptr, {"--display=:5", "--noinstall", "--visual=best", "-no-fps"}, 0, "/s"},
    {"0x10", {"-settings"}, 0, "/c"},
    {nullptr, {"--version"}, 0, "--version"},
    // Answered or refused without starting the saver.
    {nullptr, {"--help"}, 0, nullptr},
    {"0x10", {"-h"}, 0, nullptr},
    {nullptr, {"-display"}, 2, nullptr},
    {nullptr, {"-visual"}, 2, nullptr},
    {nullptr, {"-bogus"}, 2, nullptr},
    {nullptr, {"/s"}, 2, nullptr},
    {"0x10", {"-root", "extra"}, 2, nullptr},
};

} // namespace

TEST(SaverWrapper, HandsTheDaemonsWindowOnInDecimal)
{
    for (const WrapperCase& c : kWrapperCases) {
        std::string trace = std::string("XSCREENSAVER_WINDOW=") + (c.window ? c.window : "(unset)");
        for (const std::string& arg : c.args)
            trace += " " + arg;
        SCOPED_TRACE(trace);
        TempDir dir;
        const fs::path wrapper = dir.Path() / "prismara-saver";
        fs::copy_file(fs::path(PRISMARA_SOURCE_DIR) / "host" / "prismara-saver", wrapper);
        const fs::path record = dir.Path() / "args";
        {
            std::ofstream fake(dir.Path() / "prismara");
            fake << "#!/bin/sh\necho \"$*\" > '" << record.string() << "'\n";
        }
        fs::permissions(dir.Path() / "prismara", fs::perms::owner_all);
        fs::permissions(wrapper, fs::perms::owner_all);

        std::vector<std::string> argv{wrapper.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int code = RunToEnd(argv, {{"XSCREENSAVER_WINDOW", c.window ? c.window : ""}});
        EXPECT_EQ(code, c.exitCode);
        if (c.passed) {
            EXPECT_EQ(ReadFile(record), std::string(c.passed) + "\n");
        } else {
            EXPECT_FALSE(fs::exists(record));
        }
    }
}
