#include "platform/PictureIO.h"

#include "platform/PictureTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace prismara {

namespace {

// No picture we can decode needs a file this large; a larger one is refused
// before it is read rather than filling the memory.
constexpr std::uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::vector<std::uint8_t> readWholeFile(const std::string& path)
{
    if (path.empty())
        throw PictureError(std::string(texts::NoPictureFile));
    FileDescriptor file;
    // O_NONBLOCK so that opening a FIFO cannot wait for a writer; the file is
    // refused below unless it is a regular file.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            throw PictureError(texts::Fill(texts::PictureFileMissing, {path}));
        throw PictureError(texts::Fill(texts::PictureFileCannotOpen, {path, std::strerror(err)}));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw PictureError(texts::Fill(texts::PictureFileCannotRead, {path, std::strerror(errno)}));
    if (S_ISDIR(info.st_mode))
        throw PictureError(texts::Fill(texts::PictureIsFolder, {path}));
    if (!S_ISREG(info.st_mode))
        throw PictureError(texts::Fill(texts::PictureNotRegular, {path}));
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes)
        throw PictureError(texts::Fill(texts::PictureFileTooLarge, {path, std::to_string(kMaxFileBytes)}));

    std::vector<std::uint8_t> data(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.fd, data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw PictureError(texts::Fill(texts::PictureFileCannotRead, {path, std::strerror(errno)}));
        if (got == 0)
            break; // the file shrank while we read it: decode what there is
        filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    return data;
}

Picture decode(std::span<const std::uint8_t> data, PictureFileFormat format)
{
    switch (format) {
    case PictureFileFormat::Bitmap: return DecodeBmp(data);
    case PictureFileFormat::Jpeg: return DecodeJpeg(data);
    case PictureFileFormat::Png: return DecodePng(data);
    case PictureFileFormat::Webp: return DecodeWebp(data);
    case PictureFileFormat::Heif: return DecodeHeif(data);
    case PictureFileFormat::Tiff: return DecodeTiff(data);
    case PictureFileFormat::Gif: return DecodeGif(data);
    }
    throw PictureError("unknown picture format"); // not reached: every enumerator is handled above
}

std::optional<PictureFileFormat> FormatOfName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = path.substr(dot);
    // ASCII only: a locale's idea of upper case has no say in a file name.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static constexpr std::pair<std::string_view, PictureFileFormat> kEndings[] = {
        {".bmp", PictureFileFormat::Bitmap}, {".jpg", PictureFileFormat::Jpeg},  {".jpeg", PictureFileFormat::Jpeg},
        {".png", PictureFileFormat::Png},    {".webp", PictureFileFormat::Webp}, {".heic", PictureFileFormat::Heif},
        {".heif", PictureFileFormat::Heif},  {".avif", PictureFileFormat::Heif}, {".tif", PictureFileFormat::Tiff},
        {".tiff", PictureFileFormat::Tiff},  {".gif", PictureFileFormat::Gif}};
    for (const auto& [ending, format] : kEndings)
        if (extension == ending)
            return format;
    return std::nullopt;
}

} // namespace

bool IsPictureFileName(const std::string& name)
{
    return FormatOfName(name).has_value();
}

PictureFileFormat PictureFormatFromName(const std::string& path)
{
    if (const auto format = FormatOfName(path))
        return *format;
    throw PictureError(texts::Fill(texts::PictureWrongExtension, {path}));
}

void LoadPictureFile(const std::string& path, Picture& target)
{
    LoadPictureAs(path, PictureFormatFromName(path), target);
}

void LoadPictureAs(const std::string& path, PictureFileFormat format, Picture& target)
{
    const std::vector<std::uint8_t> data = readWholeFile(path);
    Picture picture;
    try {
        picture = decode(data, format);
    } catch (const PictureError& e) {
        throw PictureError(texts::Fill(texts::PictureCannotDecode, {path}) + "\r\n" + e.what());
    }
    // The picture keeps its own brush and pen: they belong to its canvas, not to
    // the file.
    const Colour brush = target.brushColour;
    const Colour pen = target.penColour;
    target = std::move(picture);
    target.brushColour = brush;
    target.penColour = pen;
}

} // namespace prismara
