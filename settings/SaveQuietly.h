#pragma once
// What a settings record does when it is destroyed while still open: write
// itself back, and since a destructor may not throw, tell a failure on standard
// error instead. Holders that must see the failure call Close() before.

#include <cstdio>
#include <exception>

namespace prismara {

template <typename SaveFunction>
void SaveQuietly(SaveFunction&& save, const char* what) noexcept
{
    try {
        save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tessellar: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Tessellar: %s could not be saved\n", what);
    }
}

} // namespace prismara
