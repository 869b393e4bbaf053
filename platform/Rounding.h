#pragma once
// The two ways the program turns a real into an integer. Round goes to the
// nearest integer, an exact half to the even neighbour; Trunc drops the
// fraction toward zero. Both take extended precision, the precision the maps
// and colours are computed in, and pin what lies beyond an int (or is not a
// number, which gives 0) instead of leaving it undefined: hand-edited settings
// can push the geometry that far.

#include <climits>
#include <cmath>

namespace prismara {

inline int RoundHalfEven(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    // The default rounding mode is nearest with ties to even, and nothing in
    // the program changes it; lrint converts in that mode directly, where
    // nearbyint would save and restore the floating-point environment.
    return static_cast<int>(std::lrint(v));
}

inline int TruncToInt(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace prismara
