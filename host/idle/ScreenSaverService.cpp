/*
 * Holds the inhibitions that programs take over D-Bus, in a map keyed by the cookie each was
 * given. Register must succeed before callers can reach Inhibit and UnInhibit by the bus name, and
 * Inhibition reads the map. An entry leaves by its cookie or when its owner leaves the bus, so a
 * program that crashes does not hold back the saver for good.
 */
#include "host/idle/ScreenSaverService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace prismara {

namespace {

const QString Name = QStringLiteral("org.freedesktop.ScreenSaver");
// A bound on what one session's callers can make the watcher hold.
constexpr qsizetype MaxInhibitors = 1024;

} // namespace

TScreenSaverService::TScreenSaverService()
{
    owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, &TScreenSaverService::OwnerGone);
}

bool TScreenSaverService::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface()->isServiceRegistered(Name))
        return false;
    // Callers use either path.
    const auto exported = QDBusConnection::ExportScriptableSlots;
    // The objects go up before the name is taken, so a caller that sees the name finds them.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, exported) ||
        !bus.registerObject(QStringLiteral("/ScreenSaver"), this, exported))
        return false;
    if (!bus.registerService(Name)) {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/ScreenSaver"));
        return false;
    }
    owners_.setConnection(bus);
    return true;
}

QString TScreenSaverService::Inhibition() const
{
    if (inhibitors_.isEmpty())
        return {};
    // The map is ordered by cookie, so this is the oldest inhibition held as long as the counter
    // has not wrapped.
    const Inhibitor& first = inhibitors_.first();
    return QStringLiteral("%1 (%2)").arg(first.application, first.reason);
}

uint TScreenSaverService::Inhibit(const QString& application, const QString& reason)
{
    if (inhibitors_.size() >= MaxInhibitors) {
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many inhibitions"));
        return 0;
    }
    const QString owner = calledFromDBus() ? message().service() : QString();
    const uint cookie = nextCookie_++;
    // The counter starts at 1 and skips 0 when it wraps after 4294967295, so no caller is given 0
    // as a cookie.
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    inhibitors_.insert(cookie, {owner, application.left(200), reason.left(200)});
    if (!owner.isEmpty())
        owners_.addWatchedService(owner);
    return cookie;
}

void TScreenSaverService::UnInhibit(uint cookie)
{
    // Only the caller that holds an inhibition may end it.
    const auto found = inhibitors_.constFind(cookie);
    if (found == inhibitors_.cend())
        return;
    if (calledFromDBus() && found->owner != message().service())
        return;
    // The owner stays watched, as it may hold other inhibitions.
    inhibitors_.erase(found);
}

void TScreenSaverService::OwnerGone(const QString& owner)
{
    owners_.removeWatchedService(owner);
    inhibitors_.removeIf([&](const auto& entry) { return entry.value().owner == owner; });
}

} // namespace prismara
