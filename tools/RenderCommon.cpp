#include "tools/RenderCommon.h"

#include "engine/EngineTexts.h"
#include "platform/Language.h"
#include "platform/Text.h"

#include "engine/PluginGuard.h"
#include "engine/UCommon.h"
#include "platform/PictureIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace prismara::render {

namespace {

const OptionInfo* FindOption(std::span<const OptionInfo> known, std::string_view name)
{
    for (const OptionInfo& option : known)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::string Dashed(std::string_view name)
{
    return "--" + std::string(name);
}

// The saver's texts break lines with "\r\n"; a terminal wants "\n".
std::string TerminalLines(std::string_view text)
{
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

} // namespace

Options::Options(std::span<const std::string> args, std::span<const OptionInfo> known)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            throw CommandError("unexpected argument \"" + arg + "\" (options begin with --)");
        std::string_view body = std::string_view(arg).substr(2);
        std::string_view name = body;
        std::string value;
        bool inlineValue = false;
        if (const auto eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            value = std::string(body.substr(eq + 1));
            inlineValue = true;
        }
        const OptionInfo* option = FindOption(known, name);
        if (!option)
            throw CommandError("unknown option " + Dashed(name) + " (see --help)");
        if (values_.count(name))
            throw CommandError(Dashed(name) + " is given twice");
        if (option->valueName.empty()) {
            if (inlineValue)
                throw CommandError(Dashed(name) + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                throw CommandError(Dashed(name) + " needs a value " + std::string(option->valueName));
            value = args[++i];
        }
        values_.emplace(std::string(name), std::move(value));
    }
}

bool Options::has(std::string_view name) const
{
    return values_.find(name) != values_.end();
}

std::optional<bool> Options::flag(std::string_view name) const
{
    const std::string negative = "no-" + std::string(name);
    const bool on = has(name);
    const bool off = has(negative);
    if (on && off)
        throw CommandError(Dashed(name) + " and " + Dashed(negative) + " contradict each other");
    if (!on && !off)
        return std::nullopt;
    return on;
}

const std::string& Options::text(std::string_view name) const
{
    const auto it = values_.find(name);
    if (it == values_.end())
        throw CommandError(Dashed(name) + " is required (see --help)");
    return it->second;
}

std::int64_t Options::integer(std::string_view name, std::int64_t min, std::int64_t max) const
{
    return ParseInteger(Dashed(name), text(name), min, max);
}

std::int64_t Options::integerOr(std::string_view name, std::int64_t min, std::int64_t max,
                                std::int64_t fallback) const
{
    return has(name) ? integer(name, min, max) : fallback;
}

Point Options::point(std::string_view name, int min, int max) const
{
    const std::string& value = text(name);
    const auto comma = value.find(',');
    if (comma == std::string::npos)
        throw CommandError(Dashed(name) + " must be two numbers X,Y, not \"" + value + "\"");
    const std::string option = Dashed(name);
    return {static_cast<int>(ParseInteger(option + " X", std::string_view(value).substr(0, comma), min, max)),
            static_cast<int>(ParseInteger(option + " Y", std::string_view(value).substr(comma + 1), min, max))};
}

std::uint64_t Options::unsignedInteger(std::string_view name) const
{
    const std::string& value = text(name);
    std::uint64_t result = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, result);
    if (value.empty() || ec != std::errc() || ptr != end)
        throw CommandError(Dashed(name) + " must be a whole number from 0 to " +
                           std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not \"" + value + "\"");
    return result;
}

std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min, std::int64_t max)
{
    std::string_view digits = text;
    // from_chars takes no plus sign; a user may well write one.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        throw CommandError(std::string(option) + " must be a whole number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", not \"" + std::string(text) + "\"");
    return value;
}

std::string WithShownSettingNames(std::string help)
{
    if (ShownLanguage() == Language::Japanese)
        return help;
    // The names as the dialogs show them, longest first where one holds
    // another; the conversions as their list names them.
    static constexpr Text kSettingNames[] = {
        {"元になる画像", "Source picture"}, {"画像変更間隔", "Picture change interval"},
        {"シャッフルする", "Shuffle"},       {"明るさ変更", "Brightness"},
        {"スライドショー", "Slide show"},    {"変換方式", "Conversion"},
        {"待ち時間", "Weight"},              {"縦横比", "Aspect ratio"},
        {"大きさ", "Size"},                  {"ぼかす", "Soften"},
        {"直線", "Straight"},                {"曲線", "Curve"},
    };
    const auto replace = [&help](std::string_view japanese, std::string_view english) {
        for (std::size_t at = help.find(japanese); at != std::string::npos;
             at = help.find(japanese, at + english.size()))
            help.replace(at, japanese.size(), english);
    };
    for (const Text& name : texts::UnitTypeNames)
        replace(name.japanese, name.english);
    for (const Text& name : kSettingNames)
        replace(name.japanese, name.english);
    return help;
}

std::string OptionsHelp(std::span<const OptionInfo> known)
{
    constexpr std::size_t indent = 22;
    constexpr std::size_t lineWidth = 79;
    // Columns counted in characters, not bytes: the help names the
    // conversions by their Japanese list texts.
    auto columns = [](std::string_view text) {
        std::size_t n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    std::string out;
    for (const OptionInfo& option : known) {
        // Appended piece by piece: GCC 12 at -O3 sees a bogus overlap in
        // "  " + std::string&& (-Wrestrict, its bug 105329).
        std::string line(2, ' ');
        line += Dashed(option.name);
        if (!option.valueName.empty()) {
            line += ' ';
            line += option.valueName;
        }
        if (line.size() < indent)
            line.resize(indent, ' ');
        else
            line += "\n" + std::string(indent, ' ');
        std::size_t used = columns(line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1));
        const std::string help = WithShownSettingNames(std::string(option.help));
        std::string_view rest = help;
        bool first = true;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            if (!first && used + 1 + columns(word) > lineWidth) {
                line += "\n" + std::string(indent, ' ');
                used = indent;
            } else if (!first) {
                line += ' ';
                ++used;
            }
            line += word;
            used += columns(word);
            first = false;
        }
        out += line + "\n";
    }
    return out;
}

Picture LoadSource(const std::string& path, std::string_view concern)
{
    Picture picture;
    try {
        LoadPictureFile(path, picture);
    } catch (const std::exception& e) {
        throw CommandError(std::string(concern) + ": " + e.what());
    }
    return picture;
}

namespace {

[[noreturn]] void FailOutput(const std::string& shown, const std::string& why)
{
    throw CommandError("cannot write " + shown + ": " + why);
}

[[noreturn]] void FailOutputErrno(const std::string& shown, int error)
{
    FailOutput(shown, std::error_code(error, std::generic_category()).message());
}

// The kernel's protected_symlinks: in a sticky folder that everybody may
// write to, a link is followed only when it is the follower's own or the
// folder owner's. Anyone can plant a link in /tmp; we do not follow a
// stranger's, whatever the system's setting.
void CheckLinkMayBeFollowed(const std::filesystem::path& link, const struct stat& linkInfo, const std::string& shown)
{
    const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0)
        return; // then the write fails on its own
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid)
        FailOutput(shown, "the symbolic link " + link.string() + " belongs to another user (uid " +
                              std::to_string(linkInfo.st_uid) + ") and lies in the shared folder " + folder.string() +
                              ", where links of others are not followed");
}

bool OnProc(const std::filesystem::path& folder)
{
    struct statfs info {};
    constexpr long procMagic = 0x9fa0; // PROC_SUPER_MAGIC
    return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.f_type == procMagic;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

OutputFile InPlace(const std::string& target, int flags, const std::string& shown)
{
    OutputFile output;
    output.target = target;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
    if (fd < 0)
        FailOutputErrno(shown, errno);
    output.file = ::fdopen(fd, "wb");
    if (!output.file) {
        const int error = errno;
        ::close(fd);
        FailOutputErrno(shown, error);
    }
    // A reader that goes away (a FIFO's) is a write error reported as such,
    // not a signal that ends the process unexplained.
    std::signal(SIGPIPE, SIG_IGN);
    return output;
}

} // namespace

OutputFile OpenOutput(const std::string& path, const std::string& shown)
{
    namespace fs = std::filesystem;
    // Links are followed by hand, so that a link to a file not yet there
    // creates that file rather than replacing the link. Bounded like the
    // system's own resolution.
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (hops == 40)
            FailOutputErrno(shown, ELOOP);
        CheckLinkMayBeFollowed(target, info, shown);
        // The descriptors of /proc (/dev/stdout, /dev/fd/N) name what they
        // are open on, which only the kernel can reopen.
        if (OnProc(target.parent_path()))
            return InPlace(target.string(), O_TRUNC, shown);
        std::error_code error;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            FailOutput(shown, error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }

    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        FailOutputErrno(shown, errno);
    if (exists && S_ISDIR(info.st_mode))
        FailOutputErrno(shown, EISDIR);
    if (exists && !S_ISREG(info.st_mode))
        return InPlace(target.string(), O_NOFOLLOW, shown);

    OutputFile output;
    output.target = target.string();
    std::string temporary = output.target + ".part-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        FailOutputErrno(shown, errno);
    output.temporary = temporary;
    // The permissions of the file it replaces, or those of any new file.
    if (::fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode()) != 0 || !(output.file = ::fdopen(fd, "wb"))) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        FailOutputErrno(shown, error);
    }
    return output;
}

void CommitOutput(OutputFile& output, const std::string& shown)
{
    std::FILE* file = output.file;
    output.file = nullptr;
    if (file && std::fclose(file) != 0) {
        const int error = errno;
        DiscardOutput(output);
        FailOutputErrno(shown, error);
    }
    if (output.InPlace())
        return;
    if (std::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
        const int error = errno;
        DiscardOutput(output);
        FailOutputErrno(shown, error);
    }
    output.temporary.clear();
}

void DiscardOutput(OutputFile& output) noexcept
{
    if (output.file)
        std::fclose(output.file);
    output.file = nullptr;
    if (!output.InPlace())
        ::unlink(output.temporary.c_str());
    output.temporary.clear();
}

std::optional<std::string> WritePng(const Picture& picture, const std::string& path)
{
    OutputFile output = OpenOutput(path, path);
    struct stat before {};
    const bool existed = ::lstat(output.target.c_str(), &before) == 0;
    try {
        SavePng(picture, output.file, path);
    } catch (const std::exception& e) {
        DiscardOutput(output);
        throw CommandError("cannot write " + path + ": " + e.what());
    }
    const bool inPlace = output.InPlace();
    CommitOutput(output, path);
    if (existed || inPlace)
        return std::nullopt;
    return output.target;
}

void InstallErrorOutput()
{
    SetErrorPresenter([](const std::string& text) { std::cerr << TerminalLines(text) << '\n'; });
}

void FailEngine(int code, std::string_view detail, std::string_view concern)
{
    std::string text = ErrorText(code, detail);
    if (!concern.empty())
        text = std::string(concern) + ": " + text;
    throw CommandError(text);
}

int RunSubcommand(std::string_view name, std::span<const std::string> args, std::span<const OptionInfo> known,
                  void (*printHelp)(), int (*run)(const Options&))
{
    try {
        const Options options(args, known);
        if (options.has("help")) {
            printHelp();
            return 0;
        }
        if (options.has("verbose"))
            std::cerr << ProgramName << ": " << PluginConfinementNote() << '\n';
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << ProgramName << ' ' << name << ": " << TerminalLines(e.what()) << '\n';
        return 1;
    }
}

} // namespace prismara::render
