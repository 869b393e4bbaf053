#pragma once
// Which presenter a saver window gets: the best the display can take, unless
// PRISMARA_PRESENTER names one (for tests, and for a user who meets a bug of
// a server). Whatever is chosen, the presenter says why it is not a better
// one (TFramePresenter::Shortfall).

#include "host/present/FramePresenter.h"
#include "host/present/RunsOnWayland.h"

#include <memory>
#include <string>

class QWidget;

namespace prismara {

// The presenter for the window's frames, once its native window exists:
// the X11 tile presenter where the display takes it, on a Wayland compositor
// the Wayland tile presenter where the compositor takes it, else the painter.
// PRISMARA_PRESENTER=painter forces the painter; PRISMARA_PRESENTER=x11-tile
// or =wayland that tile presenter where it can be made at all (else the
// painter, saying why); PRISMARA_PRESENTER=wayland-surface the Wayland
// presenter drawing whole frames into one surface, for a compositor that
// draws in software. The window and the frame must outlive the presenter.
std::unique_ptr<TFramePresenter> ChoosePresenter(QWidget& window, const TScreenFrame& frame);

// The painter, for why the window has no better presenter.
std::unique_ptr<TFramePresenter> PainterFor(QWidget& window, const TScreenFrame& frame, std::string why);

// A painter that takes over from a presenter that gave up midway.
std::unique_ptr<TFramePresenter> PainterAfter(QWidget& window, const TScreenFrame& frame,
                                              const TFramePresenter& gaveUp);

} // namespace prismara
