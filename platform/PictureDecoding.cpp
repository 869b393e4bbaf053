/*
 * Checks the sizes that picture headers claim and reads little-endian fields from a byte buffer,
 * turning bad input into PictureError. NewDecodedPicture runs the size check before it allocates.
 * The reader's methods call need() or compare against the end before they touch data or move the
 * position, so the position never passes the end and a refused read leaves it unchanged.
 */
#include "platform/PictureDecoding.h"

namespace prismara {

void CheckDecodedSize(const char* format, std::int64_t width, std::int64_t height)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    if (width <= 0 || height <= 0)
        throw PictureError(texts::Fill(texts::PictureHasNoPixels, {format, w, h}));
    // Headers give at most 32 bits a side, so the product fits in 64 unsigned
    // bits; the message shows it even for sizes no machine could hold.
    constexpr std::int64_t kWidest = std::int64_t{0xFFFFFFFF};
    // The largest product, 0xFFFFFFFF squared, still fits in 64 unsigned bits; a wider side yields
    // UINT64_MAX, which the bound below refuses. 40000 x 1000 gives 40000000 and passes.
    const std::uint64_t pixels = width > kWidest || height > kWidest
                                     ? UINT64_MAX
                                     : static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > static_cast<std::uint64_t>(MaxDecodedPixels))
        throw PictureError(texts::Fill(texts::PictureTooLarge,
                                       {format, w, h, std::to_string(pixels), std::to_string(MaxDecodedPixels)}));
}

Picture NewDecodedPicture(const char* format, std::int64_t width, std::int64_t height)
{
    CheckDecodedSize(format, width, height);
    Picture picture(PixelFormat::pf24bit);
    // After the check both sides are positive and their product is at most 67108864, so neither
    // cast can lose bits.
    picture.setSize(static_cast<int>(width), static_cast<int>(height));
    return picture;
}

void ByteReader::fail(const std::string& text) const
{
    throw PictureError(text);
}

void ByteReader::need(std::size_t count) const
{
    // Compared with what remains rather than as pos_ + count, which could wrap round for a huge
    // count.
    if (count > remaining())
        fail(texts::Fill(texts::FileEndsInside, {format_, section_, std::to_string(pos_), std::to_string(count),
                                                 std::to_string(remaining())}));
}

void ByteReader::seek(std::size_t offset)
{
    // Seeking exactly to the end is allowed; the next read of a byte or more then fails.
    if (offset > data_.size())
        fail(texts::Fill(texts::FileEndsBefore,
                         {format_, section_, std::to_string(offset), std::to_string(data_.size())}));
    pos_ = offset;
}
void ByteReader::skip(std::size_t count)
{
    need(count);
    pos_ += count;
}

std::uint8_t ByteReader::u8()
{
    need(1);
    return data_[pos_++];
}

std::uint16_t ByteReader::u16()
{
    need(2);
    const auto value = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return value;
}

std::uint32_t ByteReader::u32()
{
    need(4);
    // Each byte is widened before shifting, because a plain byte becomes a signed int and 0x80 <<
    // 24 would reach its sign bit. Bytes 78 56 34 12 give 0x12345678.
    const std::uint32_t value = static_cast<std::uint32_t>(data_[pos_]) |
                                (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return value;
}

std::int32_t ByteReader::i32()
{
    return static_cast<std::int32_t>(u32());
}

// Returns a view into the reader's input, not a copy, so it is valid only as long as that buffer
// is.
std::span<const std::uint8_t> ByteReader::bytes(std::size_t count)
{
    need(count);
    const auto result = data_.subspan(pos_, count);
    pos_ += count;
    return result;
}

} // namespace prismara
