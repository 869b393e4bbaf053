#pragma once
// org.freedesktop.ScreenSaver for sessions that have no keeper of it (a bare
// window manager, sway): video players and browsers ask it to keep the
// screen on, and the watcher asks it before every start. A desktop that keeps
// the name itself (KDE) keeps its inhibitions too; the watcher then leaves
// the name alone.

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

namespace prismara {

class TScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    TScreenSaverService();
    // Takes the name on the session bus; false when there is no bus or
    // another program holds the name.
    bool Register();
    // The first inhibition held, as "APP (REASON)"; empty when none.
    QString Inhibition() const;
    void SetActive(bool active) { active_ = active; }

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason);
    Q_SCRIPTABLE void UnInhibit(uint cookie);
    Q_SCRIPTABLE bool GetActive() const { return active_; }

private:
    struct Inhibitor {
        QString owner; // the caller's unique bus name: its inhibitions end with it
        QString application;
        QString reason;
    };
    void OwnerGone(const QString& owner);

    QMap<uint, Inhibitor> inhibitors_;
    QHash<QString, qsizetype> perClient_; // how many each caller holds
    QDBusServiceWatcher owners_;
    uint nextCookie_ = 1;
    bool active_ = false;
};

} // namespace prismara
