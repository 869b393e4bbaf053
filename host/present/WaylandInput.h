#pragma once
// The keyboard and the pointer over the saver's own Wayland windows
// (TWaylandConnection): the toolkit reads input only over surfaces of its
// own, and these windows are not the toolkit's. A key pressed while a window
// has the keyboard, and a move or a button over any of its surfaces (the
// window's own and the grid's cells), reach the window's widget as the
// toolkit's own events would, in the widget's coordinates; the pointer is
// hidden over them as the widget hides it.

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_surface;

namespace prismara {

class TWaylandInput {
public:
    // Where a surface lies in its window, in the window's logical
    // coordinates; false for a surface that is not the window's.
    using SurfaceOffset = std::function<bool(wl_surface* surface, QPointF& offset)>;
    using WindowId = std::uint64_t;

    TWaylandInput();
    ~TWaylandInput();
    TWaylandInput(const TWaylandInput&) = delete;
    TWaylandInput& operator=(const TWaylandInput&) = delete;

    // A window whose surfaces' input goes to the widget, until removed.
    WindowId AddWindow(QWidget& widget, SurfaceOffset offset);
    void RemoveWindow(WindowId id);

    // A global of the connection's registry: a seat is taken, anything else
    // left to the caller (false).
    bool Offer(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void Withdraw(std::uint32_t name);

    // The protocol's events, for the listeners.
    struct Seat;
    void Capabilities(Seat& seat, std::uint32_t capabilities);
    void Enter(Seat& seat, std::uint32_t serial, wl_surface* surface, double x, double y);
    void Leave(Seat& seat);
    void Motion(Seat& seat, double x, double y);
    void Button(Seat& seat, std::uint32_t button, std::uint32_t state);
    void KeyboardEnter(Seat& seat, wl_surface* surface);
    void KeyboardLeave(Seat& seat);
    void Key(Seat& seat, std::uint32_t state);

private:
    struct Window {
        WindowId id = 0;
        QPointer<QWidget> widget;
        SurfaceOffset offset;
    };
    // The window a surface belongs to, with the surface's offset in it.
    const Window* WindowOf(wl_surface* surface, QPointF& offset) const;
    const Window* WindowWithId(WindowId id) const;
    void PostMouse(Seat& seat, int type, int button);

    std::vector<Window> windows_;
    WindowId nextId_ = 1;
    std::vector<std::unique_ptr<Seat>> seats_;
};

} // namespace prismara
