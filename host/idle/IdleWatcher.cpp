#include "host/idle/IdleWatcher.h"

#include "host/idle/IdleGuards.h"
#include "host/idle/IdlePeriod.h"
#include "host/idle/IdleSource.h"
#include "host/idle/ScreenSaverService.h"
#include "settings/KeyStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace prismara {

namespace {

void Print(const QString& text)
{
    std::fprintf(stderr, "prismara: %s\n", text.toLocal8Bit().constData());
}

} // namespace

// Keeps source, guards and service by reference or pointer, so they must outlive the watcher.
// service is null when the watcher does not keep the bus name.
TIdleWatcher::TIdleWatcher(TIdleSource& source, TIdleGuards& guards, TScreenSaverService* service,
                           TIdleOptions options)
    : source_(source), guards_(guards), service_(service), options_(options)
{
    connect(&source_, &TIdleSource::Idle, this, &TIdleWatcher::OnIdle);
    // A source can report this from inside its Arm, so it may run before Start has returned. The
    // saver is ended first, then the exit is asked for.
    connect(&source_, &TIdleSource::Lost, this, [this](const QString& why) {
        Print(why + QStringLiteral("; prismara --idle ends"));
        Stop();
        emit Finished(0);
    });
}

TIdleWatcher::~TIdleWatcher()
{
    Stop();
}

void TIdleWatcher::Say(const QString& text) const
{
    if (options_.verbose)
        Print(text);
}

void TIdleWatcher::Start()
{
    Say(QStringLiteral("idle source: %1").arg(source_.Name()));
    Arm();
}

void TIdleWatcher::Arm()
{
    if (options_.period) {
        period_ = *options_.period;
    } else {
        QString complaint;
        period_ = StoredIdlePeriod(complaint);
        if (!complaint.isEmpty())
            Print(complaint + QStringLiteral("; the default period is used"));
    }
    const QString hold = source_.SilentHold();
    Say(QStringLiteral("waiting for %1 without input").arg(DescribePeriod(period_)) +
        (hold.isEmpty() ? QString() : QStringLiteral("; ") + hold));
    source_.Arm(period_);
}

void TIdleWatcher::OnIdle()
{
    if (saver_)
        return;
    // A daemon started since the watcher did takes over from now on.
    if (const QString daemon = guards_.SaverDaemon(); !daemon.isEmpty()) {
        Print(daemon + QStringLiteral(": it starts the screen saver in this session, so prismara --idle ends"));
        Stop();
        emit Finished(0);
        return;
    }
    if (const QString blocker = guards_.Blocker(); !blocker.isEmpty()) {
        // Asked again after another period: an inhibition that ends lets the
        // saver come at most one period later.
        Say(QStringLiteral("idle for %1, but %2: no saver now").arg(DescribePeriod(period_), blocker));
        // With a period of 10 minutes and a blocker that ends after 12, this new wait runs out at
        // 20, and the saver starts then if nothing else blocks it.
        Arm();
        return;
    }
    saver_ = std::make_unique<QProcess>();
    saver_->setProcessChannelMode(QProcess::ForwardedChannels);
    saver_->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The saver does not outlive a watcher that is killed.
    saver_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(saver_.get(), &QProcess::finished, this, &TIdleWatcher::OnSaverEnded);
    connect(saver_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash comes here too, but finished follows it and OnSaverEnded does the rest. After
        // FailedToStart no finished comes, so the process is given up here.
        if (error != QProcess::FailedToStart)
            return;
        Print(QStringLiteral("the saver could not be started: %1").arg(saver_->errorString()));
        // release empties saver_ at once, which the test after start relies on, while deleteLater
        // keeps the process object alive until its signal has returned.
        saver_.release()->deleteLater();
        Arm();
    });
    saver_->start(QCoreApplication::applicationFilePath(), {QStringLiteral("/s")});
    if (!saver_) // it could not be started, and the next period is armed
        return;
    if (service_)
        service_->SetActive(true);
    Say(QStringLiteral("idle for %1: the saver starts (process %2)").arg(DescribePeriod(period_)).arg(saver_->processId()));
}

void TIdleWatcher::OnSaverEnded(int exitCode, QProcess::ExitStatus status)
{
    if (service_)
        service_->SetActive(false);
    Say(status == QProcess::NormalExit ? QStringLiteral("the saver ended (status %1)").arg(exitCode)
                                       : QStringLiteral("the saver ended by a signal"));
    // Deleted once its signal is done with it.
    saver_.release()->deleteLater();
    // During Stop the source is already disarmed; arming here would begin a new period while the
    // watcher ends.
    if (!stopping_)
        Arm();
}

void TIdleWatcher::Stop()
{
    stopping_ = true;
    source_.Disarm();
    if (!saver_)
        return;
    if (saver_->state() != QProcess::NotRunning) {
        saver_->terminate();
        // Blocks for up to five seconds after SIGTERM and one more after SIGKILL. The wait itself
        // emits finished, so OnSaverEnded may have emptied saver_ by the time it returns true; do
        // not use the pointer after that without a test.
        if (!saver_->waitForFinished(5000)) {
            saver_->kill();
            saver_->waitForFinished(1000);
        }
    }
    saver_.reset();
}

namespace {

constexpr char IdleUsage[] =
    "Usage: prismara --idle [MINUTES] [--verbose]\n"
    "       prismara --idle-period [MINUTES]\n"
    "--idle watches the session and starts the saver (prismara /s) after MINUTES\n"
    "without input (a fraction is allowed: 0.05 is three seconds), by default the\n"
    "stored idle period, read anew each time. --verbose says what it watches and\n"
    "does. --idle-period shows the stored period, or stores MINUTES (0.05 to 10080).\n";

int gSignalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions such as write, so it leaves a byte
// and the event loop does the stopping.
void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
}

// One watcher a session: a second one (the user unit and the autostart entry
// both turned on, say) would start a second saver at the same moment. The
// lock is an flock, so a killed watcher leaves nothing that holds it. It
// lives in a folder that only this user can have made and can change: the
// session's runtime folder, else a private folder of ours in the temporary
// folder ($TMPDIR when it is an absolute path, else /tmp; the watchers of
// one session share it). Anybody can make a name in /tmp first; a folder or
// a link of another user there would take the lock out of our hands (two
// watchers, two savers), so it is refused, and the watcher says why and ends
// rather than run unlocked.
struct SessionLock {
    int fd = -1;         // held until the watcher ends
    bool taken = false;  // another watcher holds it
    QString complaint;   // why there is no lock
};

QString ModeText(mode_t mode)
{
    return QString::number(mode & 07777, 8).rightJustified(4, u'0');
}

// The folder, open; -1 with the reason when it is not one only we can change.
// A private folder (ours) must not let others in at all; the runtime folder
// the session gives must at least not let them write.
int OpenLockFolder(const QByteArray& folder, bool ours, QString& complaint)
{
    const QString shown = QString::fromLocal8Bit(folder);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ours ? O_NOFOLLOW : 0);
    const int fd = ::open(folder.constData(), flags);
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (ours && ::lstat(folder.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            complaint = QStringLiteral("%1 is a symbolic link (of uid %2), not a folder of ours").arg(shown).arg(info.st_uid);
        else
            complaint = QStringLiteral("%1 cannot be opened (%2)").arg(shown, QString::fromLocal8Bit(std::strerror(error)));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        complaint = QStringLiteral("%1 is not a folder").arg(shown);
    else if (info.st_uid != ::getuid())
        complaint = QStringLiteral("%1 belongs to another user (uid %2)").arg(shown).arg(info.st_uid);
    else if ((info.st_mode & (ours ? 077 : 022)) != 0)
        complaint = QStringLiteral("%1 is open to other users (mode %2)").arg(shown, ModeText(info.st_mode));
    if (!complaint.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SessionLock LockSession()
{
    SessionLock lock;
    QByteArray session = qgetenv("WAYLAND_DISPLAY");
    if (session.isEmpty())
        session = qgetenv("DISPLAY");
    for (char& c : session)
        if (c == '/')
            c = '_';
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    const bool ours = folder.isEmpty();
    if (ours) {
        folder = qgetenv("TMPDIR");
        if (!folder.startsWith('/'))
            folder = "/tmp";
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
        folder += QByteArray("/prismara-idle-") + QByteArray::number(getuid());
        // Made private from the start; one that is there already is judged
        // as it is, whoever made it.
        ::mkdir(folder.constData(), 0700);
    }
    const int folderFd = OpenLockFolder(folder, ours, lock.complaint);
    if (folderFd < 0)
        return lock;
    const QByteArray name = "prismara-idle-" + session + ".lock";
    const QString shown = QString::fromLocal8Bit(folder + '/' + name);
    const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int error = errno;
    ::close(folderFd);
    struct stat info {};
    if (fd < 0) {
        lock.complaint = QStringLiteral("%1 cannot be opened (%2)").arg(shown, QString::fromLocal8Bit(std::strerror(error)));
        return lock;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        lock.complaint = QStringLiteral("%1 is not a file of ours").arg(shown);
        ::close(fd);
        return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        lock.taken = true;
        return lock;
    }
    lock.fd = fd;
    return lock;
}

int Usage(const char* complaint)
{
    std::fprintf(stderr, "prismara: %s\n%s", complaint, IdleUsage);
    return 2;
}

int RunIdlePeriod(int argc, char* argv[])
{
    if (argc > 3)
        return Usage("--idle-period takes at most one number of minutes");
    if (argc == 2) {
        QString complaint;
        const std::uint32_t period = StoredIdlePeriod(complaint);
        if (!complaint.isEmpty())
            Print(complaint);
        std::printf("%s\n", DescribePeriod(period).toUtf8().constData());
        return 0;
    }
    const std::string_view minutes = argv[2];
    const auto period = ParseIdleMinutes(minutes);
    if (!period)
        return Usage("the idle period is a number of minutes from 0.05 to 10080");
    try {
        // Stored as typed, not as milliseconds. ParseIdleMinutes has let only digits and a point
        // through, so Latin-1 loses nothing.
        StoreIdleMinutes(QString::fromLatin1(minutes.data(), static_cast<qsizetype>(minutes.size())));
    } catch (const ERegistryError& error) {
        Print(QString::fromStdString(error.what()));
        return 1;
    }
    std::printf("%s\n", DescribePeriod(*period).toUtf8().constData());
    return 0;
}

} // namespace

bool IsIdleCommand(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const std::string_view arg = argv[1];
    return arg == "--idle" || arg == "--idle-period";
}

int RunIdleCommand(int argc, char* argv[])
{
    if (std::string_view(argv[1]) == "--idle-period")
        return RunIdlePeriod(argc, argv);
    TIdleOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(IdleUsage, stdout);
            return 0;
        } else if (!options.period && !arg.starts_with('-')) {
            options.period = ParseIdleMinutes(arg);
            if (!options.period)
                return Usage("the idle period is a number of minutes from 0.05 to 10080");
        } else {
            return Usage("--idle takes a number of minutes and --verbose");
        }
    }

    QCoreApplication app(argc, argv);
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);

    TScreenSaverService service;
    TIdleGuards guards(&service);
    // Where a daemon runs, the user's own set-up wins.
    if (const QString daemon = guards.SaverDaemon(); !daemon.isEmpty()) {
        Print(daemon + QStringLiteral(": it starts the screen saver in this session, so prismara --idle ends"));
        return 0;
    }
    const SessionLock lock = LockSession();
    if (lock.taken) {
        Print(QStringLiteral("another prismara --idle watches this session; this one ends"));
        return 0;
    }
    if (lock.fd < 0) {
        Print(QStringLiteral("no lock against a second watcher of this session: %1; prismara --idle ends")
                  .arg(lock.complaint));
        return 1;
    }
    QStringList notes;
    const std::unique_ptr<TIdleSource> source = ChooseIdleSource(notes);
    if (options.verbose || !source)
        for (const QString& note : notes)
            Print(note);
    if (!source) {
        Print(QStringLiteral("this session tells no idle time; prismara --idle ends"));
        return 1;
    }
    const bool keeper = service.Register();
    if (options.verbose)
        Print(keeper ? QStringLiteral("org.freedesktop.ScreenSaver: the watcher keeps its inhibitions")
                     : QStringLiteral("org.freedesktop.ScreenSaver: kept by the desktop or no session bus"));

    TIdleWatcher watcher(*source, guards, keeper ? &service : nullptr, options);
    QObject::connect(&watcher, &TIdleWatcher::Finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    QSocketNotifier terminations(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminations, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        while (read(gSignalPipe[0], &byte, 1) > 0) {
        }
        watcher.Stop();
        app.quit();
    });
    watcher.Start();
    return app.exec();
}

} // namespace prismara
