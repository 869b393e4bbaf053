/*
 * Turns locale variables into one of two languages and keeps the answer for the process in a
 * single atomic. LanguageOfEnvironment reads through a lookup passed in and touches no shared
 * state; ShownLanguage runs it over getenv while nothing is stored yet. SetShownLanguage
 * overwrites the stored value at any time, and when called first it keeps the environment from
 * being read.
 */
#include "platform/Language.h"

#include <atomic>
#include <cstdlib>

namespace prismara {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "ja_JP.UTF-8@mod" -> "ja": the language before territory, encoding and
// modifier.
std::string_view LanguagePart(std::string_view name)
{
    return name.substr(0, name.find_first_of("_.@"));
}

bool IsCLocale(std::string_view name)
{
    const std::string_view language = LanguagePart(name);
    return name.empty() || EqualsIgnoringCase(language, "C") || EqualsIgnoringCase(language, "POSIX");
}

enum class EntryAnswer { Japanese, English, NoCatalogue };

EntryAnswer AnswerOf(std::string_view entry)
{
    if (IsCLocale(entry))
        return EntryAnswer::Japanese;
    const std::string_view language = LanguagePart(entry);
    if (EqualsIgnoringCase(language, "ja"))
        return EntryAnswer::Japanese;
    if (EqualsIgnoringCase(language, "en"))
        return EntryAnswer::English;
    return EntryAnswer::NoCatalogue;
}

// Unset and empty read alike. The view points into the lookup's own memory, so a result must stay
// valid through later lookups: the locale is still used after LANGUAGE is fetched.
std::string_view Value(const EnvironmentLookup& variable, const char* name)
{
    const char* value = variable(name);
    return value ? std::string_view(value) : std::string_view();
}

// Outside the enum's values, 0 and 1, so it cannot be mistaken for a language.
constexpr int kUndecided = -1;
std::atomic<int> shown{kUndecided};

} // namespace

Language LanguageOfEnvironment(const EnvironmentLookup& variable)
{
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Value(variable, name);
        if (!locale.empty())
            break;
    }
    if (IsCLocale(locale))
        return Language::Japanese;

    std::string_view list = Value(variable, "LANGUAGE");
    if (list.empty())
        list = locale;
    // With "de:en_GB:ja", "de" is passed over, "en_GB" gives English and "ja" is not reached.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        // Without the npos case, npos + 1 would wrap to 0 and the last entry would repeat forever.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        // AnswerOf would take an empty entry, as in "de::en", for the C locale and answer
        // Japanese.
        if (entry.empty())
            continue;
        switch (AnswerOf(entry)) {
        case EntryAnswer::Japanese:
            return Language::Japanese;
        case EntryAnswer::English:
            return Language::English;
        case EntryAnswer::NoCatalogue:
            break;
        }
    }
    return Language::English;
}

Language ShownLanguage()
{
    int now = shown.load(std::memory_order_acquire);
    if (now == kUndecided) {
        const Language decided = LanguageOfEnvironment([](const char* name) { return std::getenv(name); });
        int expected = kUndecided;
        // Stores only if still undecided; a value another thread set meanwhile wins, and the
        // reload below returns it.
        shown.compare_exchange_strong(expected, static_cast<int>(decided), std::memory_order_acq_rel);
        now = shown.load(std::memory_order_acquire);
    }
    return static_cast<Language>(now);
}

void SetShownLanguage(Language language)
{
    shown.store(static_cast<int>(language), std::memory_order_release);
}

std::string_view LanguageCode(Language language)
{
    return language == Language::English ? "en" : "ja";
}

} // namespace prismara
