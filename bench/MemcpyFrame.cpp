// The yardstick of bench/saver-cpu.sh: the median time of one memcpy of a
// frame buffer of width x height 32-bit pixels, in milliseconds, on one line.
//
//   MemcpyFrame WIDTH HEIGHT [COPIES]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT [COPIES]\n", argv[0]);
        return 2;
    }
    const long width = std::strtol(argv[1], nullptr, 10);
    const long height = std::strtol(argv[2], nullptr, 10);
    const long copies = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 41;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || copies <= 0 || copies > 100000) {
        std::fprintf(stderr, "%s: sizes 1..16384, copies 1..100000\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // Both buffers written first, so no copy pays for the kernel's first touch.
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    std::vector<double> times;
    for (long i = 0; i < copies + 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i >= 3)
            times.push_back(ms);
        from[static_cast<std::size_t>(i) % bytes] ^= 1; // not the same copy every time
    }
    benchmark::DoNotOptimize(to.data());
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
