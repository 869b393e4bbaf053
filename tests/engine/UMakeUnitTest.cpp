// The frame every conversion shares: a fresh unit, the size rules and their
// order, reading a cut-out, the failure fields and the shuffle.

#include "UnitTestSupport.h"

#include "engine/UmuNone.h"
#include "engine/UmuShikaku.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace prismara {
namespace {

using test::BuiltInTypes;
using test::CellPicture;
using test::MakeUnit;

// The tables are walked as flat runs of cells, which works because nested arrays are contiguous.
// The counts 257 * 257, 768 * 256 and 256 * 256 have to match the declared dimensions: a smaller
// table would be read past its end, and a larger one would be checked only in part.
TEST(TMakeUnit, NewUnitHasEveryFieldZeroed)
{
    auto unit = MakeUnit(utSankaku);
    EXPECT_EQ(unit->ErrorCode, 0);
    EXPECT_TRUE(unit->Detail.empty());
    EXPECT_EQ(unit->CutWidth, 0);
    EXPECT_EQ(unit->CutHeight, 0);
    EXPECT_FALSE(unit->UseShuffle);
    EXPECT_TRUE(unit->OutputImage.empty());
    EXPECT_TRUE(unit->InputImage.empty());
    EXPECT_EQ(unit->OutputImage.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(unit->InputImage.pixelFormat(), PixelFormat::pf24bit);
    // SourceMap has 257 cells each way, one more than the largest accepted cut-out side of 256,
    // and the extra row and column must start at zero too.
    const auto* source = &unit->SourceMap[0][0];
    EXPECT_TRUE(std::all_of(source, source + 257 * 257, [](std::int32_t v) { return v == 0; }));
    const auto* output = &unit->OutputMap[0][0];
    EXPECT_TRUE(std::all_of(output, output + 768 * 256, [](std::int32_t v) { return v == 0; }));
    const auto* cells = &unit->PixelBuffer[0][0];
    EXPECT_TRUE(std::all_of(cells, cells + 256 * 256,
                            [](const TPixelCell& c) { return c.Blue == 0 && c.Green == 0 && c.Red == 0; }));
}

// Unknown numbers must give a null pointer rather than a default unit, so a caller has to test the
// result before using it. The types are cast to int for the failure message because a std::uint8_t
// would print as a character.
TEST(TMakeUnit, FactoryKnowsExactlyTheBuiltInTypes)
{
    for (std::uint8_t type : BuiltInTypes)
        EXPECT_NE(CreateUnitForType(type), nullptr) << int(type);
    for (int type : {0, 8, 11, 12, 255})
        EXPECT_EQ(CreateUnitForType(static_cast<std::uint8_t>(type)), nullptr) << type;
}

// One row of the size table. For utShikaku and utNone one side of 32 is enough while the other
// still gives a tile, and the width may be odd: 31 x 40 passes, 31 x 31 gives 2. The other types
// need both sides at 32 or more and an even width: 40 x 31 gives 2, 33 x 33 gives 4. The height
// may be odd for them as well, so 64 x 63 passes.
struct SizeCase {
    std::uint8_t type;
    int w;
    int h;
    int code; // 0: accepted
};

// The rules run in the order: odd width, too large, too small.
const SizeCase kSizeCases[] = {
    {utSankaku, 256, 256, 0},
    {utSankaku, 257, 256, 4},
    {utSankaku, 258, 256, 1},
    {utSankaku, 256, 257, 1},
    {utNone, 257, 256, 1},
    {utShikaku, 256, 300, 1},
    {utSankaku, 32, 32, 0},
    {utNone, 31, 40, 0},
    {utNone, 40, 31, 0},
    {utNone, 31, 31, 2},
    {utShikaku, 31, 31, 2},
    {utSankaku, 40, 31, 2},
    {utSankaku, 30, 40, 2},
    {utSankaku, 33, 33, 4},
    {utNone, 33, 33, 0},
    {utShikaku, 33, 33, 0},
    {utSankaku, 64, 63, 0},
    {utSankaku, 301, 64, 4},
    {utSankaku, 302, 10, 1},
    {utNone, 300, 10, 1},
    {utShikaku, 3, 32, 0},
    {utShikaku, 32, 3, 0},
    {utNone, 3, 32, 0},
    {utShikaku, 33, 40, 0},
    {utSankaku2, 33, 33, 4},
    {utTShikaku, 33, 33, 4},
    {utThTShikaku, 33, 33, 4},
    {utSharp, 33, 33, 4},
    {utRotateCompress, 33, 33, 4},
    {utRotateCompress, 50, 40, 0},
    {utSharp, 30, 30, 2},
    {utTShikaku, 64, 30, 2},
    // Sides that give no tile at all are refused like any other small size.
    {utShikaku, 1, 32, 2},
    {utShikaku, 32, 1, 2},
    {utNone, 0, 40, 2},
    {utNone, -4, 40, 2},
    {utShikaku, 40, -3, 2},
    {utSankaku, -2, 64, 2},
    {utSankaku, -3, 64, 4},
};

class SizeRules : public ::testing::TestWithParam<SizeCase> {};

// Some rows break two rules at once to pin the order. For utSankaku, 257 x 256 is both odd and too
// large and gives 4, while 302 x 10 is too large and too small and gives 1. The odd rule also
// covers negative widths: -3 gives 4 but -2 gives 2. In C++ the remainder of -3 by 2 is -1, so a
// check for a remainder of exactly 1 would miss it.
TEST_P(SizeRules, RefuseWithTheCodeOfTheFirstRuleBroken)
{
    const SizeCase& c = GetParam();
    auto unit = MakeUnit(c.type);
    const bool ok = unit->Prepare({c.w, c.h}, false);
    EXPECT_EQ(ok, c.code == 0);
    EXPECT_EQ(unit->ErrorCode, c.code);
    // Detail stays empty for a refused size as well: the code alone says which rule was broken,
    // and the text is kept for exceptions.
    EXPECT_TRUE(unit->Detail.empty());
    // Recorded whatever the outcome.
    EXPECT_EQ(unit->CutWidth, c.w);
    EXPECT_EQ(unit->CutHeight, c.h);
}

// Each name is built from the type and both sides, so repeating a row would produce the same test
// name twice, which GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(TMakeUnit, SizeRules, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return test::UnitSizeName(info.param.type, info.param.w, info.param.h);
                         });

// Width 33 is odd, so the first Prepare is refused, yet the flag has already changed. The flag
// describes the last request, not the last size that was accepted, and a later Prepare with false
// clears it again.
TEST(TMakeUnit, PrepareRecordsTheShuffleFlagEvenWhenItFails)
{
    auto unit = MakeUnit(utSankaku);
    EXPECT_FALSE(unit->Prepare({33, 33}, true));
    EXPECT_TRUE(unit->UseShuffle);
    EXPECT_TRUE(unit->Prepare({64, 64}, false));
    EXPECT_FALSE(unit->UseShuffle);
}

// Classes derived from the two free-shape conversions get the strict rules.
class TDerivedShikaku : public TShikaku {};
// Adds nothing to its base, so any difference in the outcome comes from the class itself and not
// from overridden behaviour.
class TDerivedNone : public TNone {};

// Sizes the two base classes take are refused here: 33 x 40 for its odd width (4), 4 x 40 for its
// short side (2). The rule therefore has to compare the exact class; a dynamic_cast or a virtual
// function inherited from the base would let derived classes through. 34 x 40 passes because it
// meets the strict rules too.
TEST(TMakeUnit, FreeShapeIsForExactlyTheTwoClasses)
{
    TDerivedShikaku shikaku;
    EXPECT_FALSE(shikaku.Prepare({33, 40}, false));
    EXPECT_EQ(shikaku.ErrorCode, 4);
    EXPECT_FALSE(shikaku.Prepare({4, 40}, false));
    EXPECT_EQ(shikaku.ErrorCode, 2);
    EXPECT_TRUE(shikaku.Prepare({34, 40}, false));

    TDerivedNone none;
    EXPECT_FALSE(none.Prepare({40, 31}, false));
    EXPECT_EQ(none.ErrorCode, 2);
    EXPECT_FALSE(none.Prepare({31, 40}, false));
    EXPECT_EQ(none.ErrorCode, 4);
}

// A mismatch must be found before anything is written to OutputImage, so that the last good tile
// can still be shown after a failed frame.
TEST(TMakeUnit, ConvertWithAWrongSizeKeepsThePreviousTile)
{
    for (std::uint8_t type : BuiltInTypes) {
        auto unit = MakeUnit(type);
        ASSERT_TRUE(unit->Prepare({64, 64}, false));
        ASSERT_TRUE(unit->Convert(CellPicture(64, 64)));
        const Picture before = unit->OutputImage;
        // The sizes are wrong by one in the width, in the height and upwards, so both sides have
        // to be compared for equality. The empty 0 x 0 picture is refused with the same code 3 and
        // not treated as a special case.
        for (Point wrong : {Point{63, 64}, Point{64, 63}, Point{65, 64}, Point{0, 0}}) {
            Picture other(PixelFormat::pf24bit);
            other.setSize(wrong.x, wrong.y);
            EXPECT_FALSE(unit->Convert(other)) << int(type);
            EXPECT_EQ(unit->ErrorCode, 3) << int(type);
            EXPECT_TRUE(unit->Detail.empty());
            EXPECT_TRUE(unit->OutputImage == before) << int(type);
        }
    }
}

TEST(TMakeUnit, NothingIsConvertedAfterARefusedSize)
{
    // The size is recorded even when refused; a cut-out of that size must not
    // be read into the fixed tables.
    for (std::uint8_t type : BuiltInTypes) {
        auto unit = MakeUnit(type);
        // A unit that was never prepared refuses the cut-out too, so Prepare has to succeed before
        // the first Convert.
        EXPECT_FALSE(unit->Convert(CellPicture(32, 32))) << int(type);
        ASSERT_TRUE(unit->Prepare({64, 64}, false));
        ASSERT_TRUE(unit->Convert(CellPicture(64, 64)));
        const Picture before = unit->OutputImage;
        ASSERT_FALSE(unit->Prepare({300, 300}, false));
        Picture big(PixelFormat::pf24bit);
        big.setSize(300, 300);
        // The picture matches the recorded 300 x 300, so comparing sizes alone would let it
        // through and index beyond the 256 x 256 PixelBuffer. The unit also has to remember that
        // the last Prepare failed. The code stays 1 and does not become 3, since the size is not a
        // mismatch.
        EXPECT_FALSE(unit->Convert(big)) << int(type);
        EXPECT_EQ(unit->ErrorCode, 1);
        EXPECT_TRUE(unit->OutputImage == before);
        // The refusal lasts only until the next accepted Prepare; the same unit can be used again
        // without being rebuilt.
        ASSERT_TRUE(unit->Prepare({64, 64}, false));
        EXPECT_TRUE(unit->Convert(CellPicture(64, 64)));
    }
}

// Success does not reset ErrorCode: it goes 0, 1, still 1 after a good Prepare and Convert, then
// 3, and still 3 after another good Prepare. Callers must go by the returned bool; the code only
// tells them about the most recent failure.
TEST(TMakeUnit, ErrorCodeStaysThroughLaterSuccess)
{
    auto unit = MakeUnit(utTShikaku);
    EXPECT_FALSE(unit->Prepare({300, 300}, false));
    EXPECT_EQ(unit->ErrorCode, 1);
    EXPECT_TRUE(unit->Prepare({64, 64}, false));
    EXPECT_TRUE(unit->Convert(CellPicture(64, 64)));
    EXPECT_EQ(unit->ErrorCode, 1);
    // A later failure replaces it with its own code.
    EXPECT_FALSE(unit->Convert(CellPicture(32, 32)));
    EXPECT_EQ(unit->ErrorCode, 3);
    EXPECT_TRUE(unit->Prepare({32, 32}, false));
    EXPECT_EQ(unit->ErrorCode, 3);
}

TEST(TMakeUnit, ReadsRowsFromTheBottom)
{
    // Bottom-left pixel red, the rest black; also from a picture of the
    // 32-bit layout, which reading converts.
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        Picture cut(format);
        cut.setSize(40, 32);
        cut.brushColour = 0;
        cut.fillRect({0, 0, 40, 32});
        // PixelBuffer is indexed column first and counts rows from the bottom, so picture row r
        // lands in y = height - 1 - r. Here row 31 of 32 goes to [0][0], and the top right pixel
        // (39, 0) goes to [39][31].
        cut.setPixel(0, 31, RgbColour(255, 0, 0));
        cut.setPixel(39, 0, RgbColour(1, 2, 3));
        auto unit = MakeUnit(utNone);
        ASSERT_TRUE(unit->Prepare({40, 32}, false));
        ASSERT_TRUE(unit->Convert(cut));
        const TPixelCell& red = unit->PixelBuffer[0][0];
        EXPECT_EQ(red.Blue, 0);
        EXPECT_EQ(red.Green, 0);
        EXPECT_EQ(red.Red, 255);
        // The three channels differ, so a swap of red and blue would show: RgbColour(1, 2, 3) has
        // to arrive as Blue 3, Green 2, Red 1.
        const TPixelCell& topRight = unit->PixelBuffer[39][31];
        EXPECT_EQ(topRight.Blue, 3);
        EXPECT_EQ(topRight.Green, 2);
        EXPECT_EQ(topRight.Red, 1);
        // The cells beside the red one stay black, which catches a wrong row stride or a pixel
        // smeared into its neighbour.
        EXPECT_EQ(unit->PixelBuffer[0][1].Red, 0);
        EXPECT_EQ(unit->PixelBuffer[1][0].Red, 0);
        EXPECT_EQ(unit->InputImage.width(), 40);
        EXPECT_EQ(unit->InputImage.height(), 32);
        EXPECT_EQ(unit->InputImage.pixelFormat(), PixelFormat::pf24bit);
    }
}

// Lists the w x h corner of SourceMap column by column. The callers' comparison lists are built in
// the same x-then-y order, so the two can be compared element by element.
std::vector<std::int32_t> Corner(const TMakeUnit& unit, int w, int h)
{
    std::vector<std::int32_t> cells;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            cells.push_back(unit.SourceMap[x][y]);
    return cells;
}

// The seed is fixed so that the "not equal" checks cannot fail by chance on an order that happens
// to come out unchanged.
TEST(TMakeUnit, ShuffleIsAPermutationOfTheCorner)
{
    SetRandomSeed(20240611);
    struct Case {
        std::uint8_t type;
        int w;
        int h;
    };
    // Every conversion whose fill covers the whole corner.
    const Case cases[] = {
        {utTShikaku, 64, 64}, {utThTShikaku, 32, 32}, {utShikaku, 40, 17}, {utNone, 33, 256},
        {utSharp, 128, 128},  {utRotateCompress, 50, 40}, {utShikaku, 256, 256},
    };
    for (const Case& c : cases) {
        auto unit = MakeUnit(c.type);
        ASSERT_TRUE(unit->Prepare({c.w, c.h}, true)) << int(c.type);
        std::vector<std::int32_t> first = Corner(*unit, c.w, c.h);
        std::vector<std::int32_t> identity;
        // A cell is stored as x * 256 + y, so (2, 5) is 517. With y at most 255, numbers from
        // different columns never overlap and this list is already in ascending order. A sorted
        // shuffle equals it only if every cell occurs exactly once.
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y)
                identity.push_back(x * 256 + y);
        EXPECT_NE(first, identity) << int(c.type);
        std::vector<std::int32_t> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity) << int(c.type);

        // Preparing the same size again draws a new order; the scramble is not kept from one
        // Prepare to the next.
        ASSERT_TRUE(unit->Prepare({c.w, c.h}, true));
        EXPECT_NE(Corner(*unit, c.w, c.h), first) << int(c.type);
    }
    ClearRandomSeed();
}

TEST(TMakeUnit, ShuffleOfTheTriangleKeepsCellsOfTheCutOut)
{
    // The triangle fills fewer rows than the cut-out has; what the shuffle
    // swaps in from the rows above must still be cells of the cut-out, also
    // after a different unit has been prepared before.
    SetRandomSeed(7);
    for (std::uint8_t type : {utSankaku, utSankaku2}) {
        auto unit = MakeUnit(type);
        // One unit goes through all the widths, and 64 to 32 and 256 to 100 are steps down. A cell
        // left over from the larger map would be caught: (40, 50) is valid at 64 but lies outside
        // the 32 x 32 cut-out.
        for (int w : {64, 32, 256, 100}) {
            ASSERT_TRUE(unit->Prepare({w, w}, true));
            for (int x = 0; x < w; ++x) {
                for (int y = 0; y < w; ++y) {
                    const auto cell = test::CellOf(unit->SourceMap[x][y]);
                    ASSERT_TRUE(cell.x >= 0 && cell.x < w && cell.y >= 0 && cell.y < w)
                        << int(type) << " w " << w << " at " << x << "," << y;
                }
            }
        }
    }
    ClearRandomSeed();
}

// Goes one step further than the map checks: every pixel of the finished tile is decoded back to
// the cut-out cell it came from, so a bad index in the output stage would also show as a position
// outside 96 x 96.
TEST(TMakeUnit, ShuffledTileStillShowsCutOutCells)
{
    SetRandomSeed(99);
    for (std::uint8_t type : BuiltInTypes) {
        auto unit = MakeUnit(type);
        ASSERT_TRUE(unit->Prepare({96, 96}, true));
        ASSERT_TRUE(unit->Convert(CellPicture(96, 96)));
        const Picture& tile = unit->OutputImage;
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const auto cell = test::CellAt(tile, x, y);
                ASSERT_TRUE(cell.x >= 0 && cell.x < 96 && cell.y >= 0 && cell.y < 96)
                    << int(type) << " at " << x << "," << y;
            }
    }
    ClearRandomSeed();
}

// The unconverted tile has the size of its cut-out, so with the shuffle its 48 * 40 = 1920 pixels
// must be the cut-out's pixels rearranged, with none lost and none shown twice.
TEST(TMakeUnit, NoneWithShuffleShowsEveryPixelOnceInAFixedOrder)
{
    SetRandomSeed(5);
    auto unit = MakeUnit(utNone);
    ASSERT_TRUE(unit->Prepare({48, 40}, true));
    ASSERT_TRUE(unit->Convert(CellPicture(48, 40)));
    std::vector<std::int32_t> shown;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const auto cell = test::CellAt(unit->OutputImage, x, y);
            shown.push_back(test::CellNumber(cell.x, cell.y));
        }
    std::vector<std::int32_t> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> all;
    for (int x = 0; x < 48; ++x)
        for (int y = 0; y < 40; ++y)
            all.push_back(x * 256 + y);
    EXPECT_EQ(sorted, all);

    // A second frame uses the same scramble: each tile position shows the
    // same cut-out position, now in another colour.
    Picture second = CellPicture(48, 40);
    // Flipping the lowest bit changes only the marker in the low byte. The two bytes above it,
    // which carry the cell's position, stay as they were, so positions can still be decoded from
    // the second frame.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            second.setPixel(x, y, second.pixel(x, y) ^ 0x000001u);
    ASSERT_TRUE(unit->Convert(second));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const Colour c = unit->OutputImage.pixel(x, y);
            // Bits 16 to 23 hold the cell's x and bits 8 to 15 its y, which gives the same x * 256
            // + y number that was collected in shown. That list was filled row by row, hence the
            // index y * 48 + x.
            const std::int32_t cell = static_cast<std::int32_t>(((c >> 16) & 0xFF) * 256 + ((c >> 8) & 0xFF));
            ASSERT_EQ(cell, shown[static_cast<std::size_t>(y * 48 + x)]);
            // The changed marker proves that the pixel comes from the second cut-out; a tile left
            // over from the first Convert would pass the position check alone.
            ASSERT_EQ(c & 0xFF, static_cast<Colour>(test::CellMarker ^ 1));
        }
    ClearRandomSeed();
}

// The left half of the cut-out is red and the right half blue. utSankaku2 replaces the right half
// with a mirror of the left, so blue must not appear in its tile. This has to hold with the
// shuffle as well, which moves cells about and could otherwise fetch one from the blue half.
TEST(TMakeUnit, SankakuTwoShowsNoBlueFromARedBlueCutOut)
{
    for (int w : {32, 64, 256}) {
        Picture cut(PixelFormat::pf24bit);
        cut.setSize(w, w);
        cut.brushColour = RgbColour(255, 0, 0);
        cut.fillRect({0, 0, w / 2, w});
        cut.brushColour = RgbColour(0, 0, 255);
        cut.fillRect({w / 2, 0, w, w});
        for (bool shuffle : {false, true}) {
            auto unit = MakeUnit(utSankaku2);
            ASSERT_TRUE(unit->Prepare({w, w}, shuffle));
            ASSERT_TRUE(unit->Convert(cut));
            const Picture& tile = unit->OutputImage;
            int red = 0;
            for (int y = 0; y < tile.height(); ++y)
                for (int x = 0; x < tile.width(); ++x) {
                    ASSERT_EQ(tile.pixel(x, y), RgbColour(255, 0, 0)) << w << " at " << x << "," << y;
                    ++red;
                }
            EXPECT_EQ(red, tile.width() * tile.height());

            // The plain kaleidoscope of the same cut-out shows both colours.
            auto plain = MakeUnit(utSankaku);
            ASSERT_TRUE(plain->Prepare({w, w}, shuffle));
            ASSERT_TRUE(plain->Convert(cut));
            bool blue = false;
            // Both loops stop at the first blue pixel; one is enough to show that the missing blue
            // above is due to utSankaku2 and not to the cut-out.
            for (int y = 0; y < plain->OutputImage.height() && !blue; ++y)
                for (int x = 0; x < plain->OutputImage.width() && !blue; ++x)
                    blue = plain->OutputImage.pixel(x, y) == RgbColour(0, 0, 255);
            EXPECT_TRUE(blue);
        }
    }
}

// The mirroring happens in PixelBuffer, before any map is applied, which is why a shuffled map
// cannot reach the original right half.
TEST(TMakeUnit, SankakuTwoMirrorsTheRightHalfOfEveryRow)
{
    auto unit = MakeUnit(utSankaku2);
    ASSERT_TRUE(unit->Prepare({64, 64}, false));
    ASSERT_TRUE(unit->Convert(CellPicture(64, 64)));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // At width 64 column 40 takes column 63 - 40 = 23, and the middle columns 31 and 32
            // are equal. CellPicture keeps x in blue and the row counted from the bottom in green,
            // so the two checks below read the source position directly.
            const int from = x < 32 ? x : 63 - x;
            ASSERT_EQ(unit->PixelBuffer[x][y].Blue, from);
            ASSERT_EQ(unit->PixelBuffer[x][y].Green, y);
        }
}

// One row of expected results: the cut-out's sides, then the tile's sides after Convert.
struct TileSize {
    std::uint8_t type;
    int w;
    int h;
    int tileWidth;
    int tileHeight;
};

// utNone keeps the cut-out's size. utShikaku, utTShikaku and utThTShikaku give 2n - 2 for each
// side: 32 becomes 62 and 9 becomes 16. By the same sum a side of 1 would give 0, which is why the
// size rules refuse it. The remaining types do not simply scale: utSharp gives 88 at 64 but 180 at
// 128, so a change to the rounding can show at one size and not at another.
const TileSize kTileSizes[] = {
    {utSankaku, 32, 32, 96, 54},     {utSankaku, 64, 64, 192, 108},    {utSankaku, 128, 128, 384, 220},
    {utSankaku, 256, 256, 768, 442}, {utSankaku2, 32, 32, 96, 54},     {utSankaku2, 64, 64, 192, 108},
    {utSankaku2, 128, 128, 384, 220}, {utSankaku2, 256, 256, 768, 442},
    {utTShikaku, 32, 32, 62, 62},    {utTShikaku, 64, 64, 126, 126},   {utTShikaku, 128, 128, 254, 254},
    {utTShikaku, 256, 256, 510, 510}, {utThTShikaku, 32, 32, 62, 62},  {utThTShikaku, 64, 64, 126, 126},
    {utThTShikaku, 128, 128, 254, 254}, {utThTShikaku, 256, 256, 510, 510},
    {utShikaku, 32, 32, 62, 62},     {utShikaku, 64, 64, 126, 126},    {utShikaku, 128, 128, 254, 254},
    {utShikaku, 256, 256, 510, 510}, {utShikaku, 32, 9, 62, 16},       {utShikaku, 3, 32, 4, 62},
    {utShikaku, 100, 64, 198, 126},  {utNone, 32, 32, 32, 32},         {utNone, 64, 64, 64, 64},
    {utNone, 128, 128, 128, 128},    {utNone, 256, 256, 256, 256},     {utNone, 31, 40, 31, 40},
    {utSharp, 32, 32, 44, 44},       {utSharp, 64, 64, 88, 88},        {utSharp, 128, 128, 180, 180},
    {utSharp, 256, 256, 360, 360},   {utRotateCompress, 32, 32, 42, 42}, {utRotateCompress, 64, 64, 88, 88},
    {utRotateCompress, 128, 128, 178, 178}, {utRotateCompress, 256, 256, 360, 360},
    {utRotateCompress, 50, 40, 54, 54},
};

class TileSizes : public ::testing::TestWithParam<TileSize> {};

TEST_P(TileSizes, OfEveryConversion)
{
    const TileSize& c = GetParam();
    auto unit = MakeUnit(c.type);
    ASSERT_TRUE(unit->Prepare({c.w, c.h}, false));
    ASSERT_TRUE(unit->Convert(CellPicture(c.w, c.h)));
    EXPECT_EQ(unit->OutputImage.width(), c.tileWidth);
    EXPECT_EQ(unit->OutputImage.height(), c.tileHeight);
    EXPECT_EQ(unit->OutputImage.pixelFormat(), PixelFormat::pf24bit);
}

INSTANTIATE_TEST_SUITE_P(TMakeUnit, TileSizes, ::testing::ValuesIn(kTileSizes),
                         [](const ::testing::TestParamInfo<TileSize>& info) {
                             return test::UnitSizeName(info.param.type, info.param.w, info.param.h);
                         });

// Going from 256 down to 32 must shrink the tile from 510 to 62 a side. The decoded positions must
// also lie within 32 x 32, since maps or pixels left from the larger size would show cells beyond
// that.
TEST(TMakeUnit, ANewSizeResizesTheTile)
{
    auto unit = MakeUnit(utTShikaku);
    ASSERT_TRUE(unit->Prepare({256, 256}, false));
    ASSERT_TRUE(unit->Convert(CellPicture(256, 256)));
    ASSERT_TRUE(unit->Prepare({32, 32}, false));
    ASSERT_TRUE(unit->Convert(CellPicture(32, 32)));
    EXPECT_EQ(unit->OutputImage.width(), 62);
    EXPECT_EQ(unit->OutputImage.height(), 62);
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            const auto cell = test::CellAt(unit->OutputImage, x, y);
            ASSERT_TRUE(cell.x >= 0 && cell.x < 32 && cell.y >= 0 && cell.y < 32);
        }
}


TEST(TMakeUnit, PixelBufferHoldsEveryPixelOfTheCutOutBottomUp)
{
    // Sizes that are and are not multiples of the blocks the reader works in.
    const Point sizes[] = {{256, 256}, {33, 37}, {64, 63}, {3, 32}, {255, 254}, {40, 31}};
    for (const Point size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
        auto unit = MakeUnit(utNone);
        ASSERT_TRUE(unit->Prepare(size, false));
        Picture cut(PixelFormat::pf24bit);
        cut.setSize(size.x, size.y);
        // Red holds x, green the row counted from the bottom, and blue a mix of both that exposes
        // swapped or repeated pixels. In the 33 x 37 picture, pixel (10, 36) gets red 10, green 0
        // and blue (70 + 468) & 0xFF = 26, and must arrive in PixelBuffer[10][0]. With sides of at
        // most 256, x and the row each fit in a byte.
        for (int row = 0; row < size.y; ++row)
            for (int x = 0; x < size.x; ++x)
                cut.setPixel(x, row, RgbColour(x, size.y - 1 - row, (x * 7 + row * 13) & 0xFF));
        ASSERT_TRUE(unit->Convert(cut));
        for (int x = 0; x < size.x; ++x)
            for (int y = 0; y < size.y; ++y) {
                const TPixelCell& cell = unit->PixelBuffer[x][y];
                ASSERT_EQ(cell.Red, x) << x << "," << y;
                ASSERT_EQ(cell.Green, y) << x << "," << y;
                // The blue formula used the picture's row counted from the top, so the buffer's y
                // is turned back with size.y - 1 - y first.
                ASSERT_EQ(cell.Blue, (x * 7 + (size.y - 1 - y) * 13) & 0xFF) << x << "," << y;
            }
        // The tile of the unconverted unit is the cut-out itself.
        EXPECT_TRUE(unit->OutputImage == cut);
    }
}

// A unit whose own map code fails the way a programming fault does, or the
// way a library call inside it may.
template <typename Fault>
class TFaultyUnit : public TNone {
public:
    // Chooses where the fault strikes: true makes MakeMap throw during Prepare, false lets Prepare
    // succeed and makes ReadPixels throw during Convert. It has to be set before Prepare, which is
    // when MakeMap looks at it.
    bool failInMap = true;

protected:
    void MakeMap() override
    {
        if (failInMap)
            throw Fault("map row 300 outside the table");
        TNone::MakeMap();
    }
    void ReadPixels() override
    {
        // The real reading runs first, so the exception arrives with the buffer already filled, in
        // the middle of a conversion and not at its start.
        TNone::ReadPixels();
        if (!failInMap)
            throw Fault("cell outside the buffer");
    }
};

// An exception from a unit's own code must not leave Prepare or Convert. It becomes a false
// result, and its what() text goes into Detail between full-width brackets, after a fixed
// sentence.
TEST(TMakeUnit, ALibraryFaultFailsTheOperationAndNamesItself)
{
    TFaultyUnit<std::runtime_error> inPrepare;
    EXPECT_FALSE(inPrepare.Prepare({64, 64}, false));
    EXPECT_EQ(inPrepare.Detail, "プログラムの内部エラーです（map row 300 outside the table）");
    // The displayed text begins with code 0, since an exception has no size rule to name. A code
    // of 0 is therefore no sign of success; Detail tells the two apart.
    EXPECT_EQ(ErrorText(inPrepare.ErrorCode, inPrepare.Detail),
              ":0\r\nプログラムの内部エラーです（map row 300 outside the table）");

    TFaultyUnit<std::runtime_error> inConvert;
    inConvert.failInMap = false;
    ASSERT_TRUE(inConvert.Prepare({64, 64}, false));
    EXPECT_FALSE(inConvert.Convert(CellPicture(64, 64)));
    EXPECT_EQ(inConvert.Detail, "プログラムの内部エラーです（cell outside the buffer）");
}

// The counterpart of the exception case: 300 x 64 breaks the upper limit, so the code names the
// reason and Detail stays empty.
TEST(TMakeUnit, ARefusalKeepsItsCodeAndEmptyDetail)
{
    auto unit = MakeUnit(utNone);
    ASSERT_FALSE(unit->Prepare({300, 64}, false));
    EXPECT_EQ(unit->ErrorCode, Code(EngineError::CutTooLarge));
    EXPECT_EQ(unit->Detail, "");
}

// A logic error is the unit's own fault: Debug builds stop at it so that it is
// found, Release builds show it as a named failure and go on.
TEST(TMakeUnitDeathTest, AProgrammingFaultStopsDebugBuildsAndIsNamedOtherwise)
{
    TFaultyUnit<std::logic_error> unit;
    // Starts as true so that the false checked below can only come from Prepare. Debug builds
    // never read it, hence maybe_unused.
    [[maybe_unused]] bool prepared = true;
    // With NDEBUG the macro simply runs the statement in this process, so prepared and unit are
    // really changed. Otherwise the statement runs in a child process that has to die with this
    // message, and nothing it does reaches the variables here. That is why the checks below are
    // compiled only with NDEBUG.
    EXPECT_DEBUG_DEATH(prepared = unit.Prepare({64, 64}, false), "conversion unit's own code failed");
#ifdef NDEBUG
    EXPECT_FALSE(prepared);
    EXPECT_EQ(unit.Detail, "プログラムの内部エラーです（map row 300 outside the table）");
#endif
}

} // namespace
} // namespace prismara
