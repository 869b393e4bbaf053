#pragma once
// The foreign X11 window a preview draws in: a display settings program or a
// screen-saver daemon owns it and may destroy it at any moment. We look at it
// through a connection of our own, so that a window that is gone can only cause
// an error there that we expect and handle, never one in the toolkit's.

#include "host/UScreenSaverInit.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>

class QWindow;
struct _XDisplay;

namespace prismara {

class THostWindow : public QObject {
    Q_OBJECT
public:
    // Shows the host window, reads its size and starts watching it. A handle
    // that names no window leaves the object invalid.
    explicit THostWindow(WindowHandle handle, QObject* parent = nullptr);
    ~THostWindow() override;
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    bool Valid() const { return valid_; }
    WindowHandle Handle() const { return handle_; }
    // The inside of the host window, as it is now: hosts on Linux change size
    // (a settings window that grows, a daemon's window on a new monitor).
    QSize Size() const { return size_; }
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
    bool gone_ = false;
    QSize size_;
    QWindow* foreign_ = nullptr;
    QTimer watch_;
};

} // namespace prismara
