#pragma once
// One colour converted between RGB and a luma/chroma form. The way back is not
// the exact inverse of the way there (its coefficients differ in the fourth
// digit), so a round trip may move a channel by one.

#include "platform/Rounding.h"

#include <cstdint>

namespace prismara {

class TRgb {
public:
    TRgb() = default;

    // Store V clamped to 0..255.
    void SetR(int v) { R = Clamp(v); }
    void SetG(int v) { G = Clamp(v); }
    void SetB(int v) { B = Clamp(v); }

    double GetY() const;
    double GetCr() const;
    double GetCb() const;
    void GetYCrCb(double& y, double& cr, double& cb) const;
    // Sets R, then G, then B, each rounded (halves to even) and clamped.
    void SetYCrCb(double y, double cr, double cb);

    std::int32_t R = 0;
    std::int32_t G = 0;
    std::int32_t B = 0;

    // Nearest integer, an exact half going to the even neighbour; values
    // beyond the range of an int are pinned to its ends.
    static int Round(long double value) { return RoundHalfEven(value); }

private:
    static std::int32_t Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
};

} // namespace prismara
