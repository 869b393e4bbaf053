#include "host/Utf8Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

namespace prismara {

bool UseUtf8Locale()
{
    if (!std::setlocale(LC_ALL, ""))
        std::setlocale(LC_ALL, "C");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        return false;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        return false;
    // LC_ALL outranks LC_CTYPE: where it is set, it gives way to one variable
    // per category, each with its value, and only the character type changes.
    // So the children still speak the user's language (LC_MESSAGES), which a
    // C.UTF-8 for everything would turn into the C locale's.
    const char* all = std::getenv("LC_ALL");
    if (all && *all) {
        const std::string value = all;
        for (const char* category : {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
                                     "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                                     "LC_IDENTIFICATION"})
            setenv(category, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
    return true;
}

} // namespace prismara
