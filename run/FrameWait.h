#pragma once
// The saver's wait between two frames, without Qt: the saver window arms its
// draw timer with it, and prismara-render gives its videos the same pace.

#include <algorithm>
#include <climits>

namespace prismara {

// The wait between two frames for the settings: Weight x 500 - 400 ms for the
// slide show, Weight x 10 ms otherwise; at least 1 ms, so that hand-edited
// weights of 0 or below cannot stop the saver after one frame.
inline int FrameWaitFor(int weight, int movePositionType)
{
    const long long w = weight;
    const long long wait = movePositionType == 2 ? w * 500 - 400 : w * 10;
    return static_cast<int>(std::clamp<long long>(wait, 1, INT_MAX));
}

} // namespace prismara
