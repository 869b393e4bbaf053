#pragma once
// Whether anybody can see a saver window on an X server: not while the
// server's DPMS has the monitor in standby, suspend or off, and not while the
// window is fully covered by other windows. The X11 tile presenter then takes
// no frames; when no window takes them the saver draws nothing and starts
// again as soon as one does, its motion paused meanwhile.
//
// DPMS sends no events, so its state is asked for a few times a second (one
// small request; a server without the extension is always on). Coverage comes
// from the server's visibility events on the windows, which a compositing
// manager reports as always unobscured.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QWidget;
struct xcb_connection_t;

namespace prismara {

class TX11Power : public QObject {
public:
    // The watcher for the toolkit's X display, shared by every saver window
    // on it, on a connection of its own (a window's event mask is one per
    // client, and the toolkit sets its own whenever it likes); none off X11.
    static std::shared_ptr<TX11Power> Shared();
    ~TX11Power() override;
    TX11Power(const TX11Power&) = delete;
    TX11Power& operator=(const TX11Power&) = delete;

    // Watches a window, which counts as seen until the server says
    // otherwise; seenAgain is called from the event loop when it turns seen
    // again. Forget before the window goes.
    void Watch(std::uint32_t window, std::function<void()> seenAgain);
    void Forget(std::uint32_t window);

    // The monitor is on and the window is not wholly covered.
    bool Seen(std::uint32_t window) const;

    // How often DPMS is asked, in milliseconds: also how long the saver may
    // take to start again once the monitor is on.
    static constexpr int DpmsInterval = 250;

private:
    struct Watched {
        bool covered = false;
        std::function<void()> seenAgain;
    };

    explicit TX11Power(xcb_connection_t* connection);
    void AskDpms();
    void ReadEvents();
    // Calls the handler of every window that was not seen before and is now.
    void Changed(const std::map<std::uint32_t, bool>& before);
    std::map<std::uint32_t, bool> SeenNow() const;

    xcb_connection_t* connection_ = nullptr;
    bool hasDpms_ = false;
    bool monitorOff_ = false;
    std::map<std::uint32_t, Watched> watched_;
    QTimer dpmsTimer_;
    std::unique_ptr<QSocketNotifier> events_;
};

} // namespace prismara
