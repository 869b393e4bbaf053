#pragma once
// The locales a program is started in by the language tests, with the
// language each must show: Japanese (the texts as written) for no locale, C,
// POSIX and Japanese, English elsewhere, and LANGUAGE before LANG.

#include <map>
#include <string>
#include <vector>

namespace testlocales {

struct LocaleCase {
    std::map<std::string, std::string> variables;
    bool english;
};

inline const std::vector<LocaleCase>& Locales()
{
    static const std::vector<LocaleCase> cases = {
        {{}, false},
        {{{"LANG", "C"}}, false},
        {{{"LANG", "C.UTF-8"}}, false},
        {{{"LANG", "POSIX"}}, false},
        {{{"LANG", "ja_JP.UTF-8"}}, false},
        {{{"LANG", "en_US.UTF-8"}}, true},
        {{{"LANG", "de_DE.UTF-8"}}, true},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, false},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, true},
    };
    return cases;
}

} // namespace testlocales
