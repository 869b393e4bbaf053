#pragma once
// What the decoders share: the bound on decoded sizes, compositing onto
// white, and a byte reader that never reads past the end of its buffer.

#include "platform/Picture.h"
#include "platform/PictureTexts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace prismara {

// The bound is on memory, not on a side: a panorama of 40000 x 1000 loads, and no
// file can make us allocate more than 192 MiB at 24 bits, whatever its header
// claims.
inline constexpr std::int64_t MaxDecodedPixels = Picture::MaxPixels;

// Throws PictureError (texts::PictureTooLarge, with the size and the bound)
// unless a picture of that size may be allocated. Multiplies in 64 bits, with
// sides up to the full range of 32-bit headers.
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
// that was being read (one of the texts::Section... names).
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data, std::string format)
        : data_(data), format_(std::move(format))
    {
    }

    // Names the part of the file the next reads belong to, for error texts.
    void section(std::string_view name) { section_ = name; }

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

    // Throws the text as it is: the decoder's texts name their format.
    [[noreturn]] void fail(const std::string& text) const;

private:
    void need(std::size_t count) const;

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string format_;
    std::string_view section_ = texts::SectionFile;
};

} // namespace prismara
