#include "effects/UMovePosition.h"

#include <climits>
#include <cmath>

namespace prismara {

int TMovePosition::Trunc(long double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

TMovePosition::TMovePosition(int startX, int startY, int step, Point range)
    : X(startX), Y(startY), Step(step), MaxX(range.x), MaxY(range.y)
{
}

Point TMovePosition::GetPosition() const
{
    return {Trunc(X), Trunc(Y)};
}

} // namespace prismara
