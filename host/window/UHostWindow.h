#pragma once
// The foreign X11 window a preview draws in: a display settings program or a
// screen-saver daemon owns it and may destroy it at any moment. We look at it
// through a connection of our own, so that a window that is gone can only cause
// an error there that we expect and handle, never one in the toolkit's.

#include "host/start/UScreenSaverInit.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <string>

class QWindow;
struct _XDisplay;

namespace prismara {

class THostWindow : public QObject {
    Q_OBJECT
public:
    // Reads the host window's size and starts watching it. A handle that
    // names no window, the root window or a window that is not mapped leaves
    // the object invalid; the host is never mapped or changed.
    explicit THostWindow(WindowHandle handle, QObject* parent = nullptr);
    ~THostWindow() override;
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    bool Valid() const { return valid_; }
    // Why a window that exists is refused as the host; empty otherwise.
    const std::string& Refusal() const { return refusal_; }
    WindowHandle Handle() const { return handle_; }
    // The inside of the host window, as it is now: hosts on Linux change size
    // (a settings window that grows, a daemon's window on a new monitor).
    QSize Size() const { return size_; }
    // That size in the toolkit's scaled pixels (ratio screen pixels each):
    // rounded up, so that a scaled window never falls short of its host.
    QSize LogicalSize(qreal ratio) const;
    // The host as the toolkit's window, to parent ours on. It must outlive every
    // window parented on it.
    QWindow* Window();

signals:
    // The host window was destroyed, or our view of it broke down.
    void Gone();
    // The host window took another size; Size() has it already.
    void Resized();

private:
    void Poll();

    WindowHandle handle_ = 0;
    _XDisplay* display_ = nullptr;
    bool valid_ = false;
    std::string refusal_;
    bool gone_ = false;
    QSize size_;
    QWindow* foreign_ = nullptr;
    QTimer watch_;
};

} // namespace prismara
