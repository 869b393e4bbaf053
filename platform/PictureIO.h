#pragma once
// Reading picture files into a Picture and writing PNG files. Every reader
// decodes into a picture of its own and hands it over only when the whole file
// was read, so a failure leaves the caller's picture as it was.

#include "platform/Picture.h"

#include <cstdint>
#include <span>
#include <cstdio>
#include <string>

namespace prismara {

enum class PictureFileFormat { Bitmap, Jpeg, Png, Webp, Heif, Tiff, Gif };

// Every format, in the order a file of unknown kind is tried in: the three
// the saver always read first, so that what loaded before loads as before.
inline constexpr PictureFileFormat AllPictureFormats[] = {
    PictureFileFormat::Bitmap, PictureFileFormat::Jpeg, PictureFileFormat::Png, PictureFileFormat::Webp,
    PictureFileFormat::Heif,   PictureFileFormat::Tiff, PictureFileFormat::Gif};

// Whether the name ends in an extension of a format we read (".bmp", ".jpg",
// ".jpeg", ".png", ".webp", ".heic", ".heif", ".avif", ".tif", ".tiff", ".gif",
// in any case). The extension runs from the last dot, so ".bmp" alone is one.
bool IsPictureFileName(const std::string& name);

// The format that the extension of the name names (the endings above, in any
// case); throws PictureError for any other name.
PictureFileFormat PictureFormatFromName(const std::string& path);

// Loads by the extension of the file name.
void LoadPictureFile(const std::string& path, Picture& target);
// Loads as the given format, whatever the name says.
void LoadPictureAs(const std::string& path, PictureFileFormat format, Picture& target);

// Decoders over a buffer; the result is a 24-bit picture. They throw PictureError
// with a readable text for anything they cannot decode.
Picture DecodeBmp(std::span<const std::uint8_t> data);
Picture DecodeJpeg(std::span<const std::uint8_t> data);
Picture DecodePng(std::span<const std::uint8_t> data);
// The first frame of an animation; lossless and lossy alike.
Picture DecodeWebp(std::span<const std::uint8_t> data);
// HEIC and AVIF (and other HEIF files libheif has a decoder for): the primary image.
Picture DecodeHeif(std::span<const std::uint8_t> data);
// The first page.
Picture DecodeTiff(std::span<const std::uint8_t> data);
// The first frame, on a canvas of the file's screen size.
Picture DecodeGif(std::span<const std::uint8_t> data);

// An 8-bit RGB PNG of the picture; throws PictureError when the file cannot be written.
// A regular file that the failed write left behind is removed; anything else
// at the path (a device, a FIFO) stays.
void SavePng(const Picture& picture, const std::string& path);
// The same into a file open for writing, flushed but not closed; name is the
// file's name for the error texts.
void SavePng(const Picture& picture, std::FILE* file, const std::string& name);

} // namespace prismara
