#include "host/Utf8Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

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
    // LC_ALL outranks LC_CTYPE: where it is set, it is what must change.
    const char* all = std::getenv("LC_ALL");
    setenv(all && *all ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
    return true;
}

} // namespace prismara
