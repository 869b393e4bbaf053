#include "effects/UMovePositionCurve.h"

#include "platform/SysUtils.h"

#include <cmath>
#include <numbers>

namespace prismara {

namespace {

// Between Step / 2 and (Step + 1) / 2, in extended precision.
long double DrawSpeed(std::int32_t step)
{
    return (static_cast<long double>(Random()) + step) / 2;
}

} // namespace

TMovePositionCurve::TMovePositionCurve(int startX, int startY, int step, Point range)
    : TMovePosition(startX, startY, step, range)
{
    Centre = MaxY / 2;
    // 95 % of the half range, truncated. Done in integers: the binary value of
    // 0.95 lies a hair off 0.95, and the integer form is the intended result.
    Amplitude = static_cast<std::int32_t>(static_cast<std::int64_t>(Centre) * 95 / 100);
    Angle = 0;
    X = startX;
    Y = Centre;
    DX = static_cast<double>(DrawSpeed(Step));
}

void TMovePositionCurve::MoveNext()
{
    const int nx = Trunc(static_cast<long double>(X) + DX);
    if (nx < 0 || nx > MaxX) {
        // The sign alone gives the new direction: a negative Step, which only
        // a hand-edited setting holds, draws a negative speed that would turn
        // the window outward again.
        const int s = DX >= 0 ? -1 : 1;
        DX = static_cast<double>(std::fabs(DrawSpeed(Step)) * s);
    }
    long double angle = static_cast<long double>(Angle) + std::fabs(DX);
    // With the speeds the settings allow one subtraction is all it takes; a
    // hand-made speed of millions of pixels a tick must not loop that often.
    if (angle >= 720)
        angle = std::fmod(angle, 360.0L);
    while (angle >= 360)
        angle -= 360;
    Angle = static_cast<double>(angle);
    // Rounding to a double could lift a value a hair below 360 to 360 itself.
    if (Angle >= 360)
        Angle = 0;
    X = static_cast<double>(static_cast<long double>(X) + DX);
    Y = static_cast<double>(std::sin(static_cast<long double>(Angle) * std::numbers::pi_v<long double> / 180) *
                                Amplitude +
                            Centre);
}

} // namespace prismara
