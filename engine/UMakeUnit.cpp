#include "engine/UMakeUnit.h"

#include "engine/UCommon.h"
#include "platform/Simd.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace prismara {

TMakeUnit::TMakeUnit()
{
    OutputImage.setPixelFormat(PixelFormat::pf24bit);
    InputImage.setPixelFormat(PixelFormat::pf24bit);
}

TMakeUnit::~TMakeUnit() = default;

bool TMakeUnit::Prepare(Point size, bool shuffle)
{
    // Stored first, so that they hold the asked-for size even when it is refused.
    UseShuffle = shuffle;
    CutWidth = size.x;
    CutHeight = size.y;
    prepared_ = false;
    try {
        // The even-width rule comes before the limits: an odd width above the
        // maximum reports code 4.
        if (!AcceptsAnyShape() && CutWidth % 2 != 0)
            Fail(EngineError::CutWidthOdd);
        CheckSize();
        MakeMap();
        BuildRenderPlan();
        // Both pictures get their sizes now, so that not even the first frame
        // allocates: the tile is drawn once from whatever the buffer holds, and
        // the first Convert draws over it.
        InputImage.setSize(CutWidth, CutHeight);
        DrawTile();
        prepared_ = true;
        return true;
    } catch (...) {
        RecordFailure();
        return false;
    }
}

bool TMakeUnit::Convert(const Picture& picture)
{
    // After a refused size the recorded W x H may lie outside the tables, and
    // the maps may be half built: nothing to convert with.
    if (!prepared_)
        return false;
    try {
        ReadImage(picture);
        DrawTile();
        return true;
    } catch (...) {
        RecordFailure();
        return false;
    }
}

void TMakeUnit::RecordFailure() noexcept
{
    // Refusals and plug-in failures have recorded their code already and come
    // as the silent abort. Anything else is a fault nobody planned for: it
    // still ends the operation as a failure (the saver must not go down for a
    // bad map), but the user sees what it was instead of a bare ":0".
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const std::logic_error& fault) {
        ErrorCode = Code(EngineError::None);
        Detail = FaultDetail(fault);
        assert(!"a conversion unit's own code failed");
    } catch (const std::exception& fault) {
        ErrorCode = Code(EngineError::None);
        Detail = FaultDetail(fault);
    } catch (...) {
        ErrorCode = Code(EngineError::None);
        Detail = std::string(texts::InternalError);
    }
}

void TMakeUnit::CheckSize()
{
    if (CutWidth > MaxCutSide || CutHeight > MaxCutSide)
        Fail(EngineError::CutTooLarge);
    if (AcceptsAnyShape()) {
        if (CutWidth < MinCutSide && CutHeight < MinCutSide)
            Fail(EngineError::CutTooSmall);
        // One long side suffices, but a side of one pixel or less leaves the
        // mirrored tile without pixels (2 * 1 - 2), and zero or negative sides
        // name no picture at all. No setting produces such a side.
        if (CutWidth < 2 || CutHeight < 2)
            Fail(EngineError::CutTooSmall);
    } else if (CutWidth < MinCutSide || CutHeight < MinCutSide) {
        Fail(EngineError::CutTooSmall);
    }
}

void TMakeUnit::Fail(EngineError error)
{
    ErrorCode = Code(error);
    throw EAbort();
}

void TMakeUnit::ReadImage(const Picture& picture)
{
    if (picture.width() != CutWidth || picture.height() != CutHeight)
        Fail(EngineError::CutSizeMismatch);
    InputImage.setSize(CutWidth, CutHeight);
    InputImage.draw(0, 0, picture);
    ReadPixels();
}

namespace {

std::uint32_t Packed(std::uint32_t blue, std::uint32_t green, std::uint32_t red)
{
    return (blue & 0xFFu) | (green & 0xFFu) << 8 | (red & 0xFFu) << 16;
}

// The three bytes of a packed cell at p. The caller knows whether the fourth
// byte after p may be written too.
void StorePixel4(std::uint8_t* p, std::uint32_t cell)
{
    std::memcpy(p, &cell, 4);
}

void StorePixel3(std::uint8_t* p, std::uint32_t cell)
{
    p[0] = static_cast<std::uint8_t>(cell);
    p[1] = static_cast<std::uint8_t>(cell >> 8);
    p[2] = static_cast<std::uint8_t>(cell >> 16);
}

// Columns read together: a run of 16 pixels of a picture row fills one cache
// line of packed cells, while the 16 buffer columns, each filled in its own
// order, stay in the cache.
constexpr int kBlock = 16;

#if PRISMARA_X86
static_assert(sizeof(TPixelCell) == 12, "a buffer cell is three 32-bit values");

// A column of four packed cells (blue, green, red, 0 each) as the twelve
// 32-bit values of four consecutive buffer cells.
__attribute__((target("ssse3"))) void StoreColumn(TPixelCell* cells, __m128i column)
{
    const __m128i cells0 = _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1);
    const __m128i cells1 = _mm_setr_epi8(5, -1, -1, -1, 6, -1, -1, -1, 8, -1, -1, -1, 9, -1, -1, -1);
    const __m128i cells2 = _mm_setr_epi8(10, -1, -1, -1, 12, -1, -1, -1, 13, -1, -1, -1, 14, -1, -1, -1);
    auto* dst = reinterpret_cast<__m128i*>(cells);
    _mm_storeu_si128(dst, _mm_shuffle_epi8(column, cells0));
    _mm_storeu_si128(dst + 1, _mm_shuffle_epi8(column, cells1));
    _mm_storeu_si128(dst + 2, _mm_shuffle_epi8(column, cells2));
}
#endif

// Index of cell number v (x * 256 + y) in the packed cells, rows outer; the
// mask keeps a damaged map inside the table.
std::uint16_t PackedIndex(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::uint16_t>(((u & 0xFFu) << 8) | ((u >> 8) & 0xFFu));
}

} // namespace

void TMakeUnit::ReadPixels()
{
    const int w = std::min({CutWidth, InputImage.width(), static_cast<int>(MaxCutSide)});
    const int h = std::min({CutHeight, InputImage.height(), static_cast<int>(MaxCutSide)});
    if (w <= 0 || h <= 0)
        return;
#if PRISMARA_X86
    if (HaveSsse3()) {
        ReadPixelsSsse3(w, h);
        return;
    }
#endif
    // Buffer row y is picture row h - 1 - y.
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int x1 = std::min(x0 + kBlock, w);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = InputImage.scanLine(h - 1 - y) + 3 * static_cast<std::ptrdiff_t>(x0);
            std::uint32_t* packed = &packedCells_[y * 256];
            for (int x = x0; x < x1; ++x, p += 3) {
                TPixelCell& cell = PixelBuffer[x][y];
                cell.Blue = p[0];
                cell.Green = p[1];
                cell.Red = p[2];
                packed[x] = Packed(p[0], p[1], p[2]);
            }
        }
    }
}

#if PRISMARA_X86
// The same in two steps of byte shuffles: each picture row into its packed row,
// then the packed rows turned into buffer columns four cells by four, so that
// three stores write twelve of the buffer's values.
__attribute__((target("ssse3"))) void TMakeUnit::ReadPixelsSsse3(int w, int h)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = InputImage.scanLine(h - 1 - y);
        std::uint32_t* packed = &packedCells_[y * 256];
        int x = 0;
        // A 16-byte load takes four pixels and four bytes beyond them.
        for (; x + 6 <= w; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + x),
                             _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * x)), spread));
        for (; x < w; ++x)
            packed[x] = Packed(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
    }

    const int w4 = w & ~3;
    const int h4 = h & ~3;
    for (int x0 = 0; x0 < w4; x0 += 4) {
        for (int y0 = 0; y0 < h4; y0 += 4) {
            const auto* row = reinterpret_cast<const __m128i*>(&packedCells_[y0 * 256 + x0]);
            const __m128i r0 = _mm_loadu_si128(row);
            const __m128i r1 = _mm_loadu_si128(row + 64);
            const __m128i r2 = _mm_loadu_si128(row + 128);
            const __m128i r3 = _mm_loadu_si128(row + 192);
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
            const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
            const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
            StoreColumn(&PixelBuffer[x0][y0], _mm_unpacklo_epi64(t0, t1));
            StoreColumn(&PixelBuffer[x0 + 1][y0], _mm_unpackhi_epi64(t0, t1));
            StoreColumn(&PixelBuffer[x0 + 2][y0], _mm_unpacklo_epi64(t2, t3));
            StoreColumn(&PixelBuffer[x0 + 3][y0], _mm_unpackhi_epi64(t2, t3));
        }
    }
    // What the blocks of four leave: the last rows of every column, the last columns.
    auto unpack = [&](int x, int y) {
        const std::uint32_t v = packedCells_[y * 256 + x];
        PixelBuffer[x][y] = {static_cast<std::int32_t>(v & 0xFF), static_cast<std::int32_t>((v >> 8) & 0xFF),
                             static_cast<std::int32_t>((v >> 16) & 0xFF)};
    };
    for (int x = 0; x < w4; ++x)
        for (int y = h4; y < h; ++y)
            unpack(x, y);
    for (int x = w4; x < w; ++x)
        for (int y = 0; y < h; ++y)
            unpack(x, y);
}
#endif

void TMakeUnit::MirrorCellRows(int w, int h)
{
    w = std::clamp(w, 0, static_cast<int>(MaxCutSide));
    h = std::clamp(h, 0, static_cast<int>(MaxCutSide));
    const auto columnBytes = sizeof(TPixelCell) * static_cast<std::size_t>(h);
    for (int x = w / 2; x < w; ++x)
        if (x != w - 1 - x)
            std::memcpy(PixelBuffer[x], PixelBuffer[w - 1 - x], columnBytes);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = &packedCells_[y * 256];
        int x = w / 2;
#if PRISMARA_X86
        // Four at a time, reversed in the register; every source lies left of
        // its target, so a block never reads what it has written.
        for (; x + 4 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (w - 4 - x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_shuffle_epi32(v, 0x1B));
        }
#endif
        for (; x < w; ++x)
            row[x] = row[w - 1 - x];
    }
}

void TMakeUnit::CellsChanged()
{
    for (int x = 0; x < MaxCutSide; ++x)
        for (int y = 0; y < MaxCutSide; ++y) {
            const TPixelCell& cell = PixelBuffer[x][y];
            packedCells_[y * 256 + x] = Packed(static_cast<std::uint32_t>(cell.Blue),
                                               static_cast<std::uint32_t>(cell.Green), static_cast<std::uint32_t>(cell.Red));
        }
}

void TMakeUnit::ShuffleMap()
{
    Randomize();
    const int w = CutWidth;
    const int h = CutHeight;
    const long long rounds = static_cast<long long>(w) * h + 1;
    for (long long n = 0; n < rounds; ++n) {
        // Drawn in this order: both columns, then both rows.
        const int p = Random(w);
        const int q = Random(w);
        const int r = Random(h);
        const int s = Random(h);
        std::swap(SourceMap[p][r], SourceMap[q][s]);
    }
}

void TMakeUnit::FillIdentity(int w, int h)
{
    w = std::min(w, static_cast<int>(SourceMapSide));
    h = std::min(h, static_cast<int>(SourceMapSide));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            SourceMap[x][y] = x * 256 + y;
}

void TMakeUnit::MapCutOutAsItIs()
{
    const int W = CutWidth;
    const int H = CutHeight;
    FillIdentity(W, H);
    if (UseShuffle)
        ShuffleMap();
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            OutputMap[x][y] = SourceMap[x][y];
}

void TMakeUnit::BuildRenderPlan()
{
    // Transposed in square blocks, so that both tables are walked a cache line
    // at a time.
    constexpr int block = 16;
    for (int y0 = 0; y0 < OutputMapHeight; y0 += block)
        for (int x0 = 0; x0 < OutputMapWidth; x0 += block)
            for (int x = x0; x < x0 + block; ++x)
                for (int y = y0; y < y0 + block; ++y)
                    renderPlan_[y][x] = PackedIndex(OutputMap[x][y]);
}

void TMakeUnit::RenderConverted(int w, int h)
{
    if (w > OutputMapWidth || h > OutputMapHeight)
        throw std::logic_error("converted image larger than the output map");
    if (OutputImage.pixelFormat() != PixelFormat::pf24bit)
        throw std::logic_error("the tile must be a 24-bit picture");
    const int cw = std::min(w, OutputImage.width());
    // Map row i lands on picture row h - 1 - i; rows below the picture's end
    // would be clipped away by the drawing, so they are not rendered at all.
    const int firstRow = std::max(0, h - OutputImage.height());
    if (cw <= 0 || firstRow >= h)
        return;
    // Pixels are stored four bytes at a time, the fourth byte landing on the
    // next pixel, which is written after it; only the last pixel of a row,
    // whose next byte belongs to what follows the row, is stored as three.
    for (int i = firstRow; i < h; ++i) {
        std::uint8_t* p = OutputImage.scanLine(h - 1 - i);
        const std::uint16_t* plan = renderPlan_[i];
        for (int j = 0; j < cw - 1; ++j, p += 3)
            StorePixel4(p, packedCells_[plan[j]]);
        StorePixel3(p, packedCells_[plan[cw - 1]]);
    }
}

void TMakeUnit::MirrorColumns(int w, int h)
{
    // Column w - 1 is the axis and copies onto itself; the sources 1 .. w - 2
    // and the targets w .. 2w - 3 never overlap. Targets are written from left
    // to right, four bytes at a time, the fourth landing on the next target;
    // the last one of the row as three bytes.
    const int rows = std::min(h, OutputImage.height());
    const int last = std::min(2 * w - 3, OutputImage.width() - 1);
    if (last < w)
        return;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* line = OutputImage.scanLine(r);
        std::uint32_t cell = 0;
        for (int d = w; d < last; ++d) {
            // The source's fourth byte is the next source pixel's first, inside the row.
            std::memcpy(&cell, line + 3 * static_cast<std::ptrdiff_t>(2 * w - 2 - d), 4);
            StorePixel4(line + 3 * static_cast<std::ptrdiff_t>(d), cell);
        }
        std::memcpy(line + 3 * static_cast<std::ptrdiff_t>(last), line + 3 * static_cast<std::ptrdiff_t>(2 * w - 2 - last), 3);
    }
}

void TMakeUnit::MirrorRows(int h)
{
    // Row h - 1 is the axis; the sources 1 .. h - 2 and the targets h .. 2h - 3
    // never overlap.
    const int height = OutputImage.height();
    const std::size_t bytes = static_cast<std::size_t>(OutputImage.width()) * 3;
    if (bytes == 0)
        return;
    for (int r = 1; r <= h - 2 && r < height; ++r) {
        const int d = 2 * h - 2 - r;
        if (d >= height)
            continue;
        std::memcpy(OutputImage.scanLine(d), OutputImage.scanLine(r), bytes);
    }
}

void TMakeUnit::MirrorBoth(int w, int h)
{
    MirrorColumns(w, h);
    MirrorRows(h);
}

} // namespace prismara
