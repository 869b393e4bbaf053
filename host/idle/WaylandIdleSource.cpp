// The Wayland idle protocols, through a connection of the watcher's own (it
// opens no window, so it needs no Qt platform). Both count the period from the
// notification's creation or the last input, whichever is later, and hold back
// the event while a client inhibits idle, so Arm makes a fresh notification.

#include "host/idle/IdleSource.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <cstring>

namespace prismara {

namespace {

class TWaylandIdleSource final : public TIdleSource {
    Q_OBJECT
public:
    ~TWaylandIdleSource() override
    {
        // The running notification goes before the objects that made it, and the connection goes
        // after all proxies. The null tests let this run after an Open that stopped halfway.
        Disarm();
        if (notifier_)
            ext_idle_notifier_v1_destroy(notifier_);
        if (kdeIdle_)
            org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_)
            wl_seat_destroy(seat_);
        if (registry_)
            wl_registry_destroy(registry_);
        if (display_)
            wl_display_disconnect(display_);
    }

    // Connects and finds the globals; false with a note when the compositor
    // is not there or speaks neither protocol.
    bool Open(QString& note)
    {
        display_ = wl_display_connect(nullptr);
        if (!display_) {
            note = QStringLiteral("Wayland: no compositor (WAYLAND_DISPLAY)");
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, this);
        // The registry announces its globals as events. When the round trip is over, Global has
        // been called for each one the compositor had at that time, so the tests below can tell
        // what is missing.
        if (wl_display_roundtrip(display_) < 0) {
            note = QStringLiteral("Wayland: the compositor did not answer");
            return false;
        }
        if (!seat_) {
            note = QStringLiteral("Wayland: the compositor offers no seat");
            return false;
        }
        if (!notifier_ && !kdeIdle_) {
            note = QStringLiteral("Wayland: the compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle");
            return false;
        }
        socket_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
        connect(socket_.get(), &QSocketNotifier::activated, this, &TWaylandIdleSource::Dispatch);
        return true;
    }

    QString Name() const override
    {
        return notifier_ ? QStringLiteral("ext-idle-notify-v1 (Wayland)")
                         : QStringLiteral("org_kde_kwin_idle (Wayland; the compositor lacks ext-idle-notify-v1)");
    }

    // The compositor keeps the event back and tells nobody: the watcher
    // cannot name the inhibitor as it names a D-Bus one or a full-screen
    // window, so it says where to look.
    QString SilentHold() const override
    {
        return QStringLiteral("the compositor may be holding the saver off: it sends no idle event while a "
                              "Wayland idle inhibitor is active (a video player, a presentation)");
    }

    void Arm(std::uint32_t period) override
    {
        Disarm();
        // ext-idle-notify-v1 is preferred when the compositor offers both; Open has made sure that
        // one of the two is there.
        if (notifier_) {
            notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, period, seat_);
            ext_idle_notification_v1_add_listener(notification_, &NotificationListener, this);
        } else {
            timeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, period);
            org_kde_kwin_idle_timeout_add_listener(timeout_, &TimeoutListener, this);
        }
        // Requests wait in the client's own buffer, which Qt's event loop knows nothing of;
        // without a flush the compositor might not learn of the new wait.
        Flush();
    }

    void Disarm() override
    {
        if (notification_)
            ext_idle_notification_v1_destroy(notification_);
        notification_ = nullptr;
        if (timeout_)
            org_kde_kwin_idle_timeout_release(timeout_);
        timeout_ = nullptr;
        Flush();
    }

private:
    void Flush()
    {
        if (display_)
            wl_display_flush(display_);
    }

    void Dispatch()
    {
        if (wl_display_dispatch(display_) < 0) {
            // A closed socket stays readable, so a notifier left enabled would call this again and
            // again and repeat Lost.
            socket_->setEnabled(false);
            emit Lost(QStringLiteral("the Wayland compositor closed the connection"));
            return;
        }
        Flush();
    }

    void Fired()
    {
        // Once per Arm: the next period starts when the watcher says so.
        Disarm();
        // Comes last because the watcher may arm again inside this signal; a Disarm after it would
        // destroy the new notification.
        emit Idle();
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<TWaylandIdleSource*>(data);
        // The first seat announced is kept when there are several, and the idle time is then that
        // seat's alone.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->notifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    // Empty but needed: libwayland aborts when an event arrives whose listener entry is null.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static void Idled(void* data, ext_idle_notification_v1*) { static_cast<TWaylandIdleSource*>(data)->Fired(); }
    static void Resumed(void*, ext_idle_notification_v1*) {}
    static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<TWaylandIdleSource*>(data)->Fired(); }
    static void KdeResumed(void*, org_kde_kwin_idle_timeout*) {}

    // libwayland keeps the pointer to a listener and makes no copy, so these are static and
    // outlive the proxies that use them.
    static constexpr wl_registry_listener RegistryListener{&Global, &GlobalRemove};
    static constexpr ext_idle_notification_v1_listener NotificationListener{&Idled, &Resumed};
    static constexpr org_kde_kwin_idle_timeout_listener TimeoutListener{&KdeIdle, &KdeResumed};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle_timeout* timeout_ = nullptr;
    std::unique_ptr<QSocketNotifier> socket_;
};

} // namespace

std::unique_ptr<TIdleSource> OpenWaylandIdleSource(QString& note)
{
    // Without this test wl_display_connect would fall back to its default name, wayland-0, and
    // could reach a compositor that is not this session's.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        note = QStringLiteral("Wayland: not a Wayland session (WAYLAND_DISPLAY is not set)");
        return nullptr;
    }
    auto source = std::make_unique<TWaylandIdleSource>();
    // On failure the destructor frees whatever Open had already made, and note says what was
    // missing.
    if (!source->Open(note))
        return nullptr;
    return source;
}

} // namespace prismara

#include "WaylandIdleSource.moc"
