#pragma once
// How the saver window's frames reach an X11 screen without copying them: the
// frame is one tile repeated, so only the tile (widened to a block of a few
// hundred pixels a side) goes to the server, into a pixmap, through shared
// memory where the server offers it, and the server fills the window with it.
// The client's cost a frame then no longer grows with the screen.

#include "host/present/FramePresenter.h"
#include "host/present/ShmImage.h"

#include <cstdint>
#include <memory>
#include <string>

class QWidget;
struct xcb_connection_t;

namespace prismara {

class TX11Power;

class TX11Tile : public TFramePresenter {
public:
    // A presenter for the widget's native window, or none where the display
    // cannot take one, with the reason in declined: another platform than xcb
    // (Wayland, offscreen), a window visual other than 24-bit true colour in
    // 32-bit pixels of the usual layout, or a server that refuses the graphics
    // contexts. The widget must outlive it.
    static std::unique_ptr<TX11Tile> Create(QWidget& window, std::string& declined);
    ~TX11Tile() override;
    TX11Tile(const TX11Tile&) = delete;
    TX11Tile& operator=(const TX11Tile&) = delete;

    // The frame's tile sent, and the server fills the frame's rectangle of
    // the window with it. False when the server refused what the frame needs
    // (a pixmap for a new tile size): the frame is then completed into the
    // composer's FrameImage, and the presenter is of no further use.
    bool ShowFrame(TScreenFrame& frame) override;
    void Paint(const QRegion& area) override;
    bool PaintsOnScreen() const override { return true; }
    const char* Name() const override { return "x11-tile"; }
    // "x11-tile shm" or "x11-tile".
    const char* PathName() const override;
    // Why the tile goes in requests, when it does; empty with shared memory.
    std::string Shortfall() const override;
    // Not while the X server's DPMS has the monitor off or the window is
    // wholly covered (TX11Power).
    bool TakesFrames() override;

    // The smallest side of the block sent a frame: a small tile is repeated in
    // the client up to this, so the server fills with long runs.
    static constexpr int MinBlockSide = 256;

    // The block side for a tile side and a frame side: a whole number of
    // tiles, at least MinBlockSide where the frame is that large, never more
    // tiles than cover the frame.
    static int BlockSide(int tileSide, int frameSide);

private:
    TX11Tile(QWidget& window, xcb_connection_t* connection, std::uint32_t id, std::uint8_t depth);

    bool Start();
    bool MakeBlock(int width, int height);
    void FreeBlock() noexcept;
    void FillFrame(int left, int top, int right, int bottom);

    QWidget& widget_;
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
    TShmImage image_;
    std::shared_ptr<TX11Power> power_;

    int frameWidth_ = 0;
    int frameHeight_ = 0;
};

} // namespace prismara
