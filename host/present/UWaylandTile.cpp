#include "host/present/UWaylandTile.h"

#include "engine/UMakeImage.h"
#include "host/present/UX11Tile.h"
#include "host/present/WaylandBufferPool.h"
#include "host/present/WaylandConnection.h"
#include "host/present/WaylandInput.h"
#include "run/SaverRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace prismara {

namespace {

// How long a frame may wait for its callback before the watchdog asks on our
// other surface. A compositor answers within a refresh or two; this is for
// one that does not, and costs one request when nobody watches.
constexpr int kCallbackWatchdogMs = 3000;
// Blocks along each side of the window (BlockSide): at least kFewestAlong,
// more where a block would be wider than kWidestBlock device pixels, and at
// most kMostAlong.
constexpr int kFewestAlong = 6;
constexpr int kMostAlong = 10;
constexpr int kWidestBlock = 360;
// The largest window side taken from the compositor, in logical pixels.
constexpr std::int32_t kLargestWindowSide = 1 << 15;

const wl_callback_listener kFrameListener = {
    [](void* data, wl_callback* callback, std::uint32_t time) {
        TWaylandTile::OnFrameDoneThunk(data, callback, time);
    },
};

const xdg_surface_listener kShellSurfaceListener = {
    [](void* data, xdg_surface*, std::uint32_t serial) { TWaylandTile::OnConfigureThunk(data, serial); },
};

const xdg_toplevel_listener kToplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        TWaylandTile::OnToplevelSizeThunk(data, width, height);
    },
    [](void* data, xdg_toplevel*) { TWaylandTile::OnCloseThunk(data); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {}, // configure bounds
    [](void*, xdg_toplevel*, wl_array*) {},                  // window manager capabilities
};

// The application id the toolkit gives its own windows, so that a
// compositor's rules for the saver's windows still find them.
QString AppId()
{
    QString name = QGuiApplication::desktopFileName();
    if (!name.isEmpty()) {
        if (name.endsWith(QLatin1String(".desktop")))
            name.chop(8);
        return name;
    }
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    QStringList domain = QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (domain.isEmpty())
        return program;
    std::reverse(domain.begin(), domain.end());
    return domain.join(QLatin1Char('.')) + QLatin1Char('.') + program;
}

} // namespace

void TWaylandTile::PrepareEnvironment()
{
    // Qt loads its GL buffer integration to learn whether it may draw
    // decorations; the saver's windows are frameless and draw without GL.
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
    setenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "shm", 0);
}

int TWaylandTile::BlockSide(int tileSide, int windowSide, int scale)
{
    int side = TX11Tile::BlockSide(tileSide, windowSide);
    if (side <= 0)
        return side;
    // Every cell costs three requests a frame (attach, damage, commit), each
    // a heap-allocated closure on the way out, and the compositor's work for
    // a surface; every block pixel costs a write, and a block larger than
    // the processor's cache costs more than its pixels, as it pushes out
    // everything else the frame needs. Six cells a side (36 cells, 109
    // requests a frame) measured cheapest up to 1080p; at 4K blocks of a
    // sixth of the screen (640x360, 0.9 MB) took 60 us a frame to write
    // against 30 us for an eighth, for 7 us more of requests, so larger
    // screens get narrower blocks, up to ten a side.
    const int along = std::clamp((windowSide + kWidestBlock - 1) / kWidestBlock, kFewestAlong, kMostAlong);
    const int covering = (windowSide + tileSide - 1) / tileSide;
    const int wanted = ((windowSide + along - 1) / along + tileSide - 1) / tileSide;
    side = std::max(side, tileSide * std::min(wanted, covering));
    if (scale <= 1)
        return side;
    // Whole tiles, and a whole number of output pixels a side.
    while (side % scale != 0)
        side += tileSide;
    return side;
}

std::unique_ptr<TWaylandTile> TWaylandTile::Create(QWidget& window, std::string& declined, bool wholeSurface)
{
    std::unique_ptr<TWaylandTile> presenter(new TWaylandTile());
    presenter->whole_ = wholeSurface;
    // The grid's compositor may still read the last buffer while a cell
    // shows the one before; one surface scanned out needs two.
    presenter->bufferCount_ = wholeSurface ? 2 : 3;
    if (!presenter->Start(window, declined))
        return nullptr;
    return presenter;
}

bool TWaylandTile::Start(QWidget& window, std::string& declined)
{
    widget_ = &window;
    screen_ = window.screen();
    const qreal ratio = Ratio();
    if (std::abs(ratio - std::round(ratio)) > 1e-6 || ratio < 1) {
        declined = "the window's scale is not a whole number";
        return false;
    }
    connection_ = TWaylandConnection::Shared(declined);
    if (!connection_)
        return false;

    // A window of our own, full screen on the screen of the toolkit's
    // window, which stays off the screen while this one shows the frames.
    window_ = wl_compositor_create_surface(connection_->Compositor());
    windowViewport_ = wp_viewporter_get_viewport(connection_->Viewporter(), window_);
    shellSurface_ = xdg_wm_base_get_xdg_surface(connection_->Shell(), window_);
    xdg_surface_add_listener(shellSurface_, &kShellSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(shellSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, window.windowTitle().toUtf8().constData());
    xdg_toplevel_set_app_id(toplevel_, AppId().toUtf8().constData());
    Cover(window.screen());
    wl_surface_commit(window_); // without a buffer: the compositor configures the window first

    inputWindow_ = connection_->Input().AddWindow(window, [this](wl_surface* surface, QPointF& offset) {
        if (surface == window_) {
            offset = QPointF(0, 0);
            return true;
        }
        for (const Cell& cell : grid_) {
            if (cell.surface == surface) {
                offset = QPointF(cell.left, cell.top);
                return true;
            }
        }
        return false;
    });
    context_ = std::make_unique<QObject>();
    eventsHandle_ = connection_->OnEvents([this] { Dispatch(); });
    connection_->Flush();
    return true;
}

void TWaylandTile::Cover(QScreen* screen)
{
    if (!toplevel_)
        return;
    screen_ = screen;
    wl_output* output = connection_->OutputFor(screen);
    if (fullScreenAsked_ && output == output_)
        return;
    output_ = output;
    fullScreenAsked_ = true;
    xdg_toplevel_set_fullscreen(toplevel_, output_);
    connection_->Flush();
}

TWaylandTile::~TWaylandTile()
{
    watchdog_.reset();
    context_.reset();
    if (!connection_)
        return;
    connection_->RemoveOnEvents(eventsHandle_);
    connection_->Input().RemoveWindow(inputWindow_);
    if (probeCallback_)
        wl_callback_destroy(probeCallback_);
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    FreeGrid();
    FreeBlock();
    if (background_)
        wl_buffer_destroy(background_);
    if (windowViewport_)
        wp_viewport_destroy(windowViewport_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (shellSurface_)
        xdg_surface_destroy(shellSurface_);
    if (window_)
        wl_surface_destroy(window_);
    connection_->Flush();
}

void TWaylandTile::OnConfigureThunk(void* data, std::uint32_t serial)
{
    auto* self = static_cast<TWaylandTile*>(data);
    // Answered once the whole batch is in (AfterEvents): the answer goes with
    // a commit, which does not belong inside the dispatch.
    self->configureSerial_ = serial;
    self->configurePending_ = true;
}

void TWaylandTile::OnCloseThunk(void* data)
{
    static_cast<TWaylandTile*>(data)->closeAsked_ = true;
}

void TWaylandTile::OnToplevelSizeThunk(void* data, std::int32_t width, std::int32_t height)
{
    auto* self = static_cast<TWaylandTile*>(data);
    // A compositor's size counts as far as any output goes; beyond that it
    // would only overflow the window's size in device pixels.
    self->askedWidth_ = std::clamp(width, 0, kLargestWindowSide);
    self->askedHeight_ = std::clamp(height, 0, kLargestWindowSide);
}

void TWaylandTile::OnFrameDoneThunk(void* data, wl_callback* callback, std::uint32_t /*time*/)
{
    auto* self = static_cast<TWaylandTile*>(data);
    wl_callback_destroy(callback);
    if (self->frameCallback_ == callback)
        self->frameCallback_ = nullptr;
    if (self->probeCallback_ == callback) {
        self->probeCallback_ = nullptr;
        self->probeAnswered_ = true; // judged once the whole batch is in (Dispatch)
    }
}

void TWaylandTile::ArmWatchdog()
{
    if (!stalled_.empty() || whole_)
        return;
    // The wait counts from the last frame sent; a timer restarted with every
    // frame would cost more than the frame's own requests.
    lastSent_ = std::chrono::steady_clock::now();
    if (!watchdog_) {
        watchdog_ = std::make_unique<QTimer>();
        watchdog_->setSingleShot(true);
        QObject::connect(watchdog_.get(), &QTimer::timeout, context_.get(), [this] { WatchdogFired(); });
    }
    if (!watchdog_->isActive())
        watchdog_->start(kCallbackWatchdogMs);
}

void TWaylandTile::WatchdogFired()
{
    if (!frameCallback_)
        return; // called back: the next frame arms it again
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastSent_).count();
    if (waited < kCallbackWatchdogMs) {
        watchdog_->start(static_cast<int>(kCallbackWatchdogMs - waited));
        return;
    }
    Probe();
}

void TWaylandTile::Probe()
{
    connection_->DispatchPending();
    Dispatch();
    if (!frameCallback_ || probeCallback_ || !stalled_.empty() || grid_.empty())
        return;
    // No callback for seconds: either nobody sees the saver (another
    // workspace, an output switched off), which must cost nothing, or the
    // compositor paints us but culls the surface the callback was asked on.
    // A callback asked on our other surface tells them apart: a compositor
    // that answers it and not the first is painting us.
    wl_surface* other = CallbackSurface() == window_ ? grid_.front().surface : window_;
    probeCallback_ = wl_surface_frame(other);
    wl_callback_add_listener(probeCallback_, &kFrameListener, this);
    if (other != window_)
        wl_surface_commit(other); // kept until the window's commit
    wl_surface_commit(window_);
    connection_->Flush();
}

void TWaylandTile::AfterEvents()
{
    if (std::exchange(closeAsked_, false) && widget_) {
        // The compositor's close (a key binding of its own) closes the window
        // as it did the toolkit's: from the event loop, as the presenter may
        // go with it.
        QMetaObject::invokeMethod(widget_, [widget = QPointer<QWidget>(widget_)] {
            if (widget)
                widget->close();
        }, Qt::QueuedConnection);
    }
    if (std::exchange(configurePending_, false)) {
        xdg_surface_ack_configure(shellSurface_, configureSerial_);
        configured_ = true;
        // The window at its new size: the last frame, or the colour before
        // the first.
        Paint(QRegion());
    }
    if (std::exchange(probeAnswered_, false) && frameCallback_ && stalled_.empty()) {
        stalled_ = "the compositor paints the window but sent no frame callback for " +
                   std::string(CallbackSurface() == window_ ? "its own surface" : "the grid's first cell") +
                   " within " + std::to_string(kCallbackWatchdogMs / 1000) + " s";
        // The window takes a frame now, and hears that this presenter cannot
        // go on: from the event loop, since the presenter goes with it.
        wantReady_ = false;
        QMetaObject::invokeMethod(context_.get(), [this] { TakesFramesAgain(); }, Qt::QueuedConnection);
    }
}

void TWaylandTile::Dispatch()
{
    AfterEvents();
    if (!stalled_.empty() || !wantReady_ || !ReadyNow())
        return;
    // From the event loop already (the connection's events, the watchdog's
    // timer), and the last thing done here: the window may make the next
    // frame at once, or end this presenter.
    wantReady_ = false;
    TakesFramesAgain();
}

bool TWaylandTile::Exposed() const
{
    return configured_ && !connection_->Broken();
}

bool TWaylandTile::ReadyNow() const
{
    if (!Exposed() || frameCallback_)
        return false;
    if (pool_.Empty())
        return true; // the next frame makes its buffers
    return pool_.AnyFree();
}

bool TWaylandTile::TakesFrames()
{
    if (!stalled_.empty() || connection_->Broken())
        return true; // to be told so at the next frame
    connection_->DispatchPending();
    AfterEvents();
    const bool ready = ReadyNow();
    if (!ready)
        wantReady_ = true;
    return ready;
}

qreal TWaylandTile::Ratio() const
{
    // The toolkit's window is never shown, so it has no scale of its own:
    // the screen's it covers.
    return screen_ ? screen_->devicePixelRatio() : widget_->devicePixelRatioF();
}

void TWaylandTile::WindowGeometry(int& width, int& height, int& scale) const
{
    scale = std::max(1, static_cast<int>(std::lround(Ratio())));
    // The size the compositor gave the window, or, where it leaves that to
    // us, the screen's.
    const QSize screen = screen_ ? screen_->geometry().size() : widget_->size();
    width = (askedWidth_ > 0 ? askedWidth_ : screen.width()) * scale;
    height = (askedHeight_ > 0 ? askedHeight_ : screen.height()) * scale;
}

void TWaylandTile::FreeBlock() noexcept
{
    pool_.Free();
    current_ = -1;
}

bool TWaylandTile::MakeBlock(int width, int height)
{
    FreeGrid();
    FreeBlock();
    std::string why;
    if (!pool_.Make(connection_->Shm(), width, height, bufferCount_, why)) {
        refused_ = "no buffers for the block: " + why;
        return false;
    }
    return true;
}

bool TWaylandTile::MakeBackground(QColor colour, int scale)
{
    if (background_ && scale == backgroundScale_ && colour == backgroundColour_)
        return true;
    if (background_)
        wl_buffer_destroy(background_);
    background_ = nullptr;
    // One pixel of the window, at its scale.
    const std::size_t bytes = static_cast<std::size_t>(scale) * static_cast<std::size_t>(scale) * 4;
    std::uint8_t* bits = nullptr;
    std::string why;
    const int fd = TWaylandBufferPool::MemoryFile(bytes, bits, why);
    if (fd < 0) {
        refused_ = "no buffer for the window's colour: " + why;
        return false;
    }
    const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(colour.rgb() & 0xFFFFFF);
    for (std::size_t i = 0; i < bytes; i += 4)
        std::memcpy(bits + i, &pixel, 4);
    munmap(bits, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(connection_->Shm(), fd, static_cast<std::int32_t>(bytes));
    close(fd);
    background_ = wl_shm_pool_create_buffer(pool, 0, scale, scale, scale * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    backgroundScale_ = scale;
    backgroundColour_ = colour;
    backgroundShown_ = false;
    return true;
}

void TWaylandTile::FreeGrid() noexcept
{
    for (Cell& cell : grid_) {
        if (cell.viewport)
            wp_viewport_destroy(cell.viewport);
        wl_subsurface_destroy(cell.subsurface);
        wl_surface_destroy(cell.surface);
    }
    grid_.clear();
    gridShown_ = false;
    windowWidth_ = windowHeight_ = -1;
    windowSurfaceFull_ = -1;
}

void TWaylandTile::LayOutGrid(int windowWidth, int windowHeight, int scale)
{
    FreeGrid();
    windowWidth_ = windowWidth;
    windowHeight_ = windowHeight;
    scale_ = scale;

    if (whole_) {
        wp_viewport_set_destination(windowViewport_, -1, -1); // the frame's buffer, as it is
        return;
    }
    const int blockWidth = pool_.Width();
    const int blockHeight = pool_.Height();
    if (blockWidth <= 0 || blockHeight <= 0)
        return;
    for (int top = 0; top < windowHeight; top += blockHeight) {
        for (int left = 0; left < windowWidth; left += blockWidth) {
            Cell cell;
            cell.surface = wl_compositor_create_surface(connection_->Compositor());
            cell.subsurface = wl_subcompositor_get_subsurface(connection_->Subcompositor(), cell.surface, window_);
            cell.left = left / scale;
            cell.top = top / scale;
            wl_subsurface_set_position(cell.subsurface, cell.left, cell.top);
            wl_surface_set_buffer_scale(cell.surface, scale);
            const int width = std::min(blockWidth, windowWidth - left);
            const int height = std::min(blockHeight, windowHeight - top);
            if (width < blockWidth || height < blockHeight) {
                // The last column and row end at the window's edge.
                cell.viewport = wp_viewporter_get_viewport(connection_->Viewporter(), cell.surface);
                wp_viewport_set_source(cell.viewport, 0, 0, wl_fixed_from_int(width / scale),
                                       wl_fixed_from_int(height / scale));
                wp_viewport_set_destination(cell.viewport, width / scale, height / scale);
            }
            grid_.push_back(cell);
        }
    }
}

void TWaylandTile::AttachToGrid(int buffer)
{
    if (whole_) {
        AskForCallback();
        wl_surface_set_buffer_scale(window_, scale_);
        wl_surface_attach(window_, pool_.Buffer(buffer), 0, 0);
        wl_surface_damage_buffer(window_, 0, 0, INT32_MAX, INT32_MAX);
        return;
    }
    for (const Cell& cell : grid_) {
        if (&cell == &grid_.front())
            AskForCallback();
        wl_surface_attach(cell.surface, pool_.Buffer(buffer), 0, 0);
        wl_surface_damage_buffer(cell.surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(cell.surface); // kept until the window's commit
    }
    gridShown_ = !grid_.empty();
}

void TWaylandTile::SizeWindowSurface()
{
    if (whole_)
        return;
    const int full = gridShown_ ? 0 : 1;
    if (full == windowSurfaceFull_)
        return;
    windowSurfaceFull_ = full;
    // The background is one pixel of the window at its scale, so without a
    // viewport's size it covers exactly one pixel, under the first cell.
    if (full)
        wp_viewport_set_destination(windowViewport_, std::max(1, windowWidth_ / scale_),
                                    std::max(1, windowHeight_ / scale_));
    else
        wp_viewport_set_destination(windowViewport_, -1, -1);
}

wl_surface* TWaylandTile::CallbackSurface() const
{
    // PRISMARA_WAYLAND_CALLBACK_ON_WINDOW=1 asks on the window's own surface
    // under the grid instead, which some compositors never paint: for the
    // tests of the watchdog, against a compositor that culls.
    static const bool onWindow = [] {
        const char* text = std::getenv("PRISMARA_WAYLAND_CALLBACK_ON_WINDOW");
        return text && std::strcmp(text, "1") == 0;
    }();
    return whole_ || grid_.empty() || onWindow ? window_ : grid_.front().surface;
}

void TWaylandTile::AskForCallback()
{
    if (frameCallback_)
        return;
    frameCallback_ = wl_surface_frame(CallbackSurface());
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
}

void TWaylandTile::CommitWindow()
{
    if (!backgroundShown_ && background_ && !whole_) {
        wl_surface_set_buffer_scale(window_, backgroundScale_);
        wl_surface_attach(window_, background_, 0, 0);
        wl_surface_damage_buffer(window_, 0, 0, INT32_MAX, INT32_MAX);
        backgroundShown_ = true;
    }
    SizeWindowSurface();
    wl_surface_commit(window_);
    connection_->Flush();
}

bool TWaylandTile::ShowFrame(TScreenFrame& frame)
{
    if (!stalled_.empty()) {
        CompleteFrameImage(frame);
        return false;
    }
    if (!TakesFrames())
        return true; // the compositor has not taken the last one: this one is left out
    TMakeImage& composer = frame.run->Composer();
    int windowWidth = 0, windowHeight = 0, scale = 1;
    WindowGeometry(windowWidth, windowHeight, scale);
    const Point tile = composer.TileSize();
    const int width = whole_ ? windowWidth : BlockSide(tile.x, windowWidth, scale);
    const int height = whole_ ? windowHeight : BlockSide(tile.y, windowHeight, scale);
    if (width <= 0 || height <= 0)
        return true; // an empty frame or tile shows nothing
    if ((width != pool_.Width() || height != pool_.Height()) && !MakeBlock(width, height)) {
        CompleteFrameImage(frame);
        return false;
    }
    const int next = pool_.FreeBuffer(current_);
    if (next < 0) {
        wantReady_ = true;
        return true;
    }
    composer.DrawFramePart(pool_.Bits(next), pool_.Stride(), width, height);
    if (!whole_ &&
        !MakeBackground(backgroundColour_.isValid() ? backgroundColour_ : widget_->palette().color(QPalette::Button),
                        scale))
        return false;
    if (windowWidth != windowWidth_ || windowHeight != windowHeight_ || scale != scale_ || (grid_.empty() && !whole_))
        LayOutGrid(windowWidth, windowHeight, scale);
    AttachToGrid(next);
    pool_.Attached(next);
    current_ = next;
    CommitWindow();
    ArmWatchdog();
    return true;
}

void TWaylandTile::Paint(const QRegion& /*area*/)
{
    const QColor outside = widget_->palette().color(QPalette::Button);
    if (!Exposed())
        return;
    int windowWidth = 0, windowHeight = 0, scale = 1;
    WindowGeometry(windowWidth, windowHeight, scale);
    if (!whole_ && !MakeBackground(outside, scale))
        return;
    if (windowWidth != windowWidth_ || windowHeight != windowHeight_ || scale != scale_) {
        LayOutGrid(windowWidth, windowHeight, scale);
        if (current_ >= 0)
            AttachToGrid(current_);
    }
    CommitWindow();
}

} // namespace prismara
