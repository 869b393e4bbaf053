/*
 * Pixels live in one contiguous byte buffer, rows from the top without padding, stored as blue,
 * green, red and, at 32 bits, a fourth byte. Width, height, format, stride and buffer length must
 * agree, so resizing, changing the format and assigning update them together, and the drawing code
 * relies on that. Drawing one picture onto another ends in copyRect, which clips first and then
 * moves a block, moves rows or converts between the two layouts. The shapes clip to the picture
 * themselves and take their colours from the brush and pen.
 */
#include "platform/Picture.h"

#include "platform/PictureTexts.h"

#include <algorithm>
#include <cstring>

namespace prismara {

namespace {

// Rows carry no padding, so row r starts at r * stride and the next begins right after its last
// pixel: 5 pixels at 3 bytes give 15, not 16. The whole-block copy in copyRect depends on this.
std::size_t strideFor(int width, int bytesPerPixel)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
}

// Zero sides pass, so a picture may have a width before it has a height. The product is taken in
// 64 bits because 65536 x 65536 would overflow an int; exactly 8192 x 8192 is still accepted, 8192
// x 8193 is refused.
void checkSize(int width, int height)
{
    if (width < 0 || height < 0 ||
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > Picture::MaxPixels)
        throw PictureError(texts::Fill(texts::PictureSizeRefused,
                                       {std::to_string(width), std::to_string(height),
                                        std::to_string(Picture::MaxPixels)}));
}

// Converts one row of pixels between the two layouts; equal layouts are a memcpy.
void convertRow(std::uint8_t* dst, int dstBpp, const std::uint8_t* src, int srcBpp, int count)
{
    // memcpy needs source and destination not to overlap, which is why copyRect handles a copy
    // within one picture with memmove instead of coming here.
    if (dstBpp == srcBpp) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * static_cast<std::size_t>(dstBpp));
        return;
    }
    // Both layouts share the order of the first three bytes, so going to 32 bits only appends 0xFF
    // and going to 24 bits drops the fourth byte.
    if (dstBpp == 4) {
        for (int i = 0; i < count; ++i, dst += 4, src += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0xFF;
        }
    } else {
        for (int i = 0; i < count; ++i, dst += 3, src += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

} // namespace

// Expects the buffer to have its new length already; from is a byte offset, not a row or pixel
// number.
void Picture::fillWhite(std::size_t from)
{
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(from), pixels_.end(), std::uint8_t{0xFF});
}

void Picture::setSize(int width, int height)
{
    checkSize(width, height);
    if (width == width_ && height == height_)
        return;
    // The members are updated only at the end, after the allocation, so a failed allocation leaves
    // the picture as it was.
    const int bpp = bytesPerPixel();
    const std::size_t newStride = strideFor(width, bpp);
    const std::size_t newBytes = newStride * static_cast<std::size_t>(height);
    if (newStride == stride_) {
        // Same row length: only rows come or go, the kept ones stay in place.
        const std::size_t old = pixels_.size();
        // resize fills new bytes with zero, which would show as black, hence the white fill from
        // the old end onwards. When rows are removed there is nothing to fill.
        pixels_.resize(newBytes);
        if (newBytes > old)
            fillWhite(old);
    } else {
        // A new row length moves the start of each row after the first, so the kept part is copied
        // row by row into a buffer that is white beforehand. Going from 4 x 2 to 6 x 3 at 32 bits
        // copies 16 bytes into each of two 24-byte rows; the rest stays white.
        std::vector<std::uint8_t> next(newBytes, 0xFF);
        const std::size_t keepBytes = std::min(newStride, stride_);
        // A picture with a height but no width yet has no pixels to keep.
        const int keepRows = keepBytes == 0 ? 0 : std::min(height, height_);
        for (int r = 0; r < keepRows; ++r)
            std::memcpy(next.data() + static_cast<std::size_t>(r) * newStride,
                        pixels_.data() + static_cast<std::size_t>(r) * stride_, keepBytes);
        pixels_.swap(next);
    }
    width_ = width;
    height_ = height;
    stride_ = newStride;
}

void Picture::setPixelFormat(PixelFormat format)
{
    if (format == format_)
        return;
    // One side may already be set here, so the stride is recomputed for the new pixel size: a
    // width of 100 with no height goes from 400 to 300 bytes. The buffer stays empty because one
    // factor is zero.
    if (empty()) {
        format_ = format;
        stride_ = strideFor(width_, bytesPerPixel());
        pixels_.assign(stride_ * static_cast<std::size_t>(height_), 0xFF);
        return;
    }
    // The conversion runs through draw into a second picture. Brush and pen are carried over by
    // hand, since the move assignment below would otherwise reset them to their defaults.
    Picture converted(format);
    converted.setSize(width_, height_);
    converted.draw(0, 0, *this);
    converted.brushColour = brushColour;
    converted.penColour = penColour;
    *this = std::move(converted);
}

// Unlike operator=, this leaves the brush and pen of the target alone.
void Picture::assign(const Picture& other)
{
    if (this == &other)
        return;
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    stride_ = other.stride_;
    pixels_.resize(other.pixels_.size());
    if (!other.pixels_.empty())
        std::memcpy(pixels_.data(), other.pixels_.data(), other.pixels_.size());
}

// The 0 returned outside the picture is also the value of a black pixel, so a caller that must
// tell them apart has to check the coordinates itself.
Colour Picture::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const std::uint8_t* p = scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel());
    return RgbColour(p[2], p[1], p[0]);
}

// Blue sits in bits 16 to 23 of the colour word but comes first in memory: 0x00112233 is stored as
// 11 22 33, followed by FF at 32 bits. Coordinates outside the picture are ignored, which lets
// ellipse call this without further checks.
void Picture::setPixel(int x, int y, Colour colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::uint8_t* p = scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel());
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
    if (bytesPerPixel() == 4)
        p[3] = 0xFF;
}

void Picture::draw(int x, int y, const Picture& source)
{
    copyRect({x, y, x + source.width(), y + source.height()}, source, {0, 0, source.width(), source.height()});
}

void Picture::copyRect(const Rect& dest, const Picture& source, const Rect& src)
{
    // There is no scaling, so rectangles of different sizes copy nothing, as do empty or reversed
    // ones.
    if (dest.width() != src.width() || dest.height() != src.height() || src.width() <= 0 || src.height() <= 0)
        return;
    // Clip both rectangles together, so that the pixels that are copied keep the
    // offsets they have in the unclipped pair. 64-bit so that no rectangle a
    // caller can make overflows here.
    std::int64_t sl = src.left, st = src.top, dl = dest.left, dt = dest.top;
    std::int64_t w = src.width(), h = src.height();
    auto clipStart = [&](std::int64_t& a, std::int64_t& b, std::int64_t& extent) {
        // The larger of the two overhangs is cut from both starts. With a source left of 2, a
        // destination left of -5 and a width of 10, the cut is 5: the source starts at 7, the
        // destination at 0, and 5 pixels remain.
        const std::int64_t cut = std::max<std::int64_t>({0, -a, -b});
        a += cut;
        b += cut;
        extent -= cut;
    };
    clipStart(sl, dl, w);
    clipStart(st, dt, h);
    // Both starts are now zero or more, so the far edges only need the extent shortened to what
    // each picture has left.
    w = std::min({w, static_cast<std::int64_t>(source.width_) - sl, static_cast<std::int64_t>(width_) - dl});
    h = std::min({h, static_cast<std::int64_t>(source.height_) - st, static_cast<std::int64_t>(height_) - dt});
    if (w <= 0 || h <= 0)
        return;

    const int sbpp = source.bytesPerPixel();
    const int dbpp = bytesPerPixel();
    const auto count = static_cast<int>(w);
    const bool same = this == &source;
    const auto sx = static_cast<std::size_t>(sl) * static_cast<std::size_t>(sbpp);
    const auto dx = static_cast<std::size_t>(dl) * static_cast<std::size_t>(dbpp);
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(dbpp);
    // A copy as wide as the stride must start at column 0 in both pictures, so sx and dx are zero
    // here. memmove also covers overlapping rows of the same picture.
    if (sbpp == dbpp && stride_ == source.stride_ && bytes == stride_) {
        // Whole rows of equal layout lie end to end: one block, which is how a
        // frame is filled downwards.
        std::memmove(scanLine(static_cast<int>(dt)), source.scanLine(static_cast<int>(st)),
                     bytes * static_cast<std::size_t>(h));
        return;
    }
    // Only the row ranges are compared; if the columns do not overlap, the bottom-up walk is
    // merely unnecessary. Copying rows 0 to 9 onto rows 3 to 12 top-down would overwrite row 3
    // before it was read.
    const bool rowsOverlap = same && dt < st + h && st < dt + h;
    if (rowsOverlap && dt > st) {
        // Walk bottom-up so that an overlapping copy downwards reads rows before
        // they are overwritten.
        for (std::int64_t r = h - 1; r >= 0; --r)
            std::memmove(scanLine(static_cast<int>(dt + r)) + dx, source.scanLine(static_cast<int>(st + r)) + sx,
                         bytes);
        return;
    }
    for (std::int64_t r = 0; r < h; ++r) {
        std::uint8_t* d = scanLine(static_cast<int>(dt + r)) + dx;
        const std::uint8_t* s = source.scanLine(static_cast<int>(st + r)) + sx;
        // Within one picture, source and destination may share a row, for instance when shifting
        // sideways, so the bytes go through memmove.
        if (same)
            std::memmove(d, s, bytes);
        else
            convertRow(d, dbpp, s, sbpp, count);
    }
}

void Picture::fillRect(const Rect& rect)
{
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, width_);
    const int bottom = std::min(rect.bottom, height_);
    if (left >= right || top >= bottom)
        return;
    const int bpp = bytesPerPixel();
    // The pattern is always four bytes long, but only bytesPerPixel of them are copied, so a
    // 24-bit picture never receives the 0xFF.
    std::uint8_t pattern[4] = {static_cast<std::uint8_t>(brushColour >> 16), static_cast<std::uint8_t>(brushColour >> 8),
                               static_cast<std::uint8_t>(brushColour), 0xFF};
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = scanLine(y) + static_cast<std::size_t>(left) * static_cast<std::size_t>(bpp);
        for (int x = left; x < right; ++x, p += bpp)
            std::memcpy(p, pattern, static_cast<std::size_t>(bpp));
    }
}

void Picture::ellipse(const Rect& rect)
{
    const int w = rect.width();
    const int h = rect.height();
    if (w <= 0 || h <= 0)
        return;
    // In doubled coordinates the centre of pixel (x, y) is (2x + 1, 2y + 1) and
    // the ellipse's centre (left + right, top + bottom), so the test is exact in
    // integers and the shape is symmetric about both axes of the rectangle.
    const std::int64_t cx = static_cast<std::int64_t>(rect.left) + rect.right;
    const std::int64_t cy = static_cast<std::int64_t>(rect.top) + rect.bottom;
    const std::int64_t a2 = static_cast<std::int64_t>(w) * w;
    const std::int64_t b2 = static_cast<std::int64_t>(h) * h;
    // For a 4 x 4 rectangle at the origin, corner pixel (0, 0) has dx = dy = -3 and gives 288 >
    // 256, so it is left out; (1, 0) gives 160 and is in.
    auto inside = [&](std::int64_t x, std::int64_t y) {
        const std::int64_t dx = 2 * x + 1 - cx;
        const std::int64_t dy = 2 * y + 1 - cy;
        // dx^2 / w^2 + dy^2 / h^2 <= 1; the products stay within 64 bits for
        // every rectangle inside the picture bound.
        return dx * dx * b2 + dy * dy * a2 <= a2 * b2;
    };
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, height_);
    const int left = std::max(rect.left, 0);
    const int right = std::min(rect.right, width_);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!inside(x, y))
                continue;
            // A rim pixel is an inside pixel with at least one of its four direct neighbours
            // outside. The neighbours are tested against the ellipse, not the picture, so an
            // ellipse cut off by the picture's edge gets no pen line along the cut.
            const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            setPixel(x, y, rim ? penColour : brushColour);
        }
    }
}

// Compares size and pixels; brush and pen do not count. Pictures of different formats can be
// equal, because pixel() ignores the fourth byte, whereas two 32-bit pictures are compared on all
// four bytes.
bool operator==(const Picture& a, const Picture& b)
{
    if (a.width_ != b.width_ || a.height_ != b.height_)
        return false;
    if (a.format_ == b.format_) {
        for (int y = 0; y < a.height_; ++y) {
            const auto ra = a.row(y);
            const auto rb = b.row(y);
            if (!std::equal(ra.begin(), ra.end(), rb.begin()))
                return false;
        }
        return true;
    }
    for (int y = 0; y < a.height_; ++y)
        for (int x = 0; x < a.width_; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace prismara
