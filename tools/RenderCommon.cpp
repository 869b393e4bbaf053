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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <random>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace prismara::render {

namespace {

// The result points into the caller's table, so it is valid as long as that table; an unknown name
// gives nullptr.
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
        // Only the '\r' of a "\r\n" pair is dropped, so "a\r\nb" becomes "a\nb"; a lone '\r' is
        // kept.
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
        // Three characters are the least an option can have, so a bare "-" or "--" is refused here
        // too.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            throw CommandError("unexpected argument \"" + arg + "\" (options begin with --)");
        std::string_view body = std::string_view(arg).substr(2);
        std::string_view name = body;
        std::string value;
        bool inlineValue = false;
        // Only the first '=' separates name and value: "--out=a=b" gives the name "out" and the
        // value "a=b".
        if (const auto eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            value = std::string(body.substr(eq + 1));
            inlineValue = true;
        }
        const OptionInfo* option = FindOption(known, name);
        if (!option)
            throw CommandError("unknown option " + Dashed(name) + " (see --help)");
        // A repeated option is an error rather than the last one winning, so values_ holds at most
        // one value per name.
        if (values_.count(name))
            throw CommandError(Dashed(name) + " is given twice");
        if (option->valueName.empty()) {
            // Even an empty value counts, so "--shuffle=" is refused just as "--shuffle=1" is.
            if (inlineValue)
                throw CommandError(Dashed(name) + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                throw CommandError(Dashed(name) + " needs a value " + std::string(option->valueName));
            // The next argument is taken whatever it looks like, which is what lets "--y4m -" and
            // "--aspect -5" work. Advancing i keeps it from being parsed as an option itself.
            value = args[++i];
        }
        values_.emplace(std::string(name), std::move(value));
    }
}

bool Options::has(std::string_view name) const
{
    return values_.find(name) != values_.end();
}

// Three outcomes: true for --name, false for --no-name, and nullopt when neither is given, so that
// a caller can tell "off" from "not said". The option table must list both forms, or the parser
// refuses the negative one.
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

// The fallback is returned as it is, without the range check that a given value must pass.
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
    // The text splits at the first comma, so "3,4" gives 3 and 4, while "1,2,3" leaves "2,3" for
    // Y, which ParseInteger refuses.
    const std::string option = Dashed(name);
    return {static_cast<int>(ParseInteger(option + " X", std::string_view(value).substr(0, comma), min, max)),
            static_cast<int>(ParseInteger(option + " Y", std::string_view(value).substr(comma + 1), min, max))};
}

// Separate from ParseInteger because its range goes beyond std::int64_t. No sign is accepted,
// neither plus nor minus.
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
    // Both bounds are allowed values. The test on ptr demands that the whole text was read, so
    // "12px" fails instead of giving 12; a number too large for 64 bits is caught through ec.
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
    for (const Text& name : UnitTypeListTexts)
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

// Takes the error as a number, not from errno, since cleaning up before the call may overwrite
// errno.
[[noreturn]] void FailOutputErrno(const std::string& shown, int error)
{
    FailOutput(shown, std::error_code(error, std::generic_category()).message());
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t slash = path.find('/', begin);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return parts;
}

// The kernel's protected_symlinks: in a sticky folder that everybody may
// write to, a link is followed only when it is the follower's own or the
// folder owner's. Anyone can plant a link in /tmp; we do not follow a
// stranger's, whatever the system's setting, and that in every folder of the
// path, not only for its last name (the kernel's rule covers every link it
// follows; a system that has it turned off covers none).
void CheckLinkMayBeFollowed(const std::string& link, const struct stat& linkInfo, const std::string& folder,
                            int folderFd, const std::string& shown)
{
    struct stat folderInfo {};
    if (::fstat(folderFd, &folderInfo) != 0)
        FailOutputErrno(shown, errno);
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid)
        FailOutput(shown, "the symbolic link " + link + " belongs to another user (uid " +
                              std::to_string(linkInfo.st_uid) + ") and lies in the shared folder " +
                              (folder.empty() ? std::string(".") : folder) + ", where links of others are not followed");
}

bool OnProc(int folderFd)
{
    struct statfs info {};
    constexpr long procMagic = 0x9fa0; // PROC_SUPER_MAGIC
    return ::fstatfs(folderFd, &info) == 0 && info.f_type == procMagic;
}

mode_t NewFileMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives new
    // files the mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Where a path leads, found one name at a time through descriptors, each
// link followed by hand and judged (CheckLinkMayBeFollowed) wherever it is
// met: in the path itself or in what a link points to. Nothing is looked up
// by the whole path again afterwards, so a name changed meanwhile in a folder
// already passed cannot lead elsewhere. Bounded like the system's own
// resolution.
struct Place {
    Descriptor folder;      // where `name` lies (O_PATH)
    std::string name;       // the last name: no link, or nothing there yet
    std::string shown;      // the path as it was walked
    bool exists = false;
    struct stat info {};    // when it exists
    std::string procRest;   // set when the rest lies on /proc: the kernel's to resolve
};

class PathWalk {
public:
    PathWalk(const std::string& path, const std::string& shown) : shown_(shown)
    {
        Restart(path);
        pending_ = Components(path);
        std::reverse(pending_.begin(), pending_.end());
    }

    // The next folder on the way; false when only the last name is left
    // (`name` then holds it). A folder that is not there yet is made when
    // `make` is set.
    bool NextFolder(std::string& name, bool make, bool* made = nullptr)
    {
        for (;;) {
            if (pending_.empty()) {
                name.clear();
                return false;
            }
            name = pending_.back();
            pending_.pop_back();
            if (name == ".")
                continue;
            // The descriptors of /proc (/dev/stdout, /dev/fd/N) name what
            // they are open on, which only the kernel can reopen.
            if (OnProc(folder_.Get())) {
                std::string rest = name;
                for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
                    rest += "/" + *it;
                pending_.clear();
                procRest_ = rest;
                return false;
            }
            if (pending_.empty())
                return false;
            Descriptor next(::openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            bool madeHere = false;
            if (next.Get() < 0 && errno == ENOENT && make) {
                if (::mkdirat(folder_.Get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                    FailMake(Joined(where_, name), errno);
                madeHere = errno != EEXIST;
                next = Descriptor(::openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            }
            if (next.Get() < 0)
                FailOutputErrno(shown_, errno);
            if (Follow(name, next))
                continue;
            struct stat info {};
            if (::fstat(next.Get(), &info) != 0)
                FailOutputErrno(shown_, errno);
            if (!S_ISDIR(info.st_mode)) {
                if (wantFolder_ && pending_.size() == 1 && pending_.front() == ".")
                    throw CommandError(shown_ + " is not a folder");
                FailOutputErrno(shown_, ENOTDIR);
            }
            folder_ = std::move(next);
            where_ = Joined(where_, name);
            if (made)
                *made = madeHere;
            return true;
        }
    }

    // The last name, links followed: what the path leads to.
    Place Last()
    {
        Place place;
        for (;;) {
            std::string name;
            while (NextFolder(name, false)) {
            }
            place.shown = Joined(where_, name);
            if (!procRest_.empty()) {
                place.procRest = procRest_;
                place.shown = Joined(where_, procRest_);
                break;
            }
            if (name.empty() || name == "..")
                FailOutputErrno(shown_, EISDIR);
            Descriptor last(::openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (last.Get() < 0 && errno != ENOENT)
                FailOutputErrno(shown_, errno);
            if (last.Get() >= 0 && Follow(name, last))
                continue;
            place.name = name;
            place.exists = last.Get() >= 0;
            if (place.exists && ::fstat(last.Get(), &place.info) != 0)
                FailOutputErrno(shown_, errno);
            break;
        }
        place.folder = std::move(folder_);
        return place;
    }

    // The folder the whole path names, made where it is missing; true when
    // the last one was made.
    bool MakeFolder()
    {
        bool made = false;
        std::string name;
        while (NextFolder(name, true, &made)) {
        }
        if (!procRest_.empty() || name.empty() || name == "..") {
            if (!procRest_.empty())
                FailOutput(shown_, "not a folder");
            return made;
        }
        // The last name as a folder too: pushed back and walked like the others.
        wantFolder_ = true;
        pending_.push_back(".");
        pending_.push_back(name);
        while (NextFolder(name, true, &made)) {
        }
        return made;
    }

private:
    void Restart(const std::string& path)
    {
        const bool absolute = !path.empty() && path.front() == '/';
        folder_ = Descriptor(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder_.Get() < 0)
            FailOutputErrno(shown_, errno);
        where_ = absolute ? "/" : "";
    }

    // When `fd` (opened from `name` without following) is a link: judged,
    // read, and its target put in front of what is still to walk.
    bool Follow(const std::string& name, const Descriptor& fd)
    {
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0)
            FailOutputErrno(shown_, errno);
        if (!S_ISLNK(info.st_mode))
            return false;
        if (++hops_ > 40)
            FailOutputErrno(shown_, ELOOP);
        CheckLinkMayBeFollowed(Joined(where_, name), info, where_, folder_.Get(), shown_);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(fd.Get(), "", target.data(), target.size());
        if (length < 0)
            FailOutputErrno(shown_, errno);
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target.front() == '/')
            Restart(target);
        std::vector<std::string> parts = Components(target);
        pending_.insert(pending_.end(), parts.rbegin(), parts.rend());
        return true;
    }

    [[noreturn]] void FailMake(const std::string& folder, int error) const
    {
        throw CommandError("cannot create the folder " + folder + ": " +
                           std::error_code(error, std::generic_category()).message());
    }

    std::string shown_;
    Descriptor folder_;
    std::string where_;
    std::vector<std::string> pending_; // the names still to walk, the next one last
    std::string procRest_;
    int hops_ = 0;
    bool wantFolder_ = false; // the path's last name is to be a folder
};

OutputFile InPlace(Place& place, int flags, const std::string& shown)
{
    OutputFile output;
    output.target = place.shown;
    const std::string& name = place.procRest.empty() ? place.name : place.procRest;
    const int fd = ::openat(place.folder.Get(), name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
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

// A temporary beside the target under a name nobody can know, made with
// O_EXCL, so never through a name somebody planted.
int MakeTemporary(int folder, const std::string& name, std::string& temporaryName)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail(6, 'x');
        for (char& c : tail)
            c = letters[random() % (sizeof letters - 1)];
        temporaryName = name + ".part-" + tail;
        const int fd = ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

OutputFile OpenOutput(const std::string& path, const std::string& shown)
{
    // Links are followed by hand, so that a link to a file not yet there
    // creates that file rather than replacing the link.
    Place place = PathWalk(path, shown).Last();
    if (!place.procRest.empty())
        return InPlace(place, O_TRUNC, shown);
    if (place.exists && S_ISDIR(place.info.st_mode))
        FailOutputErrno(shown, EISDIR);
    if (place.exists && !S_ISREG(place.info.st_mode))
        return InPlace(place, O_NOFOLLOW, shown);

    OutputFile output;
    output.target = place.shown;
    output.existed = place.exists;
    std::string temporaryName;
    const int fd = MakeTemporary(place.folder.Get(), place.name, temporaryName);
    if (fd < 0)
        FailOutputErrno(shown, errno);
    output.temporary = Joined(place.shown.substr(0, place.shown.size() - place.name.size()), temporaryName);
    output.folder = place.folder.Release();
    output.name = place.name;
    output.temporaryName = temporaryName;
    // The permissions of the file it replaces, or those of any new file.
    if (::fchmod(fd, place.exists ? (place.info.st_mode & 07777) : NewFileMode()) != 0 ||
        !(output.file = ::fdopen(fd, "wb"))) {
        const int error = errno;
        ::close(fd);
        DiscardOutput(output);
        FailOutputErrno(shown, error);
    }
    return output;
}

bool MakeOutputFolder(const std::string& path)
{
    return PathWalk(path, path).MakeFolder();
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
    if (::renameat(output.folder, output.temporaryName.c_str(), output.folder, output.name.c_str()) != 0) {
        const int error = errno;
        DiscardOutput(output);
        FailOutputErrno(shown, error);
    }
    output.temporary.clear();
    ::close(output.folder);
    output.folder = -1;
}

void DiscardOutput(OutputFile& output) noexcept
{
    if (output.file)
        std::fclose(output.file);
    output.file = nullptr;
    if (!output.InPlace() && output.folder >= 0)
        ::unlinkat(output.folder, output.temporaryName.c_str(), 0);
    output.temporary.clear();
    if (output.folder >= 0)
        ::close(output.folder);
    output.folder = -1;
}

std::optional<std::string> WritePng(const Picture& picture, const std::string& path)
{
    OutputFile output = OpenOutput(path, path);
    const bool existed = output.existed;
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

// Never returns normally: the engine's error text, with the concern and a colon in front when
// there is one, leaves as a CommandError.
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
        // Parsing comes first, so a wrong option is reported even beside --help, whereas --help
        // wins over a missing required option, which only run would notice.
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
