#include "engine/UmuNone.h"

#include <typeinfo>

namespace prismara {

void TNone::MakeMap()
{
    MapCutOutAsItIs();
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
