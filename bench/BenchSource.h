#pragma once
// The source picture the frame benchmarks cut from: a decoded photograph's
// stand-in, 24 bits, every pixel different, large enough for the largest
// cut-out. The same bytes on every run, so figures compare across runs.

#include "platform/SysUtils.h"
#include "platform/Picture.h"

#include <cstdint>

namespace prismara::bench {

inline const Picture& Source()
{
    static const Picture source = [] {
        SetRandomSeed(1);
        Picture p(PixelFormat::pf24bit);
        p.setSize(640, 480);
        for (int y = 0; y < p.height(); ++y)
            for (auto& byte : p.row(y))
                byte = static_cast<std::uint8_t>(Random(256));
        return p;
    }();
    return source;
}

} // namespace prismara::bench
