#include "engine/UMakeUnit.h"

#include "engine/UCommon.h"
#include "engine/UmuNone.h"
#include "engine/UmuRotateCompress.h"
#include "engine/UmuSankaku.h"
#include "engine/UmuSankaku2.h"
#include "engine/UmuSharp.h"
#include "engine/UmuShikaku.h"
#include "engine/UmuThShikaku.h"
#include "engine/UmuTShikaku.h"
#include "engine/UmuDll.h"

namespace prismara {

std::unique_ptr<TMakeUnit> CreateUnitForType(std::uint8_t unitType)
{
    switch (unitType) {
    case utSankaku:
        return std::make_unique<TSankaku>();
    case utSankaku2:
        return std::make_unique<TSankaku2>();
    case utTShikaku:
        return std::make_unique<TTShikaku>();
    case utThTShikaku:
        return std::make_unique<ThTShikaku>();
    case utShikaku:
        return std::make_unique<TShikaku>();
    case utNone:
        return std::make_unique<TNone>();
    case utSharp:
        return std::make_unique<TSharp>();
    case utRotateCompress:
        return std::make_unique<TRotateCompress>();
    case utDll:
        return std::make_unique<TDll>(); // DllPath is set by the creator
    default:
        // utRandom is replaced by a drawn type before any unit is made; 0 and
        // everything above 10 name no conversion.
        return nullptr;
    }
}

} // namespace prismara
