#pragma once
// What the three decoders share: the bound on decoded sizes, compositing onto
// white, and a byte reader that never reads past the end of its buffer.

#include "platform/Picture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace prismara {

// Each side at most Picture::MaxSide and at most a quarter of the largest square in
// all: 67,108,864 pixels (8192 x 8192, 192 MiB at 24 bits). A wide panorama fits,
// but no file can make us allocate more than that, whatever its header claims.
inline constexpr std::int64_t MaxDecodedPixels =
    static_cast<std::int64_t>(Picture::MaxSide) * Picture::MaxSide / 4;

// Throws PictureError ("<format> picture of 3000000 x 2000000 pixels is larger
// than ...") unless a picture of that size may be allocated. Multiplies in 64 bits.
void CheckDecodedSize(const char* format, std::int64_t width, std::int64_t height);

// A fresh 24-bit picture of that size (white), after CheckDecodedSize.
Picture NewDecodedPicture(const char* format, std::int64_t width, std::int64_t height);

// A colour sample with its opacity over a white background, rounded to nearest.
constexpr std::uint8_t CompositeOnWhite(unsigned sample, unsigned alpha)
{
    return static_cast<std::uint8_t>((sample * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Little-endian reads over a span. It knows how many bytes remain and refuses to
// read past them: a short read throws PictureError naming the part of the file
// that was being read.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data, std::string format)
        : data_(data), format_(std::move(format))
    {
    }

    // Names the part of the file the next reads belong to, for error texts.
    void section(const char* name) { section_ = name; }

    std::size_t size() const { return data_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }

    void seek(std::size_t offset);
    void skip(std::size_t count);
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32();
    std::span<const std::uint8_t> bytes(std::size_t count);

    [[noreturn]] void fail(const std::string& what) const;

private:
    void need(std::size_t count) const;

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string format_;
    const char* section_ = "file";
};

} // namespace prismara
