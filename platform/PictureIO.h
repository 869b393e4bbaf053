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

enum class PictureFileFormat { Bitmap, Jpeg, Png };

// The format that the extension of the name names (".bmp", ".jpg", ".jpeg",
// ".png", in any case); throws PictureError for any other name.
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

// An 8-bit RGB PNG of the picture; throws PictureError when the file cannot be written.
// A regular file that the failed write left behind is removed; anything else
// at the path (a device, a FIFO) stays.
void SavePng(const Picture& picture, const std::string& path);
// The same into a file open for writing, flushed but not closed; name is the
// file's name for the error texts.
void SavePng(const Picture& picture, std::FILE* file, const std::string& name);

} // namespace prismara
