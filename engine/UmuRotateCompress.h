#pragma once
// The distorted square: every pixel of the converted image, at distance r and
// angle theta from its centre, shows the cut-out pixel at distance r and angle
// Rotate * theta from the cut-out's centre. The square converted image is
// mirrored in both directions into the tile.

#include "engine/UMakeUnit.h"

#include <cstdint>

namespace prismara {

class TRotateCompress : public TMakeUnit {
public:
    // The angle factor; read by MakeMap, so a new value counts from the next
    // Prepare.
    std::int32_t Rotate = 0;

protected:
    void MakeMap() override;
    void DrawTile() override;
};

} // namespace prismara
