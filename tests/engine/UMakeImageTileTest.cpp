// The composer's tile for a window that has the display repeat it: the same
// frames as NextFrame, pixel for pixel, without filling the frame picture, and
// without touching the heap.

#include "AllocationCounter.h"

#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "platform/SysUtils.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace prismara;
using prismara::test::AllocationCounter;

namespace {

struct TileCase {
    const char* name;
    std::uint8_t type;
    int unitSize;
    int aspect;
    bool shuffle;
    bool brightness;
    std::uint8_t move;
    Point frame;
};

// Named rows print as their name.
void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<TileCase>& info)
{
    return info.param.name;
}

// The composer the way the saver window drives it, with a fixed seed so that
// two of them draw the same numbers (the shuffle, the motion's turns).
struct Composer {
    TMakeImage composer;
    explicit Composer(const TileCase& c, const Picture& source) : composer(c.type, Param(c))
    {
        composer.SetUp(c.frame, source, c.unitSize, 7, c.aspect, c.shuffle, c.brightness);
    }
    static TMakeImageParam Param(const TileCase& c)
    {
        SetRandomSeed(2024);
        TMakeImageParam param;
        param.Rotate = 4;
        param.MovePositionType = c.move;
        return param;
    }
};

class MakeImageTile : public ::testing::TestWithParam<TileCase> {
protected:
    void TearDown() override { ClearRandomSeed(); }
};

// The part as a picture of the frame's layout, for comparing.
Picture Part(const TMakeImage& composer, int width, int height)
{
    Picture part(PixelFormat::pf32bit);
    part.setSize(width, height);
    std::memset(part.bits(), 0x11, part.stride() * static_cast<std::size_t>(height));
    composer.DrawFramePart(part.bits(), part.stride(), width, height);
    return part;
}

} // namespace

TEST_P(MakeImageTile, TheFramePartIsTheFrameAndTheFramePictureIsLeftAlone)
{
    const TileCase& c = GetParam();
    const Picture source = test::NoisePicture(420, 330, 9);
    // One composer after the other: the slide show draws from the one random
    // generator on every frame.
    std::vector<Picture> frames(4);
    {
        Composer byFrame(c, source);
        for (Picture& frame : frames) {
            byFrame.composer.NextFrame();
            frame.assign(byFrame.composer.FrameImage);
        }
    }
    Composer byTile(c, source);
    Picture untouched;
    untouched.assign(byTile.composer.FrameImage);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Picture& tile = byTile.composer.NextTile();
        const Point size = byTile.composer.TileSize();
        EXPECT_EQ(size.x, tile.width());
        EXPECT_EQ(size.y, tile.height());
        EXPECT_TRUE(Part(byTile.composer, c.frame.x, c.frame.y) == frames[i]);
        EXPECT_TRUE(byTile.composer.FrameImage == untouched);
    }
}

// A window shows the frame its clock says is due and leaves out the ones
// that fell between two refreshes: whatever is left out, each frame shown is
// the frame that making every one would have given, the motion's random
// draws (curve, slide show) and the brightness wave included.
TEST_P(MakeImageTile, AFrameAfterSkippedOnesIsTheFrameThatMakingEveryOneGives)
{
    const TileCase& c = GetParam();
    const Picture source = test::NoisePicture(420, 330, 9);
    constexpr int kSteps = 16;
    std::vector<Picture> frames(kSteps);
    {
        Composer byFrame(c, source);
        for (Picture& frame : frames) {
            byFrame.composer.NextFrame();
            frame.assign(byFrame.composer.FrameImage);
        }
    }
    // Steps left out before each frame shown: none, one, several, at the
    // start and between.
    struct Pattern {
        const char* name;
        std::vector<int> skips;
    };
    const Pattern patterns[] = {
        {"one left out each time", {0, 1, 1, 1, 1, 1, 1, 1}},
        {"uneven, as a 60 Hz refresh leaves them", {0, 1, 0, 1, 1, 0, 2, 3}},
        {"several at the start", {4, 0, 5}},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        Composer skipping(c, source);
        int step = 0;
        for (const int skip : pattern.skips) {
            for (int i = 0; i < skip; ++i)
                skipping.composer.SkipFrame();
            step += skip + 1;
            ASSERT_LE(step, kSteps);
            SCOPED_TRACE("step " + std::to_string(step));
            skipping.composer.NextTile();
            EXPECT_TRUE(Part(skipping.composer, c.frame.x, c.frame.y) == frames[static_cast<std::size_t>(step - 1)]);
        }
    }
}

TEST_P(MakeImageTile, PastTheFramesEdgeThePatternGoesOnWithTheTilesPeriod)
{
    const TileCase& c = GetParam();
    const Picture source = test::NoisePicture(420, 330, 9);
    Composer composer(c, source);
    composer.composer.NextTile();
    composer.composer.NextTile();
    const Point tile = composer.composer.TileSize();
    ASSERT_GT(tile.x, 0);
    ASSERT_GT(tile.y, 0);
    // Three tiles and a bit across, two and a bit down: wider than some frames,
    // not a whole number of tiles.
    const int width = 3 * tile.x + 5;
    const int height = 2 * tile.y + 3;
    const Picture part = Part(composer.composer, width, height);
    const Picture corner = Part(composer.composer, tile.x, tile.y);
    long long differences = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differences += part.pixel(x, y) != corner.pixel(x % tile.x, y % tile.y);
    EXPECT_EQ(differences, 0);
    // The corner is the tile itself, in the frame's layout.
    const Picture& unitTile = composer.composer.Unit->OutputImage;
    differences = 0;
    for (int y = 0; y < tile.y; ++y)
        for (int x = 0; x < tile.x; ++x)
            differences += corner.pixel(x, y) != unitTile.pixel(x, y);
    EXPECT_EQ(differences, 0);
    // Every pixel opaque, as the frame's are.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(part.scanLine(y)[4 * x + 3], 0xFF) << x << "," << y;
}

TEST_P(MakeImageTile, NoHeapAllocationForTheTileOrThePart)
{
    const TileCase& c = GetParam();
    const Picture source = test::NoisePicture(420, 330, 9);
    Composer composer(c, source);
    const Point tile = composer.composer.TileSize();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(3 * tile.x) * 4 * static_cast<std::size_t>(2 * tile.y));
    const AllocationCounter counter;
    for (int frame = 0; frame < 5; ++frame) {
        composer.composer.SkipFrame();
        composer.composer.NextTile();
        composer.composer.DrawFramePart(block.data(), static_cast<std::size_t>(3 * tile.x) * 4, 3 * tile.x,
                                        2 * tile.y);
    }
    EXPECT_EQ(counter.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeImageTile,
    ::testing::Values(
        TileCase{"KaleidoscopeOnAScreenTheTileDoesNotDivide", utSankaku, 32, 0, false, false, 0, {800, 600}},
        TileCase{"CarpetShuffled", utSankaku2, 40, 0, true, false, 1, {333, 217}},
        TileCase{"TableClothWithBrightness", utTShikaku, 48, 0, false, true, 0, {640, 480}},
        TileCase{"TileShuffledWithBrightnessSlideShow", utThTShikaku, 32, 0, true, true, 2, {500, 300}},
        TileCase{"RectangleWithAnAspectStep", utShikaku, 100, -2, false, false, 0, {701, 299}},
        TileCase{"UnconvertedNarrowShuffled", utNone, 64, 3, true, false, 1, {257, 190}},
        TileCase{"Flower", utSharp, 64, 0, false, true, 1, {1024, 77}},
        TileCase{"DistortedSquareShuffled", utRotateCompress, 32, 0, true, false, 0, {300, 400}},
        TileCase{"FrameSmallerThanTheTile", utSankaku, 128, 0, false, true, 0, {50, 30}},
        TileCase{"OnePixelFrame", utTShikaku, 32, 0, true, false, 0, {1, 1}}),
    CaseName);

TEST(MakeImageTileSize, NothingBeforeASetUpCompleted)
{
    const Picture source = test::NoisePicture(420, 330, 9);
    TMakeImage composer(utSankaku, TMakeImageParam{});
    EXPECT_EQ(composer.TileSize(), (Point{0, 0}));
    EXPECT_THROW(composer.NextTile(), EAbort);
    EXPECT_THROW(composer.SkipFrame(), EAbort);
    // Too small a source: the set-up fails and there is still no tile.
    EXPECT_THROW(composer.SetUp({100, 100}, source, 256, 5, 0, false, false), EAbort);
    EXPECT_EQ(composer.ErrorCode, 5);
    EXPECT_EQ(composer.TileSize(), (Point{0, 0}));
    EXPECT_THROW(composer.NextTile(), EAbort);
    composer.SetUp({100, 100}, source, 32, 5, 0, false, false);
    EXPECT_GT(composer.TileSize().x, 0);
    EXPECT_GT(composer.TileSize().y, 0);
}
