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

namespace rounding {

// The pinning both share: not a number gives 0, anything at or beyond an
// end of int that end; the rest goes to convert.
template <class Convert>
inline int Pinned(long double v, Convert convert)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return convert(v);
}

} // namespace rounding

inline int RoundHalfEven(long double v)
{
    // The default rounding mode is nearest with ties to even, and nothing in
    // the program changes it; lrint converts in that mode directly, where
    // nearbyint would save and restore the floating-point environment.
    return rounding::Pinned(v, [](long double x) { return static_cast<int>(std::lrint(x)); });
}

inline int TruncToInt(long double v)
{
    return rounding::Pinned(v, [](long double x) { return static_cast<int>(x); });
}

} // namespace prismara
