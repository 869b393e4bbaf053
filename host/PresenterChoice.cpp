/*
 * Picks the object that puts a saver window's frames on the screen and replaces it when it gives
 * up. A tile presenter is tried first, and a failed try hands its reason to the painter, so both
 * public choosers end with a presenter and not with null. The reasons are built up as text along
 * the way, each step adding to what the one before it found.
 */
#include "host/PresenterChoice.h"

#include "host/FramePainter.h"
#include "host/UWaylandTile.h"
#include "host/UX11Tile.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace prismara {

namespace {

constexpr const char* kForced = "PRISMARA_PRESENTER";

// The tile presenter, or the painter saying why not; prefix goes before the
// reason.
std::unique_ptr<TFramePresenter> TileOrPainter(QWidget& window, const TScreenFrame& frame, const std::string& prefix)
{
    std::string declined;
    if (std::unique_ptr<TX11Tile> tile = TX11Tile::Create(window, declined))
        return tile;
    return PainterFor(window, frame, prefix + declined);
}

// The same for the Wayland tile presenter.
std::unique_ptr<TFramePresenter> WaylandOrPainter(QWidget& window, const TScreenFrame& frame,
                                                  const std::string& prefix, bool wholeSurface = false)
{
    // Tested before Create, so a forced Wayland presenter on another platform ends in the painter
    // without touching Wayland.
    if (!RunsOnWayland())
        return PainterFor(window, frame, prefix + "not Wayland");
    std::string declined;
    if (std::unique_ptr<TWaylandTile> tile = TWaylandTile::Create(window, declined, wholeSurface))
        return tile;
    return PainterFor(window, frame, prefix + declined);
}

} // namespace

std::unique_ptr<TFramePresenter> PainterFor(QWidget& window, const TScreenFrame& frame, std::string why)
{
    return std::make_unique<TFramePainter>(window, frame, std::move(why));
}

bool RunsOnWayland()
{
    // A prefix match, so that variants such as "wayland-egl" count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::unique_ptr<TFramePresenter> ChoosePresenter(QWidget& window, const TScreenFrame& frame)
{
    const char* forced = std::getenv(kForced);
    // A string_view must not be made from null; an unset variable and an empty one are treated
    // alike from here on.
    const std::string_view wanted = forced ? forced : "";
    std::unique_ptr<TFramePresenter> chosen;
    const std::string named = std::string(kForced) + "=" + std::string(wanted);
    if (wanted == "painter")
        return PainterFor(window, frame, named);
    if (wanted == "x11-tile")
        chosen = TileOrPainter(window, frame, named + ", but ");
    else if (wanted == "wayland")
        chosen = WaylandOrPainter(window, frame, named + ", but ");
    else if (wanted == "wayland-surface")
        chosen = WaylandOrPainter(window, frame, named + ", but ", true);
    // Set for each tile name above, even when the painter had to step in; only an empty or unknown
    // name gets past this.
    if (chosen) {
        chosen->SetChosenBecause(named);
        return chosen;
    }
    std::string prefix;
    if (!wanted.empty())
        prefix = named + " is not a presenter; ";
    // With the variable set to "foo" the reason reads "PRISMARA_PRESENTER=foo is not a presenter;
    // it is the first the display takes".
    chosen = RunsOnWayland() ? WaylandOrPainter(window, frame, prefix) : TileOrPainter(window, frame, prefix);
    chosen->SetChosenBecause(prefix + "it is the first the display takes");
    return chosen;
}

std::unique_ptr<TFramePresenter> PresenterAfter(QWidget& window, const TScreenFrame& frame,
                                                std::unique_ptr<TFramePresenter> gaveUp)
{
    // Both texts are copied out first, as the reset destroys the object they come from.
    const std::string path = gaveUp->PathName();
    const std::string stalled = gaveUp->Stalled();
    gaveUp.reset();
    if (stalled.empty())
        return PainterFor(window, frame, path + " refused by the server midway");
    std::string because = path + " stalled: " + stalled;
    if (path == "wayland-tile") {
        std::string declined;
        if (std::unique_ptr<TWaylandTile> surface = TWaylandTile::Create(window, declined, true)) {
            surface->SetChosenBecause(because);
            return surface;
        }
        // Keeps both failures for the painter: "wayland-tile stalled: A; wayland-surface: B".
        because += "; wayland-surface: " + declined;
    }
    return PainterFor(window, frame, because);
}

} // namespace prismara
