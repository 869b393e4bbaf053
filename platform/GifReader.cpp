// GIF through giflib's record-by-record reader: the first frame, with its own
// palette or the file's, interlaced or not, and the transparent colour of the
// graphic control block before it. The frame is put on a canvas of the file's
// screen size that starts transparent, so what the frame leaves uncovered and
// what it makes transparent are white, as for every transparent pixel. The
// frames after the first are never decoded: an animation of any length costs
// what its first frame costs, and a walk over its blocks.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace prismara {

namespace {

struct GifInput {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
    bool cutShort = false; // giflib asked for bytes past the end of the file
};

extern "C" int gifRead(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<GifInput*>(gif->UserData);
    if (count < 0 || static_cast<std::size_t>(count) > in->data.size() - in->pos) {
        in->cutShort = true;
        return 0;
    }
    std::memcpy(out, in->data.data() + in->pos, static_cast<std::size_t>(count));
    in->pos += static_cast<std::size_t>(count);
    return count;
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void Fail(const GifInput& in, int code)
{
    if (in.cutShort || code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON)
        throw PictureError(std::string(texts::GifCutShort));
    const char* detail = GifErrorString(code);
    throw PictureError(texts::Fill(texts::GifDamaged, {detail != nullptr ? detail : std::to_string(code)}));
}

void Check(int result, const GifFileType* gif, const GifInput& in)
{
    if (result != GIF_OK)
        Fail(in, gif->Error);
}

// The rows of an interlaced frame come in four passes.
struct Pass {
    int first;
    int step;
};
constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr Pass kSequential[] = {{0, 1}};

// The frames after the first are not decoded, but their blocks are walked up
// to the trailer without giflib (which would keep a record of every frame):
// a file that ends before its trailer was cut short and fails, as a PNG
// without its end does. A byte that starts no known block ends the walk, as
// it ends a browser's.
void RequireTrailer(std::span<const std::uint8_t> data, std::size_t pos)
{
    const auto cut = [] { throw PictureError(std::string(texts::GifCutShort)); };
    // Sub-blocks, each a length byte and that many bytes, up to one of length 0.
    const auto skipSubBlocks = [&] {
        for (;;) {
            if (pos >= data.size())
                cut();
            const std::size_t length = data[pos++];
            if (length == 0)
                return;
            if (length > data.size() - pos)
                cut();
            pos += length;
        }
    };
    for (;;) {
        if (pos >= data.size())
            cut();
        const std::uint8_t introducer = data[pos++];
        if (introducer == 0x3B) // the trailer
            return;
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            if (pos >= data.size())
                cut();
            ++pos;
            skipSubBlocks();
        } else if (introducer == 0x2C) { // a frame: its descriptor, palette, code size, data
            if (data.size() - pos < 9)
                cut();
            const std::uint8_t flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80) {
                const std::size_t palette = std::size_t{3} << ((flags & 0x07) + 1);
                if (palette > data.size() - pos)
                    cut();
                pos += palette;
            }
            if (pos >= data.size())
                cut();
            ++pos;
            skipSubBlocks();
        } else {
            return;
        }
    }
}

} // namespace

Picture DecodeGif(std::span<const std::uint8_t> data)
{
    if (data.size() < 6 || (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
        throw PictureError(std::string(texts::GifNoSignature));
    GifInput in;
    in.data = data;
    int openError = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, gifRead, &openError));
    if (!gif)
        Fail(in, openError);

    // Up to the first frame's descriptor, reading the graphic control block
    // that belongs to it; other extensions are stepped over.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        Check(DGifGetRecordType(gif.get(), &record), gif.get(), in);
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            throw PictureError(std::string(texts::GifNoFrame));
        if (record != EXTENSION_RECORD_TYPE)
            Fail(in, D_GIF_ERR_WRONG_RECORD);
        int code = 0;
        GifByteType* block = nullptr;
        Check(DGifGetExtension(gif.get(), &code, &block), gif.get(), in);
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control{};
            // A block of the wrong length is ignored, as the later ones are.
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr)
            Check(DGifGetExtensionNext(gif.get(), &block), gif.get(), in);
    }
    Check(DGifGetImageDesc(gif.get()), gif.get(), in);

    const GifImageDesc frame = gif->Image;
    CheckDecodedSize("GIF", frame.Width, frame.Height);
    // A screen of no size is taken to be the first frame's extent.
    const std::int64_t canvasWidth = gif->SWidth > 0 ? gif->SWidth : std::int64_t{frame.Left} + frame.Width;
    const std::int64_t canvasHeight = gif->SHeight > 0 ? gif->SHeight : std::int64_t{frame.Top} + frame.Height;
    Picture picture = NewDecodedPicture("GIF", canvasWidth, canvasHeight);

    const ColorMapObject* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (palette == nullptr || palette->Colors == nullptr || palette->ColorCount <= 0)
        throw PictureError(std::string(texts::GifNoPalette));
    // Every index to a colour: those past the palette are black, the
    // transparent one white.
    std::uint8_t colours[256][3] = {};
    const int count = std::min(palette->ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        colours[i][0] = palette->Colors[i].Blue;
        colours[i][1] = palette->Colors[i].Green;
        colours[i][2] = palette->Colors[i].Red;
    }
    if (transparent >= 0 && transparent < 256)
        std::memset(colours[transparent], 255, 3);

    // Every row of the frame is read, the part of it on the canvas kept.
    std::vector<GifPixelType> row(static_cast<std::size_t>(frame.Width));
    const int left = std::max(0, frame.Left);
    const int right = static_cast<int>(std::min<std::int64_t>(canvasWidth, std::int64_t{frame.Left} + frame.Width));
    for (const Pass& pass : frame.Interlace ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kSequential)) {
        for (int y = pass.first; y < frame.Height; y += pass.step) {
            Check(DGifGetLine(gif.get(), row.data(), frame.Width), gif.get(), in);
            const std::int64_t canvasY = std::int64_t{frame.Top} + y;
            if (canvasY >= canvasHeight)
                continue;
            std::uint8_t* out = picture.scanLine(static_cast<int>(canvasY));
            for (int x = left; x < right; ++x)
                std::memcpy(out + static_cast<std::size_t>(x) * 3, colours[row[static_cast<std::size_t>(x - frame.Left)]], 3);
        }
    }
    RequireTrailer(data, in.pos);
    return picture;
}

} // namespace prismara
