// GNOME's idle monitor, which mutter offers on the session bus under Wayland
// and X11 alike. Its idle watches count from the last input only, so a watch
// that must also count from Arm asks for the time already idle on top of the
// period, and is replaced by a plain one at the next input.

#include "host/idle/IdleSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace prismara {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString Path = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString Interface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

class TMutterIdleSource final : public TIdleSource {
    Q_OBJECT
public:
    explicit TMutterIdleSource(const QDBusConnection& bus) : bus_(bus), watcher_(Service, bus)
    {
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { emit Lost(QStringLiteral("%1 left the session bus").arg(Service)); });
        bus_.connect(Service, Path, Interface, QStringLiteral("WatchFired"), this, SLOT(watchFired(uint)));
    }
    ~TMutterIdleSource() override { Disarm(); }

    QString Name() const override { return QStringLiteral("%1 (GNOME, on the session bus)").arg(Service); }

    void Arm(std::uint32_t period) override
    {
        Disarm();
        period_ = period;
        const QDBusReply<quint64> idle = Call(QStringLiteral("GetIdletime"), {});
        const quint64 already = idle.isValid() ? idle.value() : 0;
        idleWatch_ = AddWatch(QStringLiteral("AddIdleWatch"), {QVariant::fromValue<quint64>(already + period)});
        activeWatch_ = AddWatch(QStringLiteral("AddUserActiveWatch"), {});
    }

    void Disarm() override
    {
        for (uint* watch : {&idleWatch_, &activeWatch_}) {
            if (*watch)
                Call(QStringLiteral("RemoveWatch"), {QVariant::fromValue(*watch)});
            *watch = 0;
        }
    }

private slots:
    void watchFired(uint id)
    {
        if (id == 0)
            return;
        if (id == activeWatch_) {
            // Input: from now on the period counts from the last input alone.
            // A user-active watch fires once, so another follows.
            activeWatch_ = 0;
            if (idleWatch_)
                Call(QStringLiteral("RemoveWatch"), {QVariant::fromValue(idleWatch_)});
            idleWatch_ = AddWatch(QStringLiteral("AddIdleWatch"), {QVariant::fromValue<quint64>(period_)});
            activeWatch_ = AddWatch(QStringLiteral("AddUserActiveWatch"), {});
        } else if (id == idleWatch_) {
            Disarm();
            emit Idle();
        }
    }

private:
    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 2000);
    }

    uint AddWatch(const QString& method, const QList<QVariant>& arguments)
    {
        const QDBusReply<uint> reply = Call(method, arguments);
        if (!reply.isValid()) {
            emit Lost(QStringLiteral("%1.%2 failed: %3").arg(Interface, method, reply.error().message()));
            return 0;
        }
        return reply.value();
    }

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    std::uint32_t period_ = 0;
    uint idleWatch_ = 0;
    uint activeWatch_ = 0;
};

} // namespace

std::unique_ptr<TIdleSource> OpenMutterIdleSource(QString& note)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        note = QStringLiteral("%1: no session bus").arg(Service);
        return nullptr;
    }
    if (!bus.interface()->isServiceRegistered(Service)) {
        note = QStringLiteral("%1: not on the session bus (not GNOME)").arg(Service);
        return nullptr;
    }
    return std::make_unique<TMutterIdleSource>(bus);
}

} // namespace prismara

#include "MutterIdleSource.moc"
