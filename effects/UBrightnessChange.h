#pragma once
// The slowly swinging brightness amount: a triangle wave between two limits
// whose overshoot at each turn is reflected back inside.

namespace prismara {

class TBrightnessChange {
public:
    TBrightnessChange(double lowerLimit, double upperLimit, double increment);

    // One step of the wave.
    void Advance();

    double Value = 0;
    double UpperLimit = 0;
    double LowerLimit = 0;
    // Signed; its sign flips at each turn.
    double Increment = 0;
};

} // namespace prismara
