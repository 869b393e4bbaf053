#pragma once
// The cut-out size for a unit size: square, except for the conversions whose
// cut-out takes the aspect step (CutShape::AspectStep in engine/Conversions.h:
// the rectangle and the unconverted unit), where it shortens one side. Shared by the
// frame composer and the tools, so that both cut exactly the same rectangle.

#include "platform/Picture.h"

#include <cstdint>

namespace prismara {

// Aspect > 0 takes 18 % a step off the width (a tall narrow cut-out), aspect < 0
// off the height; square conversions ignore the aspect. Each side is
// Round(UnitSize * factor), halves to even.
Point CutSizeFor(std::uint8_t unitType, std::int32_t unitSize, std::int32_t aspect);

// Whether a source picture of width x height can take the unit: at least one
// and a half unit sizes each way, whatever the aspect. The frame composer
// refuses any other (error 5), and the settings dialog a picture file before
// it is stored.
bool SourceFitsUnit(std::int32_t unitSize, int width, int height);

} // namespace prismara
