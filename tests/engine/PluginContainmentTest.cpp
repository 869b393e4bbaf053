// What a hostile plug-in cannot reach from the real plug-in helper: other
// processes of the same user (through signals the kernel would send on its
// behalf), the machine's memory and process table, time once nobody waits
// for it, the disk through its output, and files and memory it has no
// business reading. Each attack is a test plug-in built from
// plugin/testplugins/testplugin.c.

#include "engine/UmuDll.h"

#include "engine/PluginGuard.h"

#include "PluginTestSupport.h"
#include "pluginhost/PluginAnswer.h"
#include "tests/common/PluginLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace prismara {
namespace {

using namespace plugintest;
using namespace std::chrono_literals;

constexpr const char* kForbidden =
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(SIGSYS)";

const std::string kHelper = kBinDir + "/prismara-plugin-host";

// Asks a plug-in through the real helper: the marker alone, as the settings
// dialog does, or everything for a 64 x 48 cut-out, as a set-up does. The
// detail of error 7, or empty when an answer came back.
std::string Ask(const std::string& plugin, bool markerOnly)
{
    TPluginAnswer answer;
    return AskPlugin(TestPlugin(plugin), markerOnly ? std::nullopt : std::optional<Point>(Point{64, 48}), answer);
}

// A process of the same user that minds its own business until it is told
// to end.
class Bystander {
public:
    Bystander()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (;;)
                ::pause();
        }
    }
    ~Bystander()
    {
        if (pid_ > 0)
            EndedBy();
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;

    pid_t Pid() const { return pid_; }

    // Ends it with SIGTERM and says which signal it died of: SIGTERM if it
    // was still alive, SIGKILL if someone had killed it meanwhile.
    int EndedBy()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

struct AttackCase {
    const char* plugin;
    bool markerOnly;
};

std::ostream& operator<<(std::ostream& out, const AttackCase& c)
{
    return out << c.plugin << (c.markerOnly ? " (marker)" : " (map)");
}

// A pipe whose owner is another process, with SIGKILL as its signal and
// O_ASYNC on, has the kernel kill that process at the next write; leases and
// directory notices are the same kind of request. Whichever step comes first
// ends the helper, and the bystander lives on.
class SignalsThroughADescriptor : public ::testing::TestWithParam<AttackCase> {};

TEST_P(SignalsThroughADescriptor, EndTheHelperAndTheBystanderLives)
{
    const AttackCase& c = GetParam();
    Bystander bystander;
    ASSERT_GT(bystander.Pid(), 0);
    ::setenv("PRISMARA_TESTPLUGIN_VICTIM", std::to_string(bystander.Pid()).c_str(), 1);
    const std::string why = Ask(c.plugin, c.markerOnly);
    ::unsetenv("PRISMARA_TESTPLUGIN_VICTIM");
    EXPECT_EQ(why, kForbidden);
    // Time for a signal on its way to arrive.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(bystander.EndedBy(), SIGTERM);
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, SignalsThroughADescriptor,
    ::testing::Values(AttackCase{"signal_via_setown", false}, AttackCase{"signal_via_setsig", false},
                      AttackCase{"signal_via_async", false}, AttackCase{"signal_via_setown_ex", false},
                      AttackCase{"signal_via_lease", false}, AttackCase{"signal_via_notify", false},
                      // The settings dialog asks only the marker.
                      AttackCase{"signal_via_setown", true},
                      AttackCase{"signal_via_setown_in_constructor", true},
                      AttackCase{"signal_via_setown_in_constructor", false}),
    [](const ::testing::TestParamInfo<AttackCase>& info) {
        return std::string(info.param.plugin) + (info.param.markerOnly ? "_marker" : "_map");
    });

// The descriptor flags a loader and a C library use still work, and a lock
// on a file fails without ending anything.
TEST(PluginContainment, DescriptorFlagsALibraryUsesStillWork)
{
    TPluginAnswer answer;
    ASSERT_EQ(AskPlugin(TestPlugin("fcntl_allowed"), Point{64, 48}, answer), "");
    EXPECT_EQ(answer.Fault, 0);
    EXPECT_EQ(answer.Marker, std::optional<std::int32_t>(1));
    EXPECT_EQ(answer.Symmetry, std::optional<std::int32_t>(4));
}

// Mappings without end, of the kinds the data bound does not see (shared
// anonymous ones, ones that grow down): the plug-in gets at most the address
// space bound's 512 MiB, where it would otherwise get gigabytes within the
// time limit. It reports how much it got as its marker.
class MappingsWithoutEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(MappingsWithoutEnd, StopAtTheAddressSpaceBound)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build's plug-in helper has no bound on its address space";
#endif
    TPluginAnswer answer;
    ASSERT_EQ(AskPlugin(TestPlugin(GetParam()), std::nullopt, answer), "");
    ASSERT_TRUE(answer.Marker.has_value());
    const std::int32_t mebibytes = *answer.Marker;
    EXPECT_LE(mebibytes, 512);
    // What the helper itself takes leaves most of it.
    EXPECT_GE(mebibytes, 400);
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Plugins, MappingsWithoutEnd, ::testing::Values("maps_shared", "maps_growsdown"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A stack inherited without a bound, and a plug-in that grows it without end:
// it meets the helper's own stack bound and crashes there, rather than
// growing over the address space until the time limit.
TEST(PluginContainment, AStackGrownWithoutEndMeetsTheHelpersBound)
{
    // The program's own stack bound, whatever it is, reaches the helper as
    // no bound at all.
    rlimit saved {};
    ::getrlimit(RLIMIT_STACK, &saved);
    rlimit unbounded = saved;
    unbounded.rlim_cur = saved.rlim_max;
    ::setrlimit(RLIMIT_STACK, &unbounded);
    const std::string why = Ask("hog_stack", false);
    ::setrlimit(RLIMIT_STACK, &saved);
    EXPECT_EQ(why, "プラグインが異常終了しました(SIGSEGV)");
    EXPECT_TRUE(NoChildLeft());
}

// The interface is four plain calls: the first thread a plug-in starts, by
// whichever call, ends the helper, so no number of them can fill the
// machine's process table.
class ThreadsWithoutEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadsWithoutEnd, EndTheHelperAtTheFirst)
{
    EXPECT_EQ(Ask(GetParam(), false), kForbidden);
    EXPECT_EQ(Ask(GetParam(), true), kForbidden);
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Plugins, ThreadsWithoutEnd,
                         ::testing::Values("threads_pthread", "threads_clone", "threads_clone3"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The helper started by hand, as the programs start it: the answer pipe on
// descriptor 3, standard input from /dev/null.
pid_t StartHelper(const std::vector<std::string>& args)
{
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(answer[1], pluginanswer::kAnswerFd);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>("prismara-plugin-host")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(kHelper.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(answer[0]);
    ::close(answer[1]);
    return pid;
}

// The helper's end, if it comes within `wait`; else it is killed and there
// is none.
std::optional<int> EndWithin(pid_t pid, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

constexpr int kOrphaned = 3;

std::vector<std::string> SleeperQuestion(pid_t parent)
{
    return {std::to_string(parent), pluginanswer::kAskMap, TestPlugin("sleeps"), "64", "64"};
}

// A helper whose parent is not the program that started it (that program
// was killed before the helper could tie its end to it, and someone else
// adopted it) ends before it loads anything. The plug-in here would sleep for
// ever, taking no processor time that a bound could catch.
TEST(PluginContainment, AHelperWhoseParentIsAnotherEndsAtOnce)
{
    // A process that has ended and been reaped.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const pid_t claimed : {pid_t{1}, gone}) {
        CallLog log;
        const pid_t helper = StartHelper(SleeperQuestion(claimed));
        ASSERT_GT(helper, 0);
        const std::optional<int> status = EndWithin(helper, 3s);
        ASSERT_TRUE(status.has_value()) << "the helper claiming parent " << claimed << " did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == kOrphaned) << *status;
        EXPECT_TRUE(log.Lines().empty());
    }
    // The same question from its real parent goes as far as the plug-in.
    const pid_t helper = StartHelper(SleeperQuestion(::getpid()));
    EXPECT_FALSE(EndWithin(helper, 300ms).has_value());
}

// The program killed with SIGKILL just after starting the helper: before or
// after the helper tied its end to the program's, the helper ends. This
// process adopts the orphans, so it can wait for them.
TEST(PluginContainment, AHelperEndsWhenItsProgramIsKilledAtTheStart)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int orphaned = 0;
    int killed = 0;
    for (int round = 0; round < 20; ++round) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t program = ::fork();
        if (program == 0) {
            const pid_t helper = StartHelper(SleeperQuestion(::getpid()));
            if (::write(report[1], &helper, sizeof helper) != sizeof helper)
                ::_exit(1);
            ::kill(::getpid(), SIGKILL);
        }
        ::close(report[1]);
        pid_t helper = -1;
        ASSERT_EQ(::read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
        ::close(report[0]);
        ::waitpid(program, nullptr, 0);
        const std::optional<int> status = EndWithin(helper, 3s);
        ASSERT_TRUE(status.has_value()) << "round " << round << ": the orphaned helper went on";
        if (WIFEXITED(*status) && WEXITSTATUS(*status) == kOrphaned)
            ++orphaned;
        else if (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
            ++killed;
        else
            ADD_FAILURE() << "round " << round << ": status " << *status;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(orphaned + killed, 20);
    EXPECT_TRUE(NoChildLeft());
}

// Should nobody kill a helper at the time limit, the kernel does, once it has
// taken a second of processor time more than the limit allows.
TEST(PluginContainment, AHelperNobodyWaitsForEndsByItsProcessorTimeBound)
{
    const test::ShortPluginLimit limit;
    const pid_t helper = StartHelper({std::to_string(::getpid()), pluginanswer::kAskMap, TestPlugin("endless"), "64", "64"});
    ASSERT_GT(helper, 0);
    const std::optional<int> status = EndWithin(helper, 60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
}

constexpr std::size_t kPassedOn = 4096;

std::string DroppedLine(std::size_t bytes)
{
    return "\nprismara: the plug-in wrote " + std::to_string(bytes) + " more bytes to its output; they were dropped\n";
}

struct FloodCase {
    const char* plugin;
    // How one byte of the flood is shown.
    const char* shown;
};

std::ostream& operator<<(std::ostream& out, const FloodCase& c)
{
    return out << c.plugin;
}

// A plug-in that floods its standard output or error: the first 4 KiB are
// passed on to the program's standard error, the rest is read and dropped
// (the helper is never left blocking on a full pipe), and one line says how
// much. The answer is not disturbed. A flood of ESC bytes is shown escaped,
// and the escapes count towards the bound.
class FloodedOutput : public ::testing::TestWithParam<FloodCase> {};

TEST_P(FloodedOutput, IsPassedOnBoundedAndTheAnswerComesThrough)
{
    StderrCapture capture;
    TPluginAnswer answer;
    const std::string why = AskPlugin(TestPlugin(GetParam().plugin), Point{64, 48}, answer);
    const std::string text = capture.Text();
    EXPECT_EQ(why, "");
    EXPECT_EQ(answer.Symmetry, std::optional<std::int32_t>(4));
    const std::string shown = GetParam().shown;
    const std::size_t passedBytes = kPassedOn / shown.size();
    std::string passed;
    for (std::size_t i = 0; i < passedBytes; ++i)
        passed += shown;
    const std::size_t flooded = std::size_t{16} << 20;
    EXPECT_EQ(text, passed + DroppedLine(flooded - passedBytes));
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Plugins, FloodedOutput,
                         ::testing::Values(FloodCase{"floods_stderr", "x"}, FloodCase{"floods_stdout", "x"},
                                           FloodCase{"floods_escapes", "\\x1b"}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.plugin); });

// What a plug-in prints reaches a terminal as text: a terminal acts on
// control characters (colours, a new window title, on some terminals an
// answer typed back into its input), so every one but newline and tab is
// shown as an escape, C1 ones whether they come as UTF-8 or as bare bytes.
// Text in any language passes as it is.
TEST(PluginContainment, ControlCharactersAPluginPrintsAreShownAsEscapes)
{
    StderrCapture capture;
    TPluginAnswer answer;
    EXPECT_EQ(AskPlugin(TestPlugin("prints_controls"), std::nullopt, answer), "");
    EXPECT_EQ(capture.Text(), "plain \\x1b[31mred\\x1b[0m \\x1b]0;title\\x07 \\x0d\\x08\\x7f \\xc2\\x9b2J \\x9b2J "
                              "万華鏡\ttab\n");
}

// One that floods until it is given up: the same bound, and the time limit
// still holds, since the flood never blocks it.
TEST(PluginContainment, AnEndlessFloodIsBoundedUntilTheTimeLimit)
{
    const test::ShortPluginLimit limit;
    StderrCapture capture;
    TPluginAnswer answer;
    const std::string why = AskPlugin(TestPlugin("floods_without_end"), Point{64, 48}, answer);
    const std::string text = capture.Text();
    EXPECT_EQ(why, test::kShortPluginLimitText);
    ASSERT_GT(text.size(), kPassedOn);
    EXPECT_EQ(text.substr(0, kPassedOn), std::string(kPassedOn, 'x'));
    const std::string rest = text.substr(kPassedOn);
    EXPECT_TRUE(rest.starts_with("\nprismara: the plug-in wrote ")) << rest;
    EXPECT_TRUE(rest.ends_with(" more bytes to its output; they were dropped\n")) << rest;
    EXPECT_LT(text.size(), kPassedOn + 120);
    EXPECT_TRUE(NoChildLeft());
}

// What the plug-in at `plugin` finds when it tries to read `path`: 1 refused
// (EACCES), 2 read, 3 failed otherwise, as tp_reads reports it.
std::int32_t ReadFromPlugin(const std::string& plugin, const std::string& path)
{
    ::setenv("PRISMARA_TESTPLUGIN_READ", path.c_str(), 1);
    TPluginAnswer answer;
    const std::string why = AskPlugin(plugin, std::nullopt, answer);
    ::unsetenv("PRISMARA_TESTPLUGIN_READ");
    EXPECT_EQ(why, "") << path;
    return answer.Marker.value_or(0);
}

constexpr std::int32_t kRefused = 1;
constexpr std::int32_t kRead = 2;

// A plug-in reads what loading it needs (the system's libraries, its own
// file, the names in its folder) and nothing else: no private file of the
// user's, not even one beside it, and nothing of another process, the program
// that asked among them.
TEST(PluginContainment, APluginReadsOnlyWhatLoadingItNeeds)
{
    if (!PluginReadsConfined())
        GTEST_SKIP() << "the kernel has no Landlock: a plug-in's reads are not confined here";
    TempDir dir;
    // A home with a private key, and the plug-in in a folder of its own
    // with a file of the user's beside it.
    const fs::path key = dir.path() / "home" / ".ssh" / "id_ed25519";
    fs::create_directories(key.parent_path());
    std::ofstream(key) << "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path folder = dir.path() / "plugins";
    fs::create_directories(folder);
    const fs::path plugin = folder / "tp_reads.so";
    fs::copy_file(TestPlugin("reads"), plugin);
    std::ofstream(folder / "notes.txt") << "beside the plug-in\n";

    Dl_info libc {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::printf), &libc), 0);
    Bystander bystander;

    const struct {
        std::string path;
        std::int32_t expected;
    } cases[] = {
        {key.string(), kRefused},
        {key.parent_path().string(), kRefused},
        {(folder / "notes.txt").string(), kRefused},
        {"/etc/passwd", kRefused},
        {"/proc/" + std::to_string(bystander.Pid()) + "/mem", kRefused},
        {"/proc/" + std::to_string(bystander.Pid()) + "/environ", kRefused},
        {"/proc/" + std::to_string(::getpid()) + "/mem", kRefused},
        {"/proc/" + std::to_string(::getpid()) + "/cmdline", kRefused},
        {plugin.string(), kRead},
        {folder.string(), kRead},
        {libc.dli_fname, kRead},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFromPlugin(plugin.string(), c.path), c.expected) << c.path;
    EXPECT_EQ(bystander.EndedBy(), SIGTERM);
}

// Another user who can change a folder on the plug-in's path (a shared group
// folder, /tmp) swaps a link in it without pause between where the plug-in
// is and `/`, hoping that the helper confines the reads to what one look at
// the path sees and loads what another look sees. Run as root, the swapping
// is done by another user, as it would be on a shared machine.
class LinkSwapper {
public:
    LinkSwapper(const fs::path& folder, const std::string& link, const fs::path& target)
    {
        const std::string name = (folder / link).string();
        const std::string toTarget = (folder / "to-target").string();
        const std::string toRoot = (folder / "to-root").string();
        const std::string targetText = target.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            for (;;) {
                if (::symlink(targetText.c_str(), toTarget.c_str()) != 0 ||
                    ::rename(toTarget.c_str(), name.c_str()) != 0 || ::symlink("/", toRoot.c_str()) != 0 ||
                    ::rename(toRoot.c_str(), name.c_str()) != 0)
                    ::_exit(1);
            }
        }
    }
    ~LinkSwapper()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    // Still swapping (it ends at once on any failure).
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

struct SwapCase {
    const char* name;
    // The link swapped, and what it points to when it is not `/`: the
    // plug-in itself, or the folder it is in.
    bool swapsTheFolder;
};

std::ostream& operator<<(std::ostream& out, const SwapCase& c)
{
    return out << c.name;
}

class SwappedPath : public ::testing::TestWithParam<SwapCase> {};

// The plug-in tries to read a private file, or to list a private folder;
// the runs that loaded it (the others found `/` and were refused before
// anything ran) all find it refused.
TEST_P(SwappedPath, WhileThePluginLoadsOpensNothingMore)
{
    if (!PluginReadsConfined())
        GTEST_SKIP() << "the kernel has no Landlock: a plug-in's reads are not confined here";
    TempDir dir;
    const fs::path secret = dir.path() / "private" / "private.txt";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "secret\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(secret.parent_path(), fs::perms::owner_all);
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    if (::geteuid() == 0) {
        // Open to the other user as far as its own folder, nothing more.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    }
    const bool folder = GetParam().swapsTheFolder;
    const fs::path plugin = TestPlugin("reads");
    const std::string link = folder ? "d" : "p.so";
    const fs::path path = folder ? shared / link / plugin.filename() : shared / link;
    const fs::path target = folder ? plugin.parent_path() : plugin;
    const fs::path unreadable = folder ? secret.parent_path() : secret;
    ::setenv("PRISMARA_TESTPLUGIN_READ", unreadable.c_str(), 1);
    int loaded = 0;
    int read = 0;
    {
        LinkSwapper swapper(shared, link, target);
        // Until the link is there, a run would only find nothing.
        while (!fs::is_symlink(fs::symlink_status(shared / link)))
            ASSERT_TRUE(swapper.Running()) << "the swapping could not start";
        // A run that finds `/` is refused at once, before any helper starts;
        // under load the swapping may leave `/` there for many of them.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (loaded < 150 && std::chrono::steady_clock::now() < deadline) {
            TPluginAnswer answer;
            if (AskPlugin(path.string(), std::nullopt, answer).empty() && answer.Marker) {
                ++loaded;
                read += *answer.Marker == kRead;
            }
        }
        EXPECT_TRUE(swapper.Running());
    }
    ::unsetenv("PRISMARA_TESTPLUGIN_READ");
    EXPECT_EQ(loaded, 150);
    EXPECT_EQ(read, 0) << "of " << loaded << " runs that loaded the plug-in, " << read << " read " << unreadable;
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Links, SwappedPath,
                         ::testing::Values(SwapCase{"ThePluginsName", false}, SwapCase{"AFolderOnItsPath", true}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// Landlock keeps a private file's bytes from a plug-in, but not what the file
// is: its size and mode, whether it is there, where a link points. None of
// that reaches a plug-in by any call, while it is loaded or while it is
// asked; what it has open is its own to look at (the loader needs that too).
TEST(PluginContainment, APluginLearnsNothingOfAPathButItsOwnDescriptors)
{
    TempDir dir;
    const fs::path key = dir.path() / "id_ed25519";
    std::ofstream(key) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    // This program could see it, so a refusal means something.
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);

    ::setenv("PRISMARA_TESTPLUGIN_STAT", key.c_str(), 1);
    std::vector<std::string> lines;
    {
        CallLog log;
        TPluginAnswer answer;
        EXPECT_EQ(AskPlugin(TestPlugin("metadata"), Point{64, 48}, answer), "");
        EXPECT_EQ(answer.Symmetry, std::optional<std::int32_t>(4));
        lines = log.Lines();
    }
    ::unsetenv("PRISMARA_TESTPLUGIN_STAT");

    const char* const byPath[] = {"stat",   "lstat",      "fstatat",  "fstatat-empty-path-flag", "newfstatat",
                                  "statx",  "statx-syscall", "access", "faccessat",              "statfs",
                                  "readlink", "readlinkat", "open-path"};
    const char* const ownDescriptors[] = {"fstat-own", "fstatat-own", "statx-own", "fstatfs-own"};
    for (const char* where : {"constructor", "TessellarDLL", "MakeImageSize"}) {
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        for (const char* way : byPath)
            EXPECT_TRUE(has(std::string("meta ") + where + " " + way + " refused")) << where << ": " << way;
        for (const char* way : ownDescriptors)
            EXPECT_TRUE(has(std::string("meta ") + where + " " + way + " answered")) << where << ": " << way;
    }
}

// A library the plug-in needs and the helper has not loaded is found, opened
// and mapped under all of the above.
TEST(PluginContainment, APluginThatNeedsAnotherLibraryLoads)
{
    TPluginAnswer answer;
    ASSERT_EQ(AskPlugin(TestPlugin("needs_libm"), std::nullopt, answer), "");
    EXPECT_EQ(answer.Fault, 0);
    EXPECT_EQ(answer.Marker, std::optional<std::int32_t>(1));
}

// Variables of this process for as long as the object lives, the earlier
// values put back after.
class ScopedVariables {
public:
    explicit ScopedVariables(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values))
    {
        for (const auto& [name, value] : values_) {
            const char* old = ::getenv(name.c_str());
            saved_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedVariables()
    {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (saved_[i])
                ::setenv(values_[i].first.c_str(), saved_[i]->c_str(), 1);
            else
                ::unsetenv(values_[i].first.c_str());
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::optional<std::string>> saved_;
};

// A plug-in is given what a library could need to load and compute, and none
// of the display, the session bus, the session or the user's tokens, which it
// could carry out through its map.
TEST(PluginContainment, APluginSeesNoneOfTheCallersVariables)
{
    const ScopedVariables session({{"DISPLAY", ":7"},
                                   {"XAUTHORITY", "/home/user/.Xauthority"},
                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
                                   {"WAYLAND_DISPLAY", "wayland-0"},
                                   {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                   {"HOME", "/home/user"},
                                   {"SSH_AUTH_SOCK", "/tmp/ssh-agent.sock"},
                                   {"GITHUB_TOKEN", "ghp_a-token-of-the-users"},
                                   {"LD_LIBRARY_PATH", "/tmp/somewhere"},
                                   {"PATH", "/home/user/bin:/usr/bin"},
                                   {"LANG", "ja_JP.UTF-8"},
                                   {"LC_NUMERIC", "C"}});
    std::vector<std::string> lines;
    {
        CallLog log;
        TPluginAnswer answer;
        EXPECT_EQ(AskPlugin(TestPlugin("environment"), std::nullopt, answer), "");
        lines = log.Lines();
    }
    std::vector<std::string> given;
    for (const std::string& line : lines)
        if (line.starts_with("env "))
            given.push_back(line.substr(4));
    // The locale and a fixed search path; the test plug-ins' own variables
    // (the call log asked for here), and a sanitizer build's options.
    EXPECT_NE(std::find(given.begin(), given.end(), "PATH=/usr/bin:/bin"), given.end());
    EXPECT_NE(std::find(given.begin(), given.end(), "LANG=ja_JP.UTF-8"), given.end());
    EXPECT_NE(std::find(given.begin(), given.end(), "LC_NUMERIC=C"), given.end());
    EXPECT_NE(std::find(given.begin(), given.end(), "PRISMARA_TESTPLUGIN_LOG=1"), given.end());
    for (const std::string& entry : given) {
        const std::string name = entry.substr(0, entry.find('='));
        const bool expected = name == "PATH" || name == "LANG" || name.starts_with("LC_") ||
                              name.starts_with("PRISMARA_TESTPLUGIN_") || name == "PRISMARA_PLUGIN_LIMIT_MS" ||
                              name.ends_with("SAN_OPTIONS");
        EXPECT_TRUE(expected) << entry;
    }
}

// The check above only means something where this program could read them
// itself: it can.
TEST(PluginContainment, WhatAPluginMayNotReadIsReadableToTheProgram)
{
    TempDir dir;
    const fs::path key = dir.path() / "id_ed25519";
    std::ofstream(key) << "secret\n";
    Bystander bystander;
    for (const std::string& path : {key.string(), std::string("/etc/passwd"),
                                    "/proc/" + std::to_string(bystander.Pid()) + "/environ"}) {
        std::ifstream in(path);
        std::string line;
        EXPECT_TRUE(static_cast<bool>(std::getline(in, line))) << path;
    }
}

// The programs keep their memory to themselves: /proc/PID/mem of the saver,
// the dialog or the tool belongs to root, whoever runs them. Seen here for
// the render tool, run as another user where this test runs as root.
TEST(PluginContainment, TheRenderToolsMemoryIsNotOpenToTheUser)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t tool = ::fork();
    if (tool == 0) {
        ::close(report[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        // Blocks on a full pipe nobody reads, so it lives long enough to look at.
        ::dup2(report[1], STDOUT_FILENO);
        const std::string tool = kBinDir + "/prismara-render";
        ::execl(tool.c_str(), "prismara-render", "frames", "--no-settings", "--source", "random", "--frames", "1000",
                "--width", "320", "--height", "240", "--y4m", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(report[1]);
    char byte = 0;
    const bool started = ::read(report[0], &byte, 1) == 1;
    struct stat mem {};
    const bool seen = started && ::stat(("/proc/" + std::to_string(tool) + "/mem").c_str(), &mem) == 0;
    ::kill(tool, SIGKILL);
    int status = 0;
    ::waitpid(tool, &status, 0);
    ::close(report[0]);
    if (!started && WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        GTEST_SKIP() << "the build tree is not open to another user";
    ASSERT_TRUE(seen);
    // Owned by the user who runs it, were it dumpable.
    EXPECT_EQ(mem.st_uid, 0u);
}

} // namespace
} // namespace prismara
