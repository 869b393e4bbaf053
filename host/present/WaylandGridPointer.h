#pragma once
// The pointer over the Wayland grid's cells. The toolkit reads the pointer
// only over surfaces of its own, and the cells cover the window's surface,
// which is kept at one pixel so that a software compositor has one layer
// less to draw each frame. So the seat's pointer is read here too, on the
// presenter's queue: a move or a button over a cell reaches the window as
// the toolkit's own mouse event would, in the window's coordinates, and the
// pointer is hidden over the cells as the window hides it.

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_surface;

namespace prismara {

class TWaylandGridPointer {
public:
    // Where a surface lies in the window, in the window's logical
    // coordinates; false for a surface that is not a cell.
    using CellOffset = std::function<bool(wl_surface* surface, QPointF& offset)>;

    TWaylandGridPointer(QWidget& window, CellOffset cellOffset);
    ~TWaylandGridPointer();
    TWaylandGridPointer(const TWaylandGridPointer&) = delete;
    TWaylandGridPointer& operator=(const TWaylandGridPointer&) = delete;

    // A global of the registry on the presenter's queue: a seat is taken,
    // anything else left to the caller (false).
    bool Offer(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void Withdraw(std::uint32_t name);

    // The protocol's events, for the listeners.
    struct Seat;
    void Capabilities(Seat& seat, std::uint32_t capabilities);
    void Enter(Seat& seat, std::uint32_t serial, wl_surface* surface, double x, double y);
    void Leave(Seat& seat);
    void Motion(Seat& seat, double x, double y);
    void Button(Seat& seat, std::uint32_t button, std::uint32_t state);

private:
    void Post(Seat& seat, int type, int button);

    QPointer<QWidget> window_;
    CellOffset cellOffset_;
    std::vector<std::unique_ptr<Seat>> seats_;
};

} // namespace prismara
