#pragma once
// The choices both subcommands make as the saver window makes them at its
// first activation: each from its option when the command line gives it, else
// from the user's stored settings (or, with --no-settings, from an empty store).

#include "host/UImageShelf.h"
#include "platform/Picture.h"
#include "tools/RenderCommon.h"
#include "tools/StoredSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace prismara::render {

// The options every subcommand that follows the stored settings offers.
inline constexpr OptionInfo kSourceOption = {
    "source", "FILE|random",
    "source picture (.bmp, .jpg, .jpeg or .png), or \"random\" for the picture the saver draws at random "
    "(640 x 480); default: the stored source (元になる画像), the random picture for an empty store"};
inline constexpr OptionInfo kSourceFolderOption = {
    "source-folder", "DIR", "take the source picture from a folder, one of its pictures at random, as the saver "
                            "does; instead of --source"};
inline constexpr OptionInfo kNoSettingsOption = {
    "no-settings", "", "leave the stored settings out: every option not given takes the value of an empty store"};

// The paragraph of a --help text that says where the options left out come
// from in this build.
std::string StoredSettingsHelp();

// The stored settings the options fall back on: read from the store unless
// --no-settings is given. Throws CommandError for a store the saver cannot read.
StoredSettings SettingsFor(const Options& options);

// --type, else the plug-in conversion when the stored 変換方式 says so, else
// the stored unit type; the random choice (8) is drawn here from the stored
// Random flags, as the saver draws it. Call it after the seed is set.
std::uint8_t ChooseUnitType(const Options& options, const StoredSettings& stored);

// The plug-in library: --plugin, else the stored one. For type 9 a library
// must be named somewhere.
std::string ChoosePlugin(const Options& options, const StoredSettings& stored, std::uint8_t unitType);

// --unit-size in pixels, else four times the stored 大きさ.
std::int32_t ChooseUnitSize(const Options& options, const StoredSettings& stored);

// --aspect for the two free-shape conversions, else the stored XY (type 5) or
// NoneXY (type 6); 0 for every other type.
std::int32_t ChooseAspect(const Options& options, const StoredSettings& stored, std::uint8_t unitType);

// --rotate, else the stored Rotate.
std::int32_t ChooseRotate(const Options& options, const StoredSettings& stored);

// --name / --no-name, else the stored switch.
bool ChooseSwitch(const Options& options, std::string_view name, bool stored);

// Checks the source options without touching a file: at most one of --source
// and --source-folder.
void CheckSourceOptions(const Options& options);

// The source picture: --source FILE or random, --source-folder DIR, else as
// the stored FileType says. Failures become CommandError; a folder without a
// picture gives "イメージファイルが存在しません。".
Picture LoadSourcePicture(const Options& options, const StoredSettings& stored);

// The folder the source pictures come from, when --source-folder or the stored
// FileType names one, with how an error names it.
struct SourceFolder {
    std::string folder;
    std::string concern;
};
std::optional<SourceFolder> ChooseSourceFolder(const Options& options, const StoredSettings& stored);

// The next picture of a folder source, as the saver draws it; false when the
// folder has none left (after DropPicked has taken out those the composer
// refused). A folder that cannot be listed, or that never had a picture,
// becomes CommandError, as from LoadSourcePicture.
bool PickFromFolder(TImageShelf& shelf, const SourceFolder& folder, Picture& picture, bool anyPickedBefore);

// --weight, else the stored 待ち時間 (Weight) as the saver reads it.
int ChooseWeight(const Options& options, const StoredSettings& stored);

// A rate of frames per seconds, kept as the exact fraction a video header
// writes: 100 frames in 3 seconds for Weight 3.
struct FrameRate {
    std::int64_t frames = 0;
    std::int64_t seconds = 1;
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The saver's pace: one frame every FrameWaitFor(weight, move type) ms, that
// is 1000 / wait frames a second, reduced.
FrameRate SaverFrameRate(int weight, int movePositionType);

// --frame-rate's "N" or "N/D", each a whole number from 1 to 1000000.
FrameRate ParseFrameRate(std::string_view text);

// What an engine failure of that code concerns, for the start of its message:
// the option with its value as given ("--unit-size 300", "--type 11",
// "--plugin LIB"), or the stored setting the value came from. Code 5 (the
// source picture is too small) also gives the size of the source.
std::string EngineConcern(const Options& options, int code, const Picture* source = nullptr);

} // namespace prismara::render
