#pragma once
// Creates the motion object of a move type, and maps the move type to and from
// the integer kept in the stored settings and the settings dialog's list.

#include "effects/UMovePosition.h"

#include <memory>

namespace prismara {

class TMovePositionMaker {
public:
    TMovePositionMaker() = delete;

    // Range.x becomes MaxX and Range.y MaxY. A move type other than 0, 1, 2
    // throws ERangeError "No Exist MovePosition: GetMovePosition[<type>]".
    static std::unique_ptr<TMovePosition> GetMovePosition(TMovePositionType moveType, int startX, int startY,
                                                          int step, Point range);
    // 0, 1, 2 map to themselves; every other value gives 0.
    static TMovePositionType IntToMovePositionType(int value);
    static int MovePositionTypeToInt(TMovePositionType moveType);
};

} // namespace prismara
