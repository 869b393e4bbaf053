// What running plug-ins in their own helper process costs. The set-up of the
// plug-in conversion with orb01 through the helper (start it, load the
// library under the filter, ask for every pixel, read the answer back, check
// it) against the same questions asked of the library loaded into this
// process, as the saver did before. Frames never involve the library: the
// last benchmark makes frames of the plug-in conversion, whose cost does not
// depend on where the map came from.

#define TESSELLAR_HOST
#include "plugin/TessellarPlugin.h"

#include "engine/UMakeImage.h"
#include "engine/UMakeUnit.h"
#include "engine/UmuDll.h"
#include "platform/SysUtils.h"

#include "BenchSource.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace prismara;
using prismara::bench::Source;

namespace {

// orb01 beside this program, as in the build tree.
std::string Orb01()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    path.erase(path.rfind('/') + 1);
    return path + "orb01.so";
}

void BM_PluginSetUp_Helper(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    auto unit = std::make_unique<TDll>();
    unit->DllPath = Orb01();
    for (auto _ : state) {
        if (!unit->Prepare({side, side}, false)) {
            state.SkipWithError(("set-up failed: " + unit->Detail).c_str());
            return;
        }
        benchmark::DoNotOptimize(unit->OutputMap);
    }
}

// The questions of a set-up asked in this process: load, look up, call in
// the calling order with the same checks, fill the same map, unload.
void BM_PluginSetUp_InProcess(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const std::string path = Orb01();
    auto map = std::make_unique<std::int32_t[]>(TMakeUnit::OutputMapWidth * TMakeUnit::OutputMapHeight);
    for (auto _ : state) {
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            state.SkipWithError("orb01 does not load");
            return;
        }
        const auto marker = reinterpret_cast<TTessellarDLLProc>(::dlsym(library, "TessellarDLL"));
        const auto size = reinterpret_cast<TMakeImageSizeProc>(::dlsym(library, "MakeImageSize"));
        const auto trans = reinterpret_cast<TMakeTransMethodProc>(::dlsym(library, "MakeTransMethod"));
        const auto symmetry = reinterpret_cast<TSymmetryTypeProc>(::dlsym(library, "SymmetryType"));
        bool ok = marker && size && trans && symmetry && marker() == 1;
        std::int32_t w = 0, h = 0;
        if (ok)
            size(side, side, &w, &h);
        ok = ok && w >= 32 && w <= 256 && h >= 32 && h <= 256;
        std::int32_t sx = 0, sy = 0;
        for (std::int32_t x = 0; ok && x < w; ++x)
            for (std::int32_t y = 0; ok && y < h; ++y) {
                trans(w, h, x, y, &sx, &sy);
                ok = sx >= 0 && sx < side && sy >= 0 && sy < side;
                map[static_cast<std::size_t>(x) * TMakeUnit::OutputMapHeight + static_cast<std::size_t>(y)] =
                    sx * 256 + sy;
            }
        ok = ok && symmetry() == 4;
        ::dlclose(library);
        if (!ok) {
            state.SkipWithError("orb01 answered wrongly");
            return;
        }
        benchmark::DoNotOptimize(map.get());
    }
}

void BM_PluginNextFrame1080p(benchmark::State& state)
{
    TMakeImageParam param;
    param.DllFileName = Orb01();
    TMakeImage composer(utDll, param);
    try {
        composer.SetUp({1920, 1080}, Source(), static_cast<std::int32_t>(state.range(0)), 5, 0, false, false);
        composer.NextFrame();
    } catch (const EAbort&) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        composer.NextFrame();
        benchmark::DoNotOptimize(composer.FrameImage.bits());
    }
}

} // namespace

BENCHMARK(BM_PluginSetUp_Helper)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginSetUp_InProcess)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginNextFrame1080p)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
