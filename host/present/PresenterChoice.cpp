#include "host/present/PresenterChoice.h"

#include "host/present/FramePainter.h"
#include "host/present/UWaylandTile.h"
#include "host/present/UX11Tile.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace prismara {

namespace {

constexpr const char* kForced = "PRISMARA_PRESENTER";

using Maker = std::unique_ptr<TFramePresenter> (*)(QWidget& window, const TScreenFrame& frame,
                                                   std::string& declined);

std::unique_ptr<TFramePresenter> MakeX11Tile(QWidget& window, const TScreenFrame& /*frame*/, std::string& declined)
{
    return TX11Tile::Create(window, declined);
}

std::unique_ptr<TFramePresenter> MakeWayland(QWidget& window, std::string& declined, bool wholeSurface)
{
    if (!RunsOnWayland()) {
        declined = "not Wayland";
        return nullptr;
    }
    return TWaylandTile::Create(window, declined, wholeSurface);
}

std::unique_ptr<TFramePresenter> MakeWaylandTile(QWidget& window, const TScreenFrame& /*frame*/,
                                                 std::string& declined)
{
    return MakeWayland(window, declined, false);
}

std::unique_ptr<TFramePresenter> MakeWaylandSurface(QWidget& window, const TScreenFrame& /*frame*/,
                                                    std::string& declined)
{
    return MakeWayland(window, declined, true);
}

std::unique_ptr<TFramePresenter> MakePainter(QWidget& window, const TScreenFrame& frame, std::string& /*declined*/)
{
    return PainterFor(window, frame, {});
}

struct TPresenterEntry {
    const char* name; // what PRISMARA_PRESENTER takes and the frame report prints (TFramePresenter::Name)
    Maker make;
};

// Every presenter, in the order of trying: the first the display takes shows
// the frames. The X11 server repeats the tile itself; a Wayland compositor
// shows one block on a grid of surfaces, or, where the grid cannot be had,
// the whole frame on the window's own surface; the painter works wherever Qt
// draws.
constexpr TPresenterEntry kPresenters[] = {
    {"x11-tile", MakeX11Tile},
    {"wayland-tile", MakeWaylandTile},
    {"wayland-surface", MakeWaylandSurface},
    {"painter", MakePainter},
};

// The first entry from `first` on that the display takes. Its reason:
// `because`, then each entry that declined before it with its reason, or,
// when the very first entry is taken, that it is the first; the painter,
// last, never declines.
std::unique_ptr<TFramePresenter> FirstTaken(QWidget& window, const TScreenFrame& frame, std::size_t first,
                                            std::string because)
{
    const auto add = [&because](const std::string& part) { because += (because.empty() ? "" : "; ") + part; };
    for (std::size_t i = first; i < std::size(kPresenters); ++i) {
        std::string declined;
        if (std::unique_ptr<TFramePresenter> presenter = kPresenters[i].make(window, frame, declined)) {
            if (i == 0)
                add("it is the first the display takes");
            presenter->SetChosenBecause(because);
            return presenter;
        }
        add(std::string(kPresenters[i].name) + ": " + declined);
    }
    return PainterFor(window, frame, because); // not reached: the painter is last
}

std::size_t EntryNamed(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(kPresenters); ++i)
        if (name == kPresenters[i].name)
            return i;
    return std::size(kPresenters);
}

} // namespace

std::unique_ptr<TFramePresenter> PainterFor(QWidget& window, const TScreenFrame& frame, std::string why)
{
    return std::make_unique<TFramePainter>(window, frame, std::move(why));
}

bool RunsOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::unique_ptr<TFramePresenter> ChoosePresenter(QWidget& window, const TScreenFrame& frame)
{
    const char* forced = std::getenv(kForced);
    const std::string_view wanted = forced ? forced : "";
    std::string prefix;
    if (!wanted.empty()) {
        const std::string named = std::string(kForced) + "=" + std::string(wanted);
        const std::size_t entry = EntryNamed(wanted);
        if (entry == std::size(kPresenters)) {
            prefix = named + " is not a presenter";
        } else {
            std::string declined;
            if (std::unique_ptr<TFramePresenter> presenter = kPresenters[entry].make(window, frame, declined)) {
                presenter->SetChosenBecause(named);
                return presenter;
            }
            return PainterFor(window, frame, named + ", but " + declined);
        }
    }
    return FirstTaken(window, frame, 0, prefix);
}

std::unique_ptr<TFramePresenter> PresenterAfter(QWidget& window, const TScreenFrame& frame,
                                                std::unique_ptr<TFramePresenter> gaveUp)
{
    const std::string name = gaveUp->Name();
    const std::string stalled = gaveUp->Stalled();
    const std::string refused = gaveUp->Refused();
    // The window's surface is free for the next one only once this one has
    // let go of it.
    gaveUp.reset();
    const std::string because =
        name + (!stalled.empty()   ? " stalled: " + stalled
                : !refused.empty() ? " gave up midway: " + refused
                                   : " refused by the server midway");
    if (stalled.empty())
        return PainterFor(window, frame, because);
    return FirstTaken(window, frame, EntryNamed(name) + 1, because);
}

} // namespace prismara
