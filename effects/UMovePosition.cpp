/*
 * Stores the motion's start, step and range, and truncates its position to whole pixels.
 */
#include "effects/UMovePosition.h"

namespace prismara {

TMovePosition::TMovePosition(int startX, int startY, int step, Point range)
    : X(startX), Y(startY), Step(step), MaxX(range.x), MaxY(range.y)
{
}

Point TMovePosition::GetPosition() const
{
    return {Trunc(X), Trunc(Y)};
}

} // namespace prismara
