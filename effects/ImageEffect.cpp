#include "effects/ImageEffect.h"

#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace prismara {

// How the brightness pass is made fast without changing a single output byte.
//
// The defined pass takes each pixel through TRgb: Y, Cr and Cb in extended
// precision, each stored as a double; Y moved to Y' = (1 - Y) A + Y (v >= 0) or
// (1 - A) Y (v < 0), stored as a double; r = Y' + 1.4026 Cr (and g, b likewise),
// stored as doubles; then Round(255 r), halves to even, clamped to 0..255.
//
// In exact arithmetic all of that is affine in the input bytes:
//   255 r = 255 c + R (0.299 s + 0.5 * 1.4026) + G (0.587 s - 0.419 * 1.4026)
//                 + B (0.114 s - 0.081 * 1.4026),    s = 1 - A, c = A or 0,
// and likewise for g and b. The fast pass evaluates these three affine forms
// in doubles with coefficients computed once per call.
//
// Both the defined pass and the fast one differ from the exact value x of
// 255 r only by rounding. The defined pass rounds Y, Cr, Cb (|.| <= 1) and Y'
// (<= 1) to doubles, 2^-54 each, and r (|r| < 2) to a double, 2^-53; carried
// through factors of at most 1.773 and 255, plus the extended-precision steps
// (2^-64 relative), that is below 255 * 2^-49 < 5e-13. The fast pass rounds
// its nine coefficients (|k| < 2, 2^-53 each, times bytes <= 255) and does
// six double operations on values below 2^9 (2^-44 each): below 1e-12. So the
// two values lie within 2e-12 of each other. Whenever the fast value is
// farther than Guard = 1e-9 from the nearest half-integer, both round to the
// same integer, and the clamp that follows is the same function of it. Only
// the pixels that come within the guard of a tie in some channel take the
// defined path; they are rare (a few per million for photographs, more for
// flat greys at round amounts, where exact ties in 255 r do occur).
namespace {

constexpr double Guard = 1e-9;

struct Affine {
    double k0, kr, kg, kb;
};

// 255 (Y' + cy Cr + cb Cb) as an affine form in the bytes; s and c as above.
Affine MakeAffine(long double s, long double c, long double cy, long double cb)
{
    auto coefficient = [&](long double ky, long double kcr, long double kcb) {
        return static_cast<double>(ky * s + cy * kcr + cb * kcb);
    };
    return {static_cast<double>(255 * c), coefficient(0.299L, 0.5L, -0.169L),
            coefficient(0.587L, -0.419L, -0.332L), coefficient(0.114L, -0.081L, 0.5L)};
}

// Round to nearest, ties to even, of |x| < 2^51: adding and removing 1.5 * 2^52
// leaves the integer the default rounding mode picks.
inline double RoundNearest(double x)
{
    constexpr double magic = 6755399441055744.0;
    // Without -ffast-math the compiler keeps the pair; nothing here builds with it.
    return (x + magic) - magic;
}

// n is a whole number within a few hundred of the range; clamped as an int,
// which compiles to conditional moves rather than branches.
inline std::uint8_t ClampByte(double n)
{
    const int i = static_cast<int>(n);
    return static_cast<std::uint8_t>(std::min(std::max(i, 0), 255));
}

} // namespace

TImageEffect::TImageEffect() : ResultImage(PixelFormat::pf24bit), SourceImage(PixelFormat::pf24bit) {}

void TImageEffect::Reserve(int width, int height)
{
    SourceImage.setPixelFormat(PixelFormat::pf24bit);
    ResultImage.setPixelFormat(PixelFormat::pf24bit);
    SourceImage.setSize(width, height);
    ResultImage.setSize(width, height);
}

void TImageEffect::SetImage(const Picture& picture)
{
    Reserve(picture.width(), picture.height());
    SourceImage.draw(0, 0, picture);
    ResultImage.draw(0, 0, picture);
}

void TImageEffect::ReferencePixel(const std::uint8_t* source, std::uint8_t* result, double v)
{
    const double a = std::fabs(v);
    Rgb.SetB(source[0]);
    Rgb.SetG(source[1]);
    Rgb.SetR(source[2]);
    double y = 0, cr = 0, cb = 0;
    Rgb.GetYCrCb(y, cr, cb);
    if (v >= 0)
        y = static_cast<double>((1 - static_cast<long double>(y)) * a + y);
    else
        y = static_cast<double>((1 - static_cast<long double>(a)) * y);
    Rgb.SetYCrCb(y, cr, cb);
    result[0] = static_cast<std::uint8_t>(Rgb.B);
    result[1] = static_cast<std::uint8_t>(Rgb.G);
    result[2] = static_cast<std::uint8_t>(Rgb.R);
}

void TImageEffect::TiePixel(const std::uint8_t* source, std::uint8_t* result, double v)
{
    // Flat areas repeat one colour, and a flat area whose colour ties (black at
    // 0.1 or 0.3, some greys) would otherwise take the slow path for every one
    // of its pixels: remember the latest results by colour.
    const std::uint32_t key = source[0] | (source[1] << 8) | (source[2] << 16);
    const std::size_t slot = (key * 2654435761u) >> 24;
    std::uint8_t* cached = tieResults_[slot].data();
    if (tieKeys_[slot] != key) {
        ReferencePixel(source, cached, v);
        tieKeys_[slot] = key;
    }
    result[0] = cached[0];
    result[1] = cached[1];
    result[2] = cached[2];
}

void TImageEffect::ChangeBrightness(double v)
{
    if (!(v >= -1 && v <= 1))
        throw EAbort();
    if (v == 0) {
        ResultImage.assign(SourceImage);
        return;
    }
    SourceImage.setPixelFormat(PixelFormat::pf24bit);
    ResultImage.setPixelFormat(PixelFormat::pf24bit);
    ResultImage.setSize(SourceImage.width(), SourceImage.height());

    const long double a = std::fabs(v);
    const long double s = 1 - a;
    const long double c = v >= 0 ? a : 0;
    const Affine fr = MakeAffine(s, c, 1.4026L, 0);
    const Affine fg = MakeAffine(s, c, -0.7144L, -0.3444L);
    const Affine fb = MakeAffine(s, c, 0, 1.773L);
    constexpr double limit = 0.5 - Guard;
    tieKeys_.fill(NoTie);

    const int width = SourceImage.width();
    for (int row = 0; row < SourceImage.height(); ++row) {
        const std::uint8_t* src = SourceImage.scanLine(row);
        std::uint8_t* dst = ResultImage.scanLine(row);
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            const double b = src[0], g = src[1], r = src[2];
            const double xr = fr.k0 + fr.kr * r + fr.kg * g + fr.kb * b;
            const double xg = fg.k0 + fg.kr * r + fg.kg * g + fg.kb * b;
            const double xb = fb.k0 + fb.kr * r + fb.kg * g + fb.kb * b;
            const double nr = RoundNearest(xr), ng = RoundNearest(xg), nb = RoundNearest(xb);
            // One test for all three channels, and clamps without branches: on
            // a photograph the clamps go either way at random, the tie test
            // almost never fails.
            const double worst = std::max(std::fabs(xr - nr), std::max(std::fabs(xg - ng), std::fabs(xb - nb)));
            if (worst < limit) [[likely]] {
                dst[0] = ClampByte(nb);
                dst[1] = ClampByte(ng);
                dst[2] = ClampByte(nr);
            } else {
                TiePixel(src, dst, v);
            }
        }
    }
}

} // namespace prismara
