#include "host/window/PluginSetUp.h"

#include "engine/UmuDll.h"
#include "platform/Termination.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace prismara {

namespace {

constexpr int kSignalWatchInterval = 20; // ms

bool gRunning = false;
int gCancel[2] = {-1, -1};

} // namespace

bool PluginSetUpRunning()
{
    return gRunning;
}

void CancelPluginSetUp()
{
    if (!gRunning || gCancel[1] < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gCancel[1], &byte, 1);
}

void RunPluginSetUp(const std::function<void()>& work)
{
    if (gRunning || ::pipe2(gCancel, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No second thread for a nested set-up, nor without a pipe: the wait
        // then blocks as it always could, up to the helper's limit.
        work();
        return;
    }
    // The wait polls this pipe instead of the termination-signal pipe, which
    // the event loop drains now; a signal reaches it by closing the window.
    const int previous = PluginWaitCancelFd();
    SetPluginWaitCancelFd(gCancel[0]);
    gRunning = true;

    QEventLoop loop;
    // A termination signal closes the window through the event loop, but one
    // that comes while the window is still being made (the preview's set-up
    // runs then) finds nobody reading its pipe yet.
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, [] {
        if (TerminationRequested())
            CancelPluginSetUp();
    });
    signalWatch.start(kSignalWatchInterval);
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input, timers and the termination signal are handled meanwhile.
    if (!done.load())
        loop.exec();
    // The loop also ends when the program quits: then the wait is broken off.
    if (!done.load())
        CancelPluginSetUp();
    worker.join();

    gRunning = false;
    SetPluginWaitCancelFd(previous);
    ::close(gCancel[0]);
    ::close(gCancel[1]);
    gCancel[0] = gCancel[1] = -1;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace prismara
