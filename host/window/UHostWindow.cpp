#include "host/window/UHostWindow.h"

#include <QWindow>
#include <QtMath>

#include <X11/Xlib.h>

namespace prismara {

QSize THostWindow::LogicalSize(qreal ratio) const
{
    if (ratio <= 0)
        return size_;
    return QSize(qCeil(size_.width() / ratio - 1e-9), qCeil(size_.height() / ratio - 1e-9));
}

namespace {

// How often the host's structure events are looked at. The host's end is seen
// within this time, and a look costs one non-blocking read.
constexpr int kWatchInterval = 50;

int gLastXError = 0;

int recordXError(Display* /*display*/, XErrorEvent* event)
{
    gLastXError = event->error_code;
    return 0;
}

// Runs requests on our own connection with an error handler that records
// instead of ending the process, and tells whether any of them failed. The
// previous handler (the toolkit's) is put back at once; everything runs on the
// one user-interface thread, so nothing else sees ours.
template <typename F>
bool withoutXErrors(Display* display, F&& requests)
{
    gLastXError = 0;
    XErrorHandler previous = XSetErrorHandler(recordXError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return gLastXError == 0;
}

} // namespace

THostWindow::THostWindow(WindowHandle handle, QObject* parent) : QObject(parent), handle_(handle)
{
    if (handle_ == 0)
        return;
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    const ::Window window = handle_;
    XWindowAttributes attributes{};
    Status gotAttributes = 0;
    bool ok = withoutXErrors(display_, [&] { gotAttributes = XGetWindowAttributes(display_, window, &attributes); });
    if (!ok || gotAttributes == 0 || attributes.width <= 0 || attributes.height <= 0)
        return;
    // The host is somebody else's window, which we only draw in: we neither
    // map it nor take the whole screen. A preview over the root window would
    // cover the screen, take no input and never end; an unmapped window
    // would have to be mapped by us.
    if (window == attributes.root) {
        refusal_ = "window " + std::to_string(window) +
                   " is the root window; the preview draws only inside a host window";
        return;
    }
    if (attributes.map_state == IsUnmapped) {
        refusal_ = "window " + std::to_string(window) +
                   " is not mapped; the preview draws only inside a host window on the screen";
        return;
    }
    ok = withoutXErrors(display_, [&] { XSelectInput(display_, window, StructureNotifyMask); });
    if (!ok)
        return;
    size_ = QSize(attributes.width, attributes.height);
    valid_ = true;
    watch_.setInterval(kWatchInterval);
    connect(&watch_, &QTimer::timeout, this, &THostWindow::Poll);
    watch_.start();
}

THostWindow::~THostWindow()
{
    delete foreign_;
    if (display_)
        XCloseDisplay(display_);
}

QWindow* THostWindow::Window()
{
    if (!foreign_ && valid_)
        foreign_ = QWindow::fromWinId(handle_);
    return foreign_;
}

void THostWindow::Poll()
{
    if (gone_)
        return;
    bool destroyed = false;
    QSize size = size_;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == handle_)
            destroyed = true;
        // Several sizes in one look (a window dragged larger) count as the last.
        if (event.type == ConfigureNotify && event.xconfigure.window == handle_ && event.xconfigure.width > 0 &&
            event.xconfigure.height > 0)
            size = QSize(event.xconfigure.width, event.xconfigure.height);
    }
    if (!destroyed) {
        // A destruction we might have missed (the window was gone before our
        // selection took effect) shows as an error on a plain query.
        XWindowAttributes attributes{};
        Status got = 0;
        destroyed = !withoutXErrors(display_, [&] { got = XGetWindowAttributes(display_, handle_, &attributes); }) ||
                    got == 0;
    }
    if (destroyed) {
        gone_ = true;
        watch_.stop();
        emit Gone();
        return;
    }
    if (size != size_) {
        size_ = size;
        emit Resized();
    }
}

} // namespace prismara
