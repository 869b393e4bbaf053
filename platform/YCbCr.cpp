#include "platform/YCbCr.h"

#include "platform/Simd.h"

#include <array>
#include <cstddef>

#if PRISMARA_X86
#include <immintrin.h>
#endif

namespace prismara {

namespace {

// The offsets fold the rounding half and the +16 or +128 of each formula
// into one constant added before the shift.
constexpr int kLumaOffset = 128 + (16 << 8);
constexpr int kChromaOffset = 128 + (128 << 8);

inline void ConvertPixel(int b, int g, int r, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)
{
    *y = static_cast<std::uint8_t>((66 * r + 129 * g + 25 * b + kLumaOffset) >> 8);
    *cb = static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * b + kChromaOffset) >> 8);
    *cr = static_cast<std::uint8_t>((112 * r - 94 * g - 18 * b + kChromaOffset) >> 8);
}

void ConvertRowPlain(const std::uint8_t* pixels, int count, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)
{
    for (int x = 0; x < count; ++x, pixels += 4)
        ConvertPixel(pixels[0], pixels[1], pixels[2], y + x, cb + x, cr + x);
}

#if PRISMARA_X86
// Each sum is made by multiplying the bytes of pixel pairs as they lie (blue
// with green, red with the unused byte) and adding the two products of a
// pixel. Chroma weights fit a signed byte as they stand. Luma's 129 does not,
// so green is copied over the unused byte and its weight split between the
// two places, 103 + 26, small enough that no pair of products passes 32767
// (25 + 103 = 128 at most, times 255).
//
// Sixteen-bit lanes then hold every sum exactly: with the offset added each
// one lies in 4224..61456, so the addition of the two pair sums may pass the
// signed range (it is taken modulo 2^16) and a logical shift still gives the
// true quotient.
constexpr std::uint32_t Weights(int blue, int green, int red, int fourth)
{
    return static_cast<std::uint32_t>(blue & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
           static_cast<std::uint32_t>(red & 0xFF) << 16 | static_cast<std::uint32_t>(fourth & 0xFF) << 24;
}
constexpr std::uint32_t kLumaWeights = Weights(25, 103, 66, 26);
constexpr std::uint32_t kBlueDiffWeights = Weights(112, -74, -38, 0);
constexpr std::uint32_t kRedDiffWeights = Weights(-18, -94, 112, 0);

__attribute__((target("ssse3"))) inline __m128i Sums(__m128i p0, __m128i p1, std::uint32_t weights, int offset)
{
    const __m128i w = _mm_set1_epi32(static_cast<int>(weights));
    const __m128i sums = _mm_hadd_epi16(_mm_maddubs_epi16(p0, w), _mm_maddubs_epi16(p1, w));
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(static_cast<short>(offset))), 8);
}

// Sixteen pixels a step, on processors with byte shuffles and byte products
// (nearly all x86-64 ones; the build itself assumes only SSE2).
__attribute__((target("ssse3"))) void ConvertRowSsse3(const std::uint8_t* pixels, int count, std::uint8_t* y,
                                                      std::uint8_t* cb, std::uint8_t* cr)
{
    const __m128i greenTwice = _mm_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels + 4 * static_cast<std::size_t>(x));
        const __m128i p[4] = {_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2),
                              _mm_loadu_si128(in + 3)};
        __m128i q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = _mm_shuffle_epi8(p[i], greenTwice);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x),
                         _mm_packus_epi16(Sums(q[0], q[1], kLumaWeights, kLumaOffset),
                                          Sums(q[2], q[3], kLumaWeights, kLumaOffset)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x),
                         _mm_packus_epi16(Sums(p[0], p[1], kBlueDiffWeights, kChromaOffset),
                                          Sums(p[2], p[3], kBlueDiffWeights, kChromaOffset)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x),
                         _mm_packus_epi16(Sums(p[0], p[1], kRedDiffWeights, kChromaOffset),
                                          Sums(p[2], p[3], kRedDiffWeights, kChromaOffset)));
    }
    ConvertRowPlain(pixels + 4 * static_cast<std::size_t>(x), count - x, y + x, cb + x, cr + x);
}

// The same on 256-bit vectors, thirty-two pixels a step.
__attribute__((target("avx2"))) inline __m256i Sums256(__m256i p0, __m256i p1, std::uint32_t weights, int offset)
{
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weights));
    const __m256i sums = _mm256_hadd_epi16(_mm256_maddubs_epi16(p0, w), _mm256_maddubs_epi16(p1, w));
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(static_cast<short>(offset))), 8);
}

// The pair additions and the packing work within each 128-bit half, so the
// four-pixel groups of the four loads come out as 0 2 4 6 1 3 5 7; one
// permutation puts them back.
__attribute__((target("avx2"))) inline __m256i Pack256(__m256i first, __m256i second)
{
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) void ConvertRowAvx2(const std::uint8_t* pixels, int count, std::uint8_t* y,
                                                    std::uint8_t* cb, std::uint8_t* cr)
{
    const __m256i greenTwice = _mm256_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13, 0, 1, 2, 1, 4,
                                                5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13);
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const auto* in = reinterpret_cast<const __m256i*>(pixels + 4 * static_cast<std::size_t>(x));
        const __m256i p[4] = {_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1), _mm256_loadu_si256(in + 2),
                              _mm256_loadu_si256(in + 3)};
        __m256i q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = _mm256_shuffle_epi8(p[i], greenTwice);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x),
                            Pack256(Sums256(q[0], q[1], kLumaWeights, kLumaOffset),
                                    Sums256(q[2], q[3], kLumaWeights, kLumaOffset)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + x),
                            Pack256(Sums256(p[0], p[1], kBlueDiffWeights, kChromaOffset),
                                    Sums256(p[2], p[3], kBlueDiffWeights, kChromaOffset)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + x),
                            Pack256(Sums256(p[0], p[1], kRedDiffWeights, kChromaOffset),
                                    Sums256(p[2], p[3], kRedDiffWeights, kChromaOffset)));
    }
    ConvertRowSsse3(pixels + 4 * static_cast<std::size_t>(x), count - x, y + x, cb + x, cr + x);
}
#endif

struct RowFunctions {
    std::array<YCbCrRowFunction, 3> list{};
    std::size_t size = 0;

    RowFunctions()
    {
        list[size++] = ConvertRowPlain;
#if PRISMARA_X86
        if (HaveSsse3())
            list[size++] = ConvertRowSsse3;
        if (HaveSsse3() && HaveAvx2())
            list[size++] = ConvertRowAvx2;
#endif
    }
};

const RowFunctions& Available()
{
    static const RowFunctions functions;
    return functions;
}

} // namespace

std::span<const YCbCrRowFunction> YCbCrRowFunctions()
{
    const RowFunctions& functions = Available();
    return {functions.list.data(), functions.size};
}

void PictureToYCbCr(const Picture& picture, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)
{
    const int width = picture.width();
    if (picture.pixelFormat() == PixelFormat::pf32bit) {
        const RowFunctions& functions = Available();
        const YCbCrRowFunction convert = functions.list[functions.size - 1];
        for (int row = 0; row < picture.height(); ++row, y += width, cb += width, cr += width)
            convert(picture.scanLine(row), width, y, cb, cr);
        return;
    }
    // 24-bit pictures are the sources and tiles, never a stream's frames: the
    // plain loop serves them.
    for (int row = 0; row < picture.height(); ++row) {
        const std::uint8_t* p = picture.scanLine(row);
        for (int x = 0; x < width; ++x, p += 3, ++y, ++cb, ++cr)
            ConvertPixel(p[0], p[1], p[2], y, cb, cr);
    }
}

} // namespace prismara
