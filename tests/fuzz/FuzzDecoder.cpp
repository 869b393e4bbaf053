// libFuzzer target: any bytes through one picture decoder, the one that
// PRISMARA_FUZZ_DECODER names (DecodeBmp, DecodeJpeg, DecodePng, DecodeWebp,
// DecodeHeif, DecodeTiff or DecodeGif). A decoder may
// refuse the input with a PictureError; anything else (a crash, a sanitizer
// report, another exception, a picture outside the bounds) is a finding.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const prismara::Picture picture = prismara::PRISMARA_FUZZ_DECODER({data, size});
        const std::int64_t pixels = static_cast<std::int64_t>(picture.width()) * picture.height();
        if (picture.empty() || pixels > prismara::MaxDecodedPixels ||
            picture.pixelFormat() != prismara::PixelFormat::pf24bit)
            __builtin_trap();
    } catch (const prismara::PictureError& e) {
        if (e.what()[0] == '\0')
            __builtin_trap();
    }
    return 0;
}
