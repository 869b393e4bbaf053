#pragma once
// Which presenter a saver window gets: the best the display can take, unless
// PRISMARA_PRESENTER names one (for tests, and for a user who meets a bug of
// a server). Whatever is chosen, the presenter says why
// (TFramePresenter::Reason).

#include "host/present/FramePresenter.h"
#include "host/present/RunsOnWayland.h"

#include <memory>
#include <string>

class QWidget;

namespace prismara {

// The presenter for the window's frames, once its native window exists: the
// first of the table of presenters that the display takes, in the order of
// trying: x11-tile (the X server repeats the tile), wayland-tile (a grid of
// surfaces shows one block), wayland-surface (the whole frame on the
// window's own surface, which a compositor that draws in software can show
// without compositing), painter. PRISMARA_PRESENTER=NAME takes that entry
// where it can be made at all (else the painter, saying why). The presenter
// says why it was chosen: each entry before it that declined, with its
// reason. The window and the frame must outlive the presenter.
std::unique_ptr<TFramePresenter> ChoosePresenter(QWidget& window, const TScreenFrame& frame);

// The painter, for why the window has no better presenter.
std::unique_ptr<TFramePresenter> PainterFor(QWidget& window, const TScreenFrame& frame, std::string why);

// The presenter that takes over from one that gave up midway: for one that
// stalled, the next in the order of trying that the display takes (the
// Wayland grid, whose compositor culls the surface its callbacks are asked
// on, gives way to the window's own surface); for one the server refused,
// the painter; saying why. The presenter that gave up goes first, so that
// the window's surface is free for the next one.
std::unique_ptr<TFramePresenter> PresenterAfter(QWidget& window, const TScreenFrame& frame,
                                                std::unique_ptr<TFramePresenter> gaveUp);

} // namespace prismara
