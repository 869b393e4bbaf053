#include "platform/PictureDecoding.h"

namespace prismara {

void CheckDecodedSize(const char* format, std::int64_t width, std::int64_t height)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0)
        throw PictureError(std::string(format) + " picture of " + size + " pixels has no pixels");
    if (width > Picture::MaxSide || height > Picture::MaxSide)
        throw PictureError(std::string(format) + " picture of " + size + " pixels is too large: at most " +
                           std::to_string(Picture::MaxSide) + " pixels a side");
    if (width * height > MaxDecodedPixels)
        throw PictureError(std::string(format) + " picture of " + size + " pixels is too large: at most " +
                           std::to_string(MaxDecodedPixels) + " pixels in all");
}

Picture NewDecodedPicture(const char* format, std::int64_t width, std::int64_t height)
{
    CheckDecodedSize(format, width, height);
    Picture picture(PixelFormat::pf24bit);
    picture.setSize(static_cast<int>(width), static_cast<int>(height));
    return picture;
}

void ByteReader::fail(const std::string& what) const
{
    throw PictureError(format_ + " " + what);
}

void ByteReader::need(std::size_t count) const
{
    if (count > remaining())
        fail(std::string("file ends inside the ") + section_ + ": " + std::to_string(count) + " bytes needed at offset " +
             std::to_string(pos_) + ", " + std::to_string(remaining()) + " there");
}

void ByteReader::seek(std::size_t offset)
{
    if (offset > data_.size())
        fail(std::string("file ends before the ") + section_ + " at offset " + std::to_string(offset) + " (" +
             std::to_string(data_.size()) + " bytes in the file)");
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

std::span<const std::uint8_t> ByteReader::bytes(std::size_t count)
{
    need(count);
    const auto result = data_.subspan(pos_, count);
    pos_ += count;
    return result;
}

} // namespace prismara
