#include "engine/UmuDll.h"

#define TESSELLAR_HOST
#include "plugin/TessellarPlugin.h"

#include "platform/SysUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace prismara {

namespace {

// The library could never be loaded from this path. Checked before the loader
// sees it: opening a FIFO or a device as a library would block or read
// endlessly, and an empty name would give the program itself.
bool CannotBeLibrary(const std::string& path)
{
    if (path.empty())
        return true;
    if (path.find('/') == std::string::npos)
        return false; // looked for along the search path by the loader
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string LimitDetail(std::int32_t value, std::int32_t limit)
{
    return "設定値[" + std::to_string(value) + "] 制限値[" + std::to_string(limit) + "]";
}

} // namespace

TPluginLibrary::TPluginLibrary(const std::string& path)
{
    if (!CannotBeLibrary(path))
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

TPluginLibrary::~TPluginLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* TPluginLibrary::Symbol(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void TDll::FailWith(EngineError error, std::string detail)
{
    Detail = std::move(detail);
    Fail(error);
}

void TDll::MakeMap()
{
    mapReady_ = false;
    const std::int32_t w = CutWidth;
    const std::int32_t h = CutHeight;

    FillIdentity(w, h);
    if (UseShuffle)
        ShuffleMap();

    // Released when this scope ends, by return or by the abort.
    const TPluginLibrary library(DllPath);
    if (!library.Loaded())
        FailWith(EngineError::PluginNotLoaded, "ファイル[" + DllPath + "]");

    // All four are looked up before any is called, so a plug-in that lacks one
    // is never run at all.
    const auto tessellarDll = library.Find<TTessellarDLLProc>("TessellarDLL");
    if (!tessellarDll)
        FailWith(EngineError::PluginExportMissing, "関数名[TessellarDLL]");
    const auto makeImageSize = library.Find<TMakeImageSizeProc>("MakeImageSize");
    if (!makeImageSize)
        FailWith(EngineError::PluginExportMissing, "関数名[MakeImageSize]");
    const auto makeTransMethod = library.Find<TMakeTransMethodProc>("MakeTransMethod");
    if (!makeTransMethod)
        FailWith(EngineError::PluginExportMissing, "関数名[MakeTransMethod]");
    const auto symmetryType = library.Find<TSymmetryTypeProc>("SymmetryType");
    if (!symmetryType)
        FailWith(EngineError::PluginExportMissing, "関数名[SymmetryType]");

    // A wrong marker is only remembered: Prepare still succeeds.
    if (tessellarDll() != 1) {
        ErrorCode = Code(EngineError::PluginUnusable);
        Detail = "このDLLは使えません。";
    }

    makeImageSize(w, h, &OutWidth, &OutHeight);
    if (OutWidth > MaxCutSide)
        FailWith(EngineError::PluginWidthTooLarge, LimitDetail(OutWidth, MaxCutSide));
    if (OutWidth < MinCutSide)
        FailWith(EngineError::PluginWidthTooSmall, LimitDetail(OutWidth, MinCutSide));
    if (OutHeight > MaxCutSide)
        FailWith(EngineError::PluginHeightTooLarge, LimitDetail(OutHeight, MaxCutSide));
    if (OutHeight < MinCutSide)
        FailWith(EngineError::PluginHeightTooSmall, LimitDetail(OutHeight, MinCutSide));

    // A plug-in that leaves an out-parameter unwritten gets the previous
    // pixel's answer, never an undefined one.
    std::int32_t srcX = 0;
    std::int32_t srcY = 0;
    for (std::int32_t x = 0; x < OutWidth; ++x) {
        for (std::int32_t y = 0; y < OutHeight; ++y) {
            makeTransMethod(OutWidth, OutHeight, x, y, &srcX, &srcY);
            if (srcX >= w)
                FailWith(EngineError::PluginSourceXBeyond, LimitDetail(srcX, w));
            if (srcX < 0)
                FailWith(EngineError::PluginSourceXNegative, LimitDetail(srcX, 0));
            if (srcY >= h)
                FailWith(EngineError::PluginSourceYBeyond, LimitDetail(srcY, h));
            if (srcY < 0)
                FailWith(EngineError::PluginSourceYNegative, LimitDetail(srcY, 0));
            // The plug-in rearranges the (possibly shuffled) cut-out.
            OutputMap[x][y] = SourceMap[srcX][srcY];
        }
    }

    Symmetry = symmetryType();
    if (Symmetry < 1 || Symmetry > 4)
        FailWith(EngineError::PluginBadSymmetry, "変換タイプ[" + std::to_string(Symmetry) + "]");

    mapReady_ = true;
}

void TDll::DrawTile()
{
    // After a failed build the reported values may be anything; there is no
    // tile to draw from them.
    if (!mapReady_)
        throw EAbort();

    const int w = OutWidth;
    const int h = OutHeight;
    const bool mirrorColumns = Symmetry == 2 || Symmetry == 4;
    const bool mirrorRows = Symmetry == 3 || Symmetry == 4;
    OutputImage.setSize(mirrorColumns ? 2 * w - 2 : w, mirrorRows ? 2 * h - 2 : h);

    RenderConverted(w, h);
    if (mirrorColumns)
        MirrorColumns(w, h);
    if (mirrorRows)
        MirrorRows(h);
}

} // namespace prismara
