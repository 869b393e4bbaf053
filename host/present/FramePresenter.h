#pragma once
// How a saver window's frames reach the screen. One composer makes the frame
// for every window; each window has a presenter that puts it on its screen:
// the painter (QPainter into Qt's backing store, wherever Qt draws) or one
// that lets the display repeat the tile itself (TX11Tile on X11, TWaylandTile
// on a Wayland compositor). The window asks for a presenter once, as soon as
// it is shown, through ChoosePresenter (host/present/PresenterChoice.h), and takes
// the next one in the order of trying when the one it has gives up.

#include <QRegion>

#include <functional>
#include <string>
#include <utility>

class QScreen;

namespace prismara {

class TSaverRun;

// The frame every saver window shows, kept by the main window.
struct TScreenFrame {
    TSaverRun* run = nullptr;       // none before the first activation
    bool ready = false;             // the composer holds a frame to show
    bool whole = false;             // FrameImage holds the whole frame, not only its tile
};

// Completes the frame the run made as a tile only into FrameImage, once for
// every window that paints it (defined beside the painter, which needs it;
// a presenter that gives up hands it over so).
void CompleteFrameImage(TScreenFrame& frame);

class TFramePresenter {
public:
    virtual ~TFramePresenter() = default;

    // Shows the frame the window had the run make last: its tile, and the
    // whole frame in FrameImage where frame.whole says so (CompleteFrameImage
    // makes it, once for every window that needs it). What the run throws
    // passes on, and the window keeps what it showed. False when this
    // presenter cannot go on (the display refused what the frame needs, or
    // it stalled): the frame is then whole in FrameImage, and the next
    // presenter in the order of trying shows it.
    virtual bool ShowFrame(TScreenFrame& frame) = 0;

    // Paints the area again (in the window's own, possibly scaled, pixels):
    // the last frame where it lies, the button face elsewhere and before the
    // first frame.
    virtual void Paint(const QRegion& area) = 0;

    // True when the presenter draws on the window itself, without Qt's paint
    // engine and backing store.
    virtual bool PaintsOnScreen() const = 0;
    // True when the presenter shows the frames in a window of its own, and
    // the toolkit's window stays off the screen while it does (the Wayland
    // presenters); Cover then puts that window full screen on the screen.
    virtual bool ShowsOwnWindow() const { return false; }
    virtual void Cover(QScreen* /*screen*/) {}

    // The presenter's name in the table of presenters (host/PresenterChoice):
    // what PRISMARA_PRESENTER takes and the frame report's presenter line
    // prints ("x11-tile", "wayland-tile", "wayland-surface", "painter").
    virtual const char* Name() const = 0;
    // How the frames go to the screen, for the frame report's path line:
    // "qpainter", "x11-tile shm", "x11-tile", "wayland-tile",
    // "wayland-surface".
    virtual const char* PathName() const = 0;
    // Why the frames do not take a better way than this one ("visual depth
    // 16", "no MIT-SHM: tile sent in requests", "Wayland"); empty when none
    // is better.
    virtual std::string Shortfall() const = 0;

    // Why this presenter shows the frames, for the frame report: what keeps
    // it from its best way (Shortfall), else how the choice was made: the
    // entries before it that declined, each with its reason, or
    // "PRISMARA_PRESENTER=x11-tile", or "it is the first the display takes".
    std::string Reason() const
    {
        std::string why = Shortfall();
        return why.empty() ? chosenBecause_ : why;
    }
    void SetChosenBecause(std::string why) { chosenBecause_ = std::move(why); }

    // Why a presenter that could go on as far as the display is concerned
    // gave up (ShowFrame false) all the same; empty when the display refused
    // what the frame needs.
    virtual std::string Stalled() const { return {}; }
    // Why the display or the system refused what the frame needed, where the
    // presenter knows more than that ("no buffers for the block: Cannot
    // allocate memory").
    virtual std::string Refused() const { return {}; }

    // Whether a frame shown now reaches anybody: not while the compositor
    // has not taken the last one or shows something else on the output, nor
    // while the monitor is off or the window wholly covered. A presenter
    // that says no calls the handler (from the event loop, never inside a
    // call of ours) once it takes frames again.
    virtual bool TakesFrames() { return true; }
    void SetTakesFramesAgain(std::function<void()> handler) { takesFramesAgain_ = std::move(handler); }

protected:
    void TakesFramesAgain() const
    {
        if (takesFramesAgain_)
            takesFramesAgain_();
    }

private:
    std::function<void()> takesFramesAgain_;
    std::string chosenBecause_;
};

} // namespace prismara
