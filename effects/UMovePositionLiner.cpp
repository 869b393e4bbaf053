#include "effects/UMovePositionLiner.h"

#include "platform/SysUtils.h"

#include <cmath>

namespace prismara {

namespace {

// The y speed that keeps the whole speed at Step for a given x speed. The
// square of Step is taken as an integer; the rest in extended precision.
long double SpeedY(std::int32_t step, double dx)
{
    const long double square = static_cast<long double>(static_cast<std::int64_t>(step) * step);
    const long double left = square - static_cast<long double>(dx) * dx;
    // dx is below Step by construction; a rounding hair below zero is no speed.
    return left > 0 ? std::sqrt(left) : 0.0L;
}

} // namespace

TMovePositionLiner::TMovePositionLiner(int startX, int startY, int step, Point range)
    : TMovePosition(startX, startY, step, range)
{
    const double r = Random();
    DX = static_cast<double>(static_cast<long double>(r) * Step);
    DY = static_cast<double>(SpeedY(Step, DX));
}

void TMovePositionLiner::MoveNext()
{
    int sx = DX >= 0 ? 1 : -1;
    int sy = DY >= 0 ? 1 : -1;
    const int nx = Trunc(static_cast<long double>(X) + DX);
    const int ny = Trunc(static_cast<long double>(Y) + DY);
    // Both axes are tested before anything changes. An axis that is out of
    // range is turned back toward the range rather than merely reversed: after a
    // bounce on the other axis the position may lie outside by up to one Step,
    // and if the displacement drawn next is too short to bring it back in one
    // tick, a plain reversal would point it outward again and the window would
    // wander off the picture for good. For a window inside the range, which is
    // moving outward whenever it bounces, both rules are the same.
    bool bounced = false;
    if (nx < 0 || nx > MaxX) {
        sx = nx < 0 ? 1 : -1;
        bounced = true;
    }
    if (ny < 0 || ny > MaxY) {
        sy = ny < 0 ? 1 : -1;
        bounced = true;
    }
    if (bounced) {
        // A new direction with the offending axis reversed and the speed kept;
        // it is applied in this same tick without a second test. The signs
        // alone give the direction: a negative Step, which only a hand-edited
        // setting holds, would otherwise turn every bounce outward again.
        const double r = Random();
        DX = static_cast<double>(static_cast<long double>(r) * std::fabs(static_cast<long double>(Step)) * sx);
        DY = static_cast<double>(SpeedY(Step, DX) * sy);
    }
    X = static_cast<double>(static_cast<long double>(X) + DX);
    Y = static_cast<double>(static_cast<long double>(Y) + DY);
}

} // namespace prismara
