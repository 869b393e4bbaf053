/*
 * Turns a move type into the motion object that carries it out, and converts the type to and from
 * its stored integer. Out-of-range values meet two policies: the integer conversions fall back to
 * a default, while creation throws.
 */
#include "effects/UMovePositionMaker.h"

#include "effects/UMovePositionCurve.h"
#include "effects/UMovePositionLiner.h"
#include "effects/UMovePositionRandom.h"
#include "platform/SysUtils.h"

#include <string>

namespace prismara {

std::unique_ptr<TMovePosition> TMovePositionMaker::GetMovePosition(TMovePositionType moveType, int startX,
                                                                   int startY, int step, Point range)
{
    switch (moveType) {
    case mpLiner:
        return std::make_unique<TMovePositionLiner>(startX, startY, step, range);
    case mpCurve:
        return std::make_unique<TMovePositionCurve>(startX, startY, step, range);
    case mpRandom:
        return std::make_unique<TMovePositionRandom>(startX, startY, step, range);
    // A number that went through IntToMovePositionType never gets here: 7, for instance, has
    // already become mpLiner.
    default:
        throw ERangeError("No Exist MovePosition: GetMovePosition[" + std::to_string(moveType) + "]");
    }
}

TMovePositionType TMovePositionMaker::IntToMovePositionType(int value)
{
    return value >= 0 && value <= 2 ? static_cast<TMovePositionType>(value) : mpLiner;
}

int TMovePositionMaker::MovePositionTypeToInt(TMovePositionType moveType)
{
    return moveType <= 2 ? moveType : 0;
}

} // namespace prismara
