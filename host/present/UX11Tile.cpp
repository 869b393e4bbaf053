/*
 * Shows frames in an X11 window by sending the server one block of whole tiles and having it fill
 * the frame's rectangle with that block. Create checks platform, pixel format and visual, then
 * Start makes two graphics contexts, one filling with the tile and one with a plain colour.
 * ShowFrame draws the block in client memory, uploads it to the pixmap not in use, makes that the
 * tile and fills the frame. Paint repeats the fill for exposed areas and colours whatever lies
 * outside the frame. Both rely on current_ and the stored frame size, which ShowFrame keeps up to
 * date.
 */
#include "host/present/UX11Tile.h"

#include "engine/UMakeImage.h"
#include "host/present/UX11Power.h"
#include "run/SaverRun.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace prismara {

namespace {

// The one pixel layout the tile is sent in: the frame's own bytes, blue,
// green, red and a pad byte, which an LSB-first server reads as 0x00RRGGBB.
constexpr std::uint8_t kDepth = 24;
constexpr std::uint8_t kBitsPerPixel = 32;
constexpr std::uint32_t kRedMask = 0xFF0000;
constexpr std::uint32_t kGreenMask = 0x00FF00;
constexpr std::uint32_t kBlueMask = 0x0000FF;

// The replies of xcb are malloc'ed and freed by their reader.
template <typename T>
struct Reply {
    // Null when the request failed, so callers test the object before using the arrow. Copies are
    // forbidden because two owners would free the same reply twice.
    T* reply = nullptr;
    explicit Reply(T* r) : reply(r) {}
    ~Reply() { std::free(reply); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // Blocks until the server has dealt with the request, and takes only cookies from the _checked
    // calls. It costs a round trip, which is why it serves the making of contexts and pixmaps and
    // not the drawing of frames.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

// The visual of the window, with the depth it belongs to.
const xcb_visualtype_t* FindVisual(xcb_connection_t* connection, xcb_visualid_t id, std::uint8_t& depth)
{
    // A visual does not carry its own depth, so the depth comes from the list it is found in. When
    // nothing matches, depth keeps the caller's value. The pointer returned leads into the
    // connection's setup data and must not be freed.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id) {
                    depth = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
}

// Why the server's pixmaps cannot take the frame's bytes as they are; empty
// when they can.
std::string PixmapShortfall(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return "server byte order MSB first";
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == kDepth) {
            // Rows of 32-bit pixels already end on a 32-bit boundary, so a pad of 8, 16 or 32 adds
            // nothing. A 64-bit pad would: a row of 257 pixels is 1028 bytes and would have to
            // become 1032.
            if (formats.data->bits_per_pixel != kBitsPerPixel || formats.data->scanline_pad > 32)
                return "depth 24 pixmaps not in 32-bit pixels";
            return {};
        }
    return "no depth 24 pixmaps";
}

// Why the window's visual is not 24-bit true colour in the frame's layout;
// empty when it is.
std::string VisualShortfall(const xcb_visualtype_t* visual, std::uint8_t depth)
{
    // Tested first, since without a visual the depth means nothing and the masks below could not
    // be read.
    if (!visual)
        return "window visual not found";
    if (depth != kDepth)
        return "visual depth " + std::to_string(depth);
    if (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return "visual not true colour";
    if (visual->red_mask != kRedMask || visual->green_mask != kGreenMask || visual->blue_mask != kBlueMask)
        return "visual colour masks not 0xFF0000, 0x00FF00, 0x0000FF";
    return {};
}

std::uint16_t Side(int value)
{
    // X11 sends sides as unsigned 16-bit numbers. A bare cast would wrap, turning 65536 into 0;
    // the clamp gives 65535.
    return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

std::int16_t Coordinate(int value)
{
    // Positions are signed 16-bit numbers in the protocol, so 40000 becomes 32767 here and not a
    // negative position.
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

int TX11Tile::BlockSide(int tileSide, int frameSide)
{
    if (tileSide <= 0 || frameSide <= 0)
        return 0;
    // Both divisions round up, so each gives at least 1. A tile of 100 in a frame of 1920 wants 3
    // tiles (20 would cover), so the block is 300. In a frame of 150 two tiles cover, and the
    // block is 200. A tile of 2000 in a frame of 1080 stays one whole tile, larger than the frame.
    const int wanted = (MinBlockSide + tileSide - 1) / tileSide;
    const int covering = (frameSide + tileSide - 1) / tileSide;
    return tileSide * std::max(1, std::min(wanted, covering));
}

std::unique_ptr<TX11Tile> TX11Tile::Create(QWidget& window, std::string& declined)
{
    // The interface is null on any platform but xcb, and qGuiApp is null before the application
    // object exists; both cases end in the same refusal.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        declined = "Qt platform " + QGuiApplication::platformName().toStdString() + ", not xcb";
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    if (xcb_connection_has_error(connection)) {
        declined = "X connection broken";
        return nullptr;
    }
    declined = PixmapShortfall(connection);
    if (!declined.empty())
        return nullptr;
    // winId makes the native window if the widget has none yet, so the id is valid for the
    // requests that follow.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes) {
        declined = "window attributes not answered";
        return nullptr;
    }
    std::uint8_t depth = 0;
    const xcb_visualtype_t* visual = FindVisual(connection, attributes->visual, depth);
    declined = VisualShortfall(visual, depth);
    if (!declined.empty())
        return nullptr;

    // The constructor is private, which rules out make_unique. From here on a failure only has to
    // drop the presenter: its destructor frees whatever Start managed to make.
    std::unique_ptr<TX11Tile> presenter(new TX11Tile(window, connection, id, depth));
    if (!presenter->Start()) {
        declined = "graphics contexts refused";
        return nullptr;
    }
    presenter->power_ = TX11Power::Shared();
    if (presenter->power_) {
        // The handler holds a bare pointer. That holds good because the destructor calls Forget
        // before the presenter is gone.
        TX11Tile* self = presenter.get();
        presenter->power_->Watch(id, [self] { self->TakesFramesAgain(); });
    }
    return presenter;
}

TX11Tile::TX11Tile(QWidget& window, xcb_connection_t* connection, std::uint32_t id, std::uint8_t depth)
    : widget_(window), connection_(connection), window_(id), depth_(depth), image_(connection)
{
}

bool TX11Tile::Start()
{
    tileGc_ = xcb_generate_id(connection_);
    // The server reads these values in the order of the mask's bits, lowest first: fill style,
    // origin x, origin y, exposures. A new attribute must be put in at its bit's place, not simply
    // at the end.
    const std::uint32_t tileValues[] = {XCB_FILL_STYLE_TILED, 0, 0, 0};
    // The tile's origin is the window's top-left corner, where the frame has
    // its tile; the fill never asks the server for exposure events.
    const xcb_void_cookie_t tile = xcb_create_gc_checked(
        connection_, tileGc_, window_,
        XCB_GC_FILL_STYLE | XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y | XCB_GC_GRAPHICS_EXPOSURES,
        tileValues);
    solidGc_ = xcb_generate_id(connection_);
    const std::uint32_t solidValues[] = {0};
    const xcb_void_cookie_t solid =
        xcb_create_gc_checked(connection_, solidGc_, window_, XCB_GC_GRAPHICS_EXPOSURES, solidValues);
    // Both requests went out before either answer is awaited, so the second check seldom has to
    // wait for another round trip.
    const bool tileMade = Succeeded(connection_, tile);
    const bool solidMade = Succeeded(connection_, solid);
    // An id the server refused is set back to 0, so that the destructor does not free a context
    // that was never made.
    if (!tileMade)
        tileGc_ = 0;
    if (!solidMade)
        solidGc_ = 0;
    return tileMade && solidMade;
}

TX11Tile::~TX11Tile()
{
    // Forget comes first, so that the watcher cannot call into an object being taken apart.
    if (power_)
        power_->Forget(window_);
    FreeBlock();
    if (tileGc_)
        xcb_free_gc(connection_, tileGc_);
    if (solidGc_)
        xcb_free_gc(connection_, solidGc_);
    // The frees above only sit in xcb's buffer until it is flushed. The connection is the
    // toolkit's and stays open.
    xcb_flush(connection_);
}

const char* TX11Tile::PathName() const
{
    return image_.UsesShm() ? "x11-tile shm" : "x11-tile";
}

std::string TX11Tile::Shortfall() const
{
    if (image_.UsesShm())
        return {};
    return image_.ServerOffersShm() ? "MIT-SHM segment not attached: tile sent in requests"
                                    : "no MIT-SHM: tile sent in requests";
}

void TX11Tile::FreeBlock() noexcept
{
    image_.Free();
    for (std::uint32_t& pixmap : pixmaps_) {
        if (pixmap)
            xcb_free_pixmap(connection_, pixmap);
        pixmap = 0;
    }
    // With -1, FillFrame does nothing and Paint treats the frame as empty, so neither uses a
    // pixmap that has just been freed.
    current_ = -1;
    blockWidth_ = blockHeight_ = 0;
}

bool TX11Tile::MakeBlock(int width, int height)
{
    // The old block goes before the new one is asked for. After a failure there is therefore no
    // block at all, and the stored size of 0 x 0 makes a later call try again.
    FreeBlock();
    xcb_void_cookie_t cookies[2];
    for (int i = 0; i < 2; ++i) {
        pixmaps_[i] = xcb_generate_id(connection_);
        cookies[i] = xcb_create_pixmap_checked(connection_, depth_, pixmaps_[i], window_, Side(width), Side(height));
    }
    bool made = true;
    for (int i = 0; i < 2; ++i)
        if (!Succeeded(connection_, cookies[i])) {
            // Zeroed so that the FreeBlock below frees only the pixmap that was really made, if
            // one was.
            pixmaps_[i] = 0;
            made = false;
        }
    if (!made) {
        FreeBlock();
        return false;
    }
    blockWidth_ = width;
    blockHeight_ = height;
    image_.Allocate(width, height);
    return true;
}

bool TX11Tile::ShowFrame(TScreenFrame& frame)
{
    TMakeImage& composer = frame.run->Composer();
    const int frameWidth = composer.FrameSize().x;
    const int frameHeight = composer.FrameSize().y;
    const Point tile = composer.TileSize();
    const int width = BlockSide(tile.x, frameWidth);
    const int height = BlockSide(tile.y, frameHeight);
    if (width <= 0 || height <= 0)
        return true; // an empty frame or tile shows nothing
    // The block follows the tile more than the frame: with a tile of 100, frames 1920 and 2560
    // wide both give 300, and the pixmaps are kept.
    if ((width != blockWidth_ || height != blockHeight_) && !MakeBlock(width, height)) {
        CompleteFrameImage(frame);
        return false;
    }

    // Must come before the drawing, which writes into the same image that was handed over for the
    // previous frame.
    image_.WaitForUpload();
    composer.DrawFramePart(image_.Bits(), image_.Stride(), width, height);
    // From -1 the first frame takes pixmap 0; after that the two alternate.
    const int next = current_ == 0 ? 1 : 0;
    image_.Upload(pixmaps_[next], solidGc_, depth_);
    current_ = next;
    // Set only after the upload: the server handles a client's requests in order, so the fill
    // below finds the new pixels in the pixmap.
    xcb_change_gc(connection_, tileGc_, XCB_GC_TILE, &pixmaps_[current_]);
    // Compared before the stored size is overwritten. The first frame is compared with 0 x 0, so
    // it too makes the window paint its surroundings.
    const bool resized = frameWidth != frameWidth_ || frameHeight != frameHeight_;
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    FillFrame(0, 0, frameWidth_, frameHeight_);
    xcb_flush(connection_);
    // A frame of another size leaves parts of the window to the colour or
    // uncovers them: the window paints itself again.
    if (resized)
        widget_.update();
    return true;
}

bool TX11Tile::TakesFrames()
{
    return !power_ || power_->Seen(window_);
}

void TX11Tile::FillFrame(int left, int top, int right, int bottom)
{
    // Clips to the frame on the right and bottom only. An area wholly outside leaves nothing and
    // returns, which also keeps the differences passed to Side above zero. Before the first frame
    // the context has no tile of ours, hence the test of current_.
    right = std::min(right, frameWidth_);
    bottom = std::min(bottom, frameHeight_);
    if (current_ < 0 || left >= right || top >= bottom)
        return;
    const xcb_rectangle_t rectangle{Coordinate(left), Coordinate(top), Side(right - left), Side(bottom - top)};
    xcb_poly_fill_rectangle(connection_, window_, tileGc_, 1, &rectangle);
}

void TX11Tile::Paint(const QRegion& area)
{
    const qreal devicePixelRatio = widget_.devicePixelRatioF();
    const QColor outside = widget_.palette().color(QPalette::Button);
    // rgb() holds alpha in its top byte; the mask leaves the 0x00RRGGBB that the visual's masks
    // call for.
    const std::uint32_t pixel = static_cast<std::uint32_t>(outside.rgb()) & 0xFFFFFF;
    // solidSet_ makes the first call send the colour even if it is black, which equals
    // solidPixel_'s starting value of 0.
    if (!solidSet_ || pixel != solidPixel_) {
        xcb_change_gc(connection_, solidGc_, XCB_GC_FOREGROUND, &pixel);
        solidPixel_ = pixel;
        solidSet_ = true;
    }
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Without a current pixmap the frame counts as 0 x 0, and the whole area gets the plain
    // colour.
    const int frameRight = current_ < 0 ? 0 : frameWidth_;
    const int frameBottom = current_ < 0 ? 0 : frameHeight_;
    for (const QRect& r : area) {
        // Outwards to whole screen pixels: a scaled pixel that touches the
        // area is painted whole.
        const int left = static_cast<int>(std::floor(r.x() * ratio));
        const int top = static_cast<int>(std::floor(r.y() * ratio));
        // At a ratio of 1.25, x 3 and width 5 give a left edge of 3 (from 3.75) and a right edge
        // of 10.
        const int right = static_cast<int>(std::ceil((r.x() + r.width()) * ratio));
        const int bottom = static_cast<int>(std::ceil((r.y() + r.height()) * ratio));
        FillFrame(left, top, right, bottom);
        xcb_rectangle_t rest[2];
        int count = 0;
        // What the frame leaves is cut into two strips that do not overlap: one to its right over
        // the area's full height, one below it that stops at the frame's right edge. For a frame
        // of 800 x 600 and an area of 1000 x 700 they are 200 x 700 at (800, 0) and 800 x 100 at
        // (0, 600).
        if (right > frameRight)
            rest[count++] = {Coordinate(std::max(left, frameRight)), Coordinate(top),
                             Side(right - std::max(left, frameRight)), Side(bottom - top)};
        if (bottom > frameBottom && left < frameRight)
            rest[count++] = {Coordinate(left), Coordinate(std::max(top, frameBottom)),
                             Side(std::min(right, frameRight) - left), Side(bottom - std::max(top, frameBottom))};
        if (count > 0)
            xcb_poly_fill_rectangle(connection_, window_, solidGc_, static_cast<std::uint32_t>(count), rest);
    }
    xcb_flush(connection_);
}

} // namespace prismara
