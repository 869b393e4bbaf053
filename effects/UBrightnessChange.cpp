#include "effects/UBrightnessChange.h"

namespace prismara {

TBrightnessChange::TBrightnessChange(double lowerLimit, double upperLimit, double increment)
    : Value(0), UpperLimit(upperLimit), LowerLimit(lowerLimit), Increment(increment)
{
}

void TBrightnessChange::Advance()
{
    // Sums in extended precision, stored as doubles; the limits are compared with
    // the stored value.
    Value = static_cast<double>(static_cast<long double>(Value) + Increment);
    if (Value < LowerLimit) {
        Value = static_cast<double>(static_cast<long double>(LowerLimit) + (static_cast<long double>(LowerLimit) - Value));
        Increment = -Increment;
    } else if (Value > UpperLimit) {
        Value = static_cast<double>(static_cast<long double>(UpperLimit) - (static_cast<long double>(Value) - UpperLimit));
        Increment = -Increment;
    }
}

} // namespace prismara
