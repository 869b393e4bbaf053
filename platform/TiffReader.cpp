// TIFF through libtiff: the first page, in every layout libtiff's RGBA reader
// knows (8- and 16-bit RGB and grey, palettes, bilevel, CMYK, YCbCr, strips and
// tiles, every compression libtiff is built with), coming out as 8-bit blue,
// green, red. libtiff reads over our buffer through its client functions and
// tells its errors and warnings to handlers of this decoder, never to standard
// error; the size is checked from the directory before any pixel is read.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace prismara {

namespace {

// The most one allocation of libtiff may take: a strip of the largest picture
// we load at four 16-bit samples a pixel fits, a hostile directory's table or
// a strip of thousands of samples a pixel does not.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{640} * 1024 * 1024;

struct TiffInput {
    std::span<const std::uint8_t> data;
    std::uint64_t pos = 0;
    bool cutShort = false; // a read asked for bytes past the end of the file
    std::string error;     // libtiff's first error, in its words
};

extern "C" tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t size)
{
    auto* in = static_cast<TiffInput*>(handle);
    if (size <= 0)
        return 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(size);
    const std::uint64_t left = in->pos < in->data.size() ? in->data.size() - in->pos : 0;
    const std::uint64_t count = std::min(wanted, left);
    if (count < wanted)
        in->cutShort = true;
    if (count > 0)
        std::memcpy(out, in->data.data() + in->pos, static_cast<std::size_t>(count));
    in->pos += count;
    return static_cast<tmsize_t>(count);
}

extern "C" tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

extern "C" toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* in = static_cast<TiffInput*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = in->pos;
    else if (whence == SEEK_END)
        base = in->data.size();
    // Offsets are unsigned here; one that wraps around is refused.
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    in->pos = base + offset;
    return in->pos;
}

extern "C" int tiffClose(thandle_t)
{
    return 0;
}

extern "C" toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffInput*>(handle)->data.size();
}

extern "C" int tiffMap(thandle_t, void**, toff_t*)
{
    return 0; // every read goes through tiffRead, which marks a file cut short
}

extern "C" void tiffUnmap(thandle_t, void*, toff_t) {}

extern "C" int tiffError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* in = static_cast<TiffInput*>(user);
    if (in->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, args);
        in->error = module != nullptr && module[0] != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1; // handled: nothing reaches standard error
}

extern "C" int tiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // what libtiff steps over (unknown tags and the like) is let pass
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffDeleter {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct RgbaImageEnd {
    TIFFRGBAImage* image;
    ~RgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

[[noreturn]] void Fail(const TiffInput& in, const char* fallback)
{
    const std::string detail = !in.error.empty() ? in.error : in.cutShort ? "end of file" : fallback;
    if (in.cutShort)
        throw PictureError(texts::Fill(texts::TiffCutShort, {detail}));
    throw PictureError(texts::Fill(texts::TiffDamaged, {detail}));
}

bool HasSignature(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return false;
    const std::uint8_t* p = data.data();
    // Classic TIFF has 42 after the byte order mark, BigTIFF 43.
    const bool little = p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0;
    const bool big = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43);
    return little || big;
}

// 16 bits to 8, rounded to nearest: what the PNG reader does (libpng's
// scale_16) and what ImageMagick shows.
constexpr std::uint8_t Round16To8(std::uint32_t v)
{
    return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

std::uint16_t Field16(TIFF* tif, ttag_t tag)
{
    std::uint16_t value = 0;
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

// libtiff's RGBA reader keeps the high byte of a 16-bit grey sample, which
// darkens by up to one step; a plain 16-bit grey picture in strips, top row
// first, is read here row by row instead. False, having read nothing, for any other layout.
bool ReadGrey16(TIFF* tif, const TiffInput& in, Picture& picture)
{
    const std::uint16_t photometric = Field16(tif, TIFFTAG_PHOTOMETRIC);
    if (TIFFIsTiled(tif) || Field16(tif, TIFFTAG_BITSPERSAMPLE) != 16 || Field16(tif, TIFFTAG_SAMPLESPERPIXEL) != 1 ||
        (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) ||
        Field16(tif, TIFFTAG_ORIENTATION) != ORIENTATION_TOPLEFT)
        return false;
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes < static_cast<tmsize_t>(picture.width()) * 2)
        Fail(in, "scanline size");
    std::vector<std::uint16_t> line(static_cast<std::size_t>(lineBytes + 1) / 2);
    for (int y = 0; y < picture.height(); ++y) {
        if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) != 1 || !in.error.empty() ||
            in.cutShort)
            Fail(in, "TIFFReadScanline");
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, out += 3) {
            std::uint8_t grey = Round16To8(line[static_cast<std::size_t>(x)]);
            if (photometric == PHOTOMETRIC_MINISWHITE)
                grey = static_cast<std::uint8_t>(255 - grey);
            out[0] = out[1] = out[2] = grey;
        }
    }
    return true;
}

// Palettes hold 16-bit colours, which libtiff's RGBA reader cuts to their
// high byte. Rounded here to 8 bits and written back as 16 (x * 257, whose
// high byte is x), so that the reader keeps them exactly.
void RoundPalette(TIFF* tif)
{
    if (Field16(tif, TIFFTAG_PHOTOMETRIC) != PHOTOMETRIC_PALETTE)
        return;
    const std::uint16_t bits = Field16(tif, TIFFTAG_BITSPERSAMPLE);
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (bits == 0 || bits > 16 || TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
        green == nullptr || blue == nullptr)
        return; // the RGBA reader refuses it with libtiff's words
    // An old writer's palette of 8-bit values is taken as it is by the
    // reader, and is left alone here too.
    const std::size_t count = std::size_t{1} << bits;
    bool sixteen = false;
    for (std::size_t i = 0; i < count && !sixteen; ++i)
        sixteen = red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    if (!sixteen)
        return;
    for (std::uint16_t* channel : {red, green, blue})
        for (std::size_t i = 0; i < count; ++i)
            channel[i] = static_cast<std::uint16_t>(Round16To8(channel[i]) * 257u);
}

// The pages after the first are not decoded, but the next one's directory is
// read: a file cut short anywhere up to it fails as a cut PNG does. A later
// page that is merely damaged is no reason to refuse the first.
void FailIfNextPageCut(TIFF* tif, TiffInput& in)
{
    const std::string before = in.error;
    TIFFReadDirectory(tif);
    if (in.cutShort)
        Fail(in, "next directory");
    in.error = before;
}

} // namespace

Picture DecodeTiff(std::span<const std::uint8_t> data)
{
    if (!HasSignature(data))
        throw PictureError(std::string(texts::TiffNoSignature));
    TiffInput in;
    in.data = data;
    const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw PictureError(texts::Fill(texts::TiffDamaged, {"TIFFOpenOptionsAlloc"}));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &in);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, &in);
    // "m": no memory mapping, so that every read is one of ours.
    const std::unique_ptr<TIFF, TiffDeleter> tif(TIFFClientOpenExt("TIFF", "rm", &in, tiffRead, tiffWrite, tiffSeek,
                                                                   tiffClose, tiffSize, tiffMap, tiffUnmap,
                                                                   options.get()));
    if (!tif)
        Fail(in, "TIFFClientOpen");

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
        Fail(in, "no ImageWidth or ImageLength");
    CheckDecodedSize("TIFF", width, height);

    Picture picture = NewDecodedPicture("TIFF", width, height);
    if (ReadGrey16(tif.get(), in, picture)) {
        FailIfNextPageCut(tif.get(), in);
        return picture;
    }
    RoundPalette(tif.get());

    char message[1024] = {};
    if (TIFFRGBAImageOK(tif.get(), message) != 1)
        Fail(in, message);
    TIFFRGBAImage image{};
    if (TIFFRGBAImageBegin(&image, tif.get(), 1, message) != 1)
        Fail(in, message);
    const RgbaImageEnd end{&image};
    // Top row first. libtiff turns a file whose Orientation says it is
    // stored bottom-up or mirrored; the turned ones (5 to 8) stay as stored.
    image.req_orientation = ORIENTATION_TOPLEFT;

    std::vector<std::uint32_t> raster;
    try {
        raster.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        throw PictureError(texts::Fill(texts::TiffDamaged, {"out of memory"}));
    }
    // libtiff decodes what there is of a strip cut short and says so in a
    // warning at most: a read past the end is a failure here, as for PNG.
    if (TIFFRGBAImageGet(&image, raster.data(), width, height) != 1 || !in.error.empty() || in.cutShort)
        Fail(in, "TIFFRGBAImageGet");

    FailIfNextPageCut(tif.get(), in);

    // libtiff multiplies every colour by its opacity (unassociated alpha
    // included, rounded to nearest): adding the white behind it gives what
    // CompositeOnWhite gives for the colour as it was.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* in32 = raster.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = picture.scanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const std::uint32_t p = in32[x];
            const unsigned behind = 255u - TIFFGetA(p);
            out[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(p) + behind));
            out[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(p) + behind));
            out[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(p) + behind));
        }
    }
    return picture;
}

} // namespace prismara
