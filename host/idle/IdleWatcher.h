#pragma once
// prismara --idle: waits for the idle period, starts the full-screen saver
// (prismara /s, every monitor) as a child, and after it has ended waits for
// the next period. One period at a time: the period is read from the store
// anew each time (unless the command line fixed it), so a change needs no
// restart.

#include <QObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace prismara {

class TIdleGuards;
class TIdleSource;
class TScreenSaverService;

struct TIdleOptions {
    std::optional<std::uint32_t> period; // from the command line; else the stored one
    bool verbose = false;
};

class TIdleWatcher : public QObject {
    Q_OBJECT
public:
    TIdleWatcher(TIdleSource& source, TIdleGuards& guards, TScreenSaverService* service, TIdleOptions options);
    ~TIdleWatcher() override;

    void Start();
    // Ends the saver if one runs (as a daemon ends its hack: SIGTERM, so it
    // writes its settings back), then the watcher's loop.
    void Stop();

signals:
    // The watcher is done: a daemon took over, or the session went away.
    void Finished(int status);

private:
    void Arm();
    void OnIdle();
    void OnSaverEnded(int exitCode, QProcess::ExitStatus status);
    void Say(const QString& text) const;

    TIdleSource& source_;
    TIdleGuards& guards_;
    TScreenSaverService* service_;
    TIdleOptions options_;
    std::uint32_t period_ = 0;
    bool stopping_ = false;
    std::unique_ptr<QProcess> saver_;
};

// The whole of prismara --idle [MINUTES] [--verbose], and prismara
// --idle-period [MINUTES] (shows or stores the period). Gives the exit status.
int RunIdleCommand(int argc, char* argv[]);
bool IsIdleCommand(int argc, char* argv[]);

} // namespace prismara
