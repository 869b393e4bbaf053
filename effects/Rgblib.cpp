/*
 * Turns the stored channels into a luma of 0 to 1 and two signed chroma values, and back. The
 * getters leave the channels alone, while SetYCrCb overwrites all three.
 */
#include "effects/Rgblib.h"

namespace prismara {

// The constants are extended-precision literals and every expression is
// evaluated left to right in extended precision; only the results are doubles.

double TRgb::GetY() const
{
    return static_cast<double>(static_cast<long double>(R) * 0.299L / 255 + static_cast<long double>(G) * 0.587L / 255 +
                               static_cast<long double>(B) * 0.114L / 255);
}

double TRgb::GetCr() const
{
    // The weights cancel for a grey, 0.5 - 0.419 - 0.081 = 0.
    return static_cast<double>((static_cast<long double>(R) / 255) * 0.5L -
                               (static_cast<long double>(G) / 255) * 0.419L -
                               (static_cast<long double>(B) / 255) * 0.081L);
}

double TRgb::GetCb() const
{
    // Here they leave -0.001, so white has a slightly negative Cb.
    return static_cast<double>((static_cast<long double>(R) / 255) * (-0.169L) -
                               (static_cast<long double>(G) / 255) * 0.332L +
                               (static_cast<long double>(B) / 255) * 0.5L);
}

void TRgb::GetYCrCb(double& y, double& cr, double& cb) const
{
    y = GetY();
    cr = GetCr();
    cb = GetCb();
}

void TRgb::SetYCrCb(double y, double cr, double cb)
{
    const double r = static_cast<double>(y + 1.4026L * cr);
    const double g = static_cast<double>(y - 0.7144L * cr - 0.3444L * cb);
    // White comes back as about 0.9982, which scales to 254.5 and still rounds to 255.
    const double b = static_cast<double>(y + 1.773L * cb);
    SetR(Round(static_cast<long double>(r) * 255));
    SetG(Round(static_cast<long double>(g) * 255));
    SetB(Round(static_cast<long double>(b) * 255));
}

} // namespace prismara
