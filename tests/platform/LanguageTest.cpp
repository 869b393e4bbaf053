// The language the user reads, from the locale variables alone: the locales
// users have, those a container has, and LANGUAGE over both.

#include "platform/Language.h"
#include "platform/PictureTexts.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace prismara {
namespace {

using Variables = std::map<std::string, std::string>;

// Answers from the given map in place of the process environment, so a case neither depends on the
// variables of the machine running it nor changes them.
Language Of(const Variables& variables)
{
    return LanguageOfEnvironment([&](const char* name) -> const char* {
        const auto found = variables.find(name);
        // A missing name gives nullptr, as getenv does, while a variable set to "" gives a pointer
        // to an empty string, so the cases can tell unset from empty. The pointer leads into the
        // map's own string and holds only while the map lives unchanged.
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

// A variable left out of the map is unset for that case.
struct LocaleCase {
    Variables variables;
    Language expected;
};

TEST(Language, FollowsTheLocaleVariables)
{
    // With no variables at all the result is Japanese, as in the C locale. A LANGUAGE list that
    // names neither language does not fall back to LANG: "fr:de" over ja_JP.UTF-8 gives English.
    // Unknown entries before a known one are skipped, so "fr_FR:ja_JP:en" gives Japanese, and so
    // are the empty ones in "::ja::".
    const LocaleCase cases[] = {
        {{}, Language::Japanese},
        {{{"LANG", "C"}}, Language::Japanese},
        {{{"LANG", "C.UTF-8"}}, Language::Japanese},
        {{{"LANG", "POSIX"}}, Language::Japanese},
        {{{"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LANG", "de_DE.UTF-8"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, Language::Japanese},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, Language::English},
        // Japanese in any spelling of the locale.
        {{{"LANG", "ja"}}, Language::Japanese},
        {{{"LANG", "ja_JP"}}, Language::Japanese},
        {{{"LANG", "ja_JP.eucJP"}}, Language::Japanese},
        {{{"LANG", "ja_JP.SJIS"}}, Language::Japanese},
        {{{"LANG", "JA_jp.utf8"}}, Language::Japanese},
        {{{"LANG", "en_GB.ISO-8859-15@euro"}}, Language::English},
        // LC_ALL over LC_MESSAGES over LANG; an empty one counts as unset.
        {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, Language::English},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, Language::Japanese},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::Japanese},
        // LANGUAGE is a list, read in order, and passed over in the C locale.
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:de:en_GB:ja"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr_FR:ja_JP:en"}}, Language::Japanese},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::ja::"}}, Language::Japanese},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:de"}}, Language::English},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", ""}}, Language::Japanese},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, Language::Japanese},
        {{{"LANGUAGE", "en"}}, Language::Japanese},
        {{{"LC_ALL", "POSIX"}, {"LANGUAGE", "en"}}, Language::Japanese},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "C"}}, Language::Japanese},
    };
    for (const LocaleCase& c : cases) {
        std::string shown;
        // The map sorts by name, so a failure lists LANG before LC_ALL, which is not their order
        // of precedence.
        for (const auto& [name, value] : c.variables)
            shown += name + "=" + value + " ";
        EXPECT_EQ(LanguageCode(Of(c.variables)), LanguageCode(c.expected)) << shown;
    }
}

TEST(Language, ATextShowsTheLanguageOfTheProcess)
{
    // The shown language is shared by the whole process, so it is put back at the end for the
    // tests that run later. The checks between are EXPECT, not ASSERT, because a failed ASSERT
    // would return before that.
    const Language before = ShownLanguage();
    SetShownLanguage(Language::English);
    EXPECT_EQ(std::string_view(texts::NoPictureFile), "No picture file is given.");
    EXPECT_EQ(texts::Fill(texts::PictureFileMissing, {"/tmp/a.bmp"}), "The picture file “/tmp/a.bmp” cannot be found.");
    SetShownLanguage(Language::Japanese);
    // The same constant as in the English check now reads differently, so the language is chosen
    // when the text is read, not when it is defined.
    EXPECT_EQ(std::string_view(texts::NoPictureFile), "画像ファイルが指定されていません。");
    SetShownLanguage(before);
}

TEST(Language, JapaneseCharactersAreFoundInEveryForm)
{
    // The two false cases hold curly quotes, ×, ° and é, so a mere test for non-ASCII bytes would
    // fail here. One full-width mark among ASCII, as in "x。", is enough for true.
    const std::pair<std::string_view, bool> cases[] = {
        {"The picture file “a.bmp” cannot be found.", false},
        {"3 × 4 pixels, 10 °C, café", false},
        {"ひらがな", true},
        {"カタカナ", true},
        {"ｷｬﾝｾﾙ", true},
        {"漢字", true},
        {"「a」", true},
        {"（x）", true},
        {"x。", true},
        {"8～64", true},
    };
    for (const auto& [text, japanese] : cases)
        EXPECT_EQ(textcheck::HasJapanese(text), japanese) << text;
}

} // namespace
} // namespace prismara
