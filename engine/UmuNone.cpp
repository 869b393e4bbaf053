#include "engine/UmuNone.h"

#include <typeinfo>

namespace prismara {

void TNone::MakeMap()
{
    const int W = CutWidth;
    const int H = CutHeight;
    FillIdentity(W, H);
    if (UseShuffle)
        ShuffleMap();
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            OutputMap[x][y] = SourceMap[x][y];
}

void TNone::DrawTile()
{
    OutputImage.setSize(CutWidth, CutHeight);
    RenderConverted(CutWidth, CutHeight);
}

// As for the rectangle: only this class itself takes any shape.
bool TNone::AcceptsAnyShape() const
{
    return typeid(*this) == typeid(TNone);
}

} // namespace prismara
