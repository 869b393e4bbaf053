#include "host/idle/ScreenSaverService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace prismara {

namespace {

const QString Name = QStringLiteral("org.freedesktop.ScreenSaver");
// A program asks for one inhibition a video or a presentation; one that asks
// for more than this is refused, and only it: its inhibitions are counted
// by its connection to the bus, so that it cannot use up the others' share.
constexpr qsizetype MaxInhibitorsPerClient = 256;
// A bound on what all the session's callers together can make the watcher
// hold (a caller may open many connections), far above what they ask for.
constexpr qsizetype MaxInhibitors = 16384;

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
    const QString owner = calledFromDBus() ? message().service() : QString();
    const qsizetype held = perClient_.value(owner);
    if (held >= MaxInhibitorsPerClient || inhibitors_.size() >= MaxInhibitors) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::LimitsExceeded, held >= MaxInhibitorsPerClient
                                                           ? QStringLiteral("too many inhibitions of this client")
                                                           : QStringLiteral("too many inhibitions"));
        return 0;
    }
    const uint cookie = nextCookie_++;
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    inhibitors_.insert(cookie, {owner, application.left(200), reason.left(200)});
    perClient_[owner] = held + 1;
    if (held == 0 && !owner.isEmpty()) {
        owners_.addWatchedService(owner);
        // A caller that left before the watch was set up is never reported
        // gone: asked once more, now that the watch is there.
        const QDBusConnection bus = owners_.connection();
        if (bus.isConnected() && !bus.interface()->isServiceRegistered(owner).value())
            OwnerGone(owner);
    }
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
    const QString owner = found->owner;
    inhibitors_.erase(found);
    if (--perClient_[owner] <= 0)
        perClient_.remove(owner);
}

void TScreenSaverService::OwnerGone(const QString& owner)
{
    owners_.removeWatchedService(owner);
    inhibitors_.removeIf([&](const auto& entry) { return entry.value().owner == owner; });
    perClient_.remove(owner);
}

} // namespace prismara
