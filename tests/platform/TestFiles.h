#pragma once
// Small helpers the picture tests share: files in and out, a private temporary
// folder, and pictures built from a function of the pixel position.

#include "platform/Picture.h"
#include "tests/common/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace prismara::test {

// A fixture that is not there fails the test that wanted it with its name,
// rather than handing it an empty file to index into.
class MissingTestFile : public std::runtime_error {
public:
    explicit MissingTestFile(const std::filesystem::path& path)
        : std::runtime_error("test file missing: " + path.string() +
                             " (the decoder suites live in tests/data of the source tree)")
    {
    }
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw MissingTestFile(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path TestData(const std::string& relative)
{
    return std::filesystem::path(PRISMARA_TESTDATA_DIR) / relative;
}

// The entries of a folder of the decoder suites.
inline std::filesystem::directory_iterator TestDataFolder(const std::string& relative)
{
    const std::filesystem::path folder = TestData(relative);
    if (!std::filesystem::is_directory(folder))
        throw MissingTestFile(folder);
    return std::filesystem::directory_iterator(folder);
}

inline std::filesystem::path OwnData(const std::string& relative)
{
    return std::filesystem::path(PRISMARA_SOURCE_DIR) / "tests/platform/data" / relative;
}

using test::TempDir;

// A 24-bit picture whose pixel (x, y) is colour(x, y).
inline Picture MakePicture(int width, int height, const std::function<Colour(int, int)>& colour)
{
    Picture p(PixelFormat::pf24bit);
    p.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, colour(x, y));
    return p;
}

// The first pixel where two pictures differ, as text, or "" when they are equal.
inline std::string FirstDifference(const Picture& a, const Picture& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): %06X vs %06X", x, y, a.pixel(x, y), b.pixel(x, y));
                return text;
            }
    return "";
}

} // namespace prismara::test
