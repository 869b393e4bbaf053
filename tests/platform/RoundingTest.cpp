// The program's one rounding and one truncation, at the halves, on both sides
// of zero and where an int ends.

#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace prismara {
namespace {

TEST(Rounding, HalvesGoToEvenFractionsTowardZeroAndTheEndsArePinned)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    // The casts come before the arithmetic, since INT_MAX + 1 would overflow as an int. INT_MAX -
    // 0.5 is 2147483646.5, halfway between two ints, and goes to the even 2147483646. INT_MIN +
    // 0.5 is -2147483647.5: rounding goes to the even -2147483648, truncation toward zero to
    // -2147483647. Values beyond the range, infinities included, stop at the nearer end, and NaN
    // gives 0.
    const struct {
        long double value;
        int rounded;
        int truncated;
    } cases[] = {
        {0.5L, 0, 0},
        {1.5L, 2, 1},
        {2.5L, 2, 2},
        {-0.5L, 0, 0},
        {-1.5L, -2, -1},
        {-2.5L, -2, -2},
        {2.4999L, 2, 2},
        {-2.7L, -3, -2},
        {3.2L, 3, 3},
        {25.6L, 26, 25},
        {117.76L, 118, 117},
        {static_cast<long double>(INT_MAX) - 0.5L, INT_MAX - 1, INT_MAX - 1},
        {static_cast<long double>(INT_MAX), INT_MAX, INT_MAX},
        {static_cast<long double>(INT_MAX) + 1.0L, INT_MAX, INT_MAX},
        {1e30L, INT_MAX, INT_MAX},
        {inf, INT_MAX, INT_MAX},
        {static_cast<long double>(INT_MIN) + 0.5L, INT_MIN, INT_MIN + 1},
        {static_cast<long double>(INT_MIN), INT_MIN, INT_MIN},
        {static_cast<long double>(INT_MIN) - 1.0L, INT_MIN, INT_MIN},
        {-inf, INT_MIN, INT_MIN},
        {nan, 0, 0},
    };
    for (const auto& c : cases) {
        // Narrowed to double only for the failure message; the calls below get the full value.
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded);
        EXPECT_EQ(TruncToInt(c.value), c.truncated);
    }
}

} // namespace
} // namespace prismara
