#pragma once
// The number rules of the conversion geometry: Round goes to the nearest
// integer with an exact half going to the even neighbour, Trunc drops the
// fraction toward zero. Both take extended precision, the precision the maps
// are computed in; values stored on the way are narrowed to double by the
// caller where the geometry stores them.

#include <cmath>

namespace prismara {

// Independent of the floating-point rounding mode: v - floor(v) is exact, so
// the half is recognised exactly.
inline int RoundHalfEven(long double v)
{
    long double whole = std::floor(v);
    const long double fraction = v - whole;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0.0L))
        whole += 1.0L;
    return static_cast<int>(whole);
}

inline int TruncToInt(long double v)
{
    return static_cast<int>(std::trunc(v));
}

inline constexpr long double PiExtended = 3.141592653589793238462643383279502884L;

} // namespace prismara
