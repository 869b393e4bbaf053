/*
 * Lays the command line over the stored settings and turns failures into messages that name the
 * option or setting at fault. A subcommand takes its settings from SettingsFor, merges them in
 * ChoicesFor and passes the result on to the checks, the source loader and EngineConcern. No state
 * is kept here: messages are worded by asking the options again whether a value was given, so the
 * same Options object has to accompany the choices throughout. CheckSourceOptions belongs before
 * ChoicesFor, which does not itself refuse two sources.
 */
#include "tools/SaverChoices.h"

#include "engine/UCommon.h"
#include "pictures/UImageShelf.h"
#include "run/FrameWait.h"

#include <limits>
#include <numeric>

namespace prismara::render {

std::string StoredSettingsHelp()
{
    if (!ReadsStoredSettings())
        return "This build has no Qt and does not read the stored settings: every option left out takes the\n"
               "value of an empty store, as a fresh installation of the saver would.\n";
    return "Every option left out takes the value the saver itself would use, from the stored settings\n"
           "(now " +
           StoredSettingsFileName() +
           "); the store is only read, never written.\n"
           "A store the saver cannot read is an error; --no-settings leaves it out.\n";
}

StoredSettings SettingsFor(const Options& options)
{
    // With --no-settings the store is not opened at all, so a store that cannot be read does not
    // stop the run.
    return options.has("no-settings") ? StoredSettings{} : LoadStoredSettings();
}

TRunChoices ChoicesFor(const Options& options, const StoredSettings& stored)
{
    TRunChoices choices = SaverChoices(stored);
    // The range check comes before the narrowing cast, so 256 is refused rather than wrapping
    // round to 0. The other casts below rely on their ranges in the same way.
    if (options.has("type"))
        choices.UnitType = static_cast<std::uint8_t>(options.integer("type", 0, 255));
    if (options.has("plugin"))
        choices.PluginFile = options.text("plugin");
    // The upper bound is only a rough limit. A size such as 300 passes here and is left for the
    // unit to judge; EngineConcern then words the complaint.
    if (options.has("unit-size"))
        choices.UnitSize = static_cast<std::int32_t>(options.integer("unit-size", 1, Picture::MaxPixels));
    // One option sets both fields, so the step holds whichever of the two the unit type uses.
    if (options.has("aspect"))
        choices.XY = choices.NoneXY = static_cast<std::int32_t>(options.integer("aspect", -5, 5));
    if (options.has("rotate"))
        choices.Rotate = static_cast<std::int32_t>(options.integer("rotate", std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max()));
    // A hand-edited store may hold any movement; the saver hands it on as it
    // is, and so does the tool.
    if (options.has("move"))
        choices.MoveAmount = static_cast<std::int32_t>(options.integer("move", 1, 10));
    if (options.has("move-type"))
        choices.MovePositionType = static_cast<std::uint8_t>(options.integer("move-type", 0, 2));
    // An absent switch gives no value and keeps the stored one; --no-shuffle gives false, which
    // does replace a stored true.
    choices.Shuffle = options.flag("shuffle").value_or(choices.Shuffle);
    choices.Brightness = options.flag("brightness").value_or(choices.Brightness);
    choices.ShadeOff = options.flag("shade-off").value_or(choices.ShadeOff);
    if (options.has("source")) {
        const std::string& name = options.text("source");
        // Only the exact word counts: a picture file called "random" can still be reached as
        // "./random". The stored file name is cleared for the random picture, so none lingers in
        // the choices.
        choices.FileType = name == "random" ? ftRandomImage : ftImageFile;
        choices.BmpFileName = name == "random" ? std::string() : name;
    } else if (options.has("source-folder")) {
        choices.FileType = ftImageFolder;
        choices.ImageFolderName = options.text("source-folder");
    }
    if (options.has("weight"))
        choices.Weight = static_cast<int>(options.integer("weight", 1, 99));
    choices.Reload = false;
    return choices;
}

void CheckPlugin(const Options& options, const TRunChoices& choices)
{
    // Looks at the type as chosen, before any random draw replaces it.
    if (choices.UnitType != utDll || !choices.PluginFile.empty())
        return;
    if (options.has("type"))
        throw CommandError("--type 9 needs --plugin LIB");
    throw CommandError("the stored settings choose a plug-in conversion but name no library: give --plugin LIB");
}

void CheckSourceNamed(const Options& options, const TRunChoices& choices)
{
    if (choices.FileType == ftImageFile && choices.BmpFileName.empty() && !options.has("source"))
        throw CommandError("the stored settings choose a picture file but name none: give --source FILE");
}

void CheckSourceOptions(const Options& options)
{
    if (options.has("source") && options.has("source-folder"))
        throw CommandError("give at most one of --source and --source-folder");
    if (options.has("source") && options.text("source").empty())
        throw CommandError("--source needs a file name or \"random\"");
    if (options.has("source-folder") && options.text("source-folder").empty())
        throw CommandError("--source-folder needs a folder");
}

namespace {

std::string Given(const Options& options, std::string_view name)
{
    return "--" + std::string(name) + " " + options.text(name);
}

} // namespace

void RethrowSourceError(const Options& options, const TRunChoices& choices)
{
    // Rethrowing the current exception lets the handlers sort it by type. Outside a handler this
    // statement would end the program through std::terminate.
    try {
        throw;
    } catch (const EImageShelfError& e) {
        // A rethrow from here leaves the function and is not caught by the handler below, so a
        // shelf error without a folder source keeps its type.
        if (choices.FileType != ftImageFolder)
            throw;
        const std::string concern = options.has("source-folder") ? "--source-folder" : "the stored ImageFolderName";
        throw CommandError(concern + ": " + e.what() + " (" + choices.ImageFolderName + ")");
    } catch (const std::exception& e) {
        if (choices.FileType != ftImageFile)
            throw;
        const std::string concern = options.has("source") ? "--source" : "the stored BmpFileName";
        throw CommandError(concern + ": " + e.what());
    }
}

Picture LoadSourcePicture(const Options& options, const TRunChoices& choices)
{
    try {
        return prismara::LoadSourcePicture(choices);
    } catch (...) {
        // Does not return, so the function needs no value after it.
        RethrowSourceError(options, choices);
    }
}

FrameRate SaverFrameRate(int weight, int movePositionType)
{
    const std::int64_t wait = FrameWaitFor(weight, movePositionType);
    // For a wait of 30 ms the common divisor is 10, which gives 100 frames in 3 seconds exactly,
    // with no rounding.
    const std::int64_t common = std::gcd(std::int64_t{1000}, wait);
    return {1000 / common, wait / common};
}

FrameRate ParseFrameRate(std::string_view text)
{
    constexpr std::int64_t kMost = 1'000'000;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return {ParseInteger("--frame-rate", text, 1, kMost), 1};
    // The fraction is kept as typed: "50/2" gives 50 and 2, not 25 and 1.
    return {ParseInteger("--frame-rate N", text.substr(0, slash), 1, kMost),
            ParseInteger("--frame-rate D", text.substr(slash + 1), 1, kMost)};
}

std::string EngineConcern(const Options& options, int code, std::optional<Point> sourceSize)
{
    // Given throws for an absent option, hence the test first. With both options the text reads
    // "--unit-size 300 with --aspect 2"; a stored aspect is not mentioned.
    std::string size = options.has("unit-size") ? Given(options, "unit-size") : "the stored Size";
    if (options.has("aspect"))
        size += " with " + Given(options, "aspect");
    // Compares a range of codes, so the cut errors must stay contiguous in EngineError, with no
    // unrelated code between these two.
    if (code >= Code(EngineError::CutTooLarge) && code <= Code(EngineError::CutWidthOdd))
        return size;
    if (code == Code(EngineError::SourceTooSmall)) {
        if (!sourceSize)
            return size;
        return size + " on a source picture of " + std::to_string(sourceSize->x) + " x " +
               std::to_string(sourceSize->y);
    }
    if (code == Code(EngineError::BadUnitType))
        return options.has("type") ? Given(options, "type") : "the stored UnitType";
    if (IsPluginError(code))
        return options.has("plugin") ? Given(options, "plugin") : "the stored DllFileName";
    // Any other code has no option or setting to blame, and the caller gets an empty text.
    return {};
}

} // namespace prismara::render
