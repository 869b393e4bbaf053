#pragma once
// The number rules of the conversion geometry: Round goes to the nearest
// integer with an exact half going to the even neighbour, Trunc drops the
// fraction toward zero. Both take extended precision, the precision the maps
// are computed in; values stored on the way are narrowed to double by the
// caller where the geometry stores them.

#include "platform/Rounding.h"

namespace prismara {

inline constexpr long double PiExtended = 3.141592653589793238462643383279502884L;

} // namespace prismara
