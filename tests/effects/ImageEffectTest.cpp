/*
 * Checks the brightness pass of TImageEffect, the wave of TBrightnessChange that supplies its
 * amounts, and the colour arithmetic of TRgb. The expected pixels are computed here in plain long
 * double code, by Reference for single colours and by TabledReference for the sweeps. A sweep lays
 * a list of colours out as a picture, sends it through SetImage and ChangeBrightness, and counts
 * the pixels that differ from the tables. One test holds the tables against Reference, so the
 * sweeps rest on the plain definition.
 */
#include "effects/ImageEffect.h"
#include "effects/Rgblib.h"
#include "effects/UBrightnessChange.h"
#include "platform/SysUtils.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace prismara;

namespace {

// The brightness change of one pixel written out the plain way, as the pass is
// defined: luma and chroma in extended precision stored as doubles, the luma
// moved, back to RGB stored as doubles, times 255 rounded half to even, clamped.
// Independent of TRgb on purpose, so that the fast pass is checked against the
// definition and not against itself.
struct Bgr {
    // Blue comes first, as in the bytes of a 24-bit scan line, so a braced {0, 0, 255} is pure
    // red.
    std::uint8_t b, g, r;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Turns a channel from the 0..1 scale to a byte: 0.5 gives 127.5 and so 128. The clamp works on
// the long before the cast, because 300 cut straight to a byte would wrap to 44.
std::uint8_t Channel(double value)
{
    const long double scaled = static_cast<long double>(value) * 255;
    const long rounded = std::lrint(scaled); // ties to even in the default mode
    return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// Moves only the luma and adds the old chroma back. White at -0.3 has y near 0.7, cr near 0 and cb
// near -0.001, so red is about 178.5 and becomes 178, green is about 178.59 and becomes 179, and
// blue is about 178.05 and becomes 178.
Bgr Reference(Bgr in, double v)
{
    const long double r = in.r, g = in.g, b = in.b;
    // The casts to double belong to the definition. Each stored value is rounded there once, and
    // its last bit can decide which way a near tie falls, so dropping a cast may change a result
    // by one.
    double y = static_cast<double>(r * 0.299L / 255 + g * 0.587L / 255 + b * 0.114L / 255);
    const double cr = static_cast<double>((r / 255) * 0.5L - (g / 255) * 0.419L - (b / 255) * 0.081L);
    const double cb = static_cast<double>((r / 255) * (-0.169L) - (g / 255) * 0.332L + (b / 255) * 0.5L);
    const double a = std::fabs(v);
    // A positive amount covers that fraction of the way from y to 1, a negative one takes that
    // fraction of y away. Zero falls in the first branch and leaves y as it was.
    if (v >= 0)
        y = static_cast<double>((1 - static_cast<long double>(y)) * a + y);
    else
        y = static_cast<double>((1 - static_cast<long double>(a)) * y);
    const double ro = static_cast<double>(y + 1.4026L * cr);
    const double go = static_cast<double>(y - 0.7144L * cr - 0.3444L * cb);
    const double bo = static_cast<double>(y + 1.773L * cb);
    return {Channel(bo), Channel(go), Channel(ro)};
}

// The same definition for the sweeps over millions of colours, with the terms
// that depend on one channel alone computed once per channel value: the same
// operations on the same operands, so the same bits, several times faster.
class TabledReference {
public:
    TabledReference()
    {
        for (int i = 0; i < 256; ++i) {
            const long double c = i;
            // Luma multiplies before dividing by 255 while chroma divides first, just as in
            // Reference. The two orders can round differently, so they must not be unified.
            yr[i] = c * 0.299L / 255;
            yg[i] = c * 0.587L / 255;
            yb[i] = c * 0.114L / 255;
            crr[i] = (c / 255) * 0.5L;
            crg[i] = (c / 255) * 0.419L;
            crb[i] = (c / 255) * 0.081L;
            // This entry carries its minus sign, so the sum for cb starts with it, whereas the
            // other subtracted terms are stored positive and subtracted in operator().
            cbr[i] = (c / 255) * (-0.169L);
            cbg[i] = (c / 255) * 0.332L;
            cbb[i] = (c / 255) * 0.5L;
        }
    }

    // Adds the table entries in the same left-to-right order as Reference, since another grouping
    // could round differently.
    Bgr operator()(Bgr in, double v) const
    {
        double y = static_cast<double>(yr[in.r] + yg[in.g] + yb[in.b]);
        const double cr = static_cast<double>(crr[in.r] - crg[in.g] - crb[in.b]);
        const double cb = static_cast<double>(cbr[in.r] - cbg[in.g] + cbb[in.b]);
        const double a = std::fabs(v);
        if (v >= 0)
            y = static_cast<double>((1 - static_cast<long double>(y)) * a + y);
        else
            y = static_cast<double>((1 - static_cast<long double>(a)) * y);
        const double ro = static_cast<double>(y + 1.4026L * cr);
        const double go = static_cast<double>(y - 0.7144L * cr - 0.3444L * cb);
        const double bo = static_cast<double>(y + 1.773L * cb);
        return {Channel(bo), Channel(go), Channel(ro)};
    }

private:
    // Kept in long double because entries stored as double would be rounded once more before the
    // sums.
    long double yr[256], yg[256], yb[256], crr[256], crg[256], crb[256], cbr[256], cbg[256], cbb[256];
};

Picture Filled(int w, int h, Bgr colour, PixelFormat format = PixelFormat::pf24bit)
{
    Picture p(format);
    p.setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, RgbColour(colour.r, colour.g, colour.b));
    return p;
}

// Unpacks a Colour that holds red in its lowest byte, then green, then blue: 0x966432 gives blue
// 150, green 100, red 50.
Bgr At(const Picture& p, int x, int y)
{
    const Colour c = p.pixel(x, y);
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

Bgr Brightened(Bgr colour, double v)
{
    TImageEffect effect;
    effect.SetImage(Filled(1, 1, colour));
    effect.ChangeBrightness(v);
    return At(effect.GetResultImage(), 0, 0);
}

// Every colour of the given list through ChangeBrightness(v), compared with the
// plain definition; returns the number of pixels that differ.
int CountDifferences(TImageEffect& effect, Picture& picture, const std::vector<Bgr>& colours, double v)
{
    // Built on the first call and shared by all later ones.
    static const TabledReference reference;
    const int w = 256;
    // Rounds up to whole rows: 300 colours need 2 rows, and the 212 pixels left over are neither
    // written nor compared.
    const int h = static_cast<int>((colours.size() + w - 1) / w);
    picture.setSize(w, h);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Colour i sits in row i / 256 at three bytes a pixel, so colour 300 is in row 1 at byte
        // 132. The picture passed in must therefore be pf24bit.
        std::uint8_t* p = picture.scanLine(static_cast<int>(i / w)) + (i % w) * 3;
        p[0] = colours[i].b;
        p[1] = colours[i].g;
        p[2] = colours[i].r;
    }
    effect.SetImage(picture);
    effect.ChangeBrightness(v);
    int differences = 0;
    const Picture& result = effect.GetResultImage();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint8_t* q = result.scanLine(static_cast<int>(i / w)) + (i % w) * 3;
        const Bgr want = reference(colours[i], v);
        if (q[0] != want.b || q[1] != want.g || q[2] != want.r) {
            // Only the first five differences of a call are printed; the rest are just counted, so
            // a broken pass does not flood the output with thousands of lines.
            if (++differences <= 5)
                ADD_FAILURE() << "v " << v << " colour " << int(colours[i].r) << "," << int(colours[i].g) << ","
                              << int(colours[i].b) << " gives " << int(q[2]) << "," << int(q[1]) << "," << int(q[0])
                              << " instead of " << int(want.r) << "," << int(want.g) << "," << int(want.b);
        }
    }
    return differences;
}

// The amounts the composer's oscillator actually produces over one period.
std::vector<double> WaveValues()
{
    // Advance runs before each value is taken, so the list begins near 0.01 and ends near 0. The
    // amounts come from the wave itself because n / 100.0 might differ from them in the last bits.
    std::vector<double> values;
    TBrightnessChange wave(-0.3, 0.3, 0.01);
    for (int i = 0; i < 120; ++i) {
        wave.Advance();
        values.push_back(wave.Value);
    }
    return values;
}

} // namespace

// The direction flips in the very step that reaches the top, not in the one after it. The limit is
// compared without tolerance, so the value may not pass 0.3 even by a rounding error.
TEST(BrightnessChange, TriangleWaveTurnsAtTheThirtiethStep)
{
    TBrightnessChange wave(-0.3, 0.3, 0.01);
    EXPECT_EQ(wave.Value, 0);
    for (int i = 0; i < 29; ++i)
        wave.Advance();
    EXPECT_NEAR(wave.Value, 0.29, 1e-12);
    EXPECT_GT(wave.Increment, 0);
    wave.Advance();
    EXPECT_NEAR(wave.Value, 0.30, 1e-12);
    EXPECT_LE(wave.Value, 0.3);
    EXPECT_EQ(wave.Increment, -0.01);
    wave.Advance();
    EXPECT_NEAR(wave.Value, 0.29, 1e-12);
}

// 30 steps up, 60 down and 30 up again make 120. The sign of Increment at the end tells the full
// period from the crossing of zero halfway, where the wave is falling.
TEST(BrightnessChange, APeriodIsOneHundredAndTwentySteps)
{
    TBrightnessChange wave(-0.3, 0.3, 0.01);
    double low = 0, high = 0;
    for (int i = 0; i < 120; ++i) {
        wave.Advance();
        low = std::min(low, wave.Value);
        high = std::max(high, wave.Value);
        ASSERT_GE(wave.Value, -0.3);
        ASSERT_LE(wave.Value, 0.3);
    }
    EXPECT_NEAR(wave.Value, 0, 1e-12);
    EXPECT_GT(wave.Increment, 0);
    EXPECT_NEAR(low, -0.3, 1e-12);
    EXPECT_NEAR(high, 0.3, 1e-12);
}

// With both limits and the increment at zero, turning at a limit must not move the value.
TEST(BrightnessChange, FlatWaveStaysAtZero)
{
    TBrightnessChange wave(0, 0, 0);
    for (int i = 0; i < 10; ++i)
        wave.Advance();
    EXPECT_EQ(wave.Value, 0);
}

TEST(Rgb, SettersClamp)
{
    TRgb rgb;
    EXPECT_EQ(rgb.R + rgb.G + rgb.B, 0);
    rgb.SetR(-5);
    EXPECT_EQ(rgb.R, 0);
    rgb.SetR(300);
    EXPECT_EQ(rgb.R, 255);
    rgb.SetG(128);
    EXPECT_EQ(rgb.G, 128);
    // One past the top: cut to a byte without clamping, it would become 0.
    rgb.SetB(256);
    EXPECT_EQ(rgb.B, 255);
}

// The cb weights add up to -0.001 rather than 0, which is why white has a small cb.
TEST(Rgb, LumaAndChromaOfPrimaries)
{
    struct Case {
        int r, g, b;
        double y, cr, cb;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 1, 0, -0.001},
        {255, 0, 0, 0.299, 0.5, -0.169},
        {0, 255, 0, 0.587, -0.419, -0.332},
        {0, 0, 255, 0.114, -0.081, 0.5},
    };
    for (const Case& c : cases) {
        TRgb rgb;
        rgb.SetR(c.r);
        rgb.SetG(c.g);
        rgb.SetB(c.b);
        // Starting values that no case expects, so an output left unset would fail.
        double y = -1, cr = -1, cb = -1;
        rgb.GetYCrCb(y, cr, cb);
        EXPECT_NEAR(y, c.y, 1e-15);
        EXPECT_NEAR(cr, c.cr, 1e-15);
        EXPECT_NEAR(cb, c.cb, 1e-15);
        rgb.SetYCrCb(y, cr, cb);
        // The way back is not the exact inverse, but close to a unit.
        EXPECT_NEAR(rgb.R, c.r, 1);
        EXPECT_NEAR(rgb.G, c.g, 1);
        EXPECT_NEAR(rgb.B, c.b, 1);
    }
}

// 76.5 and -0.5 tell this rule from rounding halves away from zero, which would give 77 and -1;
// 77.5 rules out truncation. NaN must come out as 0.
TEST(Rgb, RoundingTakesHalvesToEven)
{
    EXPECT_EQ(TRgb::Round(76.5L), 76);
    EXPECT_EQ(TRgb::Round(77.5L), 78);
    EXPECT_EQ(TRgb::Round(-0.5L), 0);
    EXPECT_EQ(TRgb::Round(-1.5L), -2);
    EXPECT_EQ(TRgb::Round(2.4999L), 2);
    EXPECT_EQ(TRgb::Round(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(ImageEffect, ZeroIsAnExactCopyBitForBit)
{
    const Picture source = test::NoisePicture(37, 23, 4);
    TImageEffect effect;
    effect.SetImage(source);
    // Makes the result differ from the source first, so the call with 0 has to start again from
    // the source and not from the last result.
    effect.ChangeBrightness(0.3);
    effect.ChangeBrightness(0);
    const Picture& result = effect.GetResultImage();
    // The loop below reads rows of the result by the height of the source, so the sizes must agree
    // before it runs.
    ASSERT_EQ(result.width(), 37);
    ASSERT_EQ(result.height(), 23);
    for (int y = 0; y < source.height(); ++y) {
        const auto a = source.row(y);
        const auto b = result.row(y);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "row " << y;
    }
}

// The literal results stand beside Reference so that an error common to it and the pass would
// still show.
TEST(ImageEffect, KnownColours)
{
    struct Case {
        Bgr in;
        double v;
        Bgr out;
    };
    const Case cases[] = {
        // 0.3 of the way to white from black: 255 * 0.3 = 76.5, to the even 76.
        {{0, 0, 0}, 0.3, {76, 76, 76}},
        // 30 % toward black from white: about 70 % grey.
        {{255, 255, 255}, -0.3, {178, 179, 178}},
        {{255, 255, 255}, 1.0, {255, 255, 255}},
        {{128, 128, 128}, -1.0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bgr got = Brightened(c.in, c.v);
        EXPECT_EQ(got, Reference(c.in, c.v)) << c.v;
        EXPECT_EQ(got, c.out) << c.v << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

// Red has luma 0.299, raised to 0.5093 by 0.3. With its chroma red reaches about 309 and is
// clamped to 255, while green comes to 54 and blue to 53.
TEST(ImageEffect, RedClampsAtTheTopWhileGreenAndBlueRise)
{
    const Bgr got = Brightened({0, 0, 255}, 0.3);
    EXPECT_EQ(got.r, 255);
    EXPECT_GT(got.g, 0);
    EXPECT_GT(got.b, 0);
    EXPECT_EQ(got, Reference({0, 0, 255}, 0.3));
}

TEST(ImageEffect, AmountsOutsideTheRangeAbortWithoutTouchingTheResult)
{
    TImageEffect effect;
    effect.SetImage(Filled(4, 3, {50, 100, 150}));
    effect.ChangeBrightness(0.2);
    // Taken after a change by 0.2, so a failed call that reset the result to the source would be
    // noticed too.
    const Picture before = effect.GetResultImage();
    // NaN compares false with everything, so a range test written as v < -1 || v > 1 would let it
    // through.
    for (double v : {1.5, -1.0000001, 1.0000001, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(effect.ChangeBrightness(v), EAbort) << v;
        EXPECT_TRUE(effect.GetResultImage() == before) << v;
        EXPECT_EQ(effect.GetResultImage().pixelFormat(), PixelFormat::pf24bit);
    }
}

TEST(ImageEffect, ThirtyTwoBitInputGivesTheSamePixels)
{
    const Bgr colour{20, 140, 230};
    TImageEffect effect;
    effect.SetImage(Filled(5, 2, colour, PixelFormat::pf32bit));
    // SetImage has already converted the picture to 24 bits, before any brightness change.
    EXPECT_EQ(effect.SourceImage.pixelFormat(), PixelFormat::pf24bit);
    effect.ChangeBrightness(-0.25);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(At(effect.GetResultImage(), x, 1), Reference(colour, -0.25));
}

// After SetImage the result already has the new size and the unchanged new colours, with no
// ChangeBrightness in between.
TEST(ImageEffect, SetImageReplacesBothPicturesEveryTime)
{
    TImageEffect effect;
    effect.SetImage(Filled(6, 6, {1, 2, 3}));
    effect.ChangeBrightness(0.1);
    effect.SetImage(Filled(3, 2, {200, 100, 0}));
    EXPECT_EQ(effect.GetResultImage().width(), 3);
    EXPECT_EQ(effect.GetResultImage().height(), 2);
    EXPECT_EQ(At(effect.GetResultImage(), 2, 1), (Bgr{200, 100, 0}));
    EXPECT_EQ(At(effect.SourceImage, 2, 1), (Bgr{200, 100, 0}));
}

// The fast pass against the definition for every one of the 16.7 million
// colours at the composer's extreme amounts, where exact ties are most common.
TEST(ImageEffect, EveryColourMatchesTheDefinition)
{
    TImageEffect effect;
    Picture picture(PixelFormat::pf24bit);
    // Holds one slice of the cube, all greens and blues for one red, as a 256 x 256 picture; 256
    // slices cover every colour.
    std::vector<Bgr> colours(65536);
    for (double v : {0.3, -0.3}) {
        int differences = 0;
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b)
                    colours[static_cast<std::size_t>(g * 256 + b)] = {static_cast<std::uint8_t>(b),
                                                                      static_cast<std::uint8_t>(g),
                                                                      static_cast<std::uint8_t>(r)};
            differences += CountDifferences(effect, picture, colours, v);
        }
        EXPECT_EQ(differences, 0) << v;
    }
}

namespace {

// Each channel through all 256 values while the other two run through a coarse
// grid, and every grey.
std::vector<Bgr> SampledCube()
{
    // Each value of full adds one grey and 3 * 100 colours, 77056 in all or 301 full rows. Some
    // colours repeat where full is itself a grid value.
    std::vector<Bgr> colours;
    const int grid[] = {0, 1, 37, 64, 101, 128, 173, 200, 254, 255};
    for (int full = 0; full < 256; ++full) {
        const auto f = static_cast<std::uint8_t>(full);
        colours.push_back({f, f, f});
        for (int a : grid)
            for (int b : grid) {
                const auto ua = static_cast<std::uint8_t>(a), ub = static_cast<std::uint8_t>(b);
                colours.push_back({f, ua, ub});
                colours.push_back({ua, f, ub});
                colours.push_back({ua, ub, f});
            }
    }
    return colours;
}

} // namespace

// The sweeps compare only with the tables, so a match there means something only while the tables
// equal Reference.
TEST(ImageEffect, TheSweepsCompareWithTheDefinitionItself)
{
    const TabledReference tabled;
    const std::vector<Bgr> colours = SampledCube();
    for (double v : {0.3, -0.3, 0.01, -0.17, 1.0, -1.0})
        for (const Bgr c : colours)
            ASSERT_EQ(tabled(c, v), Reference(c, v)) << v;
}

// Every amount of the oscillator's period, and amounts spread over the whole
// range, on the sampled cube.
TEST(ImageEffect, EveryWaveAmountMatchesTheDefinitionOnASampledCube)
{
    const std::vector<Bgr> colours = SampledCube();
    std::vector<double> amounts = WaveValues();
    // A fixed seed, so each run draws the same amounts and a failure can be repeated.
    SetRandomSeed(8);
    for (int i = 0; i < 40; ++i)
        amounts.push_back(Random() * 2 - 1);
    // Runs from -1.0 to 0.96 in steps of 0.07, 29 amounts that pass by zero without hitting it.
    for (int n = -100; n <= 100; n += 7)
        amounts.push_back(n / 100.0);
    TImageEffect effect;
    Picture picture(PixelFormat::pf24bit);
    int differences = 0;
    for (double v : amounts)
        differences += CountDifferences(effect, picture, colours, v);
    EXPECT_EQ(differences, 0);
}

// Flat areas and repeated colours, ties among them, through every amount of the
// wave and the amounts at which black ties exactly.
TEST(ImageEffect, RepeatedColoursMatchTheDefinition)
{
    SetRandomSeed(13);
    std::vector<Bgr> colours;
    for (int i = 0; i < 128 * 128; ++i) {
        const int kind = Random(3);
        // At 0.3 a grey k becomes 0.7 * k + 76.5 before rounding, so every multiple of ten lands
        // on a half: 10 gives 83.5.
        const auto k = static_cast<std::uint8_t>(Random(26) * 10); // greys that tie at 0.3
        if (kind == 0)
            colours.push_back({k, k, k});
        else if (kind == 1)
            colours.push_back({0, 0, 0});
        else
            colours.push_back({static_cast<std::uint8_t>(Random(256)), k, k});
    }
    std::vector<double> amounts = WaveValues();
    for (double v : {0.1, 0.3, -0.3, 0.5, 1.0})
        amounts.push_back(v);
    TImageEffect effect;
    Picture picture(PixelFormat::pf24bit);
    int differences = 0;
    for (double v : amounts)
        differences += CountDifferences(effect, picture, colours, v);
    EXPECT_EQ(differences, 0);
}
