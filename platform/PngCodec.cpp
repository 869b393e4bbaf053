// PNG through libpng: every colour type and bit depth comes out as 8-bit blue,
// green, red; transparency is put over white, 16-bit samples are scaled to 8
// bits with rounding (not cut to their high byte, which darkens by up to one
// step), gamma is not applied. libpng reports errors by longjmp, so each function
// that calls it keeps its C++ objects in a state record owned by its caller and
// creates none of its own after setjmp.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <png.h>

#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace prismara {

namespace {

// Ancillary chunks (text, profiles) may not make libpng allocate more than this.
constexpr png_alloc_size_t kChunkMemoryLimit = 8 * 1024 * 1024;
// Nor may a file make it keep more than this many of them.
constexpr png_uint_32 kChunkCountLimit = 1000;

struct PngMessage {
    char text[200] = {};
};

extern "C" void pngError(png_structp png, png_const_charp message)
{
    auto* out = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(out->text, sizeof out->text, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void pngWarning(png_structp, png_const_charp) {}

struct PngInput {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
    bool cutShort = false; // our own read function gave up, not libpng
};

extern "C" void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->data.size() - in->pos) {
        in->cutShort = true;
        png_error(png, "file is cut short");
    }
    std::memcpy(out, in->data.data() + in->pos, count);
    in->pos += count;
}

struct DecodeState {
    PngInput input;
    PngMessage message;
    Picture picture;
    std::vector<std::uint8_t> rgba; // alpha pictures: one row, or all rows when interlaced
    std::vector<png_bytep> rows;
    std::string sizeError;
};

void compositeRow(const std::uint8_t* bgra, std::uint8_t* bgr, int width)
{
    for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
        bgr[0] = CompositeOnWhite(bgra[0], bgra[3]);
        bgr[1] = CompositeOnWhite(bgra[1], bgra[3]);
        bgr[2] = CompositeOnWhite(bgra[2], bgra[3]);
    }
}

// Returns false with state.message or state.sizeError filled in. Only trivially
// destructible locals live here, so a longjmp out of libpng skips no destructor.
bool decodeInto(png_structp png, png_infop info, DecodeState& state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // libpng's own limit is on a side (a million pixels by default); ours is on
    // the whole picture and comes right after the header, with the reason in
    // our own words, so libpng is told to let every size a PNG can have pass.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, kChunkMemoryLimit);
    png_set_chunk_cache_max(png, kChunkCountLimit);
    png_set_read_fn(png, &state.input, pngRead);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    try {
        CheckDecodedSize("PNG", width, height);
    } catch (const PictureError& e) {
        state.sizeError = e.what();
        return false;
    }

    // Palettes and small grey depths to 8 bits, tRNS to an alpha channel.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        png_error(png, "unexpected channel count after expansion");

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    state.picture = NewDecodedPicture("PNG", w, h);
    if (channels == 3) {
        // Rows go straight into the picture, interlaced or not.
        state.rows.resize(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            state.rows[static_cast<std::size_t>(y)] = state.picture.scanLine(y);
        png_read_image(png, state.rows.data());
    } else if (passes == 1) {
        state.rgba.resize(static_cast<std::size_t>(w) * 4);
        for (int y = 0; y < h; ++y) {
            png_read_row(png, state.rgba.data(), nullptr);
            compositeRow(state.rgba.data(), state.picture.scanLine(y), w);
        }
    } else {
        // Interlaced passes revisit every row, so the whole picture is kept with
        // its alpha until the last one.
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        state.rgba.resize(rowBytes * static_cast<std::size_t>(h));
        state.rows.resize(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            state.rows[static_cast<std::size_t>(y)] = state.rgba.data() + rowBytes * static_cast<std::size_t>(y);
        png_read_image(png, state.rows.data());
        for (int y = 0; y < h; ++y)
            compositeRow(state.rows[static_cast<std::size_t>(y)], state.picture.scanLine(y), w);
    }
    // Up to IEND, so that a file cut short after its pixels is still an error.
    png_read_end(png, nullptr);
    return true;
}

struct WriteState {
    PngMessage message;
};

// The frames the tools write repeat one tile across and down, so the bytes of
// a row recur a tile's width further on: unfiltered rows keep those repeats
// exact, and deflate's fast levels find them. Measured over frames of every
// conversion at 1920 x 1080, level 3 writes four to eight times faster than
// libpng's defaults (level 6, a filter chosen per row), for files from a
// little smaller to three times as large; levels 1 and 2 are no faster and
// give larger files, level 4 takes twice as long.
constexpr int kCompressionLevel = 3;

bool encodeInto(png_structp png, png_infop info, const Picture& picture, std::FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width()), static_cast<png_uint_32>(picture.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    // Rows go in as they lie in the picture: libpng turns blue-green-red into
    // red-green-blue and drops the unused fourth byte of 32-bit rows.
    png_set_bgr(png);
    if (picture.bytesPerPixel() == 4)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < picture.height(); ++y)
        png_write_row(png, picture.scanLine(y));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

Picture DecodePng(std::span<const std::uint8_t> data)
{
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
        throw PictureError(std::string(texts::PngNoSignature));
    DecodeState state;
    state.input.data = data;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.message, pngError, pngWarning);
    if (png == nullptr)
        throw PictureError(std::string(texts::PngNoReader));
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw PictureError(std::string(texts::PngNoReader));
    }
    bool ok = false;
    try {
        ok = decodeInto(png, info, state);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!state.sizeError.empty())
        throw PictureError(state.sizeError);
    if (!ok && state.input.cutShort)
        throw PictureError(std::string(texts::PngCutShort));
    if (!ok)
        throw PictureError(texts::Fill(texts::PngDamaged, {state.message.text}));
    return std::move(state.picture);
}

void SavePng(const Picture& picture, std::FILE* file, const std::string& name)
{
    if (picture.empty())
        throw PictureError(texts::Fill(texts::PngEmptyPicture, {name}));
    WriteState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.message, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr) {
        try {
            ok = encodeInto(png, info, picture, file);
        } catch (...) {
            png_destroy_write_struct(&png, &info);
            throw;
        }
    }
    png_destroy_write_struct(&png, &info);
    const bool flushed = ok && std::fflush(file) == 0;
    if (!ok || !flushed) {
        const std::string why = !ok ? (info == nullptr ? "png_create_info_struct" : state.message.text)
                                    : std::strerror(errno);
        throw PictureError(texts::Fill(texts::PngCannotWrite, {name, why}));
    }
}

void SavePng(const Picture& picture, const std::string& path)
{
    if (picture.empty())
        throw PictureError(texts::Fill(texts::PngEmptyPicture, {path}));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw PictureError(texts::Fill(texts::PngCannotWrite, {path, std::strerror(errno)}));
    // Only a regular file is ours to remove after a failure: a device or a
    // FIFO written in place is somebody's node.
    struct stat info {};
    const bool regular = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    try {
        SavePng(picture, file, path);
    } catch (...) {
        std::fclose(file);
        if (regular)
            std::remove(path.c_str());
        throw;
    }
    if (std::fclose(file) != 0) {
        const std::string why = std::strerror(errno);
        if (regular)
            std::remove(path.c_str());
        throw PictureError(texts::Fill(texts::PngCannotWrite, {path, why}));
    }
}

} // namespace prismara
