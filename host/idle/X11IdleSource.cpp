// The X server's own idle time: the milliseconds since the last input of any
// client (XTest input included). Idle time only grows until the next input, so
// one timer set to the time still missing is enough; a check that finds less
// idle time than expected has seen input and sets the timer anew.

#include "host/idle/IdleSource.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace prismara {

namespace {

class TX11IdleSource final : public TIdleSource {
    Q_OBJECT
public:
    TX11IdleSource()
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &TX11IdleSource::Check);
    }
    ~TX11IdleSource() override
    {
        if (info_)
            XFree(info_);
        if (display_)
            XCloseDisplay(display_);
    }

    bool Open(QString& note)
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            note = QStringLiteral("X11: no X server (DISPLAY)");
            return false;
        }
        int event = 0;
        int error = 0;
        if (XScreenSaverQueryExtension(display_, &event, &error) && (info_ = XScreenSaverAllocInfo())) {
            name_ = QStringLiteral("MIT-SCREEN-SAVER (the X server's idle time)");
        } else if (int major = 0, minor = 0;
                   XSyncQueryExtension(display_, &event, &error) && XSyncInitialize(display_, &major, &minor)) {
            int count = 0;
            XSyncSystemCounter* counters = XSyncListSystemCounters(display_, &count);
            for (int i = 0; i < count; ++i)
                if (std::strcmp(counters[i].name, "IDLETIME") == 0)
                    counter_ = counters[i].counter;
            if (counters)
                XSyncFreeSystemCounterList(counters);
            name_ = QStringLiteral("the XSync IDLETIME counter (the X server lacks MIT-SCREEN-SAVER)");
        }
        if (!info_ && !counter_) {
            note = QStringLiteral("X11: the X server has neither MIT-SCREEN-SAVER nor an XSync IDLETIME counter");
            return false;
        }
        // Nothing comes on the connection but replies; when it turns readable
        // otherwise, the server has gone, and Xlib's handler ends the watcher.
        XSetIOErrorHandler(ServerGone);
        socket_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        connect(socket_.get(), &QSocketNotifier::activated, this, [this] {
            while (XPending(display_) > 0) {
                XEvent ignored;
                XNextEvent(display_, &ignored);
            }
        });
        return true;
    }

    QString Name() const override { return name_; }

    void Arm(std::uint32_t period) override
    {
        period_ = period;
        armed_ = Clock::now();
        Check();
    }

    void Disarm() override { timer_.stop(); }

private:
    using Clock = std::chrono::steady_clock;

    [[noreturn]] static int ServerGone(Display*)
    {
        // The session is over; a saver that runs ends with the watcher.
        std::fputs("prismara: the X server is gone; prismara --idle ends\n", stderr);
        std::exit(0);
    }

    std::uint64_t IdleMilliseconds()
    {
        if (info_) {
            XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_);
            return info_->idle;
        }
        XSyncValue value;
        if (!XSyncQueryCounter(display_, counter_, &value))
            return 0;
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(XSyncValueHigh32(value))) << 32) |
               XSyncValueLow32(value);
    }

    void Check()
    {
        const auto sinceArm =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armed_).count();
        const std::uint64_t idle = std::min<std::uint64_t>(IdleMilliseconds(), static_cast<std::uint64_t>(sinceArm));
        if (idle >= period_) {
            emit Idle();
            return;
        }
        timer_.start(static_cast<int>(period_ - idle));
    }

    Display* display_ = nullptr;
    XScreenSaverInfo* info_ = nullptr;
    XSyncCounter counter_ = 0;
    QString name_;
    std::uint32_t period_ = 0;
    Clock::time_point armed_;
    QTimer timer_;
    std::unique_ptr<QSocketNotifier> socket_;
};

} // namespace

std::unique_ptr<TIdleSource> OpenX11IdleSource(QString& note)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        note = QStringLiteral("X11: no X server (DISPLAY is not set)");
        return nullptr;
    }
    auto source = std::make_unique<TX11IdleSource>();
    if (!source->Open(note))
        return nullptr;
    return source;
}

} // namespace prismara

#include "X11IdleSource.moc"
