/*
 * Tells whether a window can be seen on an X11 screen, and calls a handler when it can be seen
 * again. Two sources feed the answer: a timer polls the monitor's DPMS state, and a socket
 * notifier delivers visibility events for the watched windows. Each takes a snapshot of what was
 * seen, updates its state, then compares the two, so handlers run only on a change from unseen to
 * seen. One connection, apart from the toolkit's, is shared by all holders.
 */
#include "host/present/UX11Power.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace prismara {

std::shared_ptr<TX11Power> TX11Power::Shared()
{
    // Weak, so the connection closes with its last holder and a later call opens a new one.
    static std::weak_ptr<TX11Power> shared;
    if (std::shared_ptr<TX11Power> existing = shared.lock())
        return existing;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return nullptr;
    xcb_connection_t* connection = xcb_connect(DisplayString(x11->display()), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb returns an object even for a failed connection, and it must still be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    std::shared_ptr<TX11Power> made(new TX11Power(connection));
    shared = made;
    return made;
}

TX11Power::TX11Power(xcb_connection_t* connection) : connection_(connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_dpms_id);
    hasDpms_ = extension && extension->present;
    if (hasDpms_) {
        AskDpms();
        dpmsTimer_.setTimerType(Qt::CoarseTimer);
        connect(&dpmsTimer_, &QTimer::timeout, this, [this] {
            const auto before = SeenNow();
            AskDpms();
            Changed(before);
        });
        dpmsTimer_.start(DpmsInterval);
    }
    events_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(events_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
}

TX11Power::~TX11Power()
{
    // The notifier goes first, because disconnecting closes the descriptor it watches.
    events_.reset();
    xcb_disconnect(connection_);
}

// Waits for the server's reply; without one the last known state stays.
void TX11Power::AskDpms()
{
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection_, xcb_dpms_info(connection_), nullptr);
    if (!info)
        return;
    // With DPMS disabled the power level does not count, and the monitor is taken as on.
    monitorOff_ = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
}

void TX11Power::Watch(std::uint32_t window, std::function<void()> seenAgain)
{
    const std::uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        return;
    }
    // A window counts as uncovered until an event says otherwise; watching it again resets that
    // and replaces its handler.
    watched_[window] = Watched{false, std::move(seenAgain)};
    ReadEvents(); // what came with the reply
}

void TX11Power::Forget(std::uint32_t window)
{
    watched_.erase(window);
}

bool TX11Power::Seen(std::uint32_t window) const
{
    if (monitorOff_)
        return false;
    const auto it = watched_.find(window);
    // A window not watched counts as seen while the monitor is on.
    return it == watched_.end() || !it->second.covered;
}

std::map<std::uint32_t, bool> TX11Power::SeenNow() const
{
    std::map<std::uint32_t, bool> seen;
    for (const auto& entry : watched_)
        seen[entry.first] = Seen(entry.first);
    return seen;
}

// If the monitor wakes over windows A (uncovered) and B (covered), both were unseen before, but
// only A's handler is queued.
void TX11Power::Changed(const std::map<std::uint32_t, bool>& before)
{
    for (const auto& [window, seen] : before) {
        if (seen || !Seen(window))
            continue;
        // Through the event loop, and only if the window is still watched
        // and seen by then.
        QMetaObject::invokeMethod(
            this,
            [this, window = window] {
                const auto it = watched_.find(window);
                if (it != watched_.end() && Seen(window) && it->second.seenAgain)
                    it->second.seenAgain();
            },
            Qt::QueuedConnection);
    }
}

void TX11Power::ReadEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the top bit, which marks events sent by another client.
        if ((event->response_type & 0x7F) == XCB_VISIBILITY_NOTIFY) {
            const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
            const auto it = watched_.find(visibility->window);
            if (it != watched_.end()) {
                const auto before = SeenNow();
                // A partly covered window still counts as seen.
                it->second.covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
                Changed(before);
            }
        }
        std::free(event);
    }
}

} // namespace prismara
