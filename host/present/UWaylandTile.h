#pragma once
// How the saver window's frames reach a Wayland output without copying them.
// A Wayland client cannot have the compositor repeat a tile, but it can show
// one buffer on many surfaces: the tile, widened to a block of a few hundred
// pixels a side, is written once a frame into a buffer of our own shared
// memory, and a grid of subsurfaces of the window, anchored at its top-left
// corner, all show that buffer. The client's cost a frame then no longer grows
// with the output.
//
// The window is one of our own, on the saver's own connection
// (TWaylandConnection), full screen on the output of the toolkit window's
// screen; the toolkit's window stays off the screen while it shows frames,
// and its input comes through TWaylandInput. The toolkit's connection is read
// by two threads of its own, which every event would wake; ours is read on
// the main thread, when it has events. The window's own surface shows one
// colour over the whole window until the grid shows a frame, and then
// shrinks to one pixel under the first cell: a compositor that draws in
// software then draws each output pixel once a frame instead of twice.
//
// A frame goes to the compositor only once it has taken the previous one (a
// frame callback): an output that shows something else, or is switched off,
// asks for no frames and so costs nothing. The callback is asked for on a
// surface the compositor paints whenever the saver is seen. The protocol lets
// a compositor hold back the callbacks of a surface that is not visible in
// any way, "completely obscured by other opaque surfaces" among them, and
// bare mutter does so for the window's own surface, which lies wholly under
// the grid. The grid's first cell, at the window's top-left corner, lies
// over everything of ours and shows a new buffer with every frame: a
// compositor that paints the saver at all paints it. (With the whole frame
// on the window's surface that surface is the one.) Should a frame still
// wait seconds for its callback, a watchdog asks for one on our other
// surface (the window's own under the grid): a compositor that answers that
// one and not the first paints us but culls the surface we asked on, and the
// grid gives up (Stalled) for the window's own surface, which waits for its
// callbacks as well. A compositor that answers neither shows nobody the
// saver, and nothing more is drawn or asked: nothing ever draws for a
// surface nobody sees.

#include "host/present/FramePresenter.h"
#include "host/present/WaylandBufferPool.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QScreen;
class QWidget;
struct wl_buffer;
struct wl_callback;
struct wl_output;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;

namespace prismara {

class TWaylandConnection;

class TWaylandTile : public TFramePresenter {
public:
    // A presenter with a window of its own for the widget, which must
    // outlive it and stays hidden, or none where the compositor lacks what it
    // needs, with the reason in declined. With wholeSurface the grid gives way to the window's own
    // surface, which shows the whole frame drawn into two buffers of ours:
    // more work for us (every pixel written each frame) and twice the
    // frame's memory, but a compositor that draws in software can show one
    // opaque full-screen surface without compositing anything.
    static std::unique_ptr<TWaylandTile> Create(QWidget& window, std::string& declined, bool wholeSurface = false);
    ~TWaylandTile() override;
    TWaylandTile(const TWaylandTile&) = delete;
    TWaylandTile& operator=(const TWaylandTile&) = delete;

    // Before the toolkit starts: the saver's windows need no GL, and loading
    // Qt's GL buffer integration only to decide on window decorations the
    // saver never has costs tens of megabytes. Values the user set stay.
    static void PrepareEnvironment();

    // The same as TX11Tile's: the frame's tile, widened to the block, on the
    // grid. False when the compositor refused what the frame needs, or the
    // presenter stalled: the frame is then whole in the composer's
    // FrameImage, and the presenter is of no further use. A frame that finds
    // the presenter not taking frames is left out.
    bool ShowFrame(TScreenFrame& frame) override;
    // Shows the window again: the last frame, the colour before the first.
    void Paint(const QRegion& area) override;
    bool PaintsOnScreen() const override { return true; }
    bool ShowsOwnWindow() const override { return true; }
    // Full screen on the compositor's output for the screen.
    void Cover(QScreen* screen) override;
    const char* Name() const override { return whole_ ? "wayland-surface" : "wayland-tile"; }
    const char* PathName() const override { return Name(); }
    std::string Shortfall() const override { return {}; }
    std::string Stalled() const override { return stalled_; }
    std::string Refused() const override { return refused_; }
    // The window is exposed and the compositor has taken the last frame and
    // handed back a buffer to write the next one into.
    bool TakesFrames() override;

    // For the listeners of the frame callback and the window.
    static void OnFrameDoneThunk(void* data, wl_callback* callback, std::uint32_t time);
    static void OnConfigureThunk(void* data, std::uint32_t serial);
    static void OnToplevelSizeThunk(void* data, std::int32_t width, std::int32_t height);
    static void OnCloseThunk(void* data);

    // The block side for a tile side, a window side and the window's scale:
    // whole tiles, at least TX11Tile's block and large enough that six
    // blocks lie along the side, more on sides over 2160 pixels so that a
    // block stays within the processor's cache, but never more than ten (so
    // the cells, and the requests a frame, stay few as the screen grows),
    // made a multiple of the scale so that every subsurface lies on whole
    // pixels of the output.
    static int BlockSide(int tileSide, int windowSide, int scale);

private:
    struct Cell {
        wl_surface* surface = nullptr;
        wl_subsurface* subsurface = nullptr;
        wp_viewport* viewport = nullptr;
        int left = 0; // in the window, logical pixels
        int top = 0;
    };

    TWaylandTile() = default;
    bool Start(QWidget& window, std::string& declined);
    // After the connection's events: the window's configuration answered,
    // the watchdog's probe judged, and the ready handler run when there is
    // cause.
    void Dispatch();
    void AfterEvents();
    bool Exposed() const;
    bool ReadyNow() const;
    // The window's size in device pixels, as the compositor gave it, and its
    // scale, as the toolkit has it for the screen.
    void WindowGeometry(int& width, int& height, int& scale) const;
    qreal Ratio() const;
    bool MakeBlock(int width, int height);
    void FreeBlock() noexcept;
    bool MakeBackground(QColor colour, int scale);
    void FreeGrid() noexcept;
    void LayOutGrid(int windowWidth, int windowHeight, int scale);
    // Commits the window surface (and with it the grid).
    void CommitWindow();
    // Asks for the frame callback on the surface that shows the frame; before
    // AttachToGrid commits it.
    void AskForCallback();
    // A frame went out: the compositor has seconds to call back.
    void ArmWatchdog();
    void WatchdogFired();
    void Probe();
    // Where the frame callbacks are asked for: the grid's first cell, or the
    // window's own surface when it shows the whole frame.
    wl_surface* CallbackSurface() const;
    void AttachToGrid(int buffer);
    // The window's surface over the whole window, or at one pixel once the
    // grid covers it.
    void SizeWindowSurface();

    QWidget* widget_ = nullptr;
    QPointer<QScreen> screen_; // the one the window covers
    std::shared_ptr<TWaylandConnection> connection_;
    std::uint64_t eventsHandle_ = 0;
    std::uint64_t inputWindow_ = 0;
    wl_surface* window_ = nullptr; // our window's own surface
    wp_viewport* windowViewport_ = nullptr;
    xdg_surface* shellSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_output* output_ = nullptr; // full screen on it; none: where the compositor likes
    bool fullScreenAsked_ = false;
    bool configured_ = false;       // the compositor configured the window, and we answered
    bool configurePending_ = false; // a configuration to answer after the dispatch
    bool closeAsked_ = false;       // the compositor asked the window to close
    std::uint32_t configureSerial_ = 0;
    int askedWidth_ = 0; // the compositor's size for the window, logical pixels; 0 leaves it to us
    int askedHeight_ = 0;
    wl_callback* frameCallback_ = nullptr;
    // What our calls from the event loop hang on; they go with it.
    std::unique_ptr<QObject> context_;

    // The one-colour buffer under the grid.
    wl_buffer* background_ = nullptr;
    int backgroundScale_ = 0;
    QColor backgroundColour_;
    bool backgroundShown_ = false;
    int windowWidth_ = -1;  // the window as the grid and the background cover it,
    int windowHeight_ = -1; // in device pixels
    int scale_ = 1;

    // The block: three buffers of one pool (two for the whole frame), used in
    // turn as the compositor hands them back.
    TWaylandBufferPool pool_;
    int bufferCount_ = 3;
    bool whole_ = false; // the whole frame on the window's surface, no grid
    int current_ = -1; // the buffer the grid shows; -1 before the first frame
    // Why the last frame could not be shown (no memory for the buffers).
    std::string refused_;
    std::vector<Cell> grid_;
    bool gridShown_ = false;       // the cells show the block
    int windowSurfaceFull_ = -1;   // as last asked: 1 the whole window, 0 one pixel

    bool wantReady_ = true; // someone found us not ready and waits

    // The watchdog: a frame that waits seconds for its callback has one asked
    // on our other surface (Probe); a compositor that answers that one only
    // has stalled us.
    std::unique_ptr<QTimer> watchdog_;
    std::chrono::steady_clock::time_point lastSent_;
    wl_callback* probeCallback_ = nullptr;
    bool probeAnswered_ = false;
    std::string stalled_;
};

} // namespace prismara
