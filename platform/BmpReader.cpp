// Our own BMP decoder. It reads the OS/2 1.x core header, the OS/2 2.x header,
// and the Windows headers of 40, 52, 56, 108 and 124 bytes; palettes of 1, 2, 4
// and 8 bits, 16 and 32 bits with or without colour masks, 24 bits, and RLE4,
// RLE8 and the OS/2 RLE24. Everything the file says is checked before it is
// used, and every byte goes through the ByteReader.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace prismara {

namespace {

// BITMAPFILEHEADER, 14 bytes.
struct FileHeader {
    std::uint16_t type = 0; // "BM"
    std::uint32_t fileSize = 0; // often wrong (OS/2 writers put the header size here): not relied on
    std::uint16_t reserved1 = 0; // an OS/2 cursor hotspot at times: ignored
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelOffset = 0;
};

// OS/2 1.x BITMAPCOREHEADER, 12 bytes: 16-bit sizes, 3-byte palette entries.
struct CoreHeader {
    std::uint32_t size = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
};

// BITMAPINFOHEADER, 40 bytes. The OS/2 2.x header starts with the same fields; its
// shortest form (16 bytes) stops after bitCount and means zero for the rest.
struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: rows stored top-down
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0; // not relied on: often 0 or wrong
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0; // 0: the full palette for the bit count
    std::uint32_t coloursImportant = 0;
};

// The masks BITMAPV2INFOHEADER (52 bytes) adds to the info header, and the alpha
// mask of BITMAPV3INFOHEADER (56 bytes). A 40-byte header with BI_BITFIELDS keeps
// the first three right after it, BI_ALPHABITFIELDS all four.
struct ColourMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

// BITMAPV4HEADER (108 bytes) adds a colour space, BITMAPV5HEADER (124) a rendering
// intent and a profile. We do no colour management, so both are read past.
struct V4Fields {
    std::uint32_t colourSpaceType = 0;
    std::array<std::int32_t, 9> endpoints{};
    std::uint32_t gammaRed = 0;
    std::uint32_t gammaGreen = 0;
    std::uint32_t gammaBlue = 0;
};
struct V5Fields {
    std::uint32_t intent = 0;
    std::uint32_t profileData = 0;
    std::uint32_t profileSize = 0;
    std::uint32_t reserved = 0;
};

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kOs2ShortHeaderSize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kOs2HeaderSize = 64;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

enum class Compression { Rgb, Rle8, Rle4, Rle24, BitFields, AlphaBitFields };

// One colour channel of a masked pixel, scaled to 8 bits by value rather than by
// shifting, so that a 5-bit white is 255 and not 248.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = static_cast<std::uint64_t>(mask) >> shift;
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (mask == 0)
            return 0;
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((value * 255 * 2 + max) / (2 * max));
    }
};

struct Bitmap {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    Compression compression = Compression::Rgb;
    ColourMasks masks;
    bool maskedAlpha = false; // the masks name an alpha channel
    // Blue, green, red. Entries the file does not fill stay black, so an index past
    // the end of a short palette gives black rather than reading outside it.
    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    std::size_t pixelOffset = 0;
};

std::string compressionName(std::uint32_t compression, bool os2)
{
    if (os2 && compression == 3)
        return "Huffman 1D";
    switch (compression) {
    case 4: return "JPEG";
    case 5: return "PNG";
    case 11: return "CMYK";
    case 12: return "CMYK RLE8";
    case 13: return "CMYK RLE4";
    default: return std::to_string(compression);
    }
}

Compression compressionOf(ByteReader& in, std::uint32_t value, bool os2)
{
    switch (value) {
    case 0: return Compression::Rgb;
    case 1: return Compression::Rle8;
    case 2: return Compression::Rle4;
    case 3:
        if (!os2)
            return Compression::BitFields;
        break;
    case 4:
        if (os2)
            return Compression::Rle24;
        break;
    case 6:
        if (!os2)
            return Compression::AlphaBitFields;
        break;
    default: break;
    }
    in.fail(texts::Fill(texts::BmpCompression, {compressionName(value, os2)}));
}

void checkBitCount(ByteReader& in, const Bitmap& bmp)
{
    const int b = bmp.bitCount;
    bool fits = false;
    std::string_view allowed;
    switch (bmp.compression) {
    case Compression::Rgb:
        fits = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
        allowed = texts::BmpBitsRgb;
        break;
    case Compression::Rle8: fits = b == 8; allowed = texts::BmpBitsRle8; break;
    case Compression::Rle4: fits = b == 4; allowed = texts::BmpBitsRle4; break;
    case Compression::Rle24: fits = b == 24; allowed = texts::BmpBitsRle24; break;
    case Compression::BitFields:
    case Compression::AlphaBitFields:
        fits = b == 16 || b == 32;
        allowed = texts::BmpBitsMasked;
        break;
    }
    if (fits)
        return;
    if (bmp.compression == Compression::Rgb && b == 64)
        in.fail(std::string(texts::Bmp64Bits));
    in.fail(texts::Fill(texts::BmpBitCount, {std::to_string(b), allowed}));
}

void checkMasks(ByteReader& in, const Bitmap& bmp)
{
    const ColourMasks& m = bmp.masks;
    const std::array<std::uint32_t, 4> all = {m.red, m.green, m.blue, m.alpha};
    const std::array<std::string_view, 4> names = {texts::ChannelRed, texts::ChannelGreen, texts::ChannelBlue,
                                                   texts::ChannelAlpha};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint32_t mask = all[i];
        if (mask == 0)
            continue;
        const std::uint64_t run = static_cast<std::uint64_t>(mask) >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0)
            in.fail(texts::Fill(texts::BmpMaskNotOneRun, {names[i]}));
        if (bmp.bitCount < 32 && (mask >> bmp.bitCount) != 0)
            in.fail(texts::Fill(texts::BmpMaskPastPixel, {names[i], std::to_string(bmp.bitCount)}));
        for (std::size_t j = 0; j < i; ++j)
            if ((all[j] & mask) != 0)
                in.fail(texts::Fill(texts::BmpMasksOverlap, {names[j], names[i]}));
    }
}

// The stages of the format, in the order of the file: the file header, the
// info header of whichever version, the colour masks after a 40-byte header,
// the palette. Each reads its own part and hands back what it read.

FileHeader readFileHeader(ByteReader& in)
{
    in.section(texts::SectionFileHeader);
    FileHeader file;
    file.type = in.u16();
    // Checked at once: anything that does not start with "BM" is not worth
    // reading further, however short it is.
    if (file.type != 0x4D42)
        in.fail(std::string(texts::BmpNotBm));
    file.fileSize = in.u32();
    file.reserved1 = in.u16();
    file.reserved2 = in.u16();
    file.pixelOffset = in.u32();
    return file;
}

bool isKnownInfoHeaderSize(std::uint32_t size)
{
    return size == kOs2ShortHeaderSize || size == kInfoHeaderSize || size == kV2HeaderSize ||
           size == kV3HeaderSize || size == kOs2HeaderSize || size == kV4HeaderSize || size == kV5HeaderSize;
}

CoreHeader readCoreHeader(ByteReader& in, std::uint32_t size)
{
    CoreHeader h;
    h.size = size;
    h.width = in.u16();
    h.height = in.u16();
    h.planes = in.u16();
    h.bitCount = in.u16();
    return h;
}

// The fields of BITMAPINFOHEADER, or of the OS/2 2.x header that shares them.
InfoHeader readInfoFields(ByteReader& in, std::uint32_t size)
{
    InfoHeader h;
    h.size = size;
    h.width = in.i32();
    h.height = in.i32();
    h.planes = in.u16();
    h.bitCount = in.u16();
    if (size != kOs2ShortHeaderSize) {
        h.compression = in.u32();
        h.imageSize = in.u32();
        h.xPelsPerMeter = in.i32();
        h.yPelsPerMeter = in.i32();
        h.coloursUsed = in.u32();
        h.coloursImportant = in.u32();
    }
    return h;
}

ColourMasks readMasks(ByteReader& in, bool withAlpha)
{
    ColourMasks masks;
    masks.red = in.u32();
    masks.green = in.u32();
    masks.blue = in.u32();
    if (withAlpha)
        masks.alpha = in.u32();
    return masks;
}

V4Fields readV4Fields(ByteReader& in)
{
    V4Fields v4;
    v4.colourSpaceType = in.u32();
    for (auto& e : v4.endpoints)
        e = in.i32();
    v4.gammaRed = in.u32();
    v4.gammaGreen = in.u32();
    v4.gammaBlue = in.u32();
    return v4;
}

V5Fields readV5Fields(ByteReader& in)
{
    V5Fields v5;
    v5.intent = in.u32();
    v5.profileData = in.u32();
    v5.profileSize = in.u32();
    v5.reserved = in.u32();
    return v5;
}

// What the info header says, whatever its version, in the terms the later
// stages need.
struct DibHeader {
    std::uint32_t size = 0;
    bool core = false; // OS/2 1.x: 3-byte palette entries and no colour count
    bool os2 = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    std::uint32_t planes = 0;
    int bitCount = 0;
    Compression compression = Compression::Rgb;
    std::uint32_t coloursUsed = 0;
    ColourMasks masks;
    bool maskedAlpha = false;
};

bool hasMasks(Compression compression)
{
    return compression == Compression::BitFields || compression == Compression::AlphaBitFields;
}

DibHeader fromCoreHeader(const CoreHeader& h)
{
    DibHeader dib;
    dib.size = h.size;
    dib.core = true;
    dib.width = h.width;
    dib.height = h.height;
    dib.planes = h.planes;
    dib.bitCount = h.bitCount;
    return dib;
}

DibHeader fromInfoHeader(ByteReader& in, const InfoHeader& h)
{
    DibHeader dib;
    dib.size = h.size;
    dib.os2 = h.size == kOs2ShortHeaderSize || h.size == kOs2HeaderSize;
    if (h.width <= 0)
        in.fail(texts::Fill(texts::BmpWidthNotPositive, {std::to_string(h.width)}));
    if (h.height == 0)
        in.fail(std::string(texts::BmpHeightZero));
    dib.width = h.width;
    // Negative heights mean top-down rows; 64 bits so that the most negative
    // value has a magnitude too.
    dib.topDown = h.height < 0;
    dib.height = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
    dib.planes = h.planes;
    dib.bitCount = h.bitCount;
    dib.compression = compressionOf(in, h.compression, dib.os2);
    dib.coloursUsed = h.coloursUsed;
    return dib;
}

// The Windows versions past 40 bytes carry the masks inside the header; they
// count only when the compression says the pixels are masked.
void readWindowsExtensions(ByteReader& in, DibHeader& dib)
{
    if (dib.os2)
        return;
    if (dib.size >= kV2HeaderSize) {
        const ColourMasks inHeader = readMasks(in, dib.size >= kV3HeaderSize);
        if (hasMasks(dib.compression)) {
            dib.masks = inHeader;
            dib.maskedAlpha = dib.size >= kV3HeaderSize;
        }
    }
    // We do no colour management: the colour space and the profile are read past.
    if (dib.size >= kV4HeaderSize)
        readV4Fields(in);
    if (dib.size >= kV5HeaderSize)
        readV5Fields(in);
}

DibHeader readDibHeader(ByteReader& in)
{
    in.section(texts::SectionInfoHeader);
    const std::uint32_t size = in.u32();
    if (size == kCoreHeaderSize)
        return fromCoreHeader(readCoreHeader(in, size));
    if (!isKnownInfoHeaderSize(size))
        in.fail(texts::Fill(texts::BmpUnknownHeader, {std::to_string(size)}));
    DibHeader dib = fromInfoHeader(in, readInfoFields(in, size));
    readWindowsExtensions(in, dib);
    if (size == kOs2HeaderSize)
        in.skip(kOs2HeaderSize - kInfoHeaderSize); // units, recording, halftoning, colour encoding
    return dib;
}

// A 40-byte header with BI_BITFIELDS keeps its three masks right after it,
// BI_ALPHABITFIELDS all four.
void readMasksAfterHeader(ByteReader& in, DibHeader& dib)
{
    if (dib.size != kInfoHeaderSize || !hasMasks(dib.compression))
        return;
    in.section(texts::SectionColourMasks);
    const bool alpha = dib.compression == Compression::AlphaBitFields;
    dib.masks = readMasks(in, alpha);
    dib.maskedAlpha = alpha;
}

// Checks what the headers say together, before anything is allocated, and
// puts in the default masks of uncompressed 16- and 32-bit pixels.
Bitmap checkedBitmap(ByteReader& in, const DibHeader& dib)
{
    Bitmap bmp;
    bmp.width = dib.width;
    bmp.height = dib.height;
    bmp.topDown = dib.topDown;
    bmp.bitCount = dib.bitCount;
    bmp.compression = dib.compression;
    bmp.masks = dib.masks;
    bmp.maskedAlpha = dib.maskedAlpha;
    if (dib.planes != 1)
        in.fail(texts::Fill(texts::BmpPlanes, {std::to_string(dib.planes)}));
    checkBitCount(in, bmp);
    CheckDecodedSize("BMP", bmp.width, bmp.height);
    if (bmp.topDown && bmp.compression != Compression::Rgb && !hasMasks(bmp.compression))
        in.fail(std::string(texts::BmpRleTopDown));

    if (bmp.compression == Compression::Rgb) {
        // The default layouts: 5-5-5 with the top bit unused, 8-8-8 with the top
        // byte unused (never alpha: writers leave garbage there).
        if (bmp.bitCount == 16)
            bmp.masks = {0x7C00, 0x03E0, 0x001F, 0};
        else if (bmp.bitCount == 32)
            bmp.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    }
    if (!bmp.maskedAlpha)
        bmp.masks.alpha = 0;
    checkMasks(in, bmp);
    return bmp;
}

// The palette lies between the headers and the pixels: the pixel offset of the
// file header bounds it.
void readPalette(ByteReader& in, const FileHeader& file, const DibHeader& dib, Bitmap& bmp)
{
    const std::size_t paletteStart = in.position();
    const std::size_t pixelOffset = file.pixelOffset;
    if (pixelOffset < paletteStart || pixelOffset > in.size())
        in.fail(texts::Fill(texts::BmpPixelOffset,
                            {std::to_string(pixelOffset), std::to_string(paletteStart), std::to_string(in.size())}));
    bmp.pixelOffset = pixelOffset;
    if (bmp.bitCount > 8)
        return;
    const std::uint64_t full = std::uint64_t{1} << bmp.bitCount;
    const std::size_t entrySize = dib.core ? 3 : 4;
    const std::uint64_t room = (pixelOffset - paletteStart) / entrySize;
    // An OS/2 1.x file has no colour count: its palette is what fits before the
    // pixels, at most the full one.
    const std::uint64_t count = dib.core ? std::min(full, room) : (dib.coloursUsed == 0 ? full : dib.coloursUsed);
    if (count == 0)
        in.fail(std::string(texts::BmpPaletteEmpty));
    if (count > room)
        in.fail(texts::Fill(texts::BmpPaletteTooLong, {std::to_string(count), std::to_string(room)}));
    // Entries past what the bit count can address are never used.
    in.section(texts::SectionPalette);
    const std::uint64_t used = std::min(count, full);
    for (std::uint64_t i = 0; i < used; ++i) {
        const auto entry = in.bytes(entrySize);
        bmp.palette[i] = {entry[0], entry[1], entry[2]};
    }
}

Bitmap readHeaders(ByteReader& in)
{
    const FileHeader file = readFileHeader(in);
    DibHeader dib = readDibHeader(in);
    readMasksAfterHeader(in, dib);
    Bitmap bmp = checkedBitmap(in, dib);
    readPalette(in, file, dib, bmp);
    return bmp;
}

void putPixel(Picture& picture, std::int64_t x, std::int64_t row, const std::uint8_t* bgr)
{
    std::memcpy(picture.scanLine(static_cast<int>(row)) + x * 3, bgr, 3);
}

// Any pixel with a non-zero alpha: a file whose alpha is all zero comes from a
// writer that did not fill it in, and is shown opaque.
bool anyAlpha(std::span<const std::uint8_t> data, const Bitmap& bmp, std::size_t stride)
{
    const std::size_t bytesPerPixel = static_cast<std::size_t>(bmp.bitCount) / 8;
    for (std::int64_t r = 0; r < bmp.height; ++r) {
        const std::uint8_t* p = data.data() + static_cast<std::size_t>(r) * stride;
        for (std::int64_t x = 0; x < bmp.width; ++x, p += bytesPerPixel) {
            std::uint32_t pixel = p[0] | (p[1] << 8);
            if (bytesPerPixel == 4)
                pixel |= (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            if ((pixel & bmp.masks.alpha) != 0)
                return true;
        }
    }
    return false;
}

struct PixelRows {
    std::span<const std::uint8_t> data;
    std::size_t stride = 0;
};

// The rows of an uncompressed picture, checked to be all there before anything is
// allocated for them.
PixelRows uncompressedRows(ByteReader& in, const Bitmap& bmp)
{
    in.section(texts::SectionPixelData);
    // Rows are padded to four bytes; the last one need not be.
    const std::uint64_t rowBits = static_cast<std::uint64_t>(bmp.width) * static_cast<std::uint64_t>(bmp.bitCount);
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    const std::uint64_t needed = stride * static_cast<std::uint64_t>(bmp.height - 1) + rowBytes;
    in.seek(bmp.pixelOffset);
    if (needed > in.remaining())
        in.fail(texts::Fill(texts::BmpPixelsCutShort, {std::to_string(needed), std::to_string(in.remaining())}));
    return {in.bytes(static_cast<std::size_t>(needed)), static_cast<std::size_t>(stride)};
}

void decodeUncompressed(const PixelRows& rows, const Bitmap& bmp, Picture& picture)
{
    const auto data = rows.data;
    const std::size_t stride = rows.stride;
    const Channel red(bmp.masks.red), green(bmp.masks.green), blue(bmp.masks.blue), alpha(bmp.masks.alpha);
    const bool composite = bmp.masks.alpha != 0 && anyAlpha(data, bmp, stride);
    const bool plain32 = bmp.bitCount == 32 && bmp.masks.red == 0x00FF0000 && bmp.masks.green == 0x0000FF00 &&
                         bmp.masks.blue == 0x000000FF && !composite;
    const int bits = bmp.bitCount;
    for (std::int64_t r = 0; r < bmp.height; ++r) {
        const std::uint8_t* src = data.data() + static_cast<std::size_t>(r) * stride;
        const auto row = static_cast<int>(bmp.topDown ? r : bmp.height - 1 - r);
        std::uint8_t* dst = picture.scanLine(row);
        if (bits <= 8) {
            const int perByte = 8 / bits;
            const unsigned indexMask = (1u << bits) - 1;
            for (std::int64_t x = 0; x < bmp.width; ++x, dst += 3) {
                // Pixels fill each byte from its top bits down.
                const unsigned byte = src[x / perByte];
                const int shift = 8 - bits * static_cast<int>(x % perByte + 1);
                std::memcpy(dst, bmp.palette[(byte >> shift) & indexMask].data(), 3);
            }
        } else if (bits == 24) {
            std::memcpy(dst, src, static_cast<std::size_t>(bmp.width) * 3);
        } else if (plain32) {
            for (std::int64_t x = 0; x < bmp.width; ++x, dst += 3, src += 4)
                std::memcpy(dst, src, 3);
        } else {
            const std::size_t step = static_cast<std::size_t>(bits) / 8;
            for (std::int64_t x = 0; x < bmp.width; ++x, dst += 3, src += step) {
                std::uint32_t pixel = src[0] | (src[1] << 8);
                if (step == 4)
                    pixel |= (static_cast<std::uint32_t>(src[2]) << 16) | (static_cast<std::uint32_t>(src[3]) << 24);
                std::uint8_t b = blue(pixel), g = green(pixel), rd = red(pixel);
                if (composite) {
                    const std::uint8_t a = alpha(pixel);
                    b = CompositeOnWhite(b, a);
                    g = CompositeOnWhite(g, a);
                    rd = CompositeOnWhite(rd, a);
                }
                dst[0] = b;
                dst[1] = g;
                dst[2] = rd;
            }
        }
    }
}

// RLE rows run bottom-up. Pixels the data skips over (deltas, early ends of rows
// or of the picture) stay white, the colour of a new picture.
void decodeRle(ByteReader& in, const Bitmap& bmp, Picture& picture)
{
    in.section(texts::SectionRleData);
    in.seek(bmp.pixelOffset);
    std::int64_t x = 0;
    std::int64_t y = 0;
    auto put = [&](const std::uint8_t* bgr) {
        if (y >= bmp.height)
            in.fail(std::string(texts::BmpRlePastTop));
        if (x >= bmp.width)
            in.fail(texts::Fill(texts::BmpRlePastRow, {std::to_string(y)}));
        putPixel(picture, x, bmp.height - 1 - y, bgr);
        ++x;
    };
    const Compression kind = bmp.compression;
    for (;;) {
        if (in.remaining() < 2) {
            if (y >= bmp.height)
                return; // every row is there; only the end mark is missing
            in.fail(std::string(texts::BmpRleNoEnd));
        }
        const unsigned count = in.u8();
        const unsigned value = in.u8();
        if (count > 0) {
            // A run of one colour, or for RLE4 of two alternating colours.
            if (kind == Compression::Rle24) {
                const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(value), in.u8(), in.u8()};
                for (unsigned i = 0; i < count; ++i)
                    put(bgr);
            } else {
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned index = kind == Compression::Rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
                    put(bmp.palette[index].data());
                }
            }
            continue;
        }
        switch (value) {
        case 0: // end of row
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return;
        case 2: { // move right and up
            const unsigned dx = in.u8();
            const unsigned dy = in.u8();
            x += dx;
            y += dy;
            if (x > bmp.width || y > bmp.height)
                in.fail(std::string(texts::BmpRleDeltaOutside));
            break;
        }
        default: { // literal pixels, padded to a 16-bit boundary
            const unsigned n = value;
            const std::size_t bytes = kind == Compression::Rle24 ? 3 * n : kind == Compression::Rle4 ? (n + 1) / 2 : n;
            const auto literal = in.bytes(bytes);
            for (unsigned i = 0; i < n; ++i) {
                if (kind == Compression::Rle24) {
                    put(literal.data() + 3 * i);
                } else {
                    const unsigned index =
                        kind == Compression::Rle4 ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i];
                    put(bmp.palette[index].data());
                }
            }
            if (bytes % 2 != 0)
                in.skip(1);
            break;
        }
        }
    }
}

} // namespace

Picture DecodeBmp(std::span<const std::uint8_t> data)
{
    ByteReader in(data, "BMP");
    const Bitmap bmp = readHeaders(in);
    if (bmp.compression == Compression::Rle4 || bmp.compression == Compression::Rle8 ||
        bmp.compression == Compression::Rle24) {
        Picture picture = NewDecodedPicture("BMP", bmp.width, bmp.height);
        decodeRle(in, bmp, picture);
        return picture;
    }
    const PixelRows rows = uncompressedRows(in, bmp);
    Picture picture = NewDecodedPicture("BMP", bmp.width, bmp.height);
    decodeUncompressed(rows, bmp, picture);
    return picture;
}

} // namespace prismara
