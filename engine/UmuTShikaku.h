#pragma once
// The table-cloth conversion: the half of a square cut-out on and below its
// top-left to bottom-right diagonal, mirrored across that diagonal, then
// mirrored in both directions into the tile.

#include "engine/UMakeUnit.h"

namespace prismara {

class TTShikaku : public TMakeUnit {
protected:
    void MakeMap() override;
    void DrawTile() override;
};

} // namespace prismara
