/*
 * Turns the pointer events of Wayland seats into Qt mouse events for one widget. A seat taken from
 * the registry gets a record whose address is the user data of both listeners, and the seat's
 * capabilities then decide whether a pointer is held for it. Entering a surface asks the cell
 * callback for that surface's offset; motion and buttons rely on the answer until the pointer
 * leaves or enters another surface. What passes is posted to Qt's event queue, so no widget code
 * runs inside the Wayland dispatch.
 */
#include "host/present/WaylandGridPointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace prismara {

// State of one seat. The listeners hold its raw address, so it must neither move nor be freed
// while its proxies live.
struct TWaylandGridPointer::Seat {
    TWaylandGridPointer* owner = nullptr;
    std::uint32_t name = 0;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    bool overCell = false;
    QPointF at;        // in the window, logical pixels
    // Written by the cell callback on enter and added to each later surface position, so it is
    // only meaningful while overCell is true.
    QPointF cell;      // the offset of the cell the pointer is over
    Qt::MouseButtons buttons;
};

namespace {

// Version 5 is the first with a release request and the last whose events
// the listener below knows all of.
constexpr std::uint32_t kSeatVersion = 5;

using Seat = TWaylandGridPointer::Seat;

Seat& Of(void* data)
{
    return *static_cast<Seat*>(data);
}

// The entries are positional and must keep the protocol's event order. Events without a use here
// still need an empty function, since libwayland aborts on a null entry when its event arrives.
const wl_pointer_listener kPointerListener = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        // wl_fixed_t counts in 1/256 units: a raw 2688 becomes 10.5.
        Of(data).owner->Enter(Of(data), serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) { Of(data).owner->Leave(Of(data)); },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        Of(data).owner->Motion(Of(data), wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
        Of(data).owner->Button(Of(data), button, state);
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}, // axis
    [](void*, wl_pointer*) {},                                           // frame
    [](void*, wl_pointer*, std::uint32_t) {},                            // axis source
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},             // axis stop
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},              // axis discrete
    nullptr,                                                             // axis value120 (version 8)
};

const wl_seat_listener kSeatListener = {
    [](void* data, wl_seat*, std::uint32_t capabilities) { Of(data).owner->Capabilities(Of(data), capabilities); },
    [](void*, wl_seat*, const char*) {}, // name
};

Qt::MouseButton QtButton(std::uint32_t button)
{
    switch (button) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    case BTN_SIDE:
        return Qt::BackButton;
    case BTN_EXTRA:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;
    }
}

void ReleasePointer(Seat& seat)
{
    if (!seat.pointer)
        return;
    // A release request tells the compositor the pointer is finished with; older versions lack
    // that request, so only the local proxy can be destroyed.
    if (wl_pointer_get_version(seat.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(seat.pointer);
    else
        wl_pointer_destroy(seat.pointer);
    // The null lets Capabilities fetch a fresh pointer if the seat gains one again, and makes a
    // second release do nothing.
    seat.pointer = nullptr;
    seat.overCell = false;
    seat.buttons = {};
}

void ReleaseSeat(Seat& seat)
{
    ReleasePointer(seat);
    if (wl_seat_get_version(seat.seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat.seat);
    else
        wl_seat_destroy(seat.seat);
    seat.seat = nullptr;
}

bool CursorHidden(const QWidget* window)
{
    // An application-wide override cursor wins over the widget's own, as it does in Qt.
    const QCursor* override = QGuiApplication::overrideCursor();
    if (override)
        return override->shape() == Qt::BlankCursor;
    return window && window->cursor().shape() == Qt::BlankCursor;
}

} // namespace

TWaylandGridPointer::TWaylandGridPointer(QWidget& window, CellOffset cellOffset)
    : window_(&window), cellOffset_(std::move(cellOffset))
{
}

TWaylandGridPointer::~TWaylandGridPointer()
{
    for (const std::unique_ptr<Seat>& seat : seats_)
        ReleaseSeat(*seat);
}

bool TWaylandGridPointer::Offer(wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) != 0)
        return false;
    auto seat = std::make_unique<Seat>();
    seat->owner = this;
    seat->name = name;
    // Binding above the advertised version is a protocol error, so the lower one is taken: an
    // offer of 9 binds 5, an offer of 3 binds 3.
    seat->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(seat->seat, &kSeatListener, seat.get());
    // Moving the unique_ptr leaves the Seat where it is, so the address given to the listener
    // stays valid even when the vector grows.
    seats_.push_back(std::move(seat));
    return true;
}

void TWaylandGridPointer::Withdraw(std::uint32_t name)
{
    const auto gone = std::find_if(seats_.begin(), seats_.end(),
                                   [name](const std::unique_ptr<Seat>& seat) { return seat->name == name; });
    if (gone == seats_.end())
        return;
    // The proxies go before the record is erased, as their listeners point into it.
    ReleaseSeat(**gone);
    seats_.erase(gone);
}

void TWaylandGridPointer::Capabilities(Seat& seat, std::uint32_t capabilities)
{
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    // Capabilities arrive again at each change, so a pointer already held is kept rather than
    // fetched twice.
    if (pointer && !seat.pointer) {
        seat.pointer = wl_seat_get_pointer(seat.seat);
        wl_pointer_add_listener(seat.pointer, &kPointerListener, &seat);
    } else if (!pointer) {
        ReleasePointer(seat);
    }
}

void TWaylandGridPointer::Enter(Seat& seat, std::uint32_t serial, wl_surface* surface, double x, double y)
{
    // The window's own surface is the toolkit's to read.
    seat.overCell = surface && cellOffset_(surface, seat.cell);
    if (!seat.overCell)
        return;
    // A null surface hides the cursor; the request needs the serial of this enter event.
    if (CursorHidden(window_))
        wl_pointer_set_cursor(seat.pointer, serial, nullptr, 0, 0);
    // Surface-local to window coordinates: a cell at (640, 0) entered at (10.5, 20) gives (650.5,
    // 20).
    seat.at = seat.cell + QPointF(x, y);
    Post(seat, QEvent::MouseMove, Qt::NoButton);
}

void TWaylandGridPointer::Leave(Seat& seat)
{
    seat.overCell = false;
}

void TWaylandGridPointer::Motion(Seat& seat, double x, double y)
{
    if (!seat.overCell)
        return;
    seat.at = seat.cell + QPointF(x, y);
    Post(seat, QEvent::MouseMove, Qt::NoButton);
}

void TWaylandGridPointer::Button(Seat& seat, std::uint32_t button, std::uint32_t state)
{
    const Qt::MouseButton which = QtButton(button);
    // Buttons with no Qt counterpart in QtButton are dropped here, without touching the held set.
    if (!seat.overCell || which == Qt::NoButton)
        return;
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Updated before posting, because Qt expects the state after the event: pressing right with
    // left held reports both, and releasing left then reports right alone.
    seat.buttons.setFlag(which, pressed);
    Post(seat, pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, which);
}

void TWaylandGridPointer::Post(Seat& seat, int type, int button)
{
    // The QPointer turns null once the widget is destroyed, while the seats may still deliver
    // events.
    if (!window_)
        return;
    // Posted, not sent: these run inside the dispatch of the presenter's
    // queue, and the window may close on any of them.
    const QPointF global = window_->mapToGlobal(seat.at);
    // Qt's queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(window_,
                                new QMouseEvent(static_cast<QEvent::Type>(type), seat.at, global,
                                                static_cast<Qt::MouseButton>(button), seat.buttons,
                                                QGuiApplication::keyboardModifiers()));
}

} // namespace prismara
