// The named entries of each conversion's output map, without the shuffle, and
// the tiles they give.

#include "UnitTestSupport.h"

#include "engine/UmuRotateCompress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace prismara {
namespace {

using test::Cell;
using test::CellAt;
using test::CellOf;
using test::CellPicture;
using test::MakeUnit;

// Reads a map entry as the cut-out cell it names. The map is indexed column first and its row 0 is
// the bottom line, whereas a tile picture counts rows from the top; mixing the two flips the
// expectations below.
Cell MapCell(const TMakeUnit& unit, int x, int y)
{
    return CellOf(unit.OutputMap[x][y]);
}

// The first standing triangle starts half a width into the strip, so cut-out column i is expected
// at map column w / 2 + i. At w = 90 that is column 45 + i.
TEST(TSankaku, BottomRowAndTip)
{
    for (int w : {32, 64, 128, 256, 90}) {
        auto unit = MakeUnit(utSankaku);
        ASSERT_TRUE(unit->Prepare({w, w}, false));
        const int half = w / 2;
        for (int i = 0; i < w; ++i)
            EXPECT_EQ(MapCell(*unit, half + i, 0), (Cell{i, 0})) << w << " " << i;
        EXPECT_EQ(MapCell(*unit, half, 0), (Cell{0, 0}));
    }
}

// At w = 64 the strip has 55 rows, 0 to 54, and the apex is cell (32, 54). The first triangle
// covers columns 32 to 95 and the second starts at 96.
TEST(TSankaku, StandingTriangleKeepsTheCutOut)
{
    // Inside the first standing triangle, below the margins where the
    // neighbours overwrite, the strip shows the cut-out itself.
    auto unit = MakeUnit(utSankaku);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    EXPECT_EQ(MapCell(*unit, 32 + 32, 50), (Cell{32, 50}));
    EXPECT_EQ(MapCell(*unit, 32 + 20, 10), (Cell{20, 10}));
    // The second standing triangle's bottom-left corner shows the source's
    // bottom-right corner, its bottom-right the apex.
    EXPECT_EQ(MapCell(*unit, 64 + 32, 0), (Cell{63, 0}));
    // Column 160 is 96 + 64, where the second triangle ends. The bottom line shows the apex here,
    // although in the cut-out the apex is in the top row.
    EXPECT_EQ(MapCell(*unit, 2 * 64 + 32, 0), (Cell{32, 54}));
}

TEST(TSankaku, WritesTheWholeStrip)
{
    // Every entry of the strip is written, at every even width: a marker that
    // names no cell must be gone everywhere in 3W x h.
    for (int w = 32; w <= 256; w += 2) {
        auto unit = MakeUnit(utSankaku);
        // The fill has to come before Prepare, which writes the map. A fresh unit for each width
        // keeps entries of a larger strip from hiding a gap.
        for (auto& column : unit->OutputMap)
            for (auto& v : column)
                v = -1;
        ASSERT_TRUE(unit->Prepare({w, w}, false)) << w;
        // The height is rounded to the nearest row, not truncated: w = 256 gives 221.70, so 222
        // rows.
        const int h = static_cast<int>(std::nearbyint(std::sqrt(3.0) / 2 * w));
        for (int x = 0; x < 3 * w; ++x)
            for (int y = 0; y < h; ++y)
                ASSERT_GE(unit->OutputMap[x][y], 0) << w << " at " << x << "," << y;
        // 767 = 3 * 256 - 1 is the last column of the widest strip, so the map needs at least 768
        // columns.
        if (w == 256) {
            EXPECT_GE(unit->OutputMap[767][0], 0);
        }
    }
}

TEST(TSankaku, TileRowsMirrorAroundTheStripsBottomLine)
{
    for (std::uint8_t type : {utSankaku, utSankaku2}) {
        auto unit = MakeUnit(type);
        ASSERT_TRUE(unit->Prepare({64, 64}, false));
        ASSERT_TRUE(unit->Convert(CellPicture(64, 64)));
        const Picture& tile = unit->OutputImage;
        // 64 * sqrt(3) / 2 = 55.43 rounds to 55 rows. The tile then has 108 rows, with the mirror
        // axis at canvas row 54.
        const int h = 55;
        ASSERT_EQ(tile.height(), 2 * h - 2);
        // Starts at 1 because row 0 would pair with row 108, one past the tile. Row 1 pairs with
        // row 107, the last one.
        for (int r = 1; r < h; ++r)
            for (int x = 0; x < tile.width(); ++x)
                ASSERT_EQ(tile.pixel(x, 2 * h - 2 - r), tile.pixel(x, r)) << r;
        for (int x = 0; x < tile.width(); ++x)
            ASSERT_EQ(tile.pixel(x, 2 * h - 3), tile.pixel(x, 1));
        // Canvas row h - 1 is the strip's map row 0.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(CellAt(tile, 32 + i, h - 1), (Cell{type == utSankaku ? i : std::min(i, 63 - i), 0}));
    }
}

// The upper half is the lower one folded over the line x + y = w - 1. At w = 32, entry (20, 15)
// has the sum 35 and shows (31 - 15, 31 - 20) = (16, 11). On the line itself both formulas give
// the same cell, so it makes no difference which side it is counted to.
TEST(TTShikaku, MapBelowAndAboveTheDiagonal)
{
    for (int w : {32, 64, 256}) {
        auto unit = MakeUnit(utTShikaku);
        ASSERT_TRUE(unit->Prepare({w, w}, false));
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < w; ++y) {
                const Cell expected = x + y <= w - 1 ? Cell{x, y} : Cell{w - 1 - y, w - 1 - x};
                ASSERT_EQ(MapCell(*unit, x, y), expected) << w << " at " << x << "," << y;
            }
        EXPECT_EQ(MapCell(*unit, w - 1, w - 1), (Cell{0, 0}));
    }
}

TEST(ThTShikaku, EdgesShowTheBottomRow)
{
    for (int w : {32, 64, 200, 256}) {
        auto unit = MakeUnit(utThTShikaku);
        ASSERT_TRUE(unit->Prepare({w, w}, false));
        // The four edges have to agree where they meet: the bottom and right edges both give (w -
        // 1, 0) at the bottom-right corner, and the top and right edges both give (0, 0) at the
        // top-right one.
        for (int i = 0; i < w; ++i) {
            EXPECT_EQ(MapCell(*unit, i, 0), (Cell{i, 0})) << w << " " << i;
            EXPECT_EQ(MapCell(*unit, 0, i), (Cell{i, 0})) << w << " " << i;
            EXPECT_EQ(MapCell(*unit, i, w - 1), (Cell{w - 1 - i, 0})) << w << " " << i;
            EXPECT_EQ(MapCell(*unit, w - 1, i), (Cell{w - 1 - i, 0})) << w << " " << i;
        }
        // The middle of the bottom quarter is kept.
        EXPECT_EQ(MapCell(*unit, w / 2, w / 4), (Cell{w / 2, w / 4}));
    }
}

TEST(TTShikaku, TileOf32HasItsAxesAt31)
{
    for (std::uint8_t type : {utTShikaku, utThTShikaku}) {
        auto unit = MakeUnit(type);
        ASSERT_TRUE(unit->Prepare({32, 32}, false));
        ASSERT_TRUE(unit->Convert(CellPicture(32, 32)));
        const Picture& tile = unit->OutputImage;
        ASSERT_EQ(tile.width(), 62);
        // The tile is square, so y serves as the row in the first check and as the column in the
        // second. Column 0 and row 0 have no partner, since 31 + 31 = 62 is outside the tile.
        for (int y = 0; y < 62; ++y)
            for (int k = 1; k <= 30; ++k) {
                ASSERT_EQ(tile.pixel(31 + k, y), tile.pixel(31 - k, y));
                ASSERT_EQ(tile.pixel(y, 31 + k), tile.pixel(y, 31 - k));
            }
    }
}

// Width and height are mirrored separately: 2 * 32 - 2 = 62 columns about column 31, and 2 * 9 - 2
// = 16 rows about row 8. A cut-out that isn't square shows up any swap of the two.
TEST(TShikaku, ThirtyTwoByNine)
{
    auto unit = MakeUnit(utShikaku);
    ASSERT_TRUE(unit->Prepare({32, 9}, false));
    ASSERT_TRUE(unit->Convert(CellPicture(32, 9)));
    const Picture& tile = unit->OutputImage;
    ASSERT_EQ(tile.width(), 62);
    ASSERT_EQ(tile.height(), 16);
    for (int y = 0; y < 16; ++y) {
        for (int k = 1; k <= 30; ++k)
            ASSERT_EQ(tile.pixel(31 + k, y), tile.pixel(31 - k, y));
        ASSERT_EQ(tile.pixel(61, y), tile.pixel(1, y));
    }
    for (int x = 0; x < 62; ++x)
        for (int k = 1; k <= 7; ++k)
            ASSERT_EQ(tile.pixel(x, 8 + k), tile.pixel(x, 8 - k));
    // The top-left 32 x 9 is the cut-out itself.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(CellAt(tile, x, y), (Cell{x, 8 - y}));
}

TEST(TNone, TileIsTheCutOut)
{
    // Nothing is mirrored here, so the tile keeps the cut-out's size, even where a side is shorter
    // than 32.
    for (Point size : {Point{32, 32}, Point{3, 32}, Point{33, 40}, Point{256, 256}, Point{256, 26}}) {
        auto unit = MakeUnit(utNone);
        ASSERT_TRUE(unit->Prepare(size, false));
        const Picture cut = CellPicture(size.x, size.y);
        ASSERT_TRUE(unit->Convert(cut));
        EXPECT_TRUE(unit->OutputImage == cut) << size.x << " x " << size.y;
    }
}

TEST(TSharp, EdgesAndDiagonal)
{
    // Each pair is the cut-out's side and the converted side, w / sqrt(2) rounded to nearest: 32
    // gives 22.63, so 23, and 64 gives 45.25, so 45.
    const int sides[][2] = {{32, 23}, {64, 45}, {128, 91}, {256, 181}};
    for (const auto& side : sides) {
        const int w = side[0];
        const int r = side[1];
        auto unit = MakeUnit(utSharp);
        ASSERT_TRUE(unit->Prepare({w, w}, false));
        for (int x = 0; x < r; ++x) {
            EXPECT_EQ(MapCell(*unit, x, 0), (Cell{x, 0})) << w << " " << x;
            EXPECT_EQ(MapCell(*unit, 0, x), (Cell{x, 0})) << w << " " << x;
            // Entry (x, x) lies x * sqrt(2) from the corner, and the diagonal shows the bottom row
            // at that distance. For w = 32 the last one, x = 22, gives 31.11 and so column 31,
            // still inside the cut-out.
            const int stretched = static_cast<int>(std::nearbyint(x * std::sqrt(2.0)));
            EXPECT_EQ(MapCell(*unit, x, x), (Cell{stretched, 0})) << w << " " << x;
        }
    }
}

TEST(TSharp, WedgeKeepsTheCutOutUpTo22AndAHalfDegrees)
{
    // Column x keeps its own pixels up to row lim and is mirrored above it.
    const int lims[] = {0, 0, 1, 1, 2, 2, 2, 3, 3};
    auto unit = MakeUnit(utSharp);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    for (int x = 0; x < 9; ++x) {
        for (int y = 0; y <= lims[x]; ++y)
            EXPECT_EQ(MapCell(*unit, x, y), (Cell{x, y})) << x << "," << y;
        // Leaves out column 0, where the next row up is already above the line x = y and belongs
        // to the other wedge.
        if (lims[x] + 1 <= x) {
            EXPECT_NE(MapCell(*unit, x, lims[x] + 1), (Cell{x, lims[x] + 1})) << x;
        }
    }
    // Mirrored across the line at 22.5 degrees: (4, 3) shows the point at
    // (4 cos 45 + 3 sin 45, 4 sin 45 - 3 cos 45) = (4.95, 0.71).
    EXPECT_EQ(MapCell(*unit, 4, 3), (Cell{5, 1}));
    // (3, 4) is (4, 3) reflected in the line x = y, so it has to show the same cell.
    EXPECT_EQ(MapCell(*unit, 3, 4), (Cell{5, 1}));
}

struct RotateCase {
    int w;
    int h;
    int rotate;
};

// Rotate multiplies a point's angle around the centre. To the right of the centre the angle is 0
// and stays 0 whatever the factor, so this row shows the cut-out's own cells for positive, zero
// and negative values alike.
TEST(TRotateCompress, CentreAndTheRowToItsRight)
{
    const RotateCase cases[] = {{32, 32, 3}, {64, 64, 2},  {128, 128, 20}, {256, 256, 7},
                                {50, 40, 3}, {64, 64, 0},  {64, 64, -3},   {96, 96, -1}};
    for (const RotateCase& c : cases) {
        auto unit = MakeUnit(utRotateCompress, c.rotate);
        ASSERT_TRUE(unit->Prepare({c.w, c.h}, false));
        // The side of the square that fits in a circle across the shorter side, truncated: 50 x 40
        // gives 40 / 1.414 = 28.28, so 28.
        const int s = static_cast<int>(std::min(c.w, c.h) / std::sqrt(2.0));
        EXPECT_EQ(MapCell(*unit, s / 2, s / 2), (Cell{c.w / 2, c.h / 2})) << c.w << " " << c.rotate;
        for (int d = 0; d <= s - 1 - s / 2; ++d)
            EXPECT_EQ(MapCell(*unit, s / 2 + d, s / 2), (Cell{c.w / 2 + d, c.h / 2})) << c.rotate << " " << d;
    }
}

// The converted side is 28, which puts the map's centre at 14 and makes the tile 2 * 28 - 2 = 54
// in both directions, although the cut-out isn't square.
TEST(TRotateCompress, FiftyByForty)
{
    auto unit = MakeUnit(utRotateCompress, 3);
    ASSERT_TRUE(unit->Prepare({50, 40}, false));
    EXPECT_EQ(MapCell(*unit, 14, 14), (Cell{25, 20}));
    ASSERT_TRUE(unit->Convert(CellPicture(50, 40)));
    EXPECT_EQ(unit->OutputImage.width(), 54);
    EXPECT_EQ(unit->OutputImage.height(), 54);
    // Canvas row 27 - 1 - 14 = 13 is map row 14.
    EXPECT_EQ(CellAt(unit->OutputImage, 14, 13), (Cell{25, 20}));
}

TEST(TRotateCompress, RotateZeroGivesRings)
{
    auto unit = MakeUnit(utRotateCompress, 0);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    const int s = 45;
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y) {
            const int dx = x - s / 2;
            const int dy = y - s / 2;
            // With the angle multiplied by 0, only the truncated distance is left. The farthest
            // entry, (0, 0), has the offset (-22, -22) and the distance 31.11, so it shows column
            // 32 + 31 = 63, the last of the cut-out.
            const int r = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            ASSERT_EQ(MapCell(*unit, x, y), (Cell{32 + r, 32})) << x << "," << y;
        }
}

TEST(TRotateCompress, OffsetsAreTruncatedTowardTheCentre)
{
    // Rotate 2 takes (dx, dy) = (1, 3), at angle 71.57 degrees, to 143.13
    // degrees: offsets (-2.53, 1.90) from the cut-out's centre, used as
    // (-2, 1); rounding would give (-3, 2), the floor (-3, 1).
    auto unit = MakeUnit(utRotateCompress, 2);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    // 22 = 45 / 2 is the centre of the map and 32 that of the cut-out; the offsets are added to
    // these.
    EXPECT_EQ(MapCell(*unit, 22 + 1, 22 + 3), (Cell{32 - 2, 32 + 1}));
    // Rotate -2 turns the other way: angle -143.13 degrees, (-2.53, -1.90).
    auto negative = MakeUnit(utRotateCompress, -2);
    ASSERT_TRUE(negative->Prepare({64, 64}, false));
    EXPECT_EQ(MapCell(*negative, 22 + 1, 22 + 3), (Cell{32 - 2, 32 - 1}));
    // Rotate 0, (dx, dy) = (-2, -3): distance 3.61, shown 3 to the right.
    auto rings = MakeUnit(utRotateCompress, 0);
    ASSERT_TRUE(rings->Prepare({64, 64}, false));
    EXPECT_EQ(MapCell(*rings, 22 - 2, 22 - 3), (Cell{35, 32}));
}

TEST(TRotateCompress, RotateCountsFromTheNextPrepare)
{
    auto unit = MakeUnit(utRotateCompress, 2);
    auto* rc = static_cast<TRotateCompress*>(unit.get());
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    const Cell before = MapCell(*unit, 23, 25);
    // Sets the field only. The map keeps the cells worked out for Rotate 2 until Prepare runs
    // again.
    rc->Rotate = 0;
    EXPECT_EQ(MapCell(*unit, 23, 25), before);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    // The offset is (1, 3), at distance 3.16, so Rotate 0 shows the cell 3 to the right of the
    // centre.
    EXPECT_EQ(MapCell(*unit, 23, 25), (Cell{35, 32}));
}

} // namespace
} // namespace prismara
