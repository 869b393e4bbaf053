// How fast a frame is made, against the floor no frame can beat: writing one
// frame buffer (memset) and copying one (memcpy) of the same size. Each
// NextFrame reports its time as a multiple of that memcpy in the counter
// "x_memcpy"; bench/report.sh prints the table.

#include "effects/ImageEffect.h"
#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "platform/SysUtils.h"

#include "BenchSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace prismara;
using prismara::bench::Source;

namespace {

// Frame dimensions in pixels.
struct FrameSize {
    int w, h;
};

// Together with the two lists below, the sizes span the NextFrame runs: 2 sizes, 8 types, 3 unit
// sizes and brightness off or on make 96 benchmarks, so one more entry in a list adds a whole
// block of runs.
constexpr FrameSize kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr std::uint8_t kTypes[] = {utSankaku, utSankaku2, utTShikaku, utThTShikaku,
                                   utShikaku, utNone,     utSharp,    utRotateCompress};
constexpr int kUnitSizes[] = {32, 128, 256};

// Four bytes a pixel, so 1920 x 1080 gives 8,294,400. Both factors are widened before the product,
// which keeps the multiplication out of int.
std::size_t FrameBytes(FrameSize size)
{
    return static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h) * 4;
}

// The best of many timed copies of one frame buffer, in seconds: the yardstick
// of the ratio counters, measured once per frame size.
double MemcpySeconds(FrameSize size)
{
    // Keyed by byte count and kept for the life of the process, so every benchmark of one size
    // divides by the same yardstick; two shapes of equal area would share an entry.
    static std::map<std::size_t, double> cache;
    const std::size_t bytes = FrameBytes(size);
    if (auto it = cache.find(bytes); it != cache.end())
        return it->second;
    // Filling both buffers touches their pages before the first timed copy.
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    // Larger than a copy can take, so the first pass replaces it. Keeping the minimum drops passes
    // slowed by other work on the machine.
    double best = 1e9;
    for (int i = 0; i < 60; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        // Makes the compiler finish its pending writes before the clock is read again.
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(to.data());
    cache[bytes] = best;
    return best;
}

void BM_Memset(benchmark::State& state, FrameSize size)
{
    std::vector<std::uint8_t> buffer(FrameBytes(size), 0);
    int value = 0;
    for (auto _ : state) {
        // The fill byte changes on each pass and wraps from 255 to 0.
        std::memset(buffer.data(), ++value & 0xFF, buffer.size());
        benchmark::ClobberMemory();
    }
    // The library divides this total by the elapsed time to print a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}

void BM_Memcpy(benchmark::State& state, FrameSize size)
{
    std::vector<std::uint8_t> from(FrameBytes(size), 1), to(FrameBytes(size), 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(from.size()));
}

// Times one composer's frames after its set-up. The frame is clocked by hand as well as by the
// library, because the ratio has to be worked out inside this function.
void BM_NextFrame(benchmark::State& state, std::uint8_t type, FrameSize size, int unitSize, bool brightness)
{
    TMakeImageParam param;
    param.Rotate = 3;
    TMakeImage composer(type, param);
    // Source() builds its picture on its first call; calling it here keeps that cost out of the
    // timed loop.
    composer.SetUp({size.w, size.h}, Source(), unitSize, 5, 0, false, brightness);
    // One frame is made before timing, so work that only a first frame does stays out of the mean.
    composer.NextFrame();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        composer.NextFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(composer.FrameImage.bits());
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    // The mean frame time over the best copy time: 6 ms against 2 ms gives 3. The yardstick is
    // taken after the loop, so its 60 copies never fall inside the library's own timing.
    state.counters["x_memcpy"] = perFrame / MemcpySeconds(size);
    // The tile size is read back from the unit, since unitSize is only what was asked for.
    state.counters["tile_w"] = composer.Unit->OutputImage.width();
    state.counters["tile_h"] = composer.Unit->OutputImage.height();
}

// The brightness pass alone on the largest cut-out, and the same pass done
// the plain way through TRgb for every pixel, for comparison.
Picture BrightnessCutOut()
{
    Picture cut(PixelFormat::pf24bit);
    cut.setSize(256, 256);
    // Both rectangles are 256 x 256 (356 - 100), so pixels are copied without scaling, and the
    // window fits inside the 640 x 480 source.
    cut.copyRect({0, 0, 256, 256}, Source(), {100, 100, 356, 356});
    return cut;
}

// ChangeBrightness reads SourceImage and writes ResultImage, so one SetImage before the loop is
// enough and no pass works on the output of the one before.
void BM_ChangeBrightness256(benchmark::State& state)
{
    const Picture cut = BrightnessCutOut();
    TImageEffect effect;
    effect.SetImage(cut);
    double v = 0.29;
    for (auto _ : state) {
        effect.ChangeBrightness(v);
        // Alternating the sign times both directions, toward white and toward black.
        v = -v;
        benchmark::DoNotOptimize(effect.ResultImage.bits());
    }
    // One item is one pixel, 65,536 a pass, so the brightness benchmarks compare directly by items
    // per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 256);
}

void BM_ChangeBrightness256_FlatBlack(benchmark::State& state)
{
    // The hardest picture for the fast pass: every pixel's red and green tie
    // exactly at 0.3 (255 * 0.3 = 76.5).
    Picture cut(PixelFormat::pf24bit);
    cut.setSize(256, 256);
    cut.brushColour = 0;
    cut.fillRect({0, 0, 256, 256});
    TImageEffect effect;
    effect.SetImage(cut);
    for (auto _ : state) {
        // The amount keeps its sign here: at -0.3 black stays exactly 0 and nothing ties. At 0.3
        // the first pixel of a call fills the tie cache and the rest are answered from it.
        effect.ChangeBrightness(0.3);
        benchmark::DoNotOptimize(effect.ResultImage.bits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 256);
}

void BM_ChangeBrightness256_WithSetImage(benchmark::State& state)
{
    // What the composer does per frame: copy in, change, copy back out.
    Picture cut = BrightnessCutOut();
    TImageEffect effect;
    double v = 0.29;
    for (auto _ : state) {
        effect.SetImage(cut);
        effect.ChangeBrightness(v);
        // The result becomes the next input, so the sign flip below matters: a luma of 0 goes to
        // 0.29, then to 0.71 * 0.29, about 0.21, whereas a constant 0.29 would drive the picture
        // to white.
        cut.assign(effect.GetResultImage());
        v = -v;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 256);
}

// Calls ReferencePixel directly, with neither the fast arithmetic nor the tie cache. SetImage must
// come first, because it gives ResultImage the rows written here; the offset 3 * x steps over
// 24-bit pixels.
void BM_ChangeBrightness256_PerPixelReference(benchmark::State& state)
{
    const Picture cut = BrightnessCutOut();
    TImageEffect effect;
    effect.SetImage(cut);
    double v = 0.29;
    for (auto _ : state) {
        for (int y = 0; y < 256; ++y) {
            const std::uint8_t* src = effect.SourceImage.scanLine(y);
            std::uint8_t* dst = effect.ResultImage.scanLine(y);
            for (int x = 0; x < 256; ++x)
                effect.ReferencePixel(src + 3 * x, dst + 3 * x, v);
        }
        v = -v;
        benchmark::DoNotOptimize(effect.ResultImage.bits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 256);
}

// Forms the size part of a benchmark name, such as 1920x1080.
std::string SizeName(FrameSize size)
{
    return std::to_string(size.w) + "x" + std::to_string(size.h);
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags, such as the name filter, out of argv, so it has to precede
    // the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ChangeBrightness/256x256", BM_ChangeBrightness256)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ChangeBrightness/256x256/flat_black_ties", BM_ChangeBrightness256_FlatBlack)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ChangeBrightness/256x256/with_copies", BM_ChangeBrightness256_WithSetImage)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ChangeBrightness/256x256/per_pixel_reference",
                                 BM_ChangeBrightness256_PerPixelReference)
        ->Unit(benchmark::kMicrosecond);
    for (FrameSize size : kSizes) {
        // The name is a temporary string that the library copies; size is stored with the
        // benchmark and passed on after the state.
        benchmark::RegisterBenchmark(("Memset/" + SizeName(size)).c_str(), BM_Memset, size)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Memcpy/" + SizeName(size)).c_str(), BM_Memcpy, size)
            ->Unit(benchmark::kMicrosecond);
        // to_string promotes the 8-bit type to int, so the name carries its number and not a
        // character.
        for (std::uint8_t type : kTypes)
            for (int unitSize : kUnitSizes)
                for (bool brightness : {false, true})
                    benchmark::RegisterBenchmark(("NextFrame/" + SizeName(size) + "/type:" + std::to_string(type) +
                                                  "/unit:" + std::to_string(unitSize) +
                                                  "/brightness:" + (brightness ? "on" : "off"))
                                                     .c_str(),
                                                 BM_NextFrame, type, size, unitSize, brightness)
                        ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
