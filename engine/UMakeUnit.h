#pragma once
// The conversion unit: the common frame of every conversion. A unit is set up
// once for a cut-out size (Prepare builds its pixel map), then turns each cut-out
// handed to Convert into a tile with mirror symmetry in OutputImage. The maps are
// fixed tables of the object, so converting a frame allocates nothing.
//
// Coordinates of the pixel buffer and the maps count columns from the left and
// rows from the bottom; picture rows count from the top. A cell number
// sx * 256 + sy names cell (sx, sy) of the pixel buffer.

#include "engine/UCommon.h"
#include "platform/Picture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace prismara {

// One cell of the pixel buffer: the colour of one cut-out pixel.
struct TPixelCell {
    std::int32_t Blue = 0;
    std::int32_t Green = 0;
    std::int32_t Red = 0;
};

class TMakeUnit {
public:
    // The largest cut-out side, and the shape of the tables that follow from it.
    static constexpr int MaxCutSide = 256;
    static constexpr int SourceMapSide = MaxCutSide + 1; // a guard column and row
    static constexpr int OutputMapWidth = 3 * MaxCutSide;
    static constexpr int OutputMapHeight = MaxCutSide;
    static constexpr int MinCutSide = 32;

    TMakeUnit();
    virtual ~TMakeUnit();
    TMakeUnit(const TMakeUnit&) = delete;
    TMakeUnit& operator=(const TMakeUnit&) = delete;

    // Records the size and the shuffle flag, applies the size rules and builds
    // the map. False on any failure, with the reason in ErrorCode (and Detail).
    bool Prepare(Point size, bool shuffle);
    // Reads the cut-out and draws the tile into OutputImage. False on any
    // failure; a picture of another size than the prepared one gives code 3 and
    // leaves the previous tile in OutputImage. Changes neither ErrorCode nor
    // Detail except through such a failure. Until a Prepare succeeds there is
    // nothing to convert with, and the result is false.
    bool Convert(const Picture& picture);

    // The code of the latest failure (0 until one happens; never reset) and its
    // detail text.
    std::int32_t ErrorCode = 0;
    std::string Detail;
    // The finished tile, 24 bits a pixel.
    Picture OutputImage;
    // The latest cut-out, W x H, 24 bits a pixel.
    Picture InputImage;
    // [x][y], y from the bottom: the latest cut-out.
    TPixelCell PixelBuffer[MaxCutSide][MaxCutSide];
    // W and H.
    std::int32_t CutWidth = 0;
    std::int32_t CutHeight = 0;
    // [x][y]: position in the cut-out -> cell number; the identity, or a
    // permutation of it when UseShuffle is set.
    std::int32_t SourceMap[SourceMapSide][SourceMapSide] = {};
    // [x][y]: pixel of the converted image -> the cell whose colour it shows.
    std::int32_t OutputMap[OutputMapWidth][OutputMapHeight] = {};
    bool UseShuffle = false;

protected:
    // InputImage -> PixelBuffer. An override that changes PixelBuffer after the
    // framework's ReadPixels does so through MirrorCellRows, or calls
    // CellsChanged afterwards, so that the renderer sees the change.
    virtual void ReadPixels();
    // Checks the picture's size (code 3), draws it into InputImage, ReadPixels.
    virtual void ReadImage(const Picture& picture);
    // Fills SourceMap for the cut-out, shuffles it when UseShuffle is set, and
    // builds OutputMap for the converted image.
    virtual void MakeMap() = 0;
    // Sizes OutputImage to the tile, renders the converted image and completes
    // the tile by mirroring.
    virtual void DrawTile() = 0;
    // Re-seeds the random generator and exchanges W * H + 1 random pairs of
    // entries of the W x H corner of SourceMap.
    virtual void ShuffleMap();

    // The size limits: code 1 above 256, code 2 below the minimum.
    void CheckSize();

    // True for exactly the two conversions that take any cut-out shape: they are
    // exempt from the even-width rule and need only one side of at least 32.
    virtual bool AcceptsAnyShape() const { return false; }

    // Records the code and ends the operation with the silent abort.
    [[noreturn]] void Fail(EngineError error);

    // SourceMap(x, y) := x * 256 + y over the w x h corner.
    void FillIdentity(int w, int h);
    // The map of a conversion that shows the cut-out as it is (shuffled when
    // UseShuffle is set): OutputMap equals SourceMap over the cut-out.
    void MapCutOutAsItIs();

    // PixelBuffer(x, y) := PixelBuffer(w - 1 - x, y) for x from w div 2 to
    // w - 1 and y from 0 to h - 1: the right half of every row becomes the
    // mirror image of its left half.
    void MirrorCellRows(int w, int h);
    // Takes up whatever was written into PixelBuffer directly.
    void CellsChanged();

    // Renders the converted image of w x h through OutputMap into the top-left
    // corner of OutputImage (row h - 1 - i of the picture shows map row i),
    // clipped to OutputImage. Same pixels as rendering into a picture of w x h
    // and drawing that at (0, 0), without the intermediate picture. It reads
    // OutputMap as MakeMap left it: Prepare takes a copy in rendering order.
    void RenderConverted(int w, int h);
    // Columns 1 .. w - 2 of the top h rows mirrored onto columns 2w - 3 down to
    // w: the pixels of the one-pixel column copies c -> 2w - 2 - c, c = 1 .. w - 1.
    void MirrorColumns(int w, int h);
    // Rows 1 .. h - 2 mirrored onto rows 2h - 3 down to h over the whole width of
    // OutputImage: the one-pixel row copies r -> 2h - 2 - r, r = 1 .. h - 1.
    void MirrorRows(int h);
    // Mirror completion in both directions of a w x h converted image in an
    // OutputImage of (2w - 2) x (2h - 2): columns first, then rows.
    void MirrorBoth(int w, int h);

private:
    // PixelBuffer again, one 32-bit word a cell (blue in the low byte, then
    // green and red), rows outer: cell (x, y) at y * 256 + x. What the renderer
    // reads: a quarter of the size of the buffer, and a run of a tile row is
    // mostly a run of a buffer row, so the lookups of a frame stay in the cache.
    std::uint32_t packedCells_[MaxCutSide * MaxCutSide] = {};
    // OutputMap with the rows outer, as the renderer walks it, each entry
    // already turned into an index of packedCells_.
    std::uint16_t renderPlan_[OutputMapHeight][OutputMapWidth] = {};

    // The last Prepare succeeded.
    bool prepared_ = false;

    void BuildRenderPlan();
    // Called inside a catch block: keeps what a refusal recorded, and records a
    // fault of any other kind with its text.
    void RecordFailure() noexcept;
#if defined(__x86_64__) || defined(__i386__)
    void ReadPixelsSsse3(int w, int h);
#endif
};

// The conversion unit of a unit type, freshly created (every table zeroed), or
// nullptr for a type without a class (0, the random choice 8, and every number
// engine/Conversions.h has no row for). The caller sets the own
// fields of TRotateCompress (Rotate) and TDll (DllPath) right afterwards.
std::unique_ptr<TMakeUnit> CreateUnitForType(std::uint8_t unitType);

} // namespace prismara
