#pragma once
// The frame composer: turns the source picture into the frames the saver shows.
// Each frame moves the window over its copy of the source, cuts out the part
// under it, optionally changes its brightness, converts it into a tile and
// repeats the tile over the whole frame by doubling copies, across and then
// down.

#include "effects/ImageEffect.h"
#include "effects/UBrightnessChange.h"
#include "effects/UMovePosition.h"
#include "engine/UMakeUnit.h"
#include "platform/Picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace prismara {

// The settings the composer needs besides the unit type.
struct TMakeImageParam {
    // The plug-in library; used only for unit type 9.
    std::string DllFileName;
    // The conversion value of the distorted square; used only for unit type 10.
    std::int32_t Rotate = 0;
    // The move type of the window motion.
    std::uint8_t MovePositionType = 0;
};

// The conversion unit of a unit type configured from the param (the plug-in
// library of type 9, the angle factor of type 10): the one way a unit gets
// its own settings, for the composer and for anyone who converts a single
// cut-out. nullptr for a type without a class (0, 8, above 10). The cut-out
// size comes later, with the unit's Prepare.
std::unique_ptr<TMakeUnit> CreateUnit(std::uint8_t unitType, const TMakeImageParam& param);

class TMakeImage {
public:
    // Never fails: a unit type without a class (0, 8, above 10) leaves
    // ErrorCode at 6 and no unit, which the caller must test at once.
    TMakeImage(std::uint8_t unitType, const TMakeImageParam& param);
    ~TMakeImage();
    TMakeImage(const TMakeImage&) = delete;
    TMakeImage& operator=(const TMakeImage&) = delete;

    // Prepares frames of size.x x size.y from source, which the composer
    // keeps in SourceImage: a caller that moves its picture in (or hands back
    // SourceImage itself) costs no copy of it. FrameImage takes that
    // size here unless TileOnly is set, when it keeps its buffer only if it
    // already has one and is otherwise made by the first NextFrame. On failure ErrorCode and
    // Detail say why (5: source smaller than 1.5 unit sizes; the unit's own
    // codes) and it ends in the silent abort; NextFrame then refuses to run
    // until a SetUp completes. A move type other than 0..2 is a range error.
    void SetUp(Point size, Picture source, std::int32_t unitSize, std::int32_t move, std::int32_t aspect,
               bool shuffle, bool brightness);
    // Lets the source picture go, and with it the set-up: for a caller about
    // to load the next one, so that two large pictures are never held at
    // once. NextFrame refuses to run until the next SetUp completes.
    void ReleaseSource();
    // Composes the next frame into FrameImage. Allocates nothing. On failure
    // as SetUp.
    void NextFrame();

    // For a window that lets the display repeat the tile: composes the next
    // frame exactly as NextFrame does (motion, brightness, conversion) but
    // stops at its tile and leaves FrameImage as it was. The frame NextFrame
    // would have made is this tile repeated from its top-left corner. Returns
    // the tile (the unit's output, 24 bits a pixel), valid until the next
    // frame or set-up. Allocates nothing. On failure as NextFrame.
    const Picture& NextTile();
    // Moves on by one frame without making it: the motion and the brightness
    // wave take their step (the same random draws included), and nothing is
    // cut out or converted. A frame made after skipped ones is exactly the
    // frame NextFrame would have made had every one been made, since the
    // cut-out and the conversion keep nothing from frame to frame. For a
    // window that shows the frame its clock says is due and may have to leave
    // some out between two refreshes. Allocates nothing. On failure as
    // NextFrame.
    void SkipFrame();
    // The size of the tile every frame repeats; known once a SetUp completed,
    // (0, 0) before.
    Point TileSize() const;
    // Writes the top-left width x height pixels of the current frame (the last
    // NextFrame or NextTile) in FrameImage's 32-bit layout to rows `stride`
    // bytes apart at bits, whatever FrameImage holds. Past the frame's edge the
    // pattern goes on with the tile's period, so a part whose sides are
    // multiples of the tile's repeats into exactly the frame.
    void DrawFramePart(std::uint8_t* bits, std::size_t stride, int width, int height) const;

    // The frame's size as set up, whatever FrameImage holds.
    Point FrameSize() const { return frameSize_; }
    // Sizes FrameImage to the frame (a no-op when it has the size already), for
    // a caller that fills it with DrawFramePart.
    void PrepareFrameImage();

    // The frame, 32 bits a pixel: the layout the window shows without
    // conversion.
    Picture FrameImage;
    // The frames go to the screen as tiles (NextTile), so a full-size frame
    // picture is wanted only if the painter ever has to draw one: SetUp then
    // leaves FrameImage to the first NextFrame or PrepareFrameImage.
    bool TileOnly = false;
    // The cut-out, kept in the 24-bit layout the units read, so that it reaches
    // them without a conversion.
    Picture CutImage;
    std::unique_ptr<TMakeUnit> Unit;
    std::uint8_t UnitType = 0;
    // The picture the frames are cut from, as the last SetUp got it.
    Picture SourceImage;
    std::int32_t SourceWidth = 0;
    std::int32_t SourceHeight = 0;
    std::int32_t Aspect = 0;
    std::int32_t UnitSize = 0;
    std::int32_t CutWidth = 0;
    std::int32_t CutHeight = 0;
    TImageEffect Effect;
    std::int32_t ErrorCode = 0;
    std::string Detail;
    bool UseBrightness = false;
    bool UseShuffle = false;
    std::unique_ptr<TMovePosition> Motion;
    std::uint8_t MoveType = 0;
    std::unique_ptr<TBrightnessChange> Brightness;

private:
    // Steps of a frame up to and including the conversion.
    void MakeTile();
    // What of a frame carries over to the next one: the motion's and the
    // brightness wave's step.
    void Advance();
    // The tile onto the top-left corner of the frame, converted to its layout.
    void CopyTile(const Picture& tile);
    // Records the code and detail and ends with the silent abort.
    [[noreturn]] void Fail(std::int32_t code, std::string detail);

    // True between a SetUp that completed and the next SetUp.
    bool ready_ = false;
    Point frameSize_{0, 0};
};

} // namespace prismara
