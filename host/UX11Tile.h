#pragma once
// How the saver window's frames reach an X11 screen without copying them: the
// frame is one tile repeated, so only the tile (widened to a block of a few
// hundred pixels a side) goes to the server, into a pixmap, through shared
// memory where the server offers it, and the server fills the window with it.
// The client's cost a frame then no longer grows with the screen.

#include <QColor>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
struct xcb_connection_t;

namespace prismara {

class TMakeImage;

class TX11Tile {
public:
    // A presenter for the widget's native window, or none where the display
    // cannot take one: another platform than xcb (Wayland, offscreen), a window
    // visual other than 24-bit true colour in 32-bit pixels of the usual
    // layout, or a server that refuses the pixmap. The widget must outlive it.
    static std::unique_ptr<TX11Tile> Create(QWidget& window);
    ~TX11Tile();
    TX11Tile(const TX11Tile&) = delete;
    TX11Tile& operator=(const TX11Tile&) = delete;

    // Has the composer make its next frame, sends the frame's tile and has the
    // server fill the frame's rectangle of the window with it. What the
    // composer throws passes on, and the window keeps what it showed. False
    // when the server refused what the frame needs (a pixmap for a new tile
    // size): the frame is then in the composer's FrameImage, for the window
    // to paint itself, and the presenter is of no further use.
    bool ShowNextFrame(TMakeImage& composer);
    // The same for the tile the composer made last (by NextTile), on a
    // further window that shows the same frame.
    bool ShowFrame(TMakeImage& composer);

    // Paints the area again (in the widget's own, possibly scaled, pixels):
    // the last frame where the frame lies, the colour elsewhere and before the
    // first frame.
    void Paint(const QRegion& area, qreal devicePixelRatio, QColor outside);

    // "x11-tile shm" or "x11-tile", for the frame report.
    const char* PathName() const;

    // The smallest side of the block sent a frame: a small tile is repeated in
    // the client up to this, so the server fills with long runs.
    static constexpr int MinBlockSide = 256;

    // The block side for a tile side and a frame side: a whole number of
    // tiles, at least MinBlockSide where the frame is that large, never more
    // tiles than cover the frame.
    static int BlockSide(int tileSide, int frameSide);

private:
    TX11Tile(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);

    bool Start();
    bool MakeBlock(int width, int height);
    void FreeBlock() noexcept;
    void Upload(int pixmap);
    void WaitForUpload() noexcept;
    void FillFrame(int left, int top, int right, int bottom);

    QWidget* widget_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint8_t depth_ = 0;
    std::uint32_t tileGc_ = 0;
    std::uint32_t solidGc_ = 0;
    std::uint32_t solidPixel_ = 0;
    bool solidSet_ = false;

    // Two pixmaps, used in turn: a pixmap already set as a fill tile may have
    // been copied by the server when it was set, so each frame sets a fresh one.
    std::uint32_t pixmaps_[2] = {0, 0};
    int current_ = -1; // the pixmap of the frame on screen; -1 before the first
    int blockWidth_ = 0;
    int blockHeight_ = 0;
    std::size_t stride_ = 0;

    // Shared memory where the server offers it, else a buffer sent in requests.
    bool shmAvailable_ = false;
    std::uint32_t shmSegment_ = 0;
    int shmId_ = -1;
    std::uint8_t* shmBits_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    // A request sent after the last upload: once it is answered, the server has
    // read the shared memory and the next frame may write it.
    bool uploadPending_ = false;
    unsigned int uploadFence_ = 0;

    int frameWidth_ = 0;
    int frameHeight_ = 0;
};

} // namespace prismara
