// prismara-render's help and its manual page against the table of
// conversions: both subcommands' --type names every row, in the language of
// the run, and the manual page, which is prose, names every conversion and
// the types each unit option concerns.

#include "ToolTestSupport.h"

#include "engine/Conversions.h"
#include "tests/common/TempDir.h"
#include "tools/ConversionHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace prismara::tooltest {
namespace {

// Runs of spaces and line breaks as one space: the help wraps its lines.
std::string Flowing(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// LC_ALL for the tool, the test's own put back afterwards.
class LocaleAll {
public:
    explicit LocaleAll(const char* value)
    {
        if (const char* old = std::getenv("LC_ALL"))
            saved_ = old;
        setenv("LC_ALL", value, 1);
    }
    ~LocaleAll()
    {
        if (saved_)
            setenv("LC_ALL", saved_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    LocaleAll(const LocaleAll&) = delete;
    LocaleAll& operator=(const LocaleAll&) = delete;

private:
    std::optional<std::string> saved_;
};

// "N name (caption)" as --type lists the row, the caption in the language
// given (the plug-in points at --plugin instead).
std::string Entry(const Conversion& c, bool english)
{
    std::string entry = std::to_string(c.unitType) + " " + std::string(c.name) + " (";
    if (c.option == OwnOption::PluginFile)
        entry += "--plugin";
    else
        entry += english ? c.caption.english : c.caption.japanese;
    return entry + ")";
}

TEST(ConversionHelp, TypeNamesEveryConversionInBothLanguages)
{
    test::TempDir dir;
    struct Case {
        const char* locale;
        bool english;
    };
    for (const Case& language : {Case{"C", false}, Case{"en_US.UTF-8", true}}) {
        const LocaleAll locale(language.locale);
        for (const char* command : {"frames", "tile"}) {
            SCOPED_TRACE(std::string(command) + " in " + language.locale);
            const ToolRun run = RunTool(dir.path(), {command, "--help"});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string help = Flowing(run.out);
            for (const Conversion& c : Conversions)
                EXPECT_NE(help.find(Entry(c, language.english)), std::string::npos) << Entry(c, language.english);
            if (!language.english) {
                // The whole --type text as it has always read.
                EXPECT_NE(help.find("unit type: 1 kaleidoscope (万華鏡風), 2 carpet (絨毯風), 3 table cloth "
                                    "(テーブルクロス風), 4 tile (タイル風), 5 rectangle (長方形), 6 unconverted "
                                    "(無変換), 7 flower (花柄), 8 random choice (ランダムに選ぶ) among the "
                                    "conversions the stored options allow, 9 plug-in (--plugin), 10 distorted "
                                    "square (歪四角); default: the stored conversion"),
                          std::string::npos)
                    << help;
                EXPECT_NE(help.find("aspect step -5..5 for types 5 and 6"), std::string::npos) << help;
                EXPECT_NE(help.find("angle factor of type 10,"), std::string::npos) << help;
                EXPECT_NE(help.find("plug-in library for type 9 "), std::string::npos) << help;
            }
        }
    }
}

// The paragraph of a manual page option, its roff markup taken out.
std::string ManParagraph(const std::string& page, const std::string& option)
{
    const std::string start = ".BI \\-\\-" + option + " ";
    const std::size_t at = page.find(start);
    if (at == std::string::npos)
        return {};
    const std::size_t end = page.find(".TP", at);
    std::string text = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    text = std::regex_replace(text, std::regex("(^|\\n)\\.[A-Z]+ "), "$1");
    return Flowing(text);
}

TEST(ConversionHelp, ManualPageNamesEveryConversion)
{
    const std::string page = ReadAll(fs::path(PRISMARA_SOURCE_DIR) / "packaging/man/prismara-render.1");
    ASSERT_FALSE(page.empty());
    const std::string type = ManParagraph(page, "type");
    ASSERT_FALSE(type.empty());
    for (const Conversion& c : Conversions) {
        const std::string number = std::to_string(c.unitType) + " ";
        const std::string name(c.name);
        EXPECT_TRUE(type.find(number + name) != std::string::npos ||
                    type.find(number + "a " + name) != std::string::npos)
            << name << " in: " << type;
    }
    // The unit options say which types they concern, as the help does.
    struct OptionCase {
        const char* option;
        std::string types;
    };
    const OptionCase options[] = {
        {"aspect", render::conversionhelp::AspectTypes()},
        {"rotate", render::conversionhelp::TypesWhere([](const Conversion& c) { return c.option == OwnOption::Rotate; })},
        {"plugin", render::conversionhelp::TypesWhere([](const Conversion& c) { return c.option == OwnOption::PluginFile; })},
    };
    for (const OptionCase& o : options) {
        const std::string text = ManParagraph(page, o.option);
        EXPECT_NE(text.find(o.types), std::string::npos) << o.option << ": " << text;
    }
}

} // namespace
} // namespace prismara::tooltest
