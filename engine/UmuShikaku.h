#pragma once
// The rectangle conversion: the whole cut-out, of any shape, mirrored in both
// directions.

#include "engine/UMakeUnit.h"

namespace prismara {

class TShikaku : public TMakeUnit {
protected:
    void MakeMap() override;
    void DrawTile() override;
    bool AcceptsAnyShape() const override;
};

} // namespace prismara
