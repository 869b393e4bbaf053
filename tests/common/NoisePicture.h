#pragma once
// A picture of noise: every byte drawn from the program's own random numbers
// after seeding them, so that a wrong offset anywhere shows and every run of a
// test sees the same bytes.

#include "platform/Picture.h"
#include "platform/SysUtils.h"

#include <cstdint>

namespace prismara::test {

inline Picture NoisePicture(int width, int height, std::uint64_t seed, PixelFormat format = PixelFormat::pf24bit)
{
    SetRandomSeed(seed);
    Picture p(format);
    p.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (auto& byte : p.row(y))
            byte = static_cast<std::uint8_t>(Random(256));
    return p;
}

} // namespace prismara::test
