#include "host/start/UScreenSaverInit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace prismara;

namespace {

struct SwitchCase {
    std::vector<std::string> params;
    std::uint8_t mode;
    WindowHandle parent;
};

const SwitchCase kSwitchCases[] = {
    // the switches, in both cases
    {{"/s"}, smRun, 0},
    {{"/S"}, smRun, 0},
    {{"-s"}, smRun, 0},
    {{"-S"}, smRun, 0},
    {{"/p", "1234"}, smPreview, 1234},
    {{"/P", "1234"}, smPreview, 1234},
    {{"-p", "77"}, smPreview, 77},
    {{"-P", "77"}, smPreview, 77},
    {{"-L", "5"}, smPreview, 5},
    {{"-l", "5"}, smPreview, 5},
    {{"/L", "5"}, smPreview, 5},
    {{"/l", "5"}, smPreview, 5},
    {{"/a", "99"}, smPassword, 99},
    {{"/A", "99"}, smPassword, 99},
    {{"-a"}, smPassword, 0},
    {{"-A"}, smPassword, 0},
    // everything else is the settings
    {{}, smConfig, 0},
    {{""}, smConfig, 0},
    {{"/c"}, smConfig, 0},
    {{"/C"}, smConfig, 0},
    {{"/c:1234"}, smConfig, 0},
    {{"/c", "1234"}, smConfig, 1234},
    {{"settings"}, smConfig, 0},
    // only a whole parameter counts as a switch
    {{"/s "}, smConfig, 0},
    {{" /s"}, smConfig, 0},
    {{"/sx"}, smConfig, 0},
    {{"/p:1234"}, smConfig, 0},
    {{"//s"}, smConfig, 0},
    {{"s"}, smConfig, 0},
    {{"/"}, smConfig, 0},
    // upper-casing touches only ASCII letters: the long s is no "S"
    {{"/\xC5\xBF"}, smConfig, 0},
    {{"/\xEF\xBD\x93"}, smConfig, 0}, // full-width s
    // a handle that is not a decimal number gives 0
    {{"/p", "abc"}, smPreview, 0},
    {{"/p", ""}, smPreview, 0},
    {{"/p", "12ab"}, smPreview, 0},
    {{"/p", "0x1a00003"}, smPreview, 0},
    {{"/p", "-5"}, smPreview, 0},
    {{"/p", " 12"}, smPreview, 0},
    {{"/p", "4294967296"}, smPreview, 0},
    {{"/p", "4294967295"}, smPreview, 4294967295u},
    {{"/p", "0012"}, smPreview, 12},
    {{"/p"}, smPreview, 0},
    // further parameters are not looked at
    {{"/s", "42", "extra"}, smRun, 42},
};

} // namespace

TEST(ParseCommandLine, SwitchTable)
{
    for (const SwitchCase& c : kSwitchCases) {
        std::string shown;
        for (const std::string& p : c.params)
            shown += "[" + p + "]";
        SCOPED_TRACE(shown.empty() ? "(no parameter)" : shown);
        const TCommandLine line = ParseCommandLine(c.params);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.parent, c.parent);
    }
}

TEST(ParseCommandLine, ProcessWideValuesComeFromTheStartUpObject)
{
    const std::size_t before = ScreenSaverRunningLog().size();
    const char* argv[] = {"prismara", "/l", "4711"};
    {
        const TScreenSaverInit init(3, argv);
        EXPECT_EQ(SaverMode(), smPreview);
        EXPECT_EQ(ParentWindow(), 4711u);
    }
    // The preview does not touch the running flag, neither when starting nor
    // when ending.
    EXPECT_EQ(ScreenSaverRunningLog().size(), before);
    // No verifier in the preview: input never ends it.
    EXPECT_FALSE(VerifySaverPassword(4711));
}

TEST(ParseCommandLine, RunModeRaisesTheFlagAndLowersItAtTheEnd)
{
    const std::size_t before = ScreenSaverRunningLog().size();
    const char* argv[] = {"prismara", "/s"};
    {
        const TScreenSaverInit init(2, argv);
        ASSERT_EQ(ScreenSaverRunningLog().size(), before + 1);
        EXPECT_TRUE(ScreenSaverRunningLog().back());
        EXPECT_EQ(SaverMode(), smRun);
        // Linux has no saver password: input ends the run.
        EXPECT_TRUE(VerifySaverPassword(0));
    }
    ASSERT_EQ(ScreenSaverRunningLog().size(), before + 2);
    EXPECT_FALSE(ScreenSaverRunningLog().back());
}

TEST(ChangeSaverPassword, NotAvailableOnLinux)
{
    EXPECT_FALSE(ChangeSaverPassword());
}
