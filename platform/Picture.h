#pragma once
// The raster picture every part of the saver draws on: a rectangle of pixels with
// rows counted from the top, a brush and a pen, block copies and the two shapes
// the random picture needs. Loading from files lives in PictureIO.h.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace prismara {

// 0x00BBGGRR, the colour word the shapes are drawn with.
using Colour = std::uint32_t;

constexpr Colour RgbColour(int r, int g, int b)
{
    return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// left and top inclusive, right and bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// pf24bit: three bytes a pixel, blue, green, red.
// pf32bit: four bytes a pixel, blue, green, red, 0xFF: the layout a window shows
// without conversion. It is what a picture has until a caller asks for 24 bits.
enum class PixelFormat { pf24bit, pf32bit };

// A picture file that cannot be read, or an operation asked to go beyond the
// fixed bound on picture sizes.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Picture {
public:
    // Nothing a user hands us may make a picture hold more pixels than this
    // (8192 x 8192, 256 MiB at 32 bits), whatever its shape: a panorama of
    // 17000 x 600 is fine, and so is 1 x 67108864. Every side therefore fits
    // an int, and every byte offset is computed in size_t.
    static constexpr std::int64_t MaxPixels = std::int64_t{8192} * 8192;

    Picture() = default;
    explicit Picture(PixelFormat format) : format_(format) {}
    Picture(const Picture&) = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(const Picture&) = default;
    Picture& operator=(Picture&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Resizing keeps the pixels of the common part; the rest is white. A picture
    // that is resized to the size it has is left alone and allocates nothing.
    void setWidth(int width) { setSize(width, height_); }
    void setHeight(int height) { setSize(width_, height); }
    void setSize(int width, int height);

    PixelFormat pixelFormat() const { return format_; }
    // On a filled picture this converts the pixels; on an empty one the format
    // stays for every later resize.
    void setPixelFormat(PixelFormat format);
    int bytesPerPixel() const { return format_ == PixelFormat::pf24bit ? 3 : 4; }
    std::size_t stride() const { return stride_; }

    // Row 0 is the top row.
    // A row outside the picture is a fault of the caller: Debug builds stop at
    // it, where Release builds would read or write another object's memory.
    std::uint8_t* scanLine(int row)
    {
        assert(row >= 0 && row < height_);
        return pixels_.data() + static_cast<std::size_t>(row) * stride_;
    }
    const std::uint8_t* scanLine(int row) const
    {
        assert(row >= 0 && row < height_);
        return pixels_.data() + static_cast<std::size_t>(row) * stride_;
    }
    std::span<std::uint8_t> row(int r)
    {
        return {scanLine(r), static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel())};
    }
    std::span<const std::uint8_t> row(int r) const
    {
        return {scanLine(r), static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel())};
    }
    std::uint8_t* bits() { return pixels_.data(); }
    const std::uint8_t* bits() const { return pixels_.data(); }

    // Size, format and pixels of the other picture; the buffer is reused when it
    // is large enough, so assigning pictures of one size frame after frame does
    // not allocate.
    void assign(const Picture& other);

    // Colour of one pixel as 0x00BBGGRR; outside the picture gives 0. Slow path
    // for tests and tools, not for the frame loop.
    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour colour);

    // The whole of source, unscaled, with its top-left corner at (x, y),
    // converted to this picture's format and clipped to it.
    void draw(int x, int y, const Picture& source);

    // An exact copy of the source rectangle onto a destination rectangle of the
    // same size. Both are clipped: nothing outside the source is read and nothing
    // outside this picture is written. Source and destination may be the same
    // picture; overlapping rectangles are copied as if through a buffer.
    void copyRect(const Rect& dest, const Picture& source, const Rect& src);

    Colour brushColour = 0xFFFFFF;
    Colour penColour = 0x000000;

    // The rectangle filled with the brush.
    void fillRect(const Rect& rect);
    // The ellipse inscribed in the rectangle: the pixels whose centres lie inside
    // it are filled with the brush, those of them on its rim drawn with the pen.
    void ellipse(const Rect& rect);

    friend bool operator==(const Picture& a, const Picture& b);

private:
    void fillWhite(std::size_t from);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::pf32bit;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace prismara
