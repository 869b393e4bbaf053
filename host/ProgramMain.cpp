// prismara: the screen saver. The first parameter says what is wanted:
//   /s        run full screen until the user moves the mouse, clicks or types
//   /p ID     draw inside the X11 window ID (decimal) until that window goes
//   /a        change the saver password (not available on Linux)
//   anything else, or nothing: the settings
//   --help, --version: a text on standard output, without a display
// PRISMARA_SEED=N fixes the random generator, so that a run repeats exactly.

#include "engine/PluginGuard.h"
#include "engine/UCommon.h"
#include "engine/UmuDll.h"
#include "host/ConfigMode.h"
#include "host/DisplayCheck.h"
#include "host/NoBusLaunch.h"
#include "host/window/ErrorBox.h"
#include "host/window/Main.h"
#include "host/window/UHostWindow.h"
#include "host/start/UScreenSaverInit.h"
#include "host/present/UWaylandTile.h"
#include "host/Utf8Locale.h"
#include "host/idle/IdleWatcher.h"
#include "settings/UDialogCommon.h"
#include "platform/Language.h"
#include "platform/SysUtils.h"
#include "platform/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QString>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

using namespace prismara;

namespace {

void fixSeedFromEnvironment()
{
    const char* text = std::getenv("PRISMARA_SEED");
    if (!text || !*text)
        return;
    std::uint64_t seed = 0;
    const char* end = text + std::strlen(text);
    const auto [last, ec] = std::from_chars(text, end, seed, 10);
    if (ec == std::errc{} && last == end)
        SetRandomSeed(seed);
    else
        std::fprintf(stderr, "prismara: PRISMARA_SEED is not a number: %s\n", text);
}

// A screen-saver daemon ends its hack with a signal. The saver then closes its
// window as on user input, so that the settings are written back (a failed
// set-up's switch to the random picture included) and the flag is lowered.
int gSignalPipe[2] = {-1, -1};

// However the ending goes (a write-back that waits, a picture being
// decoded), the process is gone this long after the first signal; a second
// signal ends it at once, as its handler is reset.
constexpr unsigned kEndingLimitSeconds = 2;

// The first termination signal. Once the saver has closed and written its
// settings back it ends by that signal, as a program does that catches one
// only to clean up: its parent (xscreensaver, a shell, systemd) then sees the
// signal it sent and not an exit of the program's own, and tells the two
// apart ("exited normally with SIGTERM" against "exited abnormally").
volatile std::sig_atomic_t gEndingSignal = 0;

// Safe in a signal handler.
[[noreturn]] void endBySignal(int signal)
{
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(signal, &original, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the signal's default action ends the process
}

void onEndingLimit(int /*signal*/)
{
    static const char said[] = "prismara: ended 2 s after the termination signal\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, said, sizeof said - 1);
    endBySignal(gEndingSignal != 0 ? gEndingSignal : SIGTERM);
}

void onTerminationSignal(int signal)
{
    if (!TerminationRequested()) {
        gEndingSignal = signal;
        NoteTerminationSignal();
        alarm(kEndingLimitSeconds);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
}

// Before the window is made: making it may already wait (the music record's
// write-back on the store's lock), and a signal then must cut that short and
// end the saver as soon as the window exists, not kill it unsaved.
void catchTerminationSignals()
{
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    SetPluginWaitCancelFd(gSignalPipe[0]); // a set-up waiting for a plug-in gives way
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    struct sigaction limit {};
    limit.sa_handler = onEndingLimit;
    sigemptyset(&limit.sa_mask);
    sigaction(SIGALRM, &limit, nullptr);
}

void closeOnTerminationSignals(QWidget& window)
{
    if (gSignalPipe[0] < 0)
        return;
    // A signal that came while the window was made is waiting in the pipe.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        while (read(gSignalPipe[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        window.close();
    });
}

int runSaver(QApplication& app, THostWindow* host)
{
    catchTerminationSignals();
    TfrmMain frmMain(host);
    closeOnTerminationSignals(frmMain);
    frmMain.ShowSaver();
    TraceStartup("window");
    const int result = app.exec();
    TraceStartup("loop-end");
    return result;
}

constexpr char kUsage[] =
    "Usage: prismara [MODE]\n"
    "Prismara (Tessellar), a kaleidoscope screen saver.\n"
    "\n"
    "Modes (either case; the switch may start with - or /):\n"
    "  /s          the saver, full screen, until a key, a click or a mouse move\n"
    "  /p ID       the preview inside the X11 window ID (decimal)\n"
    "  /a          change the saver password (not available on Linux)\n"
    "  /c, /c:ID   the settings dialog (also with no mode or any other)\n"
    "  --idle [MINUTES]  start the saver after MINUTES without input (prismara --idle --help)\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Orb/Tessellar.conf. prismara-saver runs it as the\n"
    "hack of an X11 screen-saver daemon. See prismara(6).\n";

// --help and --version are answered before anything needs a display.
bool answeredInformationRequest(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (arg == "--version") {
        std::printf("prismara %s\n", PRISMARA_VERSION);
        return true;
    }
    return false;
}

int runProgram(int argc, char* argv[]);

} // namespace

// Everything of the program's (the window, the write-back, the running flag,
// the application object) is gone when runProgram returns: only then does a
// termination signal end the process.
int main(int argc, char* argv[])
{
    const int status = runProgram(argc, argv);
    if (gEndingSignal != 0) {
        alarm(0);
        std::fflush(nullptr);
        endBySignal(gEndingSignal);
    }
    return status;
}

namespace {

int runProgram(int argc, char* argv[])
{
    // A plug-in's helper, or anything else of the user's, reads nothing of
    // the saver's or the dialog's memory.
    KeepMemoryPrivate();
    if (answeredInformationRequest(argc, argv))
        return 0;
    if (IsIdleCommand(argc, argv))
        return RunIdleCommand(argc, argv);
    if (!PrepareDisplay()) {
        std::fprintf(stderr, "%s\n", kNoDisplayLine);
        return 1;
    }

    // The language comes from the locale variables as the user set them,
    // before the character type may be changed below.
    ShownLanguage();
    UseUtf8Locale();
    // Before anything else: the mode, the host window and, in the run mode, the
    // running flag. The flag is lowered when this object goes, after the loop.
    const TScreenSaverInit screenSaverInit(argc, argv);
    fixSeedFromEnvironment();
    if (SaverMode() == smRun)
        TWaylandTile::PrepareEnvironment();
    std::optional<TNoBusLaunch> noBusLaunch;
    if (SaverMode() == smRun || SaverMode() == smPreview)
        noBusLaunch.emplace();

    QApplication app(argc, argv);
    if (noBusLaunch)
        noBusLaunch->BridgeMade();
    // The title "Tessellar" as the application's name only: a display name would
    // be appended to every window title on X11.
    QApplication::setApplicationName(QStringLiteral("Tessellar"));
    QApplication::setOrganizationName(QStringLiteral("Orb"));
    InstallErrorBox();
    InstallQtTranslations();

    switch (SaverMode()) {
    case smRun:
        return runSaver(app, nullptr);
    case smPreview: {
        if (RunsOnWayland()) {
            ShowErrorBox(Translated("TfrmMain", kNoPreviewOnWayland.c_str()).toStdString());
            return 1;
        }
        // The host must outlive the saver window that is parented on it.
        THostWindow host(ParentWindow());
        if (!host.Valid()) {
            // Nothing to draw in: a preview without its host would only linger.
            if (!host.Refusal().empty())
                std::fprintf(stderr, "prismara: %s\n", host.Refusal().c_str());
            else
                std::fprintf(stderr, "prismara: no host window %u for the preview\n",
                             static_cast<unsigned>(ParentWindow()));
            return 1;
        }
        return runSaver(app, &host);
    }
    case smPassword:
        if (!ChangeSaverPassword())
            ShowErrorBox(Translated("TfrmMain", "この機能は使えません").toStdString());
        return 0;
    default: {
        std::unique_ptr<QDialog> dialog;
        try {
            dialog.reset(CreateSettingsDialog());
        } catch (const std::exception& error) {
            ShowDefaultError(error.what());
            return 1;
        }
        // The dialog is the program: when it is done, so is the message loop.
        QObject::connect(dialog.get(), &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        dialog->show();
        return app.exec();
    }
    }
}

} // namespace
