#include "engine/UCutSize.h"

#include "engine/Conversions.h"
#include "engine/UUnitMath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace prismara {

bool SourceFitsUnit(std::int32_t unitSize, int width, int height)
{
    const long double edge = static_cast<long double>(unitSize) * 1.5L;
    return !(edge > width || edge > height);
}

Point CutSizeFor(std::uint8_t unitType, std::int32_t unitSize, std::int32_t aspect)
{
    // The factors are kept as doubles; the step constant and the products are
    // extended precision.
    double fw = 1;
    double fh = 1;
    const Conversion* conversion = ConversionOf(unitType);
    if (conversion && conversion->cut == CutShape::AspectStep && aspect != 0) {
        if (aspect > 0)
            fw = static_cast<double>(1 - aspect * 0.18L);
        else
            fh = static_cast<double>(1 - std::llabs(aspect) * 0.18L);
    }
    // A hand-edited aspect of millions makes a side that no int holds; such a
    // side is pinned to the nearest end, which the unit refuses all the same.
    auto side = [unitSize](double factor) {
        const long double v = static_cast<long double>(unitSize) * factor;
        return RoundHalfEven(std::clamp(v, static_cast<long double>(INT_MIN), static_cast<long double>(INT_MAX)));
    };
    return {side(fw), side(fh)};
}

} // namespace prismara
