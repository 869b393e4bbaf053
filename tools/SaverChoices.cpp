#include "tools/SaverChoices.h"

#include "engine/UCommon.h"
#include "host/FrameWait.h"
#include "host/UImageShelf.h"

#include <algorithm>
#include <numeric>
#include <limits>
#include <optional>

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
    return options.has("no-settings") ? StoredSettings{} : LoadStoredSettings();
}

std::uint8_t ChooseUnitType(const Options& options, const StoredSettings& stored)
{
    std::uint8_t unitType = 0;
    if (options.has("type"))
        unitType = static_cast<std::uint8_t>(options.integer("type", 0, 255));
    else if (stored.TransType)
        unitType = utDll;
    else
        unitType = stored.UnitType;
    if (unitType == utRandom)
        unitType = PickRandomUnitType(stored.Random);
    return unitType;
}

std::string ChoosePlugin(const Options& options, const StoredSettings& stored, std::uint8_t unitType)
{
    const std::string library = options.has("plugin") ? options.text("plugin") : stored.DllFileName;
    if (unitType == utDll && library.empty()) {
        if (options.has("type"))
            throw CommandError("--type 9 needs --plugin LIB");
        throw CommandError("the stored settings choose a plug-in conversion but name no library: give --plugin LIB");
    }
    return library;
}

std::int32_t ChooseUnitSize(const Options& options, const StoredSettings& stored)
{
    if (options.has("unit-size"))
        return static_cast<std::int32_t>(options.integer("unit-size", 1, Picture::MaxPixels));
    // As the saver scales 大きさ, whatever a hand-edited store holds; the
    // engine judges the size.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{stored.Size} * 4,
                                                               std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ChooseAspect(const Options& options, const StoredSettings& stored, std::uint8_t unitType)
{
    const std::optional<std::int64_t> given =
        options.has("aspect") ? std::optional<std::int64_t>(options.integer("aspect", -5, 5)) : std::nullopt;
    if (unitType == utShikaku)
        return static_cast<std::int32_t>(given.value_or(stored.XY));
    if (unitType == utNone)
        return static_cast<std::int32_t>(given.value_or(stored.NoneXY));
    return 0;
}

std::int32_t ChooseRotate(const Options& options, const StoredSettings& stored)
{
    if (options.has("rotate"))
        return static_cast<std::int32_t>(options.integer("rotate", std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
    return stored.Rotate;
}

bool ChooseSwitch(const Options& options, std::string_view name, bool stored)
{
    return options.flag(name).value_or(stored);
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

Picture FromFolder(const SourceFolder& folder)
{
    Picture picture;
    try {
        TImageShelf shelf(folder.folder);
        PickFromFolder(shelf, folder, picture, false);
    } catch (const EImageShelfError& e) {
        throw CommandError(folder.concern + ": " + e.what() + " (" + folder.folder + ")");
    }
    return picture;
}

std::string Given(const Options& options, std::string_view name)
{
    return "--" + std::string(name) + " " + options.text(name);
}

Picture RandomPicture()
{
    Picture picture;
    FillSourcePicture(ftRandomImage, {}, {}, picture);
    return picture;
}

} // namespace

std::optional<SourceFolder> ChooseSourceFolder(const Options& options, const StoredSettings& stored)
{
    if (options.has("source"))
        return std::nullopt;
    if (options.has("source-folder"))
        return SourceFolder{options.text("source-folder"), "--source-folder"};
    if (stored.FileType == ftImageFolder)
        return SourceFolder{stored.ImageFolderName, "the stored ImageFolderName"};
    return std::nullopt;
}

bool PickFromFolder(TImageShelf& shelf, const SourceFolder& folder, Picture& picture, bool anyPickedBefore)
{
    try {
        shelf.Pick(picture);
        return true;
    } catch (const EImageShelfError& e) {
        if (anyPickedBefore)
            return false;
        throw CommandError(folder.concern + ": " + e.what() + " (" + folder.folder + ")");
    }
}

Picture LoadSourcePicture(const Options& options, const StoredSettings& stored)
{
    if (options.has("source")) {
        const std::string& name = options.text("source");
        return name == "random" ? RandomPicture() : LoadSource(name, "--source");
    }
    if (const auto folder = ChooseSourceFolder(options, stored))
        return FromFolder(*folder);
    switch (stored.FileType) {
    case ftImageFile:
        if (stored.BmpFileName.empty())
            throw CommandError("the stored settings choose a picture file but name none: give --source FILE");
        return LoadSource(stored.BmpFileName, "the stored BmpFileName");
    default:
        return RandomPicture();
    }
}

int ChooseWeight(const Options& options, const StoredSettings& stored)
{
    return options.has("weight") ? static_cast<int>(options.integer("weight", 1, 99)) : stored.Weight;
}

FrameRate SaverFrameRate(int weight, int movePositionType)
{
    const std::int64_t wait = FrameWaitFor(weight, movePositionType);
    const std::int64_t common = std::gcd(std::int64_t{1000}, wait);
    return {1000 / common, wait / common};
}

FrameRate ParseFrameRate(std::string_view text)
{
    constexpr std::int64_t kMost = 1'000'000;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return {ParseInteger("--frame-rate", text, 1, kMost), 1};
    return {ParseInteger("--frame-rate N", text.substr(0, slash), 1, kMost),
            ParseInteger("--frame-rate D", text.substr(slash + 1), 1, kMost)};
}

std::string EngineConcern(const Options& options, int code, const Picture* source)
{
    std::string size = options.has("unit-size") ? Given(options, "unit-size") : "the stored Size";
    if (options.has("aspect"))
        size += " with " + Given(options, "aspect");
    if (code >= 1 && code <= 4)
        return size;
    if (code == 5) {
        if (!source)
            return size;
        return size + " on a source picture of " + std::to_string(source->width()) + " x " +
               std::to_string(source->height());
    }
    if (code == 6)
        return options.has("type") ? Given(options, "type") : "the stored UnitType";
    if (code >= 7 && code <= 18)
        return options.has("plugin") ? Given(options, "plugin") : "the stored DllFileName";
    return {};
}

} // namespace prismara::render
