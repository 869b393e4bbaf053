#pragma once
// The shade-off filter that softens a source picture once after it is loaded,
// and the small integer helpers it clamps coordinates with.

#include "platform/Picture.h"

namespace prismara {

int Min(int a, int b);
int Max(int a, int b);

// Smooths the picture in place with the 3 x 3 kernel 1 1 1 / 1 2 1 / 1 1 1
// divided by 10 (truncating), neighbours outside the picture replaced by the
// nearest edge pixel. The picture is converted to 24 bits a pixel first and
// stays so.
void ShadeOff(Picture& picture);

} // namespace prismara
