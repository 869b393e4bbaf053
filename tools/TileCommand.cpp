// prismara-render tile: cuts the rectangle at (X, Y) of a source picture, sized
// from the unit size and the aspect step as the frame composer sizes it,
// converts it once with the unit of the chosen type and writes the tile. What
// the command line leaves out comes from the stored settings, as the saver
// would use them.

#include "tools/Commands.h"
#include "tools/RenderCommon.h"
#include "tools/SaverChoices.h"

#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UMakeImage.h"
#include "engine/UMakeUnit.h"
#include "platform/SysUtils.h"
#include "run/SaverRun.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

namespace prismara::render {

namespace {

std::string aspectHelp()
{
    return "aspect step -5..5 for " + conversionhelp::AspectTypes() +
           ": each step takes 18 % off the width (A > 0) or the height (A < 0); other types ignore it (default: "
           "the stored 縦横比)";
}

const OptionInfo kTileOptions[] = {
    kSourceOption,
    kSourceFolderOption,
    kTypeOption,
    {"unit-size", "N", "edge of the square cut-out in pixels, before the aspect step (the unit accepts 32..256); "
                       "default: four times the stored 大きさ"},
    {"at", "X,Y", "top-left corner of the cut-out in the source picture"},
    {"aspect", "A", Frozen<&aspectHelp>()},
    kRotateOption,
    kPluginOption,
    kShuffleOption,
    kNoShuffleOption,
    {"shade-off", "", "soften the source picture once before cutting (ぼかす)"},
    kNoShadeOffOption,
    kNoSettingsOption,
    {"seed", "K", "fixed seed of the random generator, so that --shuffle, --source random and --type 8 repeat "
                  "themselves"},
    {"out", "TILE.png", "where the tile is written, as an 8-bit RGB PNG"},
    kVerboseOption,
    {"help", "", "show this text"},
};

void PrintTileHelp()
{
    std::ostringstream help;
    help << "Usage: " << ProgramName
              << " tile --at X,Y --out TILE.png [--source FILE|random | --source-folder DIR] [--type T]\n"
                 "       [--unit-size N] [--aspect A] [--rotate R] [--plugin LIB] [--[no-]shuffle]\n"
                 "       [--[no-]shade-off] [--no-settings] [--seed K] [--verbose]\n\n"
                 "Makes the tile that the saver makes from the cut-out at X,Y of the source picture.\n"
                 "On an engine failure the error text (message:code, and the detail on the next line)\n"
                 "goes to standard error, the status is 1 and no file is written.\n\n"
              << StoredSettingsHelp() << "\nOptions:\n"
              << OptionsHelp(kTileOptions);
    std::cout << WithShownSettingNames(help.str());
}

int RunTile(const Options& options)
{
    // Everything the command line says is checked before any file is touched.
    const std::string& outPath = options.text("out");
    // Any corner a picture can have; whether the cut-out fits is checked
    // against the picture itself once it is loaded.
    const Point at = options.point("at", 0, static_cast<int>(Picture::MaxPixels));
    CheckSourceOptions(options);
    if (options.has("type"))
        options.integer("type", 0, 255);
    if (options.has("aspect"))
        options.integer("aspect", -5, 5);
    options.flag("shuffle");
    options.flag("shade-off");
    if (options.has("seed"))
        SetRandomSeed(options.unsignedInteger("seed"));
    const StoredSettings stored = SettingsFor(options);

    // In the saver's order: the unit type (with its random choice), the unit,
    // the source picture, the shade-off.
    const TRunChoices choices = ChoicesFor(options, stored);
    const std::uint8_t unitType = ChooseUnitType(choices);
    const std::int32_t aspect = AspectFor(choices, unitType);
    CheckPlugin(options, choices);

    // Configured as the saver's composer configures its unit.
    std::unique_ptr<TMakeUnit> unit = CreateUnit(unitType, ComposerParam(choices));
    if (!unit) {
        // As the frame composer reports a unit type without a class.
        const int code = Code(EngineError::BadUnitType);
        FailEngine(code, "", EngineConcern(options, code));
    }

    CheckSourceNamed(options, choices);
    Picture source = LoadSourcePicture(options, choices);
    const Point sourceSize{source.width(), source.height()};
    const Point cut = CutSizeFor(unitType, choices.UnitSize, aspect);
    if (!unit->Prepare(cut, choices.Shuffle))
        FailEngine(unit->ErrorCode, unit->Detail, EngineConcern(options, unit->ErrorCode, sourceSize));
    if (static_cast<std::int64_t>(at.x) + cut.x > source.width() ||
        static_cast<std::int64_t>(at.y) + cut.y > source.height())
        throw CommandError("--at: the cut-out of " + std::to_string(cut.x) + " x " + std::to_string(cut.y) + " at " +
                           std::to_string(at.x) + "," + std::to_string(at.y) + " reaches past the source picture (" +
                           std::to_string(source.width()) + " x " + std::to_string(source.height()) + ")");

    // The cut-out as the composer's cut-out picture holds it.
    Picture cutImage;
    cutImage.setSize(cut.x, cut.y);
    cutImage.copyRect({0, 0, cut.x, cut.y}, source, {at.x, at.y, at.x + cut.x, at.y + cut.y});
    if (!unit->Convert(cutImage))
        FailEngine(unit->ErrorCode, unit->Detail, EngineConcern(options, unit->ErrorCode, sourceSize));
    WritePng(unit->OutputImage, outPath);
    return 0;
}

} // namespace

int RunTileCommand(std::span<const std::string> args)
{
    return RunSubcommand("tile", args, kTileOptions, PrintTileHelp, RunTile);
}

} // namespace prismara::render
