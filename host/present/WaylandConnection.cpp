/*
 * Keeps a Wayland connection apart from the toolkit's, shared by all who ask for it while anybody
 * holds it. Connect collects the compositor's globals through the registry listener, which calls
 * Global and GlobalRemove, and then lets a socket notifier drive Read from Qt's event loop. Read
 * takes in events, dispatches them to the listeners, runs the registered handlers and flushes the
 * requests they made. Outputs are kept with the names and positions they report, so that a QScreen
 * can be matched to a wl_output. An error seen in reading, dispatching or flushing sets broken_,
 * which is not cleared again.
 */
#include "host/present/WaylandConnection.h"

#include "host/present/WaylandInput.h"

#include <QScreen>
#include <QSocketNotifier>

#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace prismara {

// One monitor as the compositor announces it. The listeners hold its address, so each is allocated
// on its own: outputs_ may grow or shrink without moving the others.
struct TWaylandConnection::Output {
    std::uint32_t name = 0; // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string outputName; // wl_output 4's
    std::string xdgName;    // xdg-output 2's
    int x = 0, y = 0;       // on the desktop, logical pixels (xdg-output)
    // Tells a reported position of 0, 0 from one not yet reported.
    bool placed = false;
};

namespace {

// Objects are bound at no more than these versions. A higher one could bring events for which the
// listener tables below have no entry.
constexpr std::uint32_t kCompositorVersion = 4; // damage in buffer pixels
constexpr std::uint32_t kOutputVersion = 4;     // the output's name
constexpr std::uint32_t kShellVersion = 5;      // the listeners below know all of 5's events
constexpr std::uint32_t kOutputManagerVersion = 3;

using Output = TWaylandConnection::Output;

Output& OutputOf(void* data)
{
    return *static_cast<Output*>(data);
}

// libwayland picks the function by the event's number, so the entries keep the protocol's order,
// and events of no interest get an empty function instead of a null one.
const wl_output_listener kOutputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {}, // geometry
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}, // mode
    [](void*, wl_output*) {},                                                           // done
    [](void*, wl_output*, std::int32_t) {},                                             // scale
    [](void* data, wl_output*, const char* name) { OutputOf(data).outputName = name ? name : ""; },
    [](void*, wl_output*, const char*) {}, // description
};

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        OutputOf(data).x = x;
        OutputOf(data).y = y;
        OutputOf(data).placed = true;
    },
    [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}, // logical size
    [](void*, zxdg_output_v1*) {},                             // done
    [](void* data, zxdg_output_v1*, const char* name) { OutputOf(data).xdgName = name ? name : ""; },
    [](void*, zxdg_output_v1*, const char*) {}, // description
};

// A client that leaves pings unanswered may be treated as hanging by the compositor.
const xdg_wm_base_listener kShellListener = {
    [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<TWaylandConnection*>(data)->Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { static_cast<TWaylandConnection*>(data)->GlobalRemove(name); },
};

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t version)
{
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, version));
}

void ReleaseOutput(Output& output)
{
    // The xdg-output was made from the wl_output and goes before it.
    if (output.xdgOutput)
        zxdg_output_v1_destroy(output.xdgOutput);
    // The release request tells the compositor that the output is no longer used, but exists only
    // from version 3 of wl_output. For older ones only the client's side can be destroyed.
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

} // namespace

std::shared_ptr<TWaylandConnection> TWaylandConnection::Shared(std::string& declined)
{
    // Weak, so the connection closes when its last holder lets go; the next call then opens a new
    // one.
    static std::weak_ptr<TWaylandConnection> shared;
    if (std::shared_ptr<TWaylandConnection> connection = shared.lock())
        return connection;
    std::shared_ptr<TWaylandConnection> connection(new TWaylandConnection());
    // A failed attempt is not remembered, and a later call tries afresh. The half-made object is
    // dropped, and its destructor copes because it tests each pointer.
    if (!connection->Connect(declined))
        return nullptr;
    shared = connection;
    return connection;
}

bool TWaylandConnection::Connect(std::string& declined)
{
    // Null means the display that the environment names.
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        declined = std::string("no connection of its own to the compositor: ") + std::strerror(errno);
        return false;
    }
    // Must exist before the first round trip, because Global offers every announced interface to
    // it without a test.
    input_ = std::make_unique<TWaylandInput>();
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what the outputs say of themselves.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        declined = "the compositor did not answer";
        return false;
    }
    // A wl_compositor older than version 4 was never bound and counts as lacking. The xdg-output
    // manager is not required: outputs can also be found by wl_output's own name.
    if (!compositor_ || !subcompositor_ || !shm_ || !viewporter_ || !shell_) {
        declined = std::string("the compositor lacks ") +
                   (!compositor_      ? "wl_compositor 4"
                    : !subcompositor_ ? "wl_subcompositor"
                    : !shm_           ? "wl_shm"
                    : !viewporter_    ? "wp_viewporter"
                                      : "xdg_wm_base");
        return false;
    }
    // Made only once everything needed is there, so Read never runs on a connection that was
    // refused.
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Read(); });
    return true;
}

TWaylandConnection::~TWaylandConnection()
{
    // Perhaps inside the notifier's own signal (Read): it goes once that is
    // over.
    if (notifier_) {
        // Switched off at once, since the descriptor is closed below while the notifier lives on
        // until the event loop deletes it.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    // Everything made on the display goes before the display: first the input objects, then the
    // outputs, then the globals they came from, and the connection last.
    input_.reset();
    for (const std::unique_ptr<Output>& output : outputs_)
        ReleaseOutput(*output);
    if (outputManager_)
        zxdg_output_manager_v1_destroy(outputManager_);
    if (shell_)
        xdg_wm_base_destroy(shell_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (subcompositor_)
        wl_subcompositor_destroy(subcompositor_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_disconnect(display_);
}

void TWaylandConnection::Global(wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version)
{
    if (input_->Offer(registry, name, interface, version))
        return;
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= kCompositorVersion) {
        compositor_ = Bind<wl_compositor>(registry, name, wl_compositor_interface, kCompositorVersion);
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        subcompositor_ = Bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, 1);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = Bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        viewporter_ = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, 1);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        // The lower of the two versions: a compositor offering 6 is bound at 5, one offering 2 at
        // 2. Asking for more than is offered is a protocol error.
        shell_ = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, std::min(version, kShellVersion));
        xdg_wm_base_add_listener(shell_, &kShellListener, this);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        outputManager_ = Bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface,
                                                      std::min(version, kOutputManagerVersion));
        // Globals may come in any order. Outputs announced before the manager are caught up with
        // here; later ones get their xdg-output as they are added.
        for (const std::unique_ptr<Output>& output : outputs_)
            WatchOutput(*output);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output = Bind<wl_output>(registry, name, wl_output_interface, std::min(version, kOutputVersion));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        WatchOutput(*output);
        outputs_.push_back(std::move(output));
    }
}

void TWaylandConnection::WatchOutput(Output& output)
{
    // Makes both orders of arrival work: without a manager nothing happens yet, and an output
    // already watched is not given a second xdg-output.
    if (!outputManager_ || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

void TWaylandConnection::GlobalRemove(std::uint32_t name)
{
    input_->Withdraw(name);
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const std::unique_ptr<Output>& output) { return output->name == name; });
    // The registry reports the removal of any global by number alone; one that is not an output
    // ends here.
    if (gone == outputs_.end())
        return;
    // A window that was full screen on it is moved by the compositor; the
    // toolkit hears of it too and moves the saver's windows.
    ReleaseOutput(**gone);
    // Erased after the release, as the listeners' data pointer leads to this object.
    outputs_.erase(gone);
}

TWaylandConnection::Output* TWaylandConnection::Find(const QScreen* screen)
{
    if (!screen)
        return nullptr;
    const std::string name = screen->name().toStdString();
    // The name is the surest match and is tried on all outputs first. An empty one is passed over,
    // because it would equal the name of every output that has not reported one.
    for (const std::unique_ptr<Output>& output : outputs_)
        if (!name.empty() && (output->outputName == name || output->xdgName == name))
            return output.get();
    const QPoint at = screen->geometry().topLeft();
    // Otherwise the top-left corner decides: a screen at 1920, 0 matches the output placed there.
    // Outputs that have reported no position are left out.
    for (const std::unique_ptr<Output>& output : outputs_)
        if (output->placed && output->x == at.x() && output->y == at.y())
            return output.get();
    return nullptr;
}

wl_output* TWaylandConnection::OutputFor(const QScreen* screen)
{
    Output* found = Find(screen);
    if (!found && screen && !broken_) {
        // The toolkit's connection may have heard of a new output before ours.
        wl_display_roundtrip(display_);
        // The first trip brings and binds a new output, the second its name and position. Both
        // dispatch events, so listeners run within this call, though the handlers of OnEvents do
        // not.
        wl_display_roundtrip(display_);
        found = Find(screen);
    }
    // With a single output there is nothing to confuse it with, so it is taken even if neither
    // name nor position matched, or if no screen was given. The pointer returned belongs to this
    // class and is void once GlobalRemove drops the output.
    if (!found && outputs_.size() == 1)
        found = outputs_.front().get();
    return found ? found->output : nullptr;
}

TWaylandConnection::Handle TWaylandConnection::OnEvents(std::function<void()> handler)
{
    handlers_.push_back(Listener{nextHandle_, std::move(handler)});
    // Handles count up and are not used twice, so an old one cannot remove somebody else's
    // handler.
    return nextHandle_++;
}

void TWaylandConnection::RemoveOnEvents(Handle handle)
{
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [handle](const Listener& l) { return l.handle == handle; }),
                    handlers_.end());
}

void TWaylandConnection::RunHandlers()
{
    // A handler may remove itself or another one.
    std::vector<Handle> handles;
    // Works from a list of handles and looks each one up again: a handler removed meanwhile is
    // skipped, and one added meanwhile waits for the next round.
    handles.reserve(handlers_.size());
    for (const Listener& listener : handlers_)
        handles.push_back(listener.handle);
    for (Handle handle : handles) {
        const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                     [handle](const Listener& l) { return l.handle == handle; });
        if (it != handlers_.end()) {
            // A copy, because the handler may remove its own entry and would otherwise destroy the
            // function while it runs.
            const std::function<void()> handler = it->handler;
            handler();
        }
    }
}

void TWaylandConnection::Read()
{
    // A handler may end the last window that holds the connection.
    const std::shared_ptr<TWaylandConnection> keep = shared_from_this();
    // Only this thread reads the connection: the socket said it has events,
    // so the read does not wait.
    if (wl_display_prepare_read(display_) == 0) {
        // A successful prepare_read must be followed by a read or a cancel. When it fails, events
        // are already queued: they are dispatched below, and the notifier fires again for what is
        // still in the socket.
        if (wl_display_read_events(display_) < 0)
            broken_ = true;
    }
    if (wl_display_dispatch_pending(display_) < 0)
        broken_ = true;
    if (broken_) {
        // Nothing more will come: the socket would say so on every turn of
        // the event loop.
        notifier_->setEnabled(false);
    }
    // Run even when the connection has just broken, so that handlers get a chance to ask Broken.
    RunHandlers();
    // Comes last, so that requests made by listeners and handlers, such as the answer to a ping,
    // leave in this same turn.
    Flush();
}

void TWaylandConnection::DispatchPending()
{
    // Dispatches what has already been read and does not touch the socket, so it cannot block.
    if (!broken_ && wl_display_dispatch_pending(display_) < 0)
        broken_ = true;
}

void TWaylandConnection::Flush()
{
    // EAGAIN only means that the socket is full: the rest stays in libwayland's buffer for a later
    // flush.
    if (!broken_ && wl_display_flush(display_) < 0 && errno != EAGAIN)
        broken_ = true;
}

bool TWaylandConnection::Broken() const
{
    // Also asks the display, since an error may have come up in a call that does not set broken_,
    // such as the round trips in OutputFor.
    return broken_ || wl_display_get_error(display_) != 0;
}

std::string TWaylandConnection::BrokenReason() const
{
    // May be 0, and the sentence then ends without a system reason.
    const int error = wl_display_get_error(display_);
    return std::string("the compositor closed the saver's connection") +
           (error ? std::string(": ") + std::strerror(error) : std::string());
}

} // namespace prismara
