#pragma once
// The slide show: the window jumps to an independent random place every tick.

#include "effects/UMovePosition.h"

namespace prismara {

class TMovePositionRandom : public TMovePosition {
public:
    TMovePositionRandom(int startX, int startY, int step, Point range);
    void MoveNext() override;
};

} // namespace prismara
