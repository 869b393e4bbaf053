#pragma once
// Where the watcher learns that the session is idle. Each desktop tells it its
// own way; the watcher only needs one event: the user has been away for the
// period. Compositors that speak a Wayland idle protocol leave the event out
// while an idle inhibitor (a video player, a presentation) is active.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace prismara {

class TIdleSource : public QObject {
    Q_OBJECT
public:
    ~TIdleSource() override = default;

    // What the watcher says with --verbose: the protocol or interface used.
    virtual QString Name() const = 0;
    // What may keep the idle event away without the watcher learning of it,
    // said with --verbose while it waits; empty when nothing can.
    virtual QString SilentHold() const { return {}; }
    // Idle comes once, when there has been no input for period milliseconds,
    // counted from the last input or from this call, whichever is later. A
    // second Arm replaces the first.
    virtual void Arm(std::uint32_t period) = 0;
    virtual void Disarm() = 0;

signals:
    void Idle();
    // The session the source watched is gone (the compositor or the bus
    // ended); why says so.
    void Lost(const QString& why);
};

// The first source the session offers, in this order: GNOME's idle monitor on
// the session bus (Wayland and X11), a Wayland idle protocol (ext-idle-notify-v1,
// else org_kde_kwin_idle), the X server's idle time (MIT-SCREEN-SAVER, else the
// XSync IDLETIME counter). notes gets a line for every source tried and why it
// was passed over; nothing when the session offers none.
std::unique_ptr<TIdleSource> ChooseIdleSource(QStringList& notes);

// The single sources, each nothing with a note when the session lacks it.
std::unique_ptr<TIdleSource> OpenMutterIdleSource(QString& note);
std::unique_ptr<TIdleSource> OpenWaylandIdleSource(QString& note);
std::unique_ptr<TIdleSource> OpenX11IdleSource(QString& note);

} // namespace prismara
