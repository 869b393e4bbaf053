#pragma once
// The choices both subcommands hand the saver run: each from its option when
// the command line gives it, else from the user's stored settings (or, with
// --no-settings, from an empty store), as the saver window reads them.

#include "platform/Picture.h"
#include "run/SaverRun.h"
#include "tools/ConversionHelp.h"
#include "tools/RenderCommon.h"
#include "tools/StoredSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace prismara::render {

// The options every subcommand that follows the stored settings offers.
inline constexpr OptionInfo kSourceOption = {
    "source", "FILE|random",
    "source picture (.bmp, .jpg, .jpeg, .png, .webp, .heic, .heif, .avif, .tif, .tiff or .gif), or \"random\" for the picture the saver draws at random "
    "(640 x 480); default: the stored source (元になる画像), the random picture for an empty store"};
inline constexpr OptionInfo kSourceFolderOption = {
    "source-folder", "DIR", "take the source picture from a folder, one of its pictures at random, as the saver "
                            "does; instead of --source"};
// The unit's options, the same in both subcommands.
// The conversions they name come from the table of conversions.
inline const OptionInfo kTypeOption = {"type", "T", Frozen<&conversionhelp::TypeHelp>()};
inline const OptionInfo kRotateOption = {"rotate", "R", Frozen<&conversionhelp::RotateHelp>()};
inline const OptionInfo kPluginOption = {"plugin", "LIB", Frozen<&conversionhelp::PluginHelp>()};
inline constexpr OptionInfo kShuffleOption = {"shuffle", "",
                                              "scramble the cut-out's pixels before converting (シャッフルする)"};
inline constexpr OptionInfo kNoShuffleOption = {"no-shuffle", "", "do not, whatever the stored settings say"};
inline constexpr OptionInfo kNoShadeOffOption = {"no-shade-off", "", "do not, whatever the stored settings say"};
inline constexpr OptionInfo kNoSettingsOption = {
    "no-settings", "", "leave the stored settings out: every option not given takes the value of an empty store"};

// The paragraph of a --help text that says where the options left out come
// from in this build.
std::string StoredSettingsHelp();

// The stored settings the options fall back on: read from the store unless
// --no-settings is given. Throws CommandError for a store the saver cannot read.
StoredSettings SettingsFor(const Options& options);

// The saver's choices (SaverChoices of the stored settings) with every option
// the command line gives in place of its setting: --type (over the stored
// 変換方式 too), --plugin, --unit-size in pixels, --aspect for both free
// shapes, --rotate, --move, --move-type, --[no-]shuffle, --[no-]brightness,
// --[no-]shade-off, --source FILE|random or --source-folder DIR, --weight.
// The run makes one folder picture do for all its frames. Nothing is drawn
// or loaded here: the run does that (run/SaverRun.h).
TRunChoices ChoicesFor(const Options& options, const StoredSettings& stored);

// The command line or the stored settings ask for what the run cannot start
// with: the plug-in conversion without a library, a stored picture file
// without a name. CommandError, before the source is touched.
void CheckPlugin(const Options& options, const TRunChoices& choices);
void CheckSourceNamed(const Options& options, const TRunChoices& choices);

// Checks the source options without touching a file: at most one of --source
// and --source-folder.
void CheckSourceOptions(const Options& options);

// Called inside a handler of a failure to load the source picture: the
// failure again as CommandError naming the option or stored setting it came
// from ("--source: ...", "the stored ImageFolderName: イメージファイルが存在しません。
// (DIR)"); anything else as it was.
[[noreturn]] void RethrowSourceError(const Options& options, const TRunChoices& choices);

// The source picture alone, filled and softened by the run's own loader
// (run/SaverRun.h), its failures as RethrowSourceError says.
Picture LoadSourcePicture(const Options& options, const TRunChoices& choices);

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
// source picture is too small) also gives the size of the source, when known.
std::string EngineConcern(const Options& options, int code, std::optional<Point> sourceSize = std::nullopt);

} // namespace prismara::render
