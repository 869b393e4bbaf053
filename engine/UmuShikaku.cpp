#include "engine/UmuShikaku.h"

#include <typeinfo>

namespace prismara {

void TShikaku::MakeMap()
{
    MapCutOutAsItIs();
}

void TShikaku::DrawTile()
{
    const int W = CutWidth;
    const int H = CutHeight;
    OutputImage.setSize(2 * W - 2, 2 * H - 2);
    RenderConverted(W, H);
    MirrorBoth(W, H);
}

// The free cut-out shape belongs to this class itself; a class derived from it
// has its own geometry and gets the strict rules again.
bool TShikaku::AcceptsAnyShape() const
{
    return typeid(*this) == typeid(TShikaku);
}

} // namespace prismara
