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
    const char* runSettings = "";  // PRISMARA_RUN_SETTINGS it got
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
    {nullptr, {"-display", ":5", "-install", "-visual", "default", "-fps"}, 0, "/s", "ShowFrameRate=1"},
    {nullptr, {"--display=:5", "--noinstall", "--visual=best", "-no-fps"}, 0, "/s", "ShowFrameRate=0"},
    // An empty id given as an argument is no window: never the full screen.
    {nullptr, {"-window-id", ""}, 2, nullptr},
    {"0x10", {"--window-id="}, 2, nullptr},
    // xscreensaver's options panel: for this run only, handed on as words.
    {"0x10",
     {"-root", "-conversion", "flower", "-size", "16", "-weight", "3", "-move", "10", "-motion", "curve",
      "-brightness", "-fps"},
     0, "/p 16", "UnitType=7 Size=16 Weight=3 Move=10 MovePositionType=1 BrightnessChange=1 ShowFrameRate=1"},
    {nullptr, {"--conversion=distorted", "--size=064", "--weight=99", "--motion=slideshow", "--no-brightness"},
     0, "/s", "UnitType=10 Size=64 Weight=99 MovePositionType=2 BrightnessChange=0"},
    {nullptr, {"-conversion", "kaleidoscope", "-conversion", "random"}, 0, "/s", "UnitType=1 UnitType=8"},
    {nullptr, {"-size", "8", "-move", "1", "-weight", "1", "-motion", "straight"}, 0, "/s",
     "Size=8 Move=1 Weight=1 MovePositionType=0"},
    {nullptr, {"-size", "7"}, 2, nullptr},
    {nullptr, {"-size", "65"}, 2, nullptr},
    {nullptr, {"-size", "1e1"}, 2, nullptr},
    {nullptr, {"-size", "-8"}, 2, nullptr},
    {nullptr, {"-size", ""}, 2, nullptr},
    {nullptr, {"-size"}, 2, nullptr},
    {nullptr, {"-weight", "0"}, 2, nullptr},
    {nullptr, {"-weight", "100"}, 2, nullptr},
    {nullptr, {"-move", "11"}, 2, nullptr},
    {nullptr, {"-move", "0x3"}, 2, nullptr},
    {nullptr, {"-conversion", "plugin"}, 2, nullptr},
    {nullptr, {"-conversion", "Flower"}, 2, nullptr},
    {nullptr, {"-conversion"}, 2, nullptr},
    {nullptr, {"-motion", "zigzag"}, 2, nullptr},
    // The settings dialog takes nothing for the run.
    {nullptr, {"-size", "16", "-settings"}, 0, "/c"},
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
        const fs::path runRecord = dir.Path() / "run";
        {
            std::ofstream fake(dir.Path() / "prismara");
            fake << "#!/bin/sh\necho \"$*\" > '" << record.string() << "'\n"
                 << "printf '%s' \"${PRISMARA_RUN_SETTINGS-(unset)}\" > '" << runRecord.string() << "'\n";
        }
        fs::permissions(dir.Path() / "prismara", fs::perms::owner_all);
        fs::permissions(wrapper, fs::perms::owner_all);

        std::vector<std::string> argv{wrapper.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int code = RunToEnd(argv, {{"XSCREENSAVER_WINDOW", c.window ? c.window : ""},
                                         {"PRISMARA_RUN_SETTINGS", "stale"}});
        EXPECT_EQ(code, c.exitCode);
        if (c.passed) {
            EXPECT_EQ(ReadFile(record), std::string(c.passed) + "\n");
            // Whatever the caller's environment held: the dialog gets it as
            // it was, a saver run exactly the words of these arguments.
            const std::string passed = c.passed;
            if (passed == "/c" || passed == "--version")
                EXPECT_EQ(ReadFile(runRecord), "stale");
            else
                EXPECT_EQ(ReadFile(runRecord), c.runSettings);
        } else {
            EXPECT_FALSE(fs::exists(record));
        }
    }
}

namespace {

const fs::path kXscreensaverData = fs::path(PRISMARA_TESTDATA_DIR) / "xscreensaver";
constexpr char kPrismaraEntry[] = "  \"Prismara\"  prismara-saver --root\t\t\t\t    \\n\\";

// The entries of the programs: list of an xscreensaver resource file, in order.
std::vector<std::string> ProgramsList(const fs::path& file, const std::string& resource)
{
    std::vector<std::string> entries;
    bool on = false;
    for (const std::string& line : ReadLines(file)) {
        if (!on && line.rfind(resource, 0) == 0) {
            on = true;
        } else if (on) {
            if (line.empty())
                break;
            entries.push_back(line);
        }
        if (on && (line.empty() || line.back() != '\\'))
            break;
    }
    return entries;
}

struct InstallCase {
    const char* name;
    const char* startingFile; // in tests/data/xscreensaver, nullptr for none
    const char* extraText;    // written instead, when there is no starting file
};

} // namespace

// The entry goes into the list the user has (a file written by
// xscreensaver-settings itself), or into a copy of xscreensaver's own default
// list where the user has none: every other hack stays, and a second run
// changes nothing.
TEST(SaverWrapper, InstallsIntoXscreensaverKeepingEveryOtherHack)
{
    const InstallCase cases[] = {
        {"written by xscreensaver-settings", "written-by-xscreensaver-settings", nullptr},
        {"no ~/.xscreensaver", nullptr, nullptr},
        {"a file without a list", nullptr, "timeout:\t0:05:00\nlock:\t\tFalse\n"},
    };
    const fs::path defaults = kXscreensaverData / "app-defaults-XScreenSaver";
    const std::vector<std::string> systemList = ProgramsList(defaults, "*programs:");
    ASSERT_GT(systemList.size(), 100u);
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path home = dir.Path() / "home";
        fs::create_directory(home);
        const fs::path file = home / ".xscreensaver";
        std::string before;
        std::vector<std::string> listBefore = systemList;
        if (c.startingFile) {
            fs::copy_file(kXscreensaverData / c.startingFile, file);
            before = ReadFile(file);
            listBefore = ProgramsList(file, "programs:");
            ASSERT_GT(listBefore.size(), 100u);
        } else if (c.extraText) {
            std::ofstream(file) << c.extraText;
            before = c.extraText;
        }
        const std::map<std::string, std::string> env{
            {"HOME", home.string()}, {"PRISMARA_XSCREENSAVER_DEFAULTS", defaults.string()}};
        const std::vector<std::string> argv{(fs::path(PRISMARA_SOURCE_DIR) / "host" / "prismara-saver").string(),
                                            "--install-xscreensaver"};
        ASSERT_EQ(RunToEnd(argv, env), 0);

        std::vector<std::string> expected{kPrismaraEntry};
        expected.insert(expected.end(), listBefore.begin(), listBefore.end());
        EXPECT_EQ(ProgramsList(file, "programs:"), expected);
        // Nothing else of the user's file changes: its lines all stay, in order.
        const std::string after = ReadFile(file);
        if (c.startingFile) {
            std::string withEntry = before;
            const std::size_t list = withEntry.find("\nprograms:");
            ASSERT_NE(list, std::string::npos);
            withEntry.insert(withEntry.find('\n', list + 1) + 1, std::string(kPrismaraEntry) + "\n");
            EXPECT_EQ(after, withEntry);
        } else {
            EXPECT_EQ(after.substr(0, before.size()), before);
        }
        // Once is enough: a second run finds the entry and leaves the file be.
        EXPECT_EQ(RunToEnd(argv, env), 0);
        EXPECT_EQ(ReadFile(file), after);
    }
}

// Without xscreensaver's own list there is nothing to keep the other hacks
// from: the file is left alone and the status says so.
TEST(SaverWrapper, InstallIntoXscreensaverNeedsItsDefaultList)
{
    TempDir dir;
    const fs::path home = dir.Path() / "home";
    fs::create_directory(home);
    const std::vector<std::string> argv{(fs::path(PRISMARA_SOURCE_DIR) / "host" / "prismara-saver").string(),
                                        "--install-xscreensaver"};
    EXPECT_EQ(RunToEnd(argv, {{"HOME", home.string()},
                              {"PRISMARA_XSCREENSAVER_DEFAULTS", (dir.Path() / "nowhere").string()}}),
              1);
    EXPECT_FALSE(fs::exists(home / ".xscreensaver"));
}
