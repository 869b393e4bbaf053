// What a hostile plug-in cannot reach from the real plug-in helper: other
// processes of the same user (through signals the kernel would send on its
// behalf), the machine's memory and process table, and time once nobody waits
// for it. Each attack is a test plug-in built from
// plugin/testplugins/testplugin.c.

#include "engine/UmuDll.h"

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

#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

// Memory taken without end, by the kinds of mapping the data bound does not
// see, and a stack inherited without a bound: each runs into the helper's
// bounds within a moment and crashes on its failed allocation, instead of
// taking gigabytes until the time limit. (An error naming the time limit
// would mean the memory went on growing until then.)
class MemoryWithoutEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(MemoryWithoutEnd, MeetsTheHelpersBounds)
{
    const std::string plugin = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (plugin != "hog_stack")
        GTEST_SKIP() << "a sanitizer build's plug-in helper has no bound on its address space";
#endif
    // The program's own stack bound, whatever it is, reaches the helper as
    // no bound at all.
    rlimit saved {};
    ::getrlimit(RLIMIT_STACK, &saved);
    rlimit unbounded = saved;
    unbounded.rlim_cur = saved.rlim_max;
    ::setrlimit(RLIMIT_STACK, &unbounded);
    const std::string why = Ask(plugin, false);
    ::setrlimit(RLIMIT_STACK, &saved);
    EXPECT_EQ(why, "プラグインが異常終了しました(SIGSEGV)");
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Plugins, MemoryWithoutEnd, ::testing::Values("hog_shared", "hog_growsdown", "hog_stack"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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
    const std::optional<int> status = EndWithin(helper, 30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
}

} // namespace
} // namespace prismara
