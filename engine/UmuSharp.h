#pragma once
// The flower conversion: the wedge between the bottom edge of the cut-out and a
// line rising at 22.5 degrees from its bottom-left corner, mirrored round that
// corner until it fills a square, then mirrored in both directions.

#include "engine/UMakeUnit.h"

namespace prismara {

class TSharp : public TMakeUnit {
protected:
    void MakeMap() override;
    void DrawTile() override;
};

} // namespace prismara
