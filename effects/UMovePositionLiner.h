#pragma once
// The straight line: the window moves Step pixels a tick and bounces off the
// edges of the range in a new random direction.

#include "effects/UMovePosition.h"

namespace prismara {

class TMovePositionLiner : public TMovePosition {
public:
    TMovePositionLiner(int startX, int startY, int step, Point range);
    void MoveNext() override;
};

} // namespace prismara
