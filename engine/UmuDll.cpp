#include "engine/UmuDll.h"

#include "engine/PluginGuard.h"

#include "pluginhost/PluginAnswer.h"

#include "platform/SysUtils.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace prismara {

namespace pa = pluginanswer;

namespace {

constexpr const char* kHostName = "prismara-plugin-host";

std::atomic<int> gCancelFd{-1};
std::atomic<bool> gCancelled{false};

// The library could never be loaded from this path, seen before a helper is
// started for nothing. Only a shortcut: the path may be changed by the time
// the helper looks, and the helper takes nothing but a regular file, opened
// once (a FIFO or a device would block or read endlessly), whatever is seen
// here.
bool CannotBeLibrary(const std::string& path)
{
    if (path.empty())
        return true;
    if (path.find('/') == std::string::npos)
        return false; // looked for along the search path by the loader
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string LimitDetail(std::int32_t value, std::int32_t limit)
{
    return texts::Fill(texts::PluginValueOverLimit, {std::to_string(value), std::to_string(limit)});
}

const char* ExportName(std::int32_t exportIndex)
{
    return exportIndex >= 0 && exportIndex < pa::kExportCount ? pa::kExportNames[exportIndex] : "?";
}

std::string ExportDetail(std::int32_t exportIndex)
{
    const char* name = ExportName(exportIndex);
    return texts::Fill(texts::PluginExport, {name});
}

bool IsExecutable(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Beside the running program first (a build tree keeps every program in one
// folder), then where it is installed. Never along PATH: what runs a plug-in
// must not depend on the environment.
std::string FindHost()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, static_cast<std::size_t>(n));
        folder.erase(folder.rfind('/') + 1);
        const std::string beside = folder + kHostName;
        if (IsExecutable(beside))
            return beside;
#ifdef PRISMARA_PLUGIN_HOST_FROM_BIN
        const std::string installed = folder + PRISMARA_PLUGIN_HOST_FROM_BIN;
        if (IsExecutable(installed))
            return installed;
#endif
    }
#ifdef PRISMARA_PLUGIN_HOST_INSTALLED
    if (IsExecutable(PRISMARA_PLUGIN_HOST_INSTALLED))
        return PRISMARA_PLUGIN_HOST_INSTALLED;
#endif
    return {};
}

// What the helper, and so the plug-in, is given of this program's
// environment: only what loading a library and computing could use. Nothing
// of the display, the session bus, the session or the user's tokens, which a
// plug-in could otherwise carry out through its map; no LD_PRELOAD or
// LD_LIBRARY_PATH, which would load other code before the filter. The
// answer limit and the test plug-ins' variables are test seams; a sanitizer
// build's helper takes the sanitizers' options.
std::vector<std::string> HelperEnvironment()
{
    std::vector<std::string> kept{"PATH=/usr/bin:/bin"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        bool keep = name == "LANG" || name.starts_with("LC_") || name == "PRISMARA_PLUGIN_LIMIT_MS" ||
                    name.starts_with("PRISMARA_TESTPLUGIN_");
#if defined(__SANITIZE_ADDRESS__)
        keep = keep || name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" || name == "LSAN_OPTIONS";
#endif
        if (keep)
            kept.emplace_back(text);
    }
    return kept;
}

std::string SignalName(int signal)
{
    const char* abbrev = ::sigabbrev_np(signal);
    return abbrev ? std::string("SIG") + abbrev : texts::Fill(texts::SignalNumber, {std::to_string(signal)});
}

std::string EndText(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGSYS)
            return texts::Fill(texts::PluginForbidden, {SignalName(signal)});
        return texts::Fill(texts::PluginCrashed, {SignalName(signal)});
    }
    return texts::Fill(texts::PluginExited, {std::to_string(WEXITSTATUS(status))});
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds{0};
}

// "5", or "0.25" for a limit shortened for tests: the seconds of the limit.
std::string LimitText(std::chrono::milliseconds limit)
{
    std::string text = std::to_string(limit.count() / 1000);
    if (const auto ms = limit.count() % 1000; ms != 0) {
        std::string fraction = std::to_string(1000 + ms).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += '.' + fraction;
    }
    return text;
}

// A started helper, killed and reaped on every way out that has not reaped it.
class HostProcess {
public:
    ~HostProcess()
    {
        if (readFd_ >= 0)
            ::close(readFd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        output_.Finish();
    }

    // Empty on success, else why not.
    std::string Start(const std::string& host, std::vector<std::string> args)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return std::string(texts::PluginHostNotStarted);
        readFd_ = fds[0];
        // Above the helper's answer descriptor, so that moving it there in the
        // child is a real dup2 that clears close-on-exec.
        int writeFd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, pa::kAnswerFd + 1);
        ::close(fds[1]);
        if (writeFd < 0)
            return std::string(texts::PluginHostNotStarted);

        // What a plug-in prints goes where this program's diagnostics go,
        // through a pipe that bounds it.
        if (!output_.Open()) {
            ::close(writeFd);
            return std::string(texts::PluginHostNotStarted);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output_.WriteFd(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output_.WriteFd(), STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, writeFd, pa::kAnswerFd);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kHostName));
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = HelperEnvironment();
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, host.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(writeFd);
        output_.CloseWriteEnd();
        if (rc != 0) {
            pid_ = -1;
            return std::string(texts::PluginHostNotStarted);
        }
        return {};
    }

    // Reads the whole answer, bounded in size and time; then the helper's end.
    // Empty on success (answer and status filled in), else why not.
    std::string Collect(std::vector<std::int32_t>& words, int& status)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit_;
        constexpr std::size_t kMaxBytes = pa::kMaxAnswerWords * sizeof(std::int32_t);
        std::vector<char> bytes(kMaxBytes + 1);
        std::size_t have = 0;
        int cancel = gCancelFd.load();
        for (;;) {
            pollfd fds[3] = {{readFd_, POLLIN, 0}, {output_.ReadFd(), POLLIN, 0}, {cancel, POLLIN, 0}};
            const int n = ::poll(fds, cancel >= 0 ? 3 : 2, static_cast<int>(Left(deadline).count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::string(texts::PluginNoWait);
            if (n == 0)
                return Timeout();
            if (cancel >= 0 && (fds[2].revents & POLLIN)) {
                gCancelled.store(true);
                return std::string(texts::PluginCallCancelled);
            }
            // A cancel descriptor that is closed or broken cannot tell
            // anything any more; the wait goes on without it.
            if (cancel >= 0 && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)))
                cancel = -1;
            // The plug-in's output is read as it comes, or the helper would
            // block on a full pipe; at its end the descriptor leaves the poll.
            if (fds[1].revents != 0)
                output_.Drain();
            if (fds[0].revents == 0)
                continue;
            const ssize_t got = ::read(readFd_, bytes.data() + have, bytes.size() - have);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
            if (have > kMaxBytes)
                return std::string(texts::PluginAnswerTooLong);
        }

        // The answer is complete once the pipe closes, which is when the
        // helper ends; only a plug-in that left something running (despite the
        // filter) could keep it longer.
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                break;
            }
            if (done < 0 && errno != EINTR)
                return std::string(texts::PluginNoWait);
            if (Left(deadline).count() == 0)
                return Timeout();
            output_.Drain();
            ::usleep(1000);
        }
        if (have % sizeof(std::int32_t) != 0)
            return std::string(texts::PluginBadAnswer);
        words.resize(have / sizeof(std::int32_t));
        if (have > 0)
            std::memcpy(words.data(), bytes.data(), have);
        return {};
    }

private:
    std::string Timeout() const
    {
        return texts::Fill(texts::PluginTimedOut, {LimitText(limit_)});
    }

    const std::chrono::milliseconds limit_ = pa::AnswerLimit();
    PluginOutput output_;
    pid_t pid_ = -1;
    int readFd_ = -1;
};

// Reads the records of an answer into `answer`; false for anything that is
// not exactly the format, in its order, within its bounds.
bool ParseAnswer(const std::vector<std::int32_t>& words, bool askMap, TPluginAnswer& answer)
{
    std::size_t at = 0;
    const auto take = [&](std::int32_t& value) {
        if (at >= words.size())
            return false;
        value = words[at++];
        return true;
    };
    std::int32_t magic = 0;
    if (!take(magic) || magic != pa::kMagic)
        return false;

    // Each record may only follow the one before it in the calling order.
    std::int32_t last = 0;
    for (;;) {
        std::int32_t tag = 0;
        if (!take(tag))
            return false;
        switch (tag) {
        case pa::tagEnd:
            return at == words.size();
        case pa::tagFault:
            if (!take(answer.Fault) || !take(answer.FaultExport))
                return false;
            if (answer.Fault < pa::faultNotLoaded || answer.Fault > pa::kLastFault || answer.FaultExport < 0 ||
                answer.FaultExport >= pa::kExportCount)
                return false;
            if (!take(tag) || tag != pa::tagEnd)
                return false;
            return at == words.size();
        case pa::tagMarker: {
            std::int32_t marker = 0;
            if (last != 0 || !take(marker))
                return false;
            answer.Marker = marker;
            break;
        }
        case pa::tagSize:
            if (!askMap || last != pa::tagMarker || !take(answer.OutWidth) || !take(answer.OutHeight))
                return false;
            answer.HasSize = true;
            break;
        case pa::tagPixels: {
            std::int32_t count = 0;
            if (last != pa::tagSize || !take(count) || count < 0)
                return false;
            // Never more than the reported image has, and that is bounded.
            const std::int64_t most = std::int64_t{answer.OutWidth} * answer.OutHeight;
            if (answer.OutWidth < pa::kMinSide || answer.OutWidth > pa::kMaxSide ||
                answer.OutHeight < pa::kMinSide || answer.OutHeight > pa::kMaxSide || count > most)
                return false;
            const std::size_t n = 2 * static_cast<std::size_t>(count);
            if (words.size() - at < n)
                return false;
            answer.Sources.assign(words.begin() + static_cast<std::ptrdiff_t>(at),
                                  words.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            break;
        }
        case pa::tagSymmetry: {
            std::int32_t symmetry = 0;
            if (last != pa::tagPixels || !take(symmetry))
                return false;
            answer.Symmetry = symmetry;
            break;
        }
        default:
            return false;
        }
        last = tag;
    }
}

} // namespace

void SetPluginWaitCancelFd(int fd)
{
    gCancelFd.store(fd);
}

int PluginWaitCancelFd()
{
    return gCancelFd.load();
}

bool PluginWaitCancelled()
{
    return gCancelled.load();
}

std::string PluginFailureDetail(const std::string& path, const std::string& why)
{
    return texts::Fill(texts::PluginFileWhy, {path, why});
}

std::string AskPlugin(const std::string& path, std::optional<Point> cutSize, TPluginAnswer& answer)
{
    answer = TPluginAnswer{};
    if (CannotBeLibrary(path)) {
        answer.Fault = pa::faultNotLoaded;
        return {};
    }
    const std::string host = FindHost();
    if (host.empty())
        return texts::Fill(texts::PluginHostMissing, {kHostName});

    std::vector<std::string> args{std::to_string(::getpid())};
    if (cutSize)
        args.insert(args.end(), {pa::kAskMap, path, std::to_string(cutSize->x), std::to_string(cutSize->y)});
    else
        args.insert(args.end(), {pa::kAskMarker, path});

    HostProcess process;
    if (std::string why = process.Start(host, std::move(args)); !why.empty())
        return why;
    std::vector<std::int32_t> words;
    int status = 0;
    if (std::string why = process.Collect(words, status); !why.empty())
        return why;
    // An answer that came from a helper that did not end cleanly counts for
    // nothing: the plug-in may have been cut off in the middle of it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || words.empty())
        return EndText(status);
    if (!ParseAnswer(words, cutSize.has_value(), answer))
        return std::string(texts::PluginBadAnswer);
    if (answer.Fault == pa::faultNoSandbox)
        return std::string(texts::PluginNoSeccomp);
    if (answer.Fault == pa::faultNoConfinement)
        return std::string(texts::PluginNoLandlock);
    return {};
}

// Only the marker is asked for here; the other exports and every limit are
// checked when the saver builds its map from the library. The library is
// loaded by the plug-in helper, as for the map, never into the dialog.
void CheckPluginDll(const std::string& fileName)
{
    TPluginAnswer answer;
    if (const std::string why = AskPlugin(fileName, std::nullopt, answer); !why.empty()) {
        ShowError(EngineError::PluginNotLoaded, PluginFailureDetail(fileName, why));
        throw EAbort();
    }
    if (answer.Fault == pa::faultNotLoaded) {
        ShowError(EngineError::PluginNotLoaded, texts::Fill(texts::PluginFile, {fileName}));
        throw EAbort();
    }
    if (answer.Fault == pa::faultMissingExport) {
        ShowError(EngineError::PluginExportMissing, texts::Fill(texts::PluginExport, {"TessellarDLL"}));
        throw EAbort();
    }
    if (answer.Fault == pa::faultNotAFunction) {
        ShowError(EngineError::PluginExportMissing, texts::Fill(texts::PluginExportNotAFunction, {"TessellarDLL"}));
        throw EAbort();
    }
    if (!answer.Marker) {
        ShowError(EngineError::PluginNotLoaded, PluginFailureDetail(fileName, std::string(texts::PluginBadAnswer)));
        throw EAbort();
    }
    if (*answer.Marker != 1)
        ShowError(EngineError::PluginUnusable, texts::ErrorMessages[Code(EngineError::PluginUnusable) - 1]);
}

void TDll::FailWith(EngineError error, std::string detail)
{
    Detail = std::move(detail);
    Fail(error);
}

void TDll::MakeMap()
{
    mapReady_ = false;
    const std::int32_t w = CutWidth;
    const std::int32_t h = CutHeight;

    FillIdentity(w, h);
    if (UseShuffle)
        ShuffleMap();

    TPluginAnswer answer;
    if (const std::string why = AskPlugin(DllPath, Point{w, h}, answer); !why.empty())
        FailWith(EngineError::PluginNotLoaded, PluginFailureDetail(DllPath, why));

    // Where the answer stops short, the fault says why; an answer that stops
    // without one is not what the helper writes.
    const auto stoppedShort = [&]() {
        if (answer.Fault == pa::faultOverrun)
            FailWith(EngineError::PluginNotLoaded, PluginFailureDetail(DllPath, texts::Fill(texts::PluginOverrun,
                                                                                   {ExportDetail(answer.FaultExport)})));
        FailWith(EngineError::PluginNotLoaded, PluginFailureDetail(DllPath, std::string(texts::PluginBadAnswer)));
    };

    switch (answer.Fault) {
    case pa::faultNotLoaded:
        FailWith(EngineError::PluginNotLoaded, texts::Fill(texts::PluginFile, {DllPath}));
    case pa::faultMissingExport:
        // All four are looked up before any is called, so a plug-in that
        // lacks one is never run at all.
        FailWith(EngineError::PluginExportMissing, ExportDetail(answer.FaultExport));
    case pa::faultNotAFunction:
        FailWith(EngineError::PluginExportMissing,
                 texts::Fill(texts::PluginExportNotAFunction, {ExportName(answer.FaultExport)}));
    default:
        break;
    }

    if (!answer.Marker)
        stoppedShort();
    // A wrong marker is only remembered: Prepare still succeeds.
    if (*answer.Marker != 1) {
        ErrorCode = Code(EngineError::PluginUnusable);
        Detail = std::string(texts::ErrorMessages[Code(EngineError::PluginUnusable) - 1]);
    }

    if (!answer.HasSize)
        stoppedShort();
    OutWidth = answer.OutWidth;
    OutHeight = answer.OutHeight;
    if (OutWidth > MaxCutSide)
        FailWith(EngineError::PluginWidthTooLarge, LimitDetail(OutWidth, MaxCutSide));
    if (OutWidth < MinCutSide)
        FailWith(EngineError::PluginWidthTooSmall, LimitDetail(OutWidth, MinCutSide));
    if (OutHeight > MaxCutSide)
        FailWith(EngineError::PluginHeightTooLarge, LimitDetail(OutHeight, MaxCutSide));
    if (OutHeight < MinCutSide)
        FailWith(EngineError::PluginHeightTooSmall, LimitDetail(OutHeight, MinCutSide));

    std::size_t next = 0;
    for (std::int32_t x = 0; x < OutWidth; ++x) {
        for (std::int32_t y = 0; y < OutHeight; ++y) {
            if (next + 2 > answer.Sources.size())
                stoppedShort();
            const std::int32_t srcX = answer.Sources[next++];
            const std::int32_t srcY = answer.Sources[next++];
            if (srcX >= w)
                FailWith(EngineError::PluginSourceXBeyond, LimitDetail(srcX, w));
            if (srcX < 0)
                FailWith(EngineError::PluginSourceXNegative, LimitDetail(srcX, 0));
            if (srcY >= h)
                FailWith(EngineError::PluginSourceYBeyond, LimitDetail(srcY, h));
            if (srcY < 0)
                FailWith(EngineError::PluginSourceYNegative, LimitDetail(srcY, 0));
            // The plug-in rearranges the (possibly shuffled) cut-out.
            OutputMap[x][y] = SourceMap[srcX][srcY];
        }
    }

    if (!answer.Symmetry)
        stoppedShort();
    Symmetry = *answer.Symmetry;
    if (Symmetry < 1 || Symmetry > 4)
        FailWith(EngineError::PluginBadSymmetry, texts::Fill(texts::PluginSymmetry, {std::to_string(Symmetry)}));

    mapReady_ = true;
}

void TDll::DrawTile()
{
    // After a failed build the reported values may be anything; there is no
    // tile to draw from them.
    if (!mapReady_)
        throw EAbort();

    const int w = OutWidth;
    const int h = OutHeight;
    const bool mirrorColumns = Symmetry == 2 || Symmetry == 4;
    const bool mirrorRows = Symmetry == 3 || Symmetry == 4;
    OutputImage.setSize(mirrorColumns ? 2 * w - 2 : w, mirrorRows ? 2 * h - 2 : h);

    RenderConverted(w, h);
    if (mirrorColumns)
        MirrorColumns(w, h);
    if (mirrorRows)
        MirrorRows(h);
}

} // namespace prismara
