#include "engine/UMakeUnit.h"

#include "platform/SysUtils.h"

#include <algorithm>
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
    try {
        // The even-width rule comes before the limits: an odd width above the
        // maximum reports code 4.
        if (!AcceptsAnyShape() && CutWidth % 2 != 0)
            Fail(4);
        CheckSize();
        MakeMap();
        return true;
    } catch (...) {
        return false;
    }
}

bool TMakeUnit::Convert(const Picture& picture)
{
    try {
        ReadImage(picture);
        DrawTile();
        return true;
    } catch (...) {
        return false;
    }
}

void TMakeUnit::CheckSize()
{
    if (CutWidth > MaxCutSide || CutHeight > MaxCutSide)
        Fail(1);
    if (AcceptsAnyShape()) {
        if (CutWidth < MinCutSide && CutHeight < MinCutSide)
            Fail(2);
        // One long side suffices, but a side of one pixel or less leaves the
        // mirrored tile without pixels (2 * 1 - 2), and zero or negative sides
        // name no picture at all. No setting produces such a side.
        if (CutWidth < 2 || CutHeight < 2)
            Fail(2);
    } else if (CutWidth < MinCutSide || CutHeight < MinCutSide) {
        Fail(2);
    }
}

void TMakeUnit::Fail(std::int32_t code)
{
    ErrorCode = code;
    throw EAbort();
}

void TMakeUnit::ReadImage(const Picture& picture)
{
    if (picture.width() != CutWidth || picture.height() != CutHeight)
        Fail(3);
    InputImage.setSize(CutWidth, CutHeight);
    InputImage.draw(0, 0, picture);
    ReadPixels();
}

void TMakeUnit::ReadPixels()
{
    const int w = std::min(CutWidth, InputImage.width());
    const int h = std::min(CutHeight, InputImage.height());
    if (w <= 0 || h <= 0)
        return;
    // Buffer row y is picture row h - 1 - y. Walking each buffer column
    // upwards writes the buffer in its own order.
    const auto stride = static_cast<std::ptrdiff_t>(InputImage.stride());
    const std::uint8_t* bottom = InputImage.scanLine(h - 1);
    for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = bottom + 3 * static_cast<std::ptrdiff_t>(x);
        TPixelCell* column = PixelBuffer[x];
        for (int y = 0; y < h; ++y, p -= stride) {
            column[y].Blue = p[0];
            column[y].Green = p[1];
            column[y].Red = p[2];
        }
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
    const TPixelCell* cells = &PixelBuffer[0][0];
    const auto stride = static_cast<std::ptrdiff_t>(OutputImage.stride());
    // Column by column: the map is read in its own order, and the few hundred
    // picture rows being written stay in the cache.
    std::uint8_t* top = OutputImage.scanLine(h - 1 - firstRow);
    for (int j = 0; j < cw; ++j) {
        const std::int32_t* column = OutputMap[j];
        std::uint8_t* p = top + 3 * static_cast<std::ptrdiff_t>(j);
        for (int i = firstRow; i < h; ++i, p -= stride) {
            // A cell number is x * 256 + y, exactly the index of the cell in
            // the buffer; the mask keeps a damaged map inside it.
            const TPixelCell& cell = cells[static_cast<std::uint32_t>(column[i]) & 0xFFFFu];
            p[0] = static_cast<std::uint8_t>(cell.Blue);
            p[1] = static_cast<std::uint8_t>(cell.Green);
            p[2] = static_cast<std::uint8_t>(cell.Red);
        }
    }
}

void TMakeUnit::MirrorColumns(int w, int h)
{
    // Column w - 1 is the axis and copies onto itself; the sources 1 .. w - 2
    // and the targets w .. 2w - 3 never overlap, so the order is free.
    const int rows = std::min(h, OutputImage.height());
    const int width = OutputImage.width();
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* line = OutputImage.scanLine(r);
        for (int c = 1; c <= w - 2; ++c) {
            const int d = 2 * w - 2 - c;
            if (d >= width)
                continue;
            std::memcpy(line + 3 * static_cast<std::ptrdiff_t>(d), line + 3 * static_cast<std::ptrdiff_t>(c), 3);
        }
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
