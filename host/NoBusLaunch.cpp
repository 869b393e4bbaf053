#include "host/NoBusLaunch.h"

#include <QAccessible>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace prismara {

namespace {

bool userBusThere()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

TNoBusLaunch::TNoBusLaunch()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((address && *address) || userBusThere())
        return;
    // A transport libdbus does not know: the connection fails at once, and
    // nothing is launched for it.
    replaced_ = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
}

void TNoBusLaunch::BridgeMade()
{
    if (!replaced_)
        return;
    // Asking makes the platform's bridge, which tries the bus once, here.
    QAccessible::isActive();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    replaced_ = false;
}

} // namespace prismara
