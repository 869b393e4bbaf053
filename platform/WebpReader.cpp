// WebP through libwebp: lossy and lossless, with or without alpha, and the first
// frame of an animation, all coming out as 8-bit blue, green, red with
// transparency put over white the way the PNG reader does it. The size comes
// from the file's header (the canvas, for an animation or an extended file) and
// is checked before libwebp allocates anything for the pixels.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace prismara {

namespace {

// "RIFF", the size of what follows, "WEBP".
constexpr std::size_t kRiffHeaderBytes = 12;

std::uint32_t LittleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// libwebp gives a status code, not a text: this is its name in a few words.
const char* StatusName(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    }
    return "unknown status";
}

[[noreturn]] void Fail(VP8StatusCode status)
{
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        throw PictureError(std::string(texts::WebpCutShort));
    throw PictureError(texts::Fill(texts::WebpDamaged, {StatusName(status)}));
}

void CompositeRows(const std::uint8_t* bgra, std::size_t bgraStride, Picture& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = bgra + static_cast<std::size_t>(y) * bgraStride;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, in += 4, out += 3) {
            out[0] = CompositeOnWhite(in[0], in[3]);
            out[1] = CompositeOnWhite(in[1], in[3]);
            out[2] = CompositeOnWhite(in[2], in[3]);
        }
    }
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame as the animation shows it: put on a canvas that starts
// transparent (libwebp leaves the file's background colour to the viewer, and
// so do we: white, like every other transparent pixel).
Picture DecodeFirstFrame(std::span<const std::uint8_t> data, Picture picture)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw PictureError(texts::Fill(texts::WebpDamaged, {"WebPAnimDecoderOptionsInit"}));
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData input{data.data(), data.size()};
    // The demuxer behind it refuses a file whose chunks do not add up, a
    // truncated one among them, without saying why.
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&input, &options));
    if (!decoder)
        throw PictureError(texts::Fill(texts::WebpDamaged, {"WebPAnimDecoderNew"}));
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw PictureError(texts::Fill(texts::WebpDamaged, {"WebPAnimDecoderGetInfo"}));
    if (info.frame_count == 0)
        throw PictureError(std::string(texts::WebpNoFrame));
    if (static_cast<std::int64_t>(info.canvas_width) != picture.width() ||
        static_cast<std::int64_t>(info.canvas_height) != picture.height())
        throw PictureError(texts::Fill(texts::WebpDamaged, {"canvas size"}));
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr)
        throw PictureError(texts::Fill(texts::WebpDamaged, {"WebPAnimDecoderGetNext"}));
    CompositeRows(frame, static_cast<std::size_t>(picture.width()) * 4, picture);
    return picture;
}

} // namespace

Picture DecodeWebp(std::span<const std::uint8_t> data)
{
    if (data.size() < kRiffHeaderBytes || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "WEBP", 4) != 0)
        throw PictureError(std::string(texts::WebpNoSignature));
    // The RIFF header says how long the file is. libwebp decodes what it can
    // of a shorter one; a file cut short is an error here, as it is for PNG.
    const std::uint64_t declared = std::uint64_t{LittleEndian32(data.data() + 4)} + 8;
    if (declared > data.size())
        throw PictureError(std::string(texts::WebpCutShort));
    data = data.first(static_cast<std::size_t>(declared));

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw PictureError(texts::Fill(texts::WebpDamaged, {"WebPInitDecoderConfig"}));
    const VP8StatusCode features = WebPGetFeatures(data.data(), data.size(), &config.input);
    if (features != VP8_STATUS_OK)
        Fail(features);
    Picture picture = NewDecodedPicture("WebP", config.input.width, config.input.height);
    if (config.input.has_animation)
        return DecodeFirstFrame(data, std::move(picture));

    config.options.use_threads = 0;
    std::vector<std::uint8_t> bgra;
    WebPRGBABuffer& out = config.output.u.RGBA;
    config.output.is_external_memory = 1;
    if (config.input.has_alpha) {
        config.output.colorspace = MODE_BGRA;
        out.stride = picture.width() * 4;
        bgra.resize(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(picture.height()));
        out.rgba = bgra.data();
        out.size = bgra.size();
    } else {
        // Straight into the picture, whose rows are blue, green, red already.
        config.output.colorspace = MODE_BGR;
        out.stride = static_cast<int>(picture.stride());
        out.rgba = picture.bits();
        out.size = picture.stride() * static_cast<std::size_t>(picture.height());
    }
    const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        Fail(status);
    if (config.input.has_alpha)
        CompositeRows(bgra.data(), static_cast<std::size_t>(picture.width()) * 4, picture);
    return picture;
}

} // namespace prismara
