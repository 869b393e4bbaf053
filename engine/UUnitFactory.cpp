#include "engine/UMakeUnit.h"

#include "engine/Conversions.h"

namespace prismara {

std::unique_ptr<TMakeUnit> CreateUnitForType(std::uint8_t unitType)
{
    // The random choice is replaced by a drawn type before any unit is made;
    // it has no class, nor do 0 and every number the table lacks.
    const Conversion* conversion = ConversionOf(unitType);
    return conversion && conversion->make ? conversion->make() : nullptr;
}

} // namespace prismara
