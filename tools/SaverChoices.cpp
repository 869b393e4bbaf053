#include "tools/SaverChoices.h"

#include "engine/UCommon.h"
#include "host/UImageShelf.h"

#include <algorithm>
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
        return static_cast<std::int32_t>(options.integer("unit-size", 1, Picture::MaxSide));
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

Picture FromFolder(const std::string& folder)
{
    Picture picture;
    try {
        TImageShelf shelf(folder);
        shelf.Pick(picture);
    } catch (const EImageShelfError& e) {
        throw CommandError(std::string(e.what()) + " (" + folder + ")");
    }
    return picture;
}

Picture RandomPicture()
{
    Picture picture;
    FillSourcePicture(ftRandomImage, {}, {}, picture);
    return picture;
}

} // namespace

Picture LoadSourcePicture(const Options& options, const StoredSettings& stored)
{
    if (options.has("source")) {
        const std::string& name = options.text("source");
        return name == "random" ? RandomPicture() : LoadSource(name);
    }
    if (options.has("source-folder"))
        return FromFolder(options.text("source-folder"));
    switch (stored.FileType) {
    case ftImageFile:
        if (stored.BmpFileName.empty())
            throw CommandError("the stored settings choose a picture file but name none: give --source FILE");
        return LoadSource(stored.BmpFileName);
    case ftImageFolder:
        return FromFolder(stored.ImageFolderName);
    default:
        return RandomPicture();
    }
}

} // namespace prismara::render
