#pragma once
// The carpet conversion: the kaleidoscope of a cut-out made symmetric left to
// right first, so that every triangle of the pattern is symmetric in itself.

#include "engine/UmuSankaku.h"

namespace prismara {

class TSankaku2 : public TSankaku {
protected:
    void ReadPixels() override;
};

} // namespace prismara
