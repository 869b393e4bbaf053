#pragma once
// How the saver window's frames reach a Wayland output without copying them.
// A Wayland client cannot have the compositor repeat a tile, but it can show
// one buffer on many surfaces: the tile, widened to a block of a few hundred
// pixels a side, is written once a frame into a buffer of our own shared
// memory, and a grid of subsurfaces of the window, anchored at its top-left
// corner, all show that buffer. The client's cost a frame then no longer grows
// with the output. Qt keeps the window, its keyboard and its place on the
// output. Its own surface shows one colour over the whole window until the
// grid shows a frame, and then shrinks to one pixel under the first cell: a
// compositor that draws in software then draws each output pixel once a
// frame instead of twice. The pointer over the cells is read by
// TWaylandGridPointer.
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
#include <QRegion>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;
struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_shm_pool;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;

namespace prismara {

class TWaylandGridPointer;

class TWaylandTile : public TFramePresenter {
public:
    // A presenter for the widget's window, which must exist and must outlive
    // it, or none where the compositor lacks what it needs, with the reason
    // in declined. With wholeSurface the grid gives way to the window's own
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
    const char* Name() const override { return whole_ ? "wayland-surface" : "wayland-tile"; }
    const char* PathName() const override { return Name(); }
    std::string Shortfall() const override { return {}; }
    std::string Stalled() const override { return stalled_; }
    std::string Refused() const override { return refused_; }
    // The window is exposed and the compositor has taken the last frame and
    // handed back a buffer to write the next one into.
    bool TakesFrames() override;

    // For the listener of the frame callback.
    static void OnFrameDoneThunk(void* data, wl_callback* callback, std::uint32_t time);

    // The block side for a tile side, a window side and the window's scale:
    // whole tiles, at least TX11Tile's block and large enough that at most
    // six blocks lie along the side (so the cells, and the requests a frame,
    // stay about flat as the screen grows), made a multiple of the scale so
    // that every subsurface lies on whole pixels of the output.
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
    // The events our queue got since the last look, read by the toolkit's
    // reader; runs the ready handler when there is cause.
    void Dispatch();
    bool Exposed() const;
    bool ReadyNow() const;
    // The window's size in device pixels and its scale, as the toolkit has it.
    void WindowGeometry(int& width, int& height, int& scale) const;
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
    void Probe();
    // Where the frame callbacks are asked for: the grid's first cell, or the
    // window's own surface when it shows the whole frame.
    wl_surface* CallbackSurface() const;
    void AttachToGrid(int buffer);
    // The window's surface over the whole window, or at one pixel once the
    // grid covers it.
    void SizeWindowSurface();

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    QWidget* widget_ = nullptr;
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wl_surface* window_ = nullptr; // the toolkit's surface, through a wrapper on our queue
    wp_viewport* windowViewport_ = nullptr;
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
    std::unique_ptr<TWaylandGridPointer> pointer_;

    bool wantReady_ = true;    // someone found us not ready and waits
    bool readyQueued_ = false; // the handler is on its way through the event loop

    // The watchdog: a frame that waits seconds for its callback has one asked
    // on our other surface (Probe); a compositor that answers that one only
    // has stalled us.
    std::unique_ptr<QTimer> watchdog_;
    wl_callback* probeCallback_ = nullptr;
    bool probeAnswered_ = false;
    std::string stalled_;
};

} // namespace prismara
