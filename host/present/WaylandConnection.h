#pragma once
// The saver's own connection to the Wayland compositor, for its full-screen
// windows in the run mode. Qt 6.4 reads its connection on two threads of its
// own, and every batch of events that arrives on it wakes both of them and
// then the main thread: with a frame callback and a buffer release a frame,
// that was eight or more context switches a frame, twice what the whole
// frame costs the saver on X11. On this connection the main thread reads
// the events itself when the socket has them (a socket notifier of the event
// loop), so a frame wakes the saver twice, and Qt's connection, which keeps
// the settings' and the boxes' windows, stays silent while the pattern runs.
//
// One connection serves every saver window of the process, and goes with the
// last presenter that holds it. It knows the compositor's globals a window
// needs, the outputs (to put a window on the output of a toolkit screen) and
// the seats, whose input it hands to the windows (TWaylandInput).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScreen;
class QSocketNotifier;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wp_viewporter;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace prismara {

class TWaylandInput;

class TWaylandConnection : public std::enable_shared_from_this<TWaylandConnection> {
public:
    // The process's connection, made at the first call, or none with the
    // reason in declined (no compositor at WAYLAND_DISPLAY, or one that lacks
    // what a saver window needs).
    static std::shared_ptr<TWaylandConnection> Shared(std::string& declined);
    ~TWaylandConnection();
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_subcompositor* Subcompositor() const { return subcompositor_; }
    wl_shm* Shm() const { return shm_; }
    wp_viewporter* Viewporter() const { return viewporter_; }
    xdg_wm_base* Shell() const { return shell_; }
    TWaylandInput& Input() const { return *input_; }

    // The compositor's output that shows the toolkit's screen: the one of
    // the same name, else the one at the same place of the desktop, else the
    // only one; none when it cannot be told (the compositor then picks one).
    // An output the toolkit has heard of before this connection is looked
    // for again after a round trip.
    wl_output* OutputFor(const QScreen* screen);

    // Runs after every batch of events that came in, with the events
    // dispatched; removed again by the handle returned.
    using Handle = std::uint64_t;
    Handle OnEvents(std::function<void()> handler);
    void RemoveOnEvents(Handle handle);

    // The events read already but not yet dispatched, and the requests made
    // since the last flush sent.
    void DispatchPending();
    void Flush();
    // The compositor closed the connection or found a fault in what it was
    // sent: no window of this connection shows anything any more.
    bool Broken() const;
    std::string BrokenReason() const;

    // For the registry's listeners.
    struct Output;
    void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void GlobalRemove(std::uint32_t name);

private:
    TWaylandConnection() = default;
    bool Connect(std::string& declined);
    void Read();
    void RunHandlers();
    Output* Find(const QScreen* screen);
    void WatchOutput(Output& output);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    xdg_wm_base* shell_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<TWaylandInput> input_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct Listener {
        Handle handle;
        std::function<void()> handler;
    };
    std::vector<Listener> handlers_;
    Handle nextHandle_ = 1;
    bool broken_ = false;
};

} // namespace prismara
