// Linked into every test program: the tests read the texts as written (the
// Japanese source texts) whatever the locale of the shell that runs them, and
// so do the programs they start. A test of another language sets it itself,
// in its own process (SetShownLanguage) or in a child's environment.

#include "platform/Language.h"

#include <cstdlib>

namespace {

const bool pinned = [] {
    const auto variable = [](const char* name) { return std::getenv(name); };
    if (prismara::LanguageOfEnvironment(variable) == prismara::Language::Japanese)
        return true;
    // Only the language of messages changes; LC_ALL, which outranks it, is
    // kept for the character type.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        setenv("LC_CTYPE", all, 1);
        unsetenv("LC_ALL");
    }
    unsetenv("LANGUAGE");
    setenv("LC_MESSAGES", "C.UTF-8", 1);
    return true;
}();

} // namespace
