#pragma once
// Holds a picture and makes its brightness-changed copy: each pixel's luma is
// moved toward white or black by a fraction while its chroma stays, so the hue
// is kept.

#include "effects/Rgblib.h"
#include "platform/Picture.h"

#include <array>
#include <cstdint>

namespace prismara {

class TImageEffect {
public:
    TImageEffect();

    // Both pictures become copies of picture, kept in 24 bits a pixel (the
    // format the brightness pass works in, so that it never converts them).
    // Pictures of the size they already have are refilled without allocating.
    void SetImage(const Picture& picture);
    // Sizes both pictures ahead of time, so that the first SetImage of a cut-out
    // of this size allocates nothing either.
    void Reserve(int width, int height);
    // Fills ResultImage from SourceImage, the luma moved by v (-1 <= v <= 1):
    // toward white for v > 0, toward black for v < 0, an exact copy for 0.
    // Any other v (NaN included) ends in the silent abort with ResultImage
    // untouched.
    void ChangeBrightness(double v);
    const Picture& GetResultImage() const { return ResultImage; }

    Picture ResultImage;
    Picture SourceImage;
    TRgb Rgb;

    // One pixel the way the pass is defined: through TRgb in extended
    // precision. The fast pass falls back on it wherever it cannot vouch for
    // the same result.
    void ReferencePixel(const std::uint8_t* source, std::uint8_t* result, double v);

private:
    // ReferencePixel through a small cache by colour, valid for one call of
    // ChangeBrightness (one amount).
    void TiePixel(const std::uint8_t* source, std::uint8_t* result, double v);

    static constexpr std::uint32_t NoTie = 0xFFFFFFFF; // no 24-bit colour
    std::array<std::uint32_t, 256> tieKeys_{};
    std::array<std::array<std::uint8_t, 3>, 256> tieResults_{};
};

} // namespace prismara
