#pragma once
// What the subcommands of prismara-render share: the option parser, value
// checks with readable complaints, error output and writing a picture file so
// that a failure leaves nothing behind.

#include "platform/Picture.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace prismara::render {

inline constexpr std::string_view ProgramName = "prismara-render";

// Anything wrong with the command line or the files it names: shown as it
// stands, and the program ends with status 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionInfo {
    std::string_view name;      // without the leading "--"
    std::string_view valueName; // empty for a switch without a value
    std::string_view help;
};

// "--name value" and "--name=value"; a switch takes no value. Unknown
// options, a missing value, a repeated option and stray words are refused.
class Options {
public:
    Options(std::span<const std::string> args, std::span<const OptionInfo> known);

    bool has(std::string_view name) const;
    // A switch that has a "no-" partner: true for --name, false for
    // --no-name, nothing when neither is given; both together are refused.
    std::optional<bool> flag(std::string_view name) const;
    // The text of a value option; throws CommandError naming it when absent.
    const std::string& text(std::string_view name) const;
    // The value as an integer in min..max.
    std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max) const;
    std::int64_t integerOr(std::string_view name, std::int64_t min, std::int64_t max, std::int64_t fallback) const;
    // "X,Y" with both parts in min..max.
    Point point(std::string_view name, int min, int max) const;
    std::uint64_t unsignedInteger(std::string_view name) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// Both subcommands take it.
inline constexpr OptionInfo kVerboseOption = {"verbose", "",
                                              "say on standard error whether a plug-in's file reads are confined"};

// The option list of a --help text, one option a line.
std::string OptionsHelp(std::span<const OptionInfo> known);

// The help texts are English and cite the settings by the names the dialogs
// give them ("kaleidoscope (万華鏡風)"). Where the dialogs speak English
// (ShownLanguage), the help cites their English names instead.
std::string WithShownSettingNames(std::string help);

std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max);

// Loads a picture file; an unreadable one becomes a CommandError that begins
// with what named it (the option, or the stored setting) and then gives the
// loader's own text, which names the file.
Picture LoadSource(const std::string& path, std::string_view concern);

// Where an output goes, open for writing. A regular file, or a new one, is
// written to a temporary beside it (made with O_EXCL under a name nobody can
// know: never through a name somebody planted) and renamed into place only
// when complete, so that a failure leaves the old file (or none). Anything
// else (a device, a FIFO, /dev/stdout and the other descriptors of /proc) is
// written in place and never removed: renaming over it would replace it with
// a regular file. The path is walked one name at a time, every symbolic link
// followed by hand, so that a link to a file not there yet makes that file
// and the link stays; but only where the kernel's protected_symlinks would
// follow it too, in every folder of the path: a link in a sticky
// world-writable folder (/tmp) that belongs to somebody else than us and the
// folder's owner is refused. The temporary is made and renamed through the
// folder found then, never by the path again.
struct OutputFile {
    std::string target;    // what ends up written: the link's target for a link
    std::string temporary; // the temporary beside target; empty when written in place
    std::FILE* file = nullptr;
    bool existed = false;  // target was there before
    int folder = -1;       // the folder of target and temporary, while a temporary is open
    std::string name;      // target's and the temporary's names in it
    std::string temporaryName;

    bool InPlace() const { return temporary.empty(); }
};

// Throws a CommandError naming `shown` when the output cannot be opened.
OutputFile OpenOutput(const std::string& path, const std::string& shown);
// The folder that an output folder path names, walked as OpenOutput walks
// a path (a stranger's link in a shared folder refused) and made where it is
// missing ("cannot create the folder ..."). True when the last folder of the
// path was made by this call.
bool MakeOutputFolder(const std::string& path);
// Closes the file and renames the temporary into place. A failure throws a
// CommandError naming `shown` and removes the temporary.
void CommitOutput(OutputFile& output, const std::string& shown);
// Closes an output that is abandoned and removes its temporary; never the
// target.
void DiscardOutput(OutputFile& output) noexcept;

// The picture as an 8-bit RGB PNG, written as OpenOutput says. Gives the file
// that the run made where there was none before (for a caller that removes
// what a failed run made), or nothing.
std::optional<std::string> WritePng(const Picture& picture, const std::string& path);

// Routes the engine's error texts to standard error, line breaks as "\n".
void InstallErrorOutput();

// An engine failure as a CommandError: what it concerns (an option with its
// value, or a stored setting), then the engine's own text: message, ":",
// code, and the detail on the next line.
[[noreturn]] void FailEngine(int code, std::string_view detail, std::string_view concern);

// A subcommand's frame: parses its options, prints its help for --help,
// otherwise runs it; any error it throws is shown after the command's name
// (line breaks as "\n"), and the program ends with status 1.
int RunSubcommand(std::string_view name, std::span<const std::string> args, std::span<const OptionInfo> known,
                  void (*printHelp)(), int (*run)(const Options&));

} // namespace prismara::render
