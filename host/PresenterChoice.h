#pragma once
// Which presenter a saver window gets: the best the display can take, unless
// PRISMARA_PRESENTER names one (for tests, and for a user who meets a bug of
// a server). Whatever is chosen, the presenter says why it is not a better
// one (TFramePresenter::Shortfall).

#include "host/FramePresenter.h"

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

// The presenter that takes over from one that gave up midway: the next one
// in the order of trying for a presenter that stalled (the Wayland grid,
// whose compositor sent it no frame callbacks, gives way to the window's
// own surface), else the painter, saying why. The presenter that gave up
// goes first, so that the window's surface is free for the next one.
std::unique_ptr<TFramePresenter> PresenterAfter(QWidget& window, const TScreenFrame& frame,
                                                std::unique_ptr<TFramePresenter> gaveUp);

// The toolkit runs on a Wayland compositor (Qt's wayland platform), where the
// saver covers every output but has no preview: a Wayland client cannot draw
// inside another program's X11 window.
bool RunsOnWayland();

} // namespace prismara
