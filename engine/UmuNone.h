#pragma once
// The unconverted unit: the cut-out itself, of any shape, is the tile.

#include "engine/UMakeUnit.h"

namespace prismara {

class TNone : public TMakeUnit {
protected:
    void MakeMap() override;
    void DrawTile() override;
    bool AcceptsAnyShape() const override;
};

} // namespace prismara
