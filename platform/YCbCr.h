#pragma once
// Pictures as BT.601 limited-range Y'CbCr planes, one byte a sample and a
// plane each at full size (4:4:4), the form a YUV4MPEG2 stream carries them in
// without a colour-range tag. Every conversion gives exactly
//   Y  = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//   Cb = ((-38 R - 74 G + 112 B + 128) >> 8) + 128
//   Cr = ((112 R - 94 G - 18 B + 128) >> 8) + 128
// the usual integer form, rounded to nearest: whichever processor runs it,
// the bytes are the same.

#include "platform/Picture.h"

#include <cstdint>
#include <span>

namespace prismara {

// One row of 32-bit pixels (blue, green, red, unused) into count samples of
// each plane.
using YCbCrRowFunction = void (*)(const std::uint8_t* pixels, int count, std::uint8_t* y, std::uint8_t* cb,
                                  std::uint8_t* cr);

// Every row function this processor can run: the plain one first, the fastest
// last. Each gives the same bytes; the list is there so that each can be
// checked against the others.
std::span<const YCbCrRowFunction> YCbCrRowFunctions();

// The whole picture into three planes of width x height samples, rows
// top-down without padding.
void PictureToYCbCr(const Picture& picture, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr);

} // namespace prismara
