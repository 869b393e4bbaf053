// JPEG through libjpeg(-turbo): grey, colour, progressive, CMYK and YCCK, all
// coming out as 8-bit blue, green, red. libjpeg reports errors by longjmp, so the
// function that calls it keeps its C++ objects in a state record owned by its
// caller and creates none of its own after setjmp.

#include "platform/PictureDecoding.h"
#include "platform/PictureIO.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <string_view>
#include <vector>

namespace prismara {

namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// picture; a real one has about ten. More than this is an attack on our time.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    // A refusal of our own, already in the user's words; otherwise the text
    // is libjpeg's, shown as the detail of a sentence chosen by its code.
    std::string ownText;
};

[[noreturn]] void abortDecoding(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    abortDecoding(cinfo);
}

// Warnings are what libjpeg says about damaged data it can step over, and they
// are let pass; but a file that ends early, or a scan that ends before the
// picture its header declares, is an error here, not a picture whose rest
// libjpeg makes up. (Otherwise a few hundred bytes claiming 16384 x 4096 pixels
// would decode into a quarter of a gigabyte of grey.)
extern "C" void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        abortDecoding(cinfo);
    if (level < 0)
        ++cinfo->err->num_warnings;
}

extern "C" void jpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
        errors->ownText = texts::Fill(texts::JpegTooManyScans, {std::to_string(kMaxScans)});
        std::longjmp(errors->jump, 1);
    }
}

struct DecodeState {
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    Picture picture;
    std::vector<std::uint8_t> cmyk;
    std::string sizeError;
};

void cmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted)
{
    // Adobe writes CMYK inverted (0 is full ink), and so does nearly everyone
    // after it; a file without Adobe's marker is taken as plain CMYK.
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

// Returns false with state.errors.message or state.sizeError filled in.
bool decodeInto(jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> data, DecodeState& state)
{
    if (setjmp(state.errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    state.progress.progress_monitor = jpegProgress;
    cinfo.progress = &state.progress;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    try {
        CheckDecodedSize("JPEG", cinfo.image_width, cinfo.image_height);
    } catch (const PictureError& e) {
        state.sizeError = e.what();
        return false;
    }
    const bool fourChannel = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (fourChannel)
        cinfo.out_color_space = JCS_CMYK;
    else if (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr ||
             cinfo.jpeg_color_space == JCS_RGB)
        cinfo.out_color_space = JCS_EXT_BGR;
    else
        ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    state.picture = NewDecodedPicture("JPEG", width, height);
    if (fourChannel)
        state.cmyk.resize(static_cast<std::size_t>(width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = fourChannel ? state.cmyk.data() : state.picture.scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            ERREXIT(&cinfo, JERR_BAD_STATE);
        if (fourChannel)
            cmykRowToBgr(state.cmyk.data(), state.picture.scanLine(y), width, cinfo.saw_Adobe_marker != 0);
    }
    // Up to EOI, so that a file cut short after its last row is still an error.
    jpeg_finish_decompress(&cinfo);
    return true;
}

std::string_view SentenceFor(int code)
{
    switch (code) {
    case JERR_NO_SOI:
        return texts::JpegNotJpeg;
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        return texts::JpegCutShort;
    default:
        return texts::JpegDamaged;
    }
}

} // namespace

Picture DecodeJpeg(std::span<const std::uint8_t> data)
{
    if (data.empty())
        throw PictureError(std::string(texts::JpegEmpty));
    DecodeState state;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&state.errors.pub);
    state.errors.pub.error_exit = jpegErrorExit;
    state.errors.pub.emit_message = jpegEmitMessage;
    bool ok = false;
    try {
        ok = decodeInto(cinfo, data, state);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    if (!state.sizeError.empty())
        throw PictureError(state.sizeError);
    if (!ok && !state.errors.ownText.empty())
        throw PictureError(state.errors.ownText);
    if (!ok)
        throw PictureError(texts::Fill(SentenceFor(state.errors.pub.msg_code), {state.errors.message}));
    return std::move(state.picture);
}

} // namespace prismara
