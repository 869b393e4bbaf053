// prismara-render tile: cuts the rectangle at (X, Y) of a source picture, sized
// from the unit size and the aspect step as the frame composer sizes it,
// converts it once with the unit of the chosen type and writes the tile.

#include "tools/Commands.h"
#include "tools/RenderCommon.h"

#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UMakeUnit.h"
#include "engine/UmuDll.h"
#include "engine/UmuRotateCompress.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>

namespace prismara::render {

namespace {

constexpr OptionInfo kTileOptions[] = {
    {"source", "FILE", "source picture: .bmp, .jpg, .jpeg or .png"},
    {"type", "T",
     "unit type: 1 kaleidoscope (万華鏡風), 2 carpet (絨毯風), 3 table cloth (テーブルクロス風), "
     "4 tile (タイル風), 5 rectangle (長方形), 6 unconverted (無変換), 7 flower (花柄), "
     "9 plug-in (--plugin), 10 distorted square (歪四角)"},
    {"unit-size", "N", "edge of the square cut-out in pixels, before the aspect step (the unit accepts 32..256)"},
    {"at", "X,Y", "top-left corner of the cut-out in the source picture"},
    {"aspect", "A", "aspect step -5..5 for types 5 and 6: each step takes 18 % off the width (A > 0) "
                    "or the height (A < 0); other types ignore it (default 0)"},
    {"rotate", "R", "angle factor of type 10, any 32-bit number (default 3); other types ignore it"},
    {"plugin", "LIB", "plug-in library for type 9; other types ignore it"},
    {"shuffle", "", "scramble the cut-out's pixels before converting"},
    {"seed", "K", "fixed seed of the random generator, so that --shuffle repeats itself"},
    {"out", "TILE.png", "where the tile is written, as an 8-bit RGB PNG"},
    {"help", "", "show this text"},
};

void PrintTileHelp()
{
    std::cout << "Usage: " << ProgramName
              << " tile --source FILE --type T --unit-size N --at X,Y [--aspect A] [--rotate R]\n"
                 "       [--plugin LIB] [--shuffle] [--seed K] --out TILE.png\n\n"
                 "Makes the tile that the saver makes from the cut-out at X,Y of the source picture.\n"
                 "On an engine failure the error text (message:code, and the detail on the next line)\n"
                 "goes to standard error, the status is 1 and no file is written.\n\nOptions:\n"
              << OptionsHelp(kTileOptions);
}

int RunTile(const Options& options)
{
    // Everything the command line says is checked before any file is touched.
    const std::string& sourcePath = options.text("source");
    const std::string& outPath = options.text("out");
    const auto unitType = static_cast<std::uint8_t>(options.integer("type", 0, 255));
    const auto unitSize = static_cast<std::int32_t>(options.integer("unit-size", 1, Picture::MaxSide));
    const Point at = options.point("at", 0, Picture::MaxSide);
    const auto aspect = static_cast<std::int32_t>(options.integerOr("aspect", -5, 5, 0));
    const auto rotate = static_cast<std::int32_t>(options.integerOr("rotate", std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max(), 3));
    const bool shuffle = options.has("shuffle");
    if (unitType == utDll && !options.has("plugin"))
        throw CommandError("--type 9 needs --plugin LIB");
    if (options.has("seed"))
        SetRandomSeed(options.unsignedInteger("seed"));

    std::unique_ptr<TMakeUnit> unit = CreateUnitForType(unitType);
    if (!unit && unitType == utDll)
        throw CommandError("plug-in conversions (type 9) are not available in this build yet");
    if (!unit) {
        // As the frame composer reports a unit type without a class.
        ReportEngineError(6, "");
        return 1;
    }
    if (auto* rotating = dynamic_cast<TRotateCompress*>(unit.get()))
        rotating->Rotate = rotate;
    if (auto* plugin = dynamic_cast<TDll*>(unit.get()))
        plugin->DllPath = options.text("plugin");

    const Picture source = LoadSource(sourcePath);
    const Point cut = CutSizeFor(unitType, unitSize, aspect);
    if (!unit->Prepare(cut, shuffle)) {
        ReportEngineError(unit->ErrorCode, unit->Detail);
        return 1;
    }
    if (static_cast<std::int64_t>(at.x) + cut.x > source.width() ||
        static_cast<std::int64_t>(at.y) + cut.y > source.height())
        throw CommandError("the cut-out of " + std::to_string(cut.x) + " x " + std::to_string(cut.y) + " at " +
                           std::to_string(at.x) + "," + std::to_string(at.y) + " reaches past the source picture (" +
                           std::to_string(source.width()) + " x " + std::to_string(source.height()) + ")");

    // The cut-out as the composer's cut-out picture holds it.
    Picture cutImage;
    cutImage.setSize(cut.x, cut.y);
    cutImage.copyRect({0, 0, cut.x, cut.y}, source, {at.x, at.y, at.x + cut.x, at.y + cut.y});
    if (!unit->Convert(cutImage)) {
        ReportEngineError(unit->ErrorCode, unit->Detail);
        return 1;
    }
    WritePng(unit->OutputImage, outPath);
    return 0;
}

} // namespace

int RunTileCommand(std::span<const std::string> args)
{
    try {
        const Options options(args, kTileOptions);
        if (options.has("help")) {
            PrintTileHelp();
            return 0;
        }
        return RunTile(options);
    } catch (const CommandError& e) {
        std::cerr << ProgramName << " tile: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << ProgramName << " tile: " << e.what() << '\n';
        return 1;
    }
}

} // namespace prismara::render
