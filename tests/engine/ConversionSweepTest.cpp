// Every conversion at every cut-out size the composer can give it: each tile
// pixel shows a cell of the cut-out, and the tile has its conversion's mirror
// symmetry. Also the frame path's promise to allocate nothing once set up.

#include "AllocationCounter.h"
#include "UnitTestSupport.h"

#include "engine/UmuNone.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace prismara {
namespace {

using test::Cell;
using test::CellOf;
using test::CellPicture;
using test::MakeUnit;

// The side w x h of the converted image, read back from the tile of a mirrored
// conversion: (2w - 2) x (2h - 2).
struct Converted {
    int w;
    int h;
};

// Every pixel of the tile is a pixel of a cell picture of w x h.
::testing::AssertionResult ShowsOnlyCutOutCells(const Picture& tile, int w, int h)
{
    if (tile.empty())
        return ::testing::AssertionFailure() << "empty tile";
    for (int y = 0; y < tile.height(); ++y) {
        const std::uint8_t* p = tile.scanLine(y);
        for (int x = 0; x < tile.width(); ++x, p += 3) {
            if (p[2] != test::CellMarker || p[0] >= w || p[1] >= h)
                return ::testing::AssertionFailure()
                       << "tile pixel " << x << "," << y << " is no cell of " << w << " x " << h;
        }
    }
    return ::testing::AssertionSuccess();
}

// Column axis - k equals column axis + k on every row, up to the tile's edge.
::testing::AssertionResult MirroredAboutColumn(const Picture& tile, int axis)
{
    for (int y = 0; y < tile.height(); ++y) {
        const std::uint8_t* row = tile.scanLine(y);
        for (int k = 1; axis - k >= 0 && axis + k < tile.width(); ++k)
            if (std::memcmp(row + 3 * (axis - k), row + 3 * (axis + k), 3) != 0)
                return ::testing::AssertionFailure() << "column " << axis << " -/+ " << k << " row " << y;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MirroredAboutRow(const Picture& tile, int axis)
{
    const std::size_t bytes = static_cast<std::size_t>(tile.width()) * 3;
    for (int k = 1; axis - k >= 0 && axis + k < tile.height(); ++k)
        if (std::memcmp(tile.scanLine(axis - k), tile.scanLine(axis + k), bytes) != 0)
            return ::testing::AssertionFailure() << "row " << axis << " -/+ " << k;
    return ::testing::AssertionSuccess();
}

// The converted image in the map, bottom-up: entry (x, y) equals entry (y, x).
::testing::AssertionResult MapMirroredAboutRisingDiagonal(const TMakeUnit& unit, int side)
{
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < x; ++y)
            if (unit.OutputMap[x][y] != unit.OutputMap[y][x])
                return ::testing::AssertionFailure() << "x = y diagonal at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Entry (x, y) equals entry (side - 1 - y, side - 1 - x).
::testing::AssertionResult MapMirroredAboutFallingDiagonal(const TMakeUnit& unit, int side)
{
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            if (unit.OutputMap[x][y] != unit.OutputMap[side - 1 - y][side - 1 - x])
                return ::testing::AssertionFailure() << "x + y = side - 1 diagonal at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MapNamesCutOutCells(const TMakeUnit& unit, int mapW, int mapH, int w, int h)
{
    for (int x = 0; x < mapW; ++x)
        for (int y = 0; y < mapH; ++y) {
            const Cell c = CellOf(unit.OutputMap[x][y]);
            if (unit.OutputMap[x][y] < 0 || c.x >= w || c.y >= h)
                return ::testing::AssertionFailure() << "map entry " << x << "," << y << " = " << unit.OutputMap[x][y];
        }
    return ::testing::AssertionSuccess();
}

// One unit of the type at w x h: prepared, converted, checked.
void CheckConversion(std::uint8_t type, int w, int h, bool shuffle, int rotate = 3)
{
    SCOPED_TRACE(test::TypeName(type) + " at " + std::to_string(w) + " x " + std::to_string(h) +
                 (shuffle ? " shuffled" : "") + " rotate " + std::to_string(rotate));
    auto unit = MakeUnit(type, rotate);
    ASSERT_TRUE(unit->Prepare({w, h}, shuffle));
    ASSERT_TRUE(unit->Convert(CellPicture(w, h)));
    const Picture& tile = unit->OutputImage;
    ASSERT_TRUE(ShowsOnlyCutOutCells(tile, w, h));

    switch (type) {
    case utSankaku:
    case utSankaku2: {
        // Rows mirror about the strip's bottom line; the strip is 3W wide.
        const int stripRows = (tile.height() + 2) / 2;
        ASSERT_EQ(tile.width(), 3 * w);
        ASSERT_TRUE(MapNamesCutOutCells(*unit, 3 * w, stripRows, w, h));
        ASSERT_TRUE(MirroredAboutRow(tile, stripRows - 1));
        break;
    }
    case utNone:
        ASSERT_EQ(tile.width(), w);
        ASSERT_EQ(tile.height(), h);
        if (!shuffle) {
            ASSERT_TRUE(tile == CellPicture(w, h));
        }
        break;
    default: {
        // Mirrored in both directions about column w' - 1 and row h' - 1.
        const Converted c{(tile.width() + 2) / 2, (tile.height() + 2) / 2};
        ASSERT_TRUE(MapNamesCutOutCells(*unit, c.w, c.h, w, h));
        ASSERT_TRUE(MirroredAboutColumn(tile, c.w - 1));
        ASSERT_TRUE(MirroredAboutRow(tile, c.h - 1));
        if (type == utTShikaku || type == utThTShikaku) {
            ASSERT_TRUE(MapMirroredAboutFallingDiagonal(*unit, c.w));
        }
        if (type == utThTShikaku || type == utSharp) {
            ASSERT_TRUE(MapMirroredAboutRisingDiagonal(*unit, c.w));
        }
        break;
    }
    }
}

// The tile as the plain recipe makes it: the converted image rendered pixel by
// pixel into a picture of its own, drawn at (0, 0), then completed by one-pixel
// strip copies on the tile.
Picture ReferenceTile(const TMakeUnit& unit, std::uint8_t type)
{
    const Picture& tile = unit.OutputImage;
    const bool rowsOnly = type == utSankaku || type == utSankaku2;
    const bool none = type == utNone;
    const int w = none ? tile.width() : rowsOnly ? tile.width() : (tile.width() + 2) / 2;
    const int h = none ? tile.height() : (tile.height() + 2) / 2;
    Picture converted(PixelFormat::pf24bit);
    converted.setSize(w, h);
    for (int i = 0; i < h; ++i) {
        std::uint8_t* row = converted.scanLine(h - 1 - i);
        for (int j = 0; j < w; ++j) {
            const std::int32_t v = unit.OutputMap[j][i];
            const TPixelCell& cell = unit.PixelBuffer[v / 256][v % 256];
            row[3 * j] = static_cast<std::uint8_t>(cell.Blue);
            row[3 * j + 1] = static_cast<std::uint8_t>(cell.Green);
            row[3 * j + 2] = static_cast<std::uint8_t>(cell.Red);
        }
    }
    Picture out(PixelFormat::pf24bit);
    out.setSize(tile.width(), tile.height());
    out.draw(0, 0, converted);
    if (!none && !rowsOnly)
        for (int c = 1; c <= w - 1; ++c)
            out.copyRect({2 * w - 2 - c, 0, 2 * w - 1 - c, h}, out, {c, 0, c + 1, h});
    if (!none)
        for (int r = 1; r <= h - 1; ++r)
            out.copyRect({0, 2 * h - 2 - r, out.width(), 2 * h - 1 - r}, out, {0, r, out.width(), r + 1});
    return out;
}

TEST(ConversionSweep, TilesAreThoseOfThePlainRecipe)
{
    SetRandomSeed(2718);
    for (std::uint8_t type : test::BuiltInTypes) {
        for (int w : {32, 34, 64, 90, 128, 200, 254, 256}) {
            for (bool shuffle : {false, true}) {
                SCOPED_TRACE(test::TypeName(type) + " " + std::to_string(w) + (shuffle ? " shuffled" : ""));
                auto unit = MakeUnit(type);
                ASSERT_TRUE(unit->Prepare({w, w}, shuffle));
                ASSERT_TRUE(unit->Convert(CellPicture(w, w)));
                EXPECT_TRUE(unit->OutputImage == ReferenceTile(*unit, type));
            }
        }
    }
    for (Point size : {Point{3, 32}, Point{32, 9}, Point{33, 40}, Point{255, 26}}) {
        for (std::uint8_t type : {utShikaku, utNone}) {
            auto unit = MakeUnit(type);
            ASSERT_TRUE(unit->Prepare(size, true));
            ASSERT_TRUE(unit->Convert(CellPicture(size.x, size.y)));
            EXPECT_TRUE(unit->OutputImage == ReferenceTile(*unit, type)) << int(type) << " " << size.x;
        }
    }
    ClearRandomSeed();
}

// A conversion of its own that changes the buffer after reading it.
class TMarkedCorner : public TNone {
protected:
    void ReadPixels() override
    {
        TNone::ReadPixels();
        PixelBuffer[0][0] = {255, 0, 0};
        CellsChanged();
    }
};

TEST(ConversionSweep, ChangesToTheBufferReachTheTile)
{
    TMarkedCorner unit;
    ASSERT_TRUE(unit.Prepare({32, 32}, false));
    ASSERT_TRUE(unit.Convert(CellPicture(32, 32)));
    EXPECT_EQ(unit.OutputImage.pixel(0, 31), RgbColour(0, 0, 255));
    EXPECT_EQ(unit.OutputImage.pixel(1, 31), CellPicture(32, 32).pixel(1, 31));
    EXPECT_TRUE(unit.OutputImage == ReferenceTile(unit, utNone));
}

TEST(ConversionSweep, EveryEvenWidthOfTheSquareConversions)
{
    for (std::uint8_t type : {utSankaku, utSankaku2, utTShikaku, utThTShikaku, utSharp, utRotateCompress})
        for (int w = 32; w <= 256; w += 2)
            CheckConversion(type, w, w, false);
}

TEST(ConversionSweep, EveryWidthOfTheFreeShapeConversions)
{
    for (std::uint8_t type : {utShikaku, utNone}) {
        for (int w = 32; w <= 256; ++w)
            CheckConversion(type, w, w, false);
        // The shapes the aspect steps give, and the thin extremes.
        for (Point size : {Point{3, 32}, Point{32, 3}, Point{26, 32}, Point{100, 64}, Point{256, 26}, Point{2, 256},
                           Point{33, 40}, Point{255, 31}})
            CheckConversion(type, size.x, size.y, false);
    }
}

TEST(ConversionSweep, ShuffledAndRotated)
{
    SetRandomSeed(314);
    for (std::uint8_t type : test::BuiltInTypes)
        for (int w : {32, 98, 256})
            CheckConversion(type, w, w, true);
    for (int rotate : {0, 1, 2, 5, 20, -1, -7, 1000})
        for (int w : {32, 64, 130, 256})
            CheckConversion(utRotateCompress, w, w, false, rotate);
    CheckConversion(utRotateCompress, 50, 40, false);
    CheckConversion(utRotateCompress, 40, 256, true);
    ClearRandomSeed();
}

TEST(ConversionSweep, ConvertAllocatesNothingOnceSetUp)
{
    for (std::uint8_t type : test::BuiltInTypes) {
        for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
            auto unit = MakeUnit(type);
            const int h = type == utShikaku || type == utNone ? 200 : 256;
            ASSERT_TRUE(unit->Prepare({256, h}, true));
            Picture first = CellPicture(256, h, format);
            Picture second = CellPicture(256, h, format);
            second.setPixel(3, 3, 0);
            // Prepare sized the pictures; the frames, the first included, allocate nothing.
            std::int64_t allocations = 0;
            {
                test::AllocationCounter counter;
                for (int frame = 0; frame < 5; ++frame)
                    ASSERT_TRUE(unit->Convert(frame % 2 ? second : first));
                allocations = counter.count();
            }
            EXPECT_EQ(allocations, 0) << int(type);
            const Picture lastTile = unit->OutputImage;
            ASSERT_TRUE(unit->Convert(first));
            EXPECT_TRUE(unit->OutputImage == lastTile) << int(type);
        }
    }
}

TEST(ConversionSweep, TheAllocationCounterCounts)
{
    // The check above relies on the counter seeing the picture's buffers.
    test::AllocationCounter counter;
    Picture p;
    p.setSize(10, 10);
    EXPECT_GT(counter.count(), 0);
}

} // namespace
} // namespace prismara
