#pragma once
// Where the cut-out window lies on the source picture: the position of its
// top-left corner, advanced once per frame by one of three kinds of motion.

#include "platform/Picture.h"

#include "platform/Rounding.h"

#include <cstdint>

namespace prismara {

// 0 straight line, 1 curve, 2 slide show: the same number in memory, in the
// stored settings and as the position in the settings dialog's list.
using TMovePositionType = std::uint8_t;
constexpr TMovePositionType mpLiner = 0;
constexpr TMovePositionType mpCurve = 1;
constexpr TMovePositionType mpRandom = 2;

class TMovePosition {
public:
    // Range is (MaxX, MaxY): the source size less the cut-out size.
    TMovePosition(int startX, int startY, int step, Point range);
    virtual ~TMovePosition() = default;
    TMovePosition(const TMovePosition&) = delete;
    TMovePosition& operator=(const TMovePosition&) = delete;

    // One tick of the motion.
    virtual void MoveNext() = 0;
    // (Trunc(X), Trunc(Y)); the same point however often it is asked.
    Point GetPosition() const;

    // Drops the fraction toward zero. The engine's coordinates stay far inside
    // the range of an int; anything outside it is pinned to the nearest end
    // rather than left to undefined behaviour.
    static int Trunc(long double value) { return TruncToInt(value); }

    double X = 0;
    double Y = 0;
    double DX = 0;
    double DY = 0;
    std::int32_t Step = 0;
    std::int32_t MaxX = 0;
    std::int32_t MaxY = 0;
};

} // namespace prismara
