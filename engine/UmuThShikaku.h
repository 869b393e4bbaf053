#pragma once
// The tile conversion: the quarter of a square cut-out between its two
// diagonals along the bottom edge; the other three quarters are its mirror
// images across the diagonals. Drawn like the table cloth.

#include "engine/UmuTShikaku.h"

namespace prismara {

class ThTShikaku : public TTShikaku {
protected:
    void MakeMap() override;
};

} // namespace prismara
