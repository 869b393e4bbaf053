#include "host/present/PresenterChoice.h"

#include "host/present/FramePainter.h"
#include "host/present/UWaylandTile.h"
#include "host/present/UX11Tile.h"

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
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::unique_ptr<TFramePresenter> ChoosePresenter(QWidget& window, const TScreenFrame& frame)
{
    const char* forced = std::getenv(kForced);
    const std::string_view wanted = forced ? forced : "";
    if (wanted == "painter")
        return PainterFor(window, frame, std::string(kForced) + "=painter");
    if (wanted == "x11-tile")
        return TileOrPainter(window, frame, std::string(kForced) + "=x11-tile, but ");
    if (wanted == "wayland")
        return WaylandOrPainter(window, frame, std::string(kForced) + "=wayland, but ");
    if (wanted == "wayland-surface")
        return WaylandOrPainter(window, frame, std::string(kForced) + "=wayland-surface, but ", true);
    std::string prefix;
    if (!wanted.empty())
        prefix = std::string(kForced) + "=" + std::string(wanted) + " is not a presenter; ";
    if (RunsOnWayland())
        return WaylandOrPainter(window, frame, prefix);
    return TileOrPainter(window, frame, prefix);
}

std::unique_ptr<TFramePresenter> PainterAfter(QWidget& window, const TScreenFrame& frame,
                                              const TFramePresenter& gaveUp)
{
    return PainterFor(window, frame, std::string(gaveUp.PathName()) + " refused by the server midway");
}

} // namespace prismara
