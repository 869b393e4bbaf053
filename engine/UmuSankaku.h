#pragma once
// The kaleidoscope conversion: the equilateral triangle standing on the bottom
// edge of the cut-out, repeated as a strip of six triangles that mirror each
// other across their common sides; the strip mirrored top to bottom is the tile.

#include "engine/UMakeUnit.h"

namespace prismara {

class TSankaku : public TMakeUnit {
protected:
    void MakeMap() override;
    void DrawTile() override;
};

} // namespace prismara
