#include "host/present/WaylandInput.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace prismara {

struct TWaylandInput::Seat {
    TWaylandInput* owner = nullptr;
    std::uint32_t name = 0;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    WindowId pointerOver = 0; // the window under the pointer, 0 for none of ours
    QPointF at;               // in that window, logical pixels
    QPointF offset;           // of the surface the pointer is over, in that window
    Qt::MouseButtons buttons;
    // The pointer has entered a surface of ours before: the next enter is
    // the pointer moving on.
    bool entered = false;
    WindowId keyboardIn = 0;  // the window that has the keyboard
};

namespace {

// Version 5 is the first with a release request and the last whose events
// the listeners below know all of.
constexpr std::uint32_t kSeatVersion = 5;

using Seat = TWaylandInput::Seat;

Seat& Of(void* data)
{
    return *static_cast<Seat*>(data);
}

const wl_pointer_listener kPointerListener = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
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

const wl_keyboard_listener kKeyboardListener = {
    // The key map is the toolkit's business; the saver only needs to know
    // that a key went down.
    [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
        Of(data).owner->KeyboardEnter(Of(data), surface);
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { Of(data).owner->KeyboardLeave(Of(data)); },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
        Of(data).owner->Key(Of(data), state);
    },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}, // modifiers
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}, // repeat info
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
    if (wl_pointer_get_version(seat.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(seat.pointer);
    else
        wl_pointer_destroy(seat.pointer);
    seat.pointer = nullptr;
    seat.pointerOver = 0;
    seat.entered = false;
    seat.buttons = {};
}

void ReleaseKeyboard(Seat& seat)
{
    if (!seat.keyboard)
        return;
    if (wl_keyboard_get_version(seat.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(seat.keyboard);
    else
        wl_keyboard_destroy(seat.keyboard);
    seat.keyboard = nullptr;
    seat.keyboardIn = 0;
}

void ReleaseSeat(Seat& seat)
{
    ReleasePointer(seat);
    ReleaseKeyboard(seat);
    if (wl_seat_get_version(seat.seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat.seat);
    else
        wl_seat_destroy(seat.seat);
    seat.seat = nullptr;
}

bool CursorHidden(const QWidget* window)
{
    const QCursor* override = QGuiApplication::overrideCursor();
    if (override)
        return override->shape() == Qt::BlankCursor;
    return window && window->cursor().shape() == Qt::BlankCursor;
}

} // namespace

TWaylandInput::TWaylandInput() = default;

TWaylandInput::~TWaylandInput()
{
    for (const std::unique_ptr<Seat>& seat : seats_)
        ReleaseSeat(*seat);
}

TWaylandInput::WindowId TWaylandInput::AddWindow(QWidget& widget, SurfaceOffset offset)
{
    windows_.push_back(Window{nextId_, &widget, std::move(offset)});
    return nextId_++;
}

void TWaylandInput::RemoveWindow(WindowId id)
{
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; }),
                   windows_.end());
    for (const std::unique_ptr<Seat>& seat : seats_) {
        if (seat->pointerOver == id)
            seat->pointerOver = 0;
        if (seat->keyboardIn == id)
            seat->keyboardIn = 0;
    }
}

const TWaylandInput::Window* TWaylandInput::WindowOf(wl_surface* surface, QPointF& offset) const
{
    if (!surface)
        return nullptr;
    for (const Window& window : windows_)
        if (window.offset(surface, offset))
            return &window;
    return nullptr;
}

const TWaylandInput::Window* TWaylandInput::WindowWithId(WindowId id) const
{
    const auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
    return it == windows_.end() ? nullptr : &*it;
}

bool TWaylandInput::Offer(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) != 0)
        return false;
    auto seat = std::make_unique<Seat>();
    seat->owner = this;
    seat->name = name;
    seat->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(seat->seat, &kSeatListener, seat.get());
    seats_.push_back(std::move(seat));
    return true;
}

void TWaylandInput::Withdraw(std::uint32_t name)
{
    const auto gone = std::find_if(seats_.begin(), seats_.end(),
                                   [name](const std::unique_ptr<Seat>& seat) { return seat->name == name; });
    if (gone == seats_.end())
        return;
    ReleaseSeat(**gone);
    seats_.erase(gone);
}

void TWaylandInput::Capabilities(Seat& seat, std::uint32_t capabilities)
{
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && !seat.pointer) {
        seat.pointer = wl_seat_get_pointer(seat.seat);
        wl_pointer_add_listener(seat.pointer, &kPointerListener, &seat);
    } else if (!pointer) {
        ReleasePointer(seat);
    }
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && !seat.keyboard) {
        seat.keyboard = wl_seat_get_keyboard(seat.seat);
        wl_keyboard_add_listener(seat.keyboard, &kKeyboardListener, &seat);
    } else if (!keyboard) {
        ReleaseKeyboard(seat);
    }
}

void TWaylandInput::Enter(Seat& seat, std::uint32_t serial, wl_surface* surface, double x, double y)
{
    const bool movedOn = std::exchange(seat.entered, true);
    const Window* window = WindowOf(surface, seat.offset);
    seat.pointerOver = window ? window->id : 0;
    if (!window)
        return;
    if (CursorHidden(window->widget))
        wl_pointer_set_cursor(seat.pointer, serial, nullptr, 0, 0);
    seat.at = seat.offset + QPointF(x, y);
    // The pointer that moves from one of our surfaces onto another (a cell
    // of the grid, the window on the next output) has moved, as it has in
    // one window on X11; the compositor says so with an enter and no motion.
    // Where the seat's pointer first enters, it was found, as a window came
    // up under it or a mouse was plugged in: no move, as the toolkit's
    // windows see it.
    if (movedOn)
        PostMouse(seat, QEvent::MouseMove, Qt::NoButton);
}

void TWaylandInput::Leave(Seat& seat)
{
    seat.pointerOver = 0;
}

void TWaylandInput::Motion(Seat& seat, double x, double y)
{
    if (!seat.pointerOver)
        return;
    seat.at = seat.offset + QPointF(x, y);
    PostMouse(seat, QEvent::MouseMove, Qt::NoButton);
}

void TWaylandInput::Button(Seat& seat, std::uint32_t button, std::uint32_t state)
{
    const Qt::MouseButton which = QtButton(button);
    if (!seat.pointerOver || which == Qt::NoButton)
        return;
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    seat.buttons.setFlag(which, pressed);
    PostMouse(seat, pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, which);
}

void TWaylandInput::KeyboardEnter(Seat& seat, wl_surface* surface)
{
    QPointF offset;
    const Window* window = WindowOf(surface, offset);
    seat.keyboardIn = window ? window->id : 0;
}

void TWaylandInput::KeyboardLeave(Seat& seat)
{
    seat.keyboardIn = 0;
}

void TWaylandInput::Key(Seat& seat, std::uint32_t state)
{
    // Keys held as the window got the keyboard came with the enter event and
    // count no more than they do for the toolkit's windows.
    const Window* window = WindowWithId(seat.keyboardIn);
    if (!window || !window->widget || state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    // Posted, not sent: this runs inside the dispatch of the connection's
    // events, and the window may close on it.
    QCoreApplication::postEvent(window->widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier));
}

void TWaylandInput::PostMouse(Seat& seat, int type, int button)
{
    const Window* window = WindowWithId(seat.pointerOver);
    if (!window || !window->widget)
        return;
    const QPointF global = window->widget->mapToGlobal(seat.at);
    QCoreApplication::postEvent(window->widget,
                                new QMouseEvent(static_cast<QEvent::Type>(type), seat.at, global,
                                                static_cast<Qt::MouseButton>(button), seat.buttons,
                                                QGuiApplication::keyboardModifiers()));
}

} // namespace prismara
