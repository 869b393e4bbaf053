// HEIC and AVIF through libheif (with the HEVC and AV1 decoders it is built
// with): the primary image, turned and cropped as the file says, coming out as
// 8-bit blue, green, red with transparency put over white the way the PNG
// reader does it. Pictures of more than 8 bits a sample are brought to 8 by
// libheif. The size that the file declares is checked before anything is
// decoded: parsing the boxes allocates no more than the file is long, decoding
// allocates the whole picture.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace prismara {

namespace {

// Grid images are decoded tile by tile, by default on as many threads as
// there are cores; a few are as fast for the pictures of a slide show and
// keep the address space of a loader small.
constexpr int kDecodingThreads = 4;

// heif_init once for the whole process, and never undone: plug-ins loaded
// by one decoder stay for the next.
void InitOnce()
{
    static const bool done = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)done;
}

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// The word the texts use for the file: AVIF for the brands that name AV1, HEIF
// for the rest, HEIC among them.
const char* FormatName(std::span<const std::uint8_t> data)
{
    const int length = static_cast<int>(std::min<std::size_t>(data.size(), 64));
    const heif_brand2 brand = heif_read_main_brand(data.data(), length);
    if (brand == heif_fourcc_to_brand("avif") || brand == heif_fourcc_to_brand("avis"))
        return "AVIF";
    return "HEIF";
}

void Check(const heif_error& error, const char* format)
{
    if (error.code == heif_error_Ok)
        return;
    // libheif ends some of its texts with a line break; the detail stays on
    // the line of the sentence it belongs to.
    std::string detail = error.message != nullptr ? error.message : "";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' '))
        detail.pop_back();
    if (error.code == heif_error_Memory_allocation_error)
        throw PictureError(texts::Fill(texts::HeifOutOfMemory, {format}));
    if (error.subcode == heif_suberror_End_of_data)
        throw PictureError(texts::Fill(texts::HeifCutShort, {format, detail}));
    if (error.subcode == heif_suberror_Unsupported_codec)
        throw PictureError(texts::Fill(texts::HeifNoDecoder, {format, detail}));
    throw PictureError(texts::Fill(texts::HeifDamaged, {format, detail}));
}

Picture DecodePrimary(std::span<const std::uint8_t> data, const char* format)
{
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        throw PictureError(texts::Fill(texts::HeifOutOfMemory, {format}));
    heif_context_set_max_decoding_threads(context.get(), kDecodingThreads);
    Check(heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr), format);

    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), format);
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    // The size after turning and cropping, and the size the codec is asked
    // for (the "ispe" box, where there is one), which may be larger: both
    // before decoding.
    CheckDecodedSize(format, heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    const int ispeWidth = heif_image_handle_get_ispe_width(handle.get());
    const int ispeHeight = heif_image_handle_get_ispe_height(handle.get());
    if (ispeWidth > 0 && ispeHeight > 0)
        CheckDecodedSize(format, ispeWidth, ispeHeight);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        throw PictureError(texts::Fill(texts::HeifOutOfMemory, {format}));
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()),
          format);
    const std::unique_ptr<heif_image, ImageDeleter> image(rawImage);

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (plane == nullptr || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
        width <= 0 || height <= 0 || stride < width * channels)
        throw PictureError(texts::Fill(texts::HeifDamaged, {format, "decoded image"}));
    Picture picture = NewDecodedPicture(format, width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < width; ++x, in += channels, out += 3) {
            if (!alpha) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else if (!premultiplied) {
                out[0] = CompositeOnWhite(in[2], in[3]);
                out[1] = CompositeOnWhite(in[1], in[3]);
                out[2] = CompositeOnWhite(in[0], in[3]);
            } else {
                // Already multiplied by its opacity: only the white behind it
                // is added, and a damaged sample above its alpha is held at 255.
                const unsigned behind = 255u - in[3];
                out[0] = static_cast<std::uint8_t>(std::min(255u, in[2] + behind));
                out[1] = static_cast<std::uint8_t>(std::min(255u, in[1] + behind));
                out[2] = static_cast<std::uint8_t>(std::min(255u, in[0] + behind));
            }
        }
    }
    return picture;
}

} // namespace

Picture DecodeHeif(std::span<const std::uint8_t> data)
{
    if (data.size() < 12 ||
        heif_check_filetype(data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 64))) == heif_filetype_no)
        throw PictureError(std::string(texts::HeifNoSignature));
    InitOnce();
    const char* format = FormatName(data);
    try {
        return DecodePrimary(data, format);
    } catch (const std::bad_alloc&) {
        // libheif and its codecs are C++ inside: a hostile size that slipped
        // past the checks above ends here, not in std::terminate.
        throw PictureError(texts::Fill(texts::HeifOutOfMemory, {format}));
    }
}

} // namespace prismara
