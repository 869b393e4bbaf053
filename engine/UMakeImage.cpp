#include "engine/UMakeImage.h"

#include "effects/UMovePositionMaker.h"
#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UmuDll.h"
#include "engine/UmuRotateCompress.h"
#include "platform/Simd.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace prismara {

std::unique_ptr<TMakeUnit> CreateUnit(std::uint8_t unitType, const TMakeImageParam& param)
{
    std::unique_ptr<TMakeUnit> unit = CreateUnitForType(unitType);
    if (auto* dll = dynamic_cast<TDll*>(unit.get()))
        dll->DllPath = param.DllFileName;
    if (auto* rotate = dynamic_cast<TRotateCompress*>(unit.get()))
        rotate->Rotate = param.Rotate;
    return unit;
}

TMakeImage::TMakeImage(std::uint8_t unitType, const TMakeImageParam& param)
    : UnitType(unitType), MoveType(param.MovePositionType)
{
    Randomize();
    Unit = CreateUnit(unitType, param);
    if (!Unit) {
        // Unit type 8 never gets here in the saver: a drawn type replaces it.
        ErrorCode = Code(EngineError::BadUnitType);
        Detail.clear();
    }
}

TMakeImage::~TMakeImage() = default;

void TMakeImage::Fail(std::int32_t code, std::string detail)
{
    ErrorCode = code;
    Detail = std::move(detail);
    throw EAbort();
}

void TMakeImage::ReleaseSource()
{
    ready_ = false;
    SourceImage = Picture();
    SourceWidth = 0;
    SourceHeight = 0;
}

void TMakeImage::SetUp(Point size, Picture source, std::int32_t unitSize, std::int32_t move, std::int32_t aspect,
                       bool shuffle, bool brightness)
{
    ready_ = false;
    // Kept first, so that a set-up refused for any reason still leaves the
    // picture it was given.
    SourceImage = std::move(source);
    SourceWidth = SourceImage.width();
    SourceHeight = SourceImage.height();
    UseShuffle = shuffle;
    // A size no picture can take is refused here by the picture itself, even
    // when the picture would come later.
    const bool sizeTaken = size.x >= 0 && size.y >= 0 &&
                           std::int64_t{size.x} * std::int64_t{size.y} <= Picture::MaxPixels;
    if (!TileOnly || !FrameImage.empty() || !sizeTaken)
        FrameImage.setSize(size.x, size.y);
    frameSize_ = size;
    UnitSize = unitSize;
    Aspect = aspect;

    // Square unless the unit takes any shape (5 and 6) and the aspect is set.
    const Point cut = CutSizeFor(UnitType, UnitSize, Aspect);
    CutWidth = cut.x;
    CutHeight = cut.y;
    // A unit size nobody offers (below zero, beyond any unit's limit) still
    // reaches the unit's own size rules below, which refuse it before any frame
    // is cut; the picture meanwhile keeps a size a unit can take, rather than
    // hundreds of megabytes for a hand-edited setting.
    CutImage.setPixelFormat(PixelFormat::pf24bit);
    CutImage.setSize(std::clamp(CutWidth, 0, static_cast<int>(TMakeUnit::MaxCutSide)),
                     std::clamp(CutHeight, 0, static_cast<int>(TMakeUnit::MaxCutSide)));

    // The test takes the unit size, not the cut-out, whatever the aspect.
    if (!SourceFitsUnit(UnitSize, SourceWidth, SourceHeight))
        Fail(Code(EngineError::SourceTooSmall), {});

    // A hand-edited unit size or aspect can make a cut-out side far outside
    // any picture; the unit refuses it below, and the range must not overflow
    // on the way there.
    auto rangeOf = [](std::int32_t source, std::int32_t cut) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{source} - cut, INT_MIN, INT_MAX));
    };
    Motion.reset();
    Motion = TMovePositionMaker::GetMovePosition(MoveType, 0, 0, move,
                                                 {rangeOf(SourceWidth, CutWidth), rangeOf(SourceHeight, CutHeight)});

    UseBrightness = brightness;
    Brightness.reset();
    Brightness = brightness ? std::make_unique<TBrightnessChange>(-0.3, 0.3, 0.01)
                            : std::make_unique<TBrightnessChange>(0, 0, 0);
    if (brightness)
        Effect.Reserve(CutImage.width(), CutImage.height());

    if (!Unit)
        Fail(ErrorCode, Detail);
    if (!Unit->Prepare({CutWidth, CutHeight}, UseShuffle))
        Fail(Unit->ErrorCode, Unit->Detail);
    ready_ = true;
}

namespace {

// One row of 24-bit pixels into the 32-bit layout, four bytes at a time: each
// load takes the pixel and the first byte of the next one, whose place the
// opaque 0xFF takes. The last pixel has no next one within the row and is
// copied by bytes.
void ExpandRow(std::uint8_t* dst, const std::uint8_t* src, int count)
{
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 1 < count; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, src + 3 * static_cast<std::size_t>(i), 4);
            pixel |= 0xFF000000u;
            std::memcpy(dst + 4 * static_cast<std::size_t>(i), &pixel, 4);
        }
    }
    for (; i < count; ++i) {
        const std::uint8_t* s = src + 3 * static_cast<std::size_t>(i);
        std::uint8_t* d = dst + 4 * static_cast<std::size_t>(i);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xFF;
    }
}

#if PRISMARA_X86
// The same with one byte shuffle for four pixels, on processors that have it
// (nearly all x86-64 ones; the build itself assumes only SSE2). Each 16-byte
// load takes four pixels and four bytes beyond them, so it stops two pixels
// before the end of the row, and the plain loop does the rest.
__attribute__((target("ssse3"))) void ExpandRowSsse3(std::uint8_t* dst, const std::uint8_t* src, int count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 6 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * static_cast<std::size_t>(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * static_cast<std::size_t>(i)),
                         _mm_or_si128(_mm_shuffle_epi8(pixels, spread), opaque));
    }
    ExpandRow(dst + 4 * static_cast<std::size_t>(i), src + 3 * static_cast<std::size_t>(i), count - i);
}

#endif

} // namespace

void TMakeImage::CopyTile(const Picture& tile)
{
    const int w = std::min(tile.width(), FrameImage.width());
    const int h = std::min(tile.height(), FrameImage.height());
    if (w <= 0 || h <= 0)
        return;
    if (tile.pixelFormat() != PixelFormat::pf24bit || FrameImage.pixelFormat() != PixelFormat::pf32bit) {
        FrameImage.copyRect({0, 0, w, h}, tile, {0, 0, w, h});
        return;
    }
    // The tile's top-left corner, the only copy of a frame that converts.
    auto expand = ExpandRow;
#if PRISMARA_X86
    if (HaveSsse3())
        expand = ExpandRowSsse3;
#endif
    for (int row = 0; row < h; ++row)
        expand(FrameImage.scanLine(row), tile.scanLine(row), w);
}

void TMakeImage::Advance()
{
    if (!ready_)
        throw EAbort();
    Motion->MoveNext();
    if (UseBrightness)
        Brightness->Advance();
}

void TMakeImage::SkipFrame()
{
    Advance();
}

void TMakeImage::MakeTile()
{
    Advance();
    Point p = Motion->GetPosition();
    // The window may reach past the source by up to one step for a frame; the
    // copy takes only the part inside it. A window wholly outside copies
    // nothing wherever it lies, so it is brought next to the source first: a
    // hand-edited step of millions puts it near the ends of an int, where its
    // far edge would not be one.
    p.x = std::clamp(p.x, -CutWidth, SourceWidth);
    p.y = std::clamp(p.y, -CutHeight, SourceHeight);
    CutImage.copyRect({0, 0, CutWidth, CutHeight}, SourceImage, {p.x, p.y, p.x + CutWidth, p.y + CutHeight});

    if (UseBrightness) {
        Effect.SetImage(CutImage);
        Effect.ChangeBrightness(Brightness->Value);
        CutImage.assign(Effect.GetResultImage());
    }

    if (!Unit->Convert(CutImage))
        Fail(Unit->ErrorCode, Unit->Detail);
}

void TMakeImage::PrepareFrameImage()
{
    FrameImage.setSize(frameSize_.x, frameSize_.y);
}

void TMakeImage::NextFrame()
{
    MakeTile();
    PrepareFrameImage();

    const Picture& tile = Unit->OutputImage;
    const int w = tile.width();
    const int h = tile.height();
    CopyTile(tile);
    if (w <= 0 || h <= 0)
        return;

    // Each copy doubles the filled part; the last one in each direction is
    // clipped at the edge of the frame.
    const int frameWidth = FrameImage.width();
    const int frameHeight = FrameImage.height();
    for (int x = w; x < frameWidth; x *= 2)
        FrameImage.copyRect({x, 0, 2 * x, h}, FrameImage, {0, 0, x, h});
    for (int y = h; y < frameHeight; y *= 2)
        FrameImage.copyRect({0, y, frameWidth, 2 * y}, FrameImage, {0, 0, frameWidth, y});
}

const Picture& TMakeImage::NextTile()
{
    MakeTile();
    return Unit->OutputImage;
}

Point TMakeImage::TileSize() const
{
    if (!ready_ || !Unit)
        return {0, 0};
    return {Unit->OutputImage.width(), Unit->OutputImage.height()};
}

void TMakeImage::DrawFramePart(std::uint8_t* bits, std::size_t stride, int width, int height) const
{
    if (!Unit || !bits || width <= 0 || height <= 0)
        return;
    const Picture& tile = Unit->OutputImage;
    const int w = tile.width();
    const int h = tile.height();
    if (w <= 0 || h <= 0)
        return;
    const std::size_t tileBytes = static_cast<std::size_t>(std::min(w, width)) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;

    // The tile's rows once, converted as the frame's corner is; every other
    // pixel is a copy of one of them, as in the frame's doubling copies.
    auto expand = ExpandRow;
#if PRISMARA_X86
    if (HaveSsse3())
        expand = ExpandRowSsse3;
#endif
    for (int row = 0; row < std::min(h, height); ++row) {
        std::uint8_t* line = bits + static_cast<std::size_t>(row) * stride;
        if (tile.pixelFormat() == PixelFormat::pf24bit)
            expand(line, tile.scanLine(row), std::min(w, width));
        else
            std::memcpy(line, tile.scanLine(row), tileBytes);
        for (std::size_t x = tileBytes; x < rowBytes; x += tileBytes)
            std::memcpy(line + x, line, std::min(tileBytes, rowBytes - x));
    }
    for (int row = h; row < height; ++row)
        std::memcpy(bits + static_cast<std::size_t>(row) * stride,
                    bits + static_cast<std::size_t>(row - h) * stride, rowBytes);
}

} // namespace prismara
