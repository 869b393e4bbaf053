#include "effects/UMovePositionRandom.h"

#include "platform/SysUtils.h"

namespace prismara {

TMovePositionRandom::TMovePositionRandom(int startX, int startY, int step, Point range)
    : TMovePosition(startX, startY, step, range)
{
}

void TMovePositionRandom::MoveNext()
{
    // Whole numbers in 0 .. MaxX - 1 and 0 .. MaxY - 1.
    X = Random(MaxX);
    Y = Random(MaxY);
}

} // namespace prismara
