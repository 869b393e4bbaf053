/*
 * Drives a TMakeImage composer through construction, SetUp and NextFrame, and compares its
 * pictures, motion, brightness and error codes with values worked out independently from a noise
 * source. Construction picks the unit for a type number, SetUp checks the sizes and builds the
 * motion and the brightness wave, and NextFrame cuts a window out of the source, lets the unit
 * turn it into a tile and fills the frame with that tile. The tests read the composer's public
 * members after a frame, so the order matters: a completed SetUp comes first, and a test that
 * wants its own motion installs it after that. Failures show up as EAbort with a number left in
 * ErrorCode.
 */
#include "engine/UMakeImage.h"

#include "effects/ImageEffect.h"
#include "effects/UMovePositionLiner.h"
#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "engine/UmuDll.h"
#include "engine/UmuRotateCompress.h"
#include "platform/SysUtils.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace prismara;

namespace {

// The unit types that work without a library file; utDll is left out because it needs a path, and
// has tests of its own below.
constexpr std::uint8_t kBuiltIn[] = {utSankaku, utSankaku2, utTShikaku, utThTShikaku, utShikaku,
                                     utNone,    utSharp,    utRotateCompress};

// A source whose pixels all differ from their neighbours, so that a wrong
// offset anywhere shows.
Picture Noise(int w, int h, std::uint64_t seed = 1)
{
    return test::NoisePicture(w, h, seed);
}

// With the defaults, move type 0 gives the linear motion, and the empty path matters only to
// utDll.
TMakeImageParam Param(std::uint8_t moveType = 0, std::int32_t rotate = 3, std::string dll = {})
{
    TMakeImageParam param;
    param.DllFileName = std::move(dll);
    param.Rotate = rotate;
    param.MovePositionType = moveType;
    return param;
}

// Runs SetUp and gives the code it ends with (0 when it completes).
int SetUpCode(TMakeImage& composer, Point size, const Picture& source, int unitSize, int aspect = 0,
              bool brightness = false)
{
    // Only EAbort is turned into a code; an exception unrelated to it goes on to the calling test.
    // A return of 0 means that SetUp ran to its end, not that ErrorCode is 0, because the code of
    // an earlier failure stays in the composer.
    try {
        composer.SetUp(size, source, unitSize, 3, aspect, false, brightness);
        return 0;
    } catch (const EAbort&) {
        // An abort without a code would return 0 here and pass for success.
        EXPECT_NE(composer.ErrorCode, 0);
        return composer.ErrorCode;
    }
}

// The frame shows the tile at its top-left corner, repeated with its period.
void ExpectTiled(const TMakeImage& composer)
{
    // Both pictures are read as the last NextFrame left them, so call this only after a frame.
    // With a tile 64 wide, frame column 130 must equal tile column 130 % 64 = 2.
    const Picture& tile = composer.Unit->OutputImage;
    const Picture& frame = composer.FrameImage;
    // An empty tile would make the modulo below divide by zero. ASSERT leaves only this helper, so
    // the calling test still runs on after a failure.
    ASSERT_GT(tile.width(), 0);
    ASSERT_GT(tile.height(), 0);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(frame.pixel(x, y), tile.pixel(x % tile.width(), y % tile.height()))
                << x << "," << y << " of " << frame.width() << "x" << frame.height() << ", tile "
                << tile.width() << "x" << tile.height();
}

} // namespace

// The constructor does not throw for such a type: it records the code and leaves Unit null, so a
// caller has to look at ErrorCode before using Unit.
TEST(MakeImage, TypesWithoutAClassGiveCodeSix)
{
    // 0, the random choice, the first number past the table and the last.
    for (int type : {0, 8, int{HighestUnitType} + 1, 255}) {
        TMakeImage composer(static_cast<std::uint8_t>(type), Param());
        EXPECT_EQ(composer.ErrorCode, 6) << type;
        EXPECT_TRUE(composer.Detail.empty());
        EXPECT_EQ(composer.Unit, nullptr);
        EXPECT_EQ(composer.UnitType, type);
        // Set up anyway, it keeps its code and makes no frame.
        const Picture source = Noise(100, 100);
        // The source is well above the 48 pixels that unit size 32 asks for, so the 6 cannot be
        // hidden by the code 5 of a source too small.
        EXPECT_EQ(SetUpCode(composer, {64, 64}, source, 32), 6);
        EXPECT_THROW(composer.NextFrame(), EAbort);
    }
}

// Construction alone gives the unit and the move type. Motion and Brightness stay null until
// SetUp, so nothing may reach through them before that.
TEST(MakeImage, CreatesTheUnitOfEveryBuiltInType)
{
    for (std::uint8_t type : kBuiltIn) {
        TMakeImage composer(type, Param(2));
        EXPECT_EQ(composer.ErrorCode, 0);
        ASSERT_NE(composer.Unit, nullptr);
        EXPECT_EQ(composer.MoveType, 2);
        EXPECT_EQ(composer.Motion, nullptr);
        EXPECT_EQ(composer.Brightness, nullptr);
    }
    TMakeImage rotating(utRotateCompress, Param(0, -7));
    // Unit is held through a base pointer; the cast proves which class was made and gives access
    // to the parameter handed on to it.
    auto* unit = dynamic_cast<TRotateCompress*>(rotating.Unit.get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Rotate, -7);
    TMakeImage plugin(utDll, Param(0, 3, "/some/where/lib.so"));
    auto* dll = dynamic_cast<TDll*>(plugin.Unit.get());
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(dll->DllPath, "/some/where/lib.so");
}

// Unit size 32 asks for 32 + 16 = 48 pixels. Exactly 48 passes, and 47 on one side is enough for
// code 5 even when the other side has room to spare.
TEST(MakeImage, SourceMustBeOneAndAHalfUnitSizesEachWay)
{
    struct Case {
        int w, h;
        int code;
    };
    const Case cases[] = {{47, 100, 5}, {100, 47, 5}, {48, 48, 0}, {47, 47, 5}, {640, 480, 0}};
    for (const Case& c : cases) {
        TMakeImage composer(utSankaku, Param());
        EXPECT_EQ(SetUpCode(composer, {100, 80}, Noise(c.w, c.h), 32), c.code) << c.w << "x" << c.h;
        if (c.code == 5) {
            EXPECT_TRUE(composer.Detail.empty());
        }
    }
}

TEST(MakeImage, TheSourceTestTakesTheUnitSizeNotTheCutOut)
{
    // Aspect 5 makes the cut-out 3 x 32, yet the source must still be 48 wide.
    TMakeImage narrow(utShikaku, Param());
    // Measured against the cut-out, 47 pixels would be plenty for a width of 3; the 5 shows that
    // the unit size decides.
    EXPECT_EQ(SetUpCode(narrow, {64, 64}, Noise(47, 60), 32, 5), 5);
    TMakeImage enough(utShikaku, Param());
    EXPECT_EQ(SetUpCode(enough, {64, 64}, Noise(48, 48), 32, 5), 0);
}

TEST(MakeImage, CutOutSizeFromTheAspectStep)
{
    // A step takes 0.18 off the factor of one side: a positive aspect shortens the width, a
    // negative one the height. So 64 at step 1 is 64 x 0.82 = 52.48, rounded to 52, and 100 at
    // step -2 is 100 x 0.64 = 64.
    struct Case {
        std::uint8_t type;
        int unitSize, aspect;
        int cutWidth, cutHeight;
    };
    const Case cases[] = {
        {utShikaku, 32, 5, 3, 32},     // Round(3.2)
        {utShikaku, 100, -2, 100, 64}, // 1 - 0.36
        {utNone, 100, -2, 100, 64},    {utNone, 64, 1, 52, 64}, // Round(52.48)
        {utShikaku, 64, 0, 64, 64},    {utSankaku, 64, 3, 64, 64}, // the aspect is ignored
        {utSharp, 64, -5, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.unitSize) + " " + std::to_string(c.aspect));
        TMakeImage composer(c.type, Param());
        ASSERT_EQ(SetUpCode(composer, {120, 90}, Noise(200, 200), c.unitSize, c.aspect), 0);
        EXPECT_EQ(composer.CutWidth, c.cutWidth);
        EXPECT_EQ(composer.CutHeight, c.cutHeight);
        EXPECT_EQ(composer.CutImage.width(), c.cutWidth);
        EXPECT_EQ(composer.CutImage.height(), c.cutHeight);
        // The window's range depends on the shortened cut-out, not on the unit size: in the first
        // case MaxX is 200 - 3 = 197, while MaxY is 200 - 32 = 168.
        EXPECT_EQ(composer.Motion->MaxX, 200 - c.cutWidth);
        EXPECT_EQ(composer.Motion->MaxY, 200 - c.cutHeight);
        composer.NextFrame();
        ExpectTiled(composer);
    }
}

TEST(MakeImage, TheUnitsCodesArePassedOn)
{
    struct Case {
        std::uint8_t type;
        int unitSize;
        int code;
    };
    const Case cases[] = {
        {utSankaku, 33, 4},  // odd width
        {utSankaku, 30, 2},  // below 32
        {utNone, 300, 1},    // above 256
        {utShikaku, 31, 2},
    };
    for (const Case& c : cases) {
        TMakeImage composer(c.type, Param());
        // The source has to pass the size test first, or code 5 would come before the unit's own
        // code. The largest size here, 300, needs 450 pixels, hence 460.
        EXPECT_EQ(SetUpCode(composer, {64, 64}, Noise(460, 460), c.unitSize), c.code) << int(c.type) << " "
                                                                                         << c.unitSize;
        EXPECT_THROW(composer.NextFrame(), EAbort);
    }
    // A library that cannot be found ends SetUp with its own code, 7, though the source is large
    // enough for the unit size.
    TMakeImage missing(utDll, Param(0, 3, "/nonexistent/prismara-plugin.so"));
    EXPECT_EQ(SetUpCode(missing, {64, 64}, Noise(100, 100), 32), 7);
}

TEST(MakeImage, FrameIsTheTileRepeatedWithItsPeriod)
{
    const Picture source = Noise(400, 300, 3);
    for (std::uint8_t type : kBuiltIn) {
        for (int unitSize : {32, 100}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(unitSize));
            // The remainder varies the motion along with the size: 32 % 3 gives move type 2 and
            // 100 % 3 gives 1.
            TMakeImage composer(type, Param(static_cast<std::uint8_t>(unitSize % 3)));
            // The frame's sides, 333 and 187, are odd, so an even tile side cannot divide them and
            // the last column and row of tiles are cut short.
            ASSERT_EQ(SetUpCode(composer, {333, 187}, source, unitSize), 0);
            for (int frame = 0; frame < 3; ++frame) {
                composer.NextFrame();
                ExpectTiled(composer);
            }
            EXPECT_EQ(composer.FrameImage.pixelFormat(), PixelFormat::pf32bit);
            EXPECT_EQ(composer.FrameImage.width(), 333);
            EXPECT_EQ(composer.FrameImage.height(), 187);
        }
    }
}

TEST(MakeImage, FrameNarrowerThanTheTileShowsItsTopLeft)
{
    TMakeImage composer(utSharp, Param());
    ASSERT_EQ(SetUpCode(composer, {10, 7}, Noise(200, 200), 64), 0);
    composer.NextFrame();
    const Picture& tile = composer.Unit->OutputImage;
    // Without a tile larger than the frame both ways, the comparison below would say nothing about
    // clipping.
    ASSERT_GT(tile.width(), 10);
    ASSERT_GT(tile.height(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(composer.FrameImage.pixel(x, y), tile.pixel(x, y));
}

TEST(MakeImage, EmptyFrameIsNoFailure)
{
    // A frame of no size completes SetUp and NextFrame alike; only the resulting picture is empty.
    TMakeImage composer(utNone, Param());
    ASSERT_EQ(SetUpCode(composer, {0, 0}, Noise(100, 100), 32), 0);
    composer.NextFrame();
    EXPECT_TRUE(composer.FrameImage.empty());
}

TEST(MakeImage, CutOutIsThePartOfTheSourceUnderTheWindow)
{
    const Picture source = Noise(300, 200, 5);
    TMakeImage composer(utNone, Param(2)); // slide show: every position lies inside
    ASSERT_EQ(SetUpCode(composer, {50, 50}, source, 40), 0);
    for (int frame = 0; frame < 5; ++frame) {
        composer.NextFrame();
        // Read after NextFrame, the position is still the one the cut-out was taken from, so a
        // frame must not move the window on after copying.
        const Point p = composer.Motion->GetPosition();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(composer.CutImage.pixel(x, y), source.pixel(p.x + x, p.y + y));
    }
    // SetUp makes the oscillator even when brightness is off, so its value can be read here.
    EXPECT_EQ(composer.Brightness->Value, 0) << "the oscillator does not run without the option";
}

namespace {

// A window held in one place, inside or past the edges of the source.
class FixedMotion : public TMovePosition {
public:
    // The first two arguments are where the window's top-left corner sits, and they may lie
    // outside the source.
    explicit FixedMotion(Point at) : TMovePosition(at.x, at.y, 0, {0, 0}) {}
    // Doing nothing here holds the window still, so a test knows exactly which source pixels a
    // frame should read.
    void MoveNext() override {}
};

} // namespace

TEST(MakeImage, WindowPastTheEdgeCopiesOnlyThePartInside)
{
    const Picture source = Noise(120, 100, 8);
    TMakeImage composer(utNone, Param());
    ASSERT_EQ(SetUpCode(composer, {60, 60}, source, 40), 0);
    // Set after SetUp, which installs a motion of its own. This first window lies wholly inside, x
    // 10 to 49 and y 20 to 59, and so fills the cut-out with known pixels.
    composer.Motion = std::make_unique<FixedMotion>(Point{10, 20});
    composer.NextFrame();
    const Picture before = composer.CutImage;
    // One step past the right and bottom edges, then past the left and top.
    for (Point at : {Point{120 - 40 + 3, 100 - 40 + 2}, Point{-3, -2}}) {
        // Taken before the frame is made, because pixels outside the source must keep what the
        // cut-out held until then.
        const Picture previous = composer.CutImage;
        composer.Motion = std::make_unique<FixedMotion>(at);
        composer.NextFrame();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // For the window at 83,62, cut-out column 36 reads source column 119, the last
                // one, and columns 37 to 39 keep their old pixels. At -3,-2 it is columns 0 to 2
                // and rows 0 and 1 that stay.
                const int sx = at.x + x, sy = at.y + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < 120 && sy < 100;
                ASSERT_EQ(composer.CutImage.pixel(x, y), inside ? source.pixel(sx, sy) : previous.pixel(x, y))
                    << at.x << "," << at.y << ": " << x << "," << y;
            }
        ExpectTiled(composer);
    }
    EXPECT_FALSE(composer.CutImage == before);
}

// A hand-edited Move of millions sends the window near the ends of an int: a
// window that far off copies nothing, and its far edge must not overflow on
// the way (the sanitizer build catches that).
TEST(MakeImage, WindowFarOffThePictureCopiesNothing)
{
    const Picture source = Noise(120, 100, 8);
    TMakeImage composer(utNone, Param());
    ASSERT_EQ(SetUpCode(composer, {60, 60}, source, 40), 0);
    composer.Motion = std::make_unique<FixedMotion>(Point{10, 20});
    composer.NextFrame();
    const Picture before = composer.CutImage;
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Adding the side of 40 to kMax - 39 passes the largest int by exactly one. The points with
    // one ordinary coordinate check that being off the picture along one axis is enough to copy
    // nothing.
    for (Point at : {Point{kMax, 20}, Point{10, kMax}, Point{kMax - 20, kMax - 39}, Point{kMin, kMin}, Point{kMin, 20}}) {
        composer.Motion = std::make_unique<FixedMotion>(at);
        composer.NextFrame();
        EXPECT_TRUE(composer.CutImage == before) << at.x << "," << at.y;
        ExpectTiled(composer);
    }
}

// Sizes only a hand-edited unit size or aspect gives: refused with the
// unit's code, without overflowing on the way. A negative unit size times a
// large negative factor is a side too large (1), not too small.
TEST(MakeImage, AbsurdCutOutSizesAreRefused)
{
    const Picture source = Noise(300, 300, 3);
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        std::uint8_t type;
        int unitSize;
        int aspect;
        int code;
    };
    // A negative unit size passes the source test, since one and a half times it is below 300, and
    // is then refused by the unit. For 128 with a huge aspect the factor is far below zero, so the
    // side is too small, 2; for -128 the two minus signs give a side far above 256, 1. The largest
    // int fails earlier, at the source test, with 5.
    const Case cases[] = {
        {utSankaku, kMin, 0, 2},     {utNone, kMin, 0, 2},       {utShikaku, kMin, 5, 2},
        {utShikaku, 128, kMax, 2},   {utShikaku, 128, kMin, 2},  {utNone, 128, 1000000000, 2},
        {utNone, -128, -1000000000, 1}, {utSankaku, kMax, 0, 5},
    };
    for (const Case& c : cases) {
        TMakeImage composer(c.type, Param());
        EXPECT_EQ(SetUpCode(composer, {100, 100}, source, c.unitSize, c.aspect), c.code)
            << int(c.type) << " " << c.unitSize << " " << c.aspect;
        // No unit takes a side above 256, so the cut-out picture never needs more.
        EXPECT_LE(composer.CutImage.width(), 256);
        EXPECT_LE(composer.CutImage.height(), 256);
    }
}

// Repeats the work outside the composer: a fresh cut at the same position, brightened by the
// current value. Equality shows that the change starts from the untouched source every frame and
// does not build up over the frames.
TEST(MakeImage, BrightnessChangesTheCutOutByTheWave)
{
    const Picture source = Noise(300, 200, 6);
    TMakeImage composer(utNone, Param(2));
    ASSERT_EQ(SetUpCode(composer, {50, 50}, source, 40, 0, true), 0);
    TImageEffect effect;
    for (int frame = 1; frame <= 3; ++frame) {
        composer.NextFrame();
        // The wave moves before it is applied, so the first frame already uses 0.01. The tolerance
        // is there because steps of 0.01 have no exact binary form.
        EXPECT_NEAR(composer.Brightness->Value, 0.01 * frame, 1e-12);
        const Point p = composer.Motion->GetPosition();
        Picture cut;
        cut.setSize(40, 40);
        cut.copyRect({0, 0, 40, 40}, source, {p.x, p.y, p.x + 40, p.y + 40});
        effect.SetImage(cut);
        effect.ChangeBrightness(composer.Brightness->Value);
        EXPECT_TRUE(composer.CutImage == effect.GetResultImage()) << frame;
    }
}

// The second SetUp changes the source, the unit size and the frame size together, so a value kept
// from the first one shows in the checks below.
TEST(MakeImage, TwoSetUpsInARowStartAfresh)
{
    TMakeImage composer(utSankaku, Param(0));
    ASSERT_EQ(SetUpCode(composer, {80, 60}, Noise(200, 200), 32, 0, true), 0);
    for (int i = 0; i < 7; ++i)
        composer.NextFrame();
    EXPECT_NEAR(composer.Brightness->Value, 0.07, 1e-12);

    ASSERT_EQ(SetUpCode(composer, {90, 70}, Noise(150, 120, 2), 64, 0, true), 0);
    ASSERT_NE(composer.Motion, nullptr);
    ASSERT_NE(composer.Brightness, nullptr);
    // The window and the wave begin again, for the new sizes.
    EXPECT_NE(dynamic_cast<TMovePositionLiner*>(composer.Motion.get()), nullptr);
    // Seven frames have gone by on the old motion; a zero position together with the new limits,
    // 86 and 56, means the motion was made anew.
    EXPECT_EQ(composer.Motion->X, 0);
    EXPECT_EQ(composer.Motion->Y, 0);
    EXPECT_EQ(composer.Motion->MaxX, 150 - 64);
    EXPECT_EQ(composer.Motion->MaxY, 120 - 64);
    EXPECT_EQ(composer.Brightness->Value, 0);
    EXPECT_EQ(composer.SourceWidth, 150);
    EXPECT_EQ(composer.SourceHeight, 120);
    composer.NextFrame();
    EXPECT_EQ(composer.FrameImage.width(), 90);
    ExpectTiled(composer);
}

TEST(MakeImage, AFailedSetUpStopsTheFramesUntilTheNextOneCompletes)
{
    TMakeImage composer(utTShikaku, Param());
    ASSERT_EQ(SetUpCode(composer, {64, 64}, Noise(200, 200), 64), 0);
    composer.NextFrame();
    // Unit size 64 needs 96 pixels, so 90 fails. The composer had been making frames until now,
    // and must not go on with the earlier set-up.
    EXPECT_EQ(SetUpCode(composer, {64, 64}, Noise(90, 90), 64), 5);
    EXPECT_THROW(composer.NextFrame(), EAbort);
    EXPECT_EQ(SetUpCode(composer, {64, 64}, Noise(200, 200), 64), 0);
    // The code is therefore no test of the latest SetUp; whether that call threw is.
    EXPECT_EQ(composer.ErrorCode, 5) << "nothing resets the code";
    EXPECT_NO_THROW(composer.NextFrame());
}

TEST(MakeImage, NextFrameBeforeSetUpAborts)
{
    TMakeImage composer(utSankaku, Param());
    EXPECT_THROW(composer.NextFrame(), EAbort);
}

TEST(MakeImage, MoveTypeOutsideTheListIsARangeError)
{
    // The constructor accepts the number as it is; the error comes from SetUp, where the motion is
    // made, and is ERangeError instead of an abort with a code.
    TMakeImage composer(utSankaku, Param(3));
    EXPECT_THROW(composer.SetUp({64, 64}, Noise(100, 100), 32, 3, 0, false, false), ERangeError);
}

TEST(MakeImage, ThirtyTwoBitSourceGivesTheSameFrames)
{
    const Picture source24 = Noise(160, 120, 9);
    Picture source32(PixelFormat::pf32bit);
    source32.setSize(160, 120);
    source32.draw(0, 0, source24);
    Picture frames[2];
    int i = 0;
    // The cast gives both list entries the same pointer type, which the braced list needs to
    // compile.
    for (const Picture* source : {&source24, static_cast<const Picture*>(&source32)}) {
        // Seeding again before each composer makes random choices fall the same way in both runs,
        // so the source's pixel format is the only difference left.
        SetRandomSeed(77);
        TMakeImage composer(utThTShikaku, Param(1));
        composer.SetUp({200, 100}, *source, 64, 4, 0, true, true);
        for (int n = 0; n < 4; ++n)
            composer.NextFrame();
        frames[i++] = composer.FrameImage;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

// The built plug-in goes the same way as a built-in unit: no code after construction, a completed
// SetUp, and a frame that repeats the tile it returned.
TEST(MakeImage, PlugInConversionMakesFrames)
{
    const std::string plugin = std::string(PRISMARA_BIN_DIR) + "/orb01.so";
    TMakeImage composer(utDll, Param(0, 3, plugin));
    ASSERT_EQ(composer.ErrorCode, 0);
    ASSERT_EQ(SetUpCode(composer, {300, 200}, Noise(200, 200), 64), 0);
    composer.NextFrame();
    ExpectTiled(composer);
}
