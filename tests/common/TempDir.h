#pragma once
// The temporary folder every test program uses: a new empty folder under the
// system's temporary folder, removed with everything in it.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace prismara::test {

// Throws when no folder can be made, so that a test fails at its set-up
// instead of writing its files into the working folder.
inline std::filesystem::path MakeTempFolder(std::string_view prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    return pattern;
}

inline void RemoveTempFolder(const std::filesystem::path& path) noexcept
{
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "prismara-test") : path_(MakeTempFolder(prefix)) {}
    ~TempDir() { RemoveTempFolder(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace prismara::test
