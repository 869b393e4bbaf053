#pragma once
// The curve: the window sweeps across the picture and back while its y follows
// a sine wave about the middle of the range, one degree of phase per pixel of
// horizontal travel.

#include "effects/UMovePosition.h"

namespace prismara {

class TMovePositionCurve : public TMovePosition {
public:
    TMovePositionCurve(int startX, int startY, int step, Point range);
    void MoveNext() override;

    std::int32_t Amplitude = 0;
    std::int32_t Centre = 0;
    // Degrees, kept in [0, 360).
    double Angle = 0;
};

} // namespace prismara
