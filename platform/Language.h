#pragma once
// Which language the user reads, decided from the locale variables
// themselves, the way gettext and Qt's system locale read them, so that the
// choice holds where the named locale is not generated on the machine (a
// container or a minimal install has only C.UTF-8).
//
// The program's own texts are written in Japanese, and Japanese is what a
// Japanese locale, the C or POSIX locale and no locale at all show. Every
// other language shows the English catalogue until one of its own exists.
//
// The rule, in order:
//  1. The locale of messages is the first non-empty one of LC_ALL,
//     LC_MESSAGES and LANG.
//  2. Where that is empty, "C" or "POSIX" (with or without an encoding, so
//     C.UTF-8 too), the source texts show and LANGUAGE is not read: gettext
//     ignores LANGUAGE in the C locale, whose output must not depend on it.
//  3. Otherwise LANGUAGE, when set and not empty, is a list of languages
//     separated by ":" that takes the place of the locale (as in gettext);
//     without it the list is the locale alone.
//  4. The first entry of the list with texts of its own decides: "ja..."
//     Japanese, "en..." English, "C" or "POSIX" the source texts. An entry in
//     any other language (none has a catalogue yet) is passed over, and a
//     list of nothing but such entries shows English.
// Case does not matter; a territory, an encoding or a modifier after the
// language ("ja_JP.eucJP", "en_GB@euro") does not change the language.

#include <cstdint>
#include <functional>
#include <string_view>

namespace prismara {

enum class Language : std::uint8_t {
    Japanese, // the texts as written, the source of every catalogue
    English,
};

// The value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

Language LanguageOfEnvironment(const EnvironmentLookup& variable);

// The language of this process: decided from its environment at the first
// call and the same for the rest of its life.
Language ShownLanguage();

// Makes the process show the given language from now on, whatever its
// environment said; for a program that must speak another language than its
// environment, and for tests of one process showing both.
void SetShownLanguage(Language language);

// "ja" or "en": the name of the language in file names (the English help
// page, the catalogue) and in what the tests compare.
std::string_view LanguageCode(Language language);

} // namespace prismara
