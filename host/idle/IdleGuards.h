#pragma once
// What keeps the watcher from starting a saver: a screen-saver daemon of the
// session (then the watcher has no business here at all), another saver on
// the screen, and whatever asks the screen to stay on.

#include <QString>

#include <memory>

struct _XDisplay;

namespace prismara {

class TScreenSaverService;

class TIdleGuards {
public:
    // service: the org.freedesktop.ScreenSaver inhibitions the watcher keeps
    // itself, or nothing.
    explicit TIdleGuards(const TScreenSaverService* service);
    ~TIdleGuards();
    TIdleGuards(const TIdleGuards&) = delete;
    TIdleGuards& operator=(const TIdleGuards&) = delete;

    // The screen-saver daemon that runs in this session (xscreensaver,
    // mate-screensaver, xfce4-screensaver), said as "xscreensaver is running";
    // empty when there is none.
    QString SaverDaemon() const;
    // Why no saver may start now (another one runs, an inhibition, a
    // full-screen window); empty when it may.
    QString Blocker() const;

private:
    QString OtherSaver() const;
    QString Inhibited() const;
    QString FullScreenWindow() const;

    const TScreenSaverService* service_;
    _XDisplay* display_ = nullptr;
};

} // namespace prismara
