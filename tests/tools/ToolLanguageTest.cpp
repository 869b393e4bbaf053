// The render tool speaks the user's language as the saver does, from the
// locale variables alone (none of these locales need be installed): its
// errors in English outside Japanese locales, and its help citing the
// settings by the names the dialogs of that language give them.

#include "tests/common/LocaleCases.h"
#include "ToolTestSupport.h"

#include "platform/Text.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace prismara::tooltest {
namespace {

// The constructor saves and clears just these names. A variable of a case that is missing here
// would be set for the run but never put back.
constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Runs with exactly these locale variables, the others unset, and puts the
// test's own back afterwards.
class LocaleOfRun {
public:
    explicit LocaleOfRun(const std::map<std::string, std::string>& variables)
    {
        for (const char* name : kLocaleVariables) {
            // The value is copied into a string before unsetenv, since the pointer from getenv
            // need not stay valid after the environment changes.
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            else
                saved_[name] = std::nullopt;
            unsetenv(name);
        }
        // Set only after the whole list has been cleared, so nothing of the user's own locale
        // mixes with the case.
        for (const auto& [name, value] : variables)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Being a destructor, it also restores the variables when a test leaves its scope early.
    ~LocaleOfRun()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // nullopt stands for a variable that was not set, which differs from one set to an empty text;
    // the destructor unsets the first and restores the second.
    std::map<std::string, std::optional<std::string>> saved_;
};

using testlocales::LocaleCase;
const std::vector<LocaleCase>& kLocales = testlocales::Locales();

std::string Shown(const std::map<std::string, std::string>& variables)
{
    std::string shown;
    for (const auto& [name, value] : variables)
        shown += name + "=" + value + " ";
    return shown.empty() ? "no locale" : shown;
}

TEST(ToolLanguage, TheErrorForAMissingPictureIsInTheLocalesLanguage)
{
    test::TempDir dir;
    const std::string missing = (dir.path() / "missing.png").string();
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(Shown(c.variables));
        // Has to be made before RunTool, which passes on the environment as it is at that moment,
        // and lives until the end of this round.
        const LocaleOfRun locale(c.variables);
        const ToolRun run = RunTool(dir.path(), {"tile", "--no-settings", "--source", missing, "--at", "0,0", "--out",
                                                 (dir.path() / "tile.png").string()});
        EXPECT_EQ(run.status, 1);
        const std::string expected = c.english ? "The picture file “" + missing + "” cannot be found."
                                               : "画像ファイル「" + missing + "」が見つかりません。";
        // The whole text is compared, so the part before the message must stay the same in both
        // languages.
        EXPECT_EQ(run.err, "prismara-render tile: --source: " + expected + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "tile.png"));
    }
}

TEST(ToolLanguage, TheHelpCitesTheDialogsNamesOfItsLanguage)
{
    test::TempDir dir;
    for (const char* command : {"frames", "tile"}) {
        SCOPED_TRACE(command);
        std::string asWritten;
        {
            // No locale variable at all gives the reference text. The inner block ends this
            // setting before the loop makes the next one.
            const LocaleOfRun locale({});
            asWritten = RunTool(dir.path(), {command, "--help"}).out;
        }
        EXPECT_NE(asWritten.find("(万華鏡風)"), std::string::npos);
        for (const LocaleCase& c : kLocales) {
            SCOPED_TRACE(Shown(c.variables));
            const LocaleOfRun locale(c.variables);
            const ToolRun run = RunTool(dir.path(), {command, "--help"});
            EXPECT_EQ(run.status, 0);
            // Outside English the help must match the reference exactly; the checks below look for
            // English names and would fail there.
            if (!c.english) {
                EXPECT_EQ(run.out, asWritten);
                continue;
            }
            EXPECT_FALSE(textcheck::HasJapanese(run.out)) << run.out;
            EXPECT_NE(run.out.find("1 kaleidoscope (Kaleidoscope)"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("(Shuffle)"), std::string::npos) << run.out;
        }
    }
}

} // namespace
} // namespace prismara::tooltest
