// One run of the saver without a window: the choices it makes from the stored
// values, the folder rule (a picture the composer refuses makes way for
// another), the reload at the folder's interval, what a failure leaves for
// the write-back, and a new frame size. The frames themselves are the
// composer's and are compared with the screen in tests/host.

#include "run/SaverRun.h"

#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace prismara {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Drives TSaverRun through its calls in the order a run needs them: Begin(), LoadAndSetUp() with a
// frame size, then NextFrame() and FrameDone(), with TakeFailure() and StoreRandomPicture() asked
// after a failure. Picture files are told apart by size alone, so the width of Source() shows
// which file, or which state of a file, was loaded. The fixture gives each test its own folder, a
// fixed random seed and a clock that moves only when the test adds to it.
void WritePicture(const std::string& path, int width, int height)
{
    Picture picture;
    picture.setSize(width, height);
    SavePng(picture, path);
}

// A clock the test moves by hand.
struct FakeClock {
    TSaverRun::Clock::time_point now{};
    // The returned function holds a pointer to this clock, so the clock must outlive the run and
    // stay where it is. The fixture's member does, since the runs are locals of the test bodies.
    std::function<TSaverRun::Clock::time_point()> Function()
    {
        return [this] { return now; };
    }
};

class SaverRun : public ::testing::Test {
protected:
    // A fixed seed makes the random draws repeat from one execution to the next; TearDown() clears
    // it so that it does not reach later tests.
    void SetUp() override { SetRandomSeed(7); }
    void TearDown() override { ClearRandomSeed(); }

    // Choices for a run over the test's own folder, with a change interval of 2 seconds that the
    // reload test counts against.
    TRunChoices FolderChoices() const
    {
        TRunChoices choices;
        choices.FileType = ftImageFolder;
        choices.ImageFolderName = folder.path().string();
        choices.Reload = true;
        choices.ImageChangeTime = 2;
        return choices;
    }

    TempDir folder;
    FakeClock clock;
};

TEST_F(SaverRun, TheSaversChoicesFollowTheStoredValues)
{
    struct Case {
        const char* name;
        TRunSettings stored;
        std::uint8_t unitType;
        std::int32_t unitSize;
        bool reload;
    };
    TRunSettings plugin;
    // The conversion flag outranks the stored unit type: 3 is set as well, yet utDll is expected.
    plugin.TransType = true;
    plugin.UnitType = 3;
    TRunSettings huge;
    // The folder case below turns a stored 16 into 64, a factor of four. By that factor 2^30 would
    // become 2^32, which does not fit 32 bits, so the largest int32 is expected rather than a
    // wrapped value.
    huge.Size = 1 << 30;
    TRunSettings folder;
    folder.FileType = ftImageFolder;
    folder.Size = 16;
    const Case cases[] = {
        {"an empty store", TRunSettings{}, 1, 32, false},
        {"the plug-in conversion chosen", plugin, utDll, 32, false},
        {"a hand-edited size beyond any unit", huge, 1, std::numeric_limits<std::int32_t>::max(), false},
        {"a picture folder", folder, 1, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRunChoices choices = SaverChoices(c.stored);
        EXPECT_EQ(choices.UnitType, c.unitType);
        EXPECT_EQ(choices.UnitSize, c.unitSize);
        EXPECT_EQ(choices.Reload, c.reload);
    }
}

TEST_F(SaverRun, TheAspectStepGoesOnlyToTheTwoFreeShapes)
{
    TRunChoices choices;
    // Two values of different size and sign, so that taking one for the other, or passing either
    // to a third shape, shows.
    choices.XY = 2;
    choices.NoneXY = -3;
    EXPECT_EQ(AspectFor(choices, utShikaku), 2);
    EXPECT_EQ(AspectFor(choices, utNone), -3);
    EXPECT_EQ(AspectFor(choices, utSankaku), 0);
    EXPECT_EQ(AspectFor(choices, utRotateCompress), 0);
}

TEST_F(SaverRun, TheRandomChoiceIsDrawnFromTheFlagsAtTheStart)
{
    TRunChoices choices;
    choices.UnitType = utRandom;
    choices.RandomFlags = "000000000"; // the flower alone, at its place in the store's order
    // UnitTypeToStored() gives the position in the flag string. With a single flag set the draw
    // has one possible outcome, so the result does not hang on the seed.
    choices.RandomFlags[static_cast<std::size_t>(UnitTypeToStored(utSharp))] = '1';
    TSaverRun run(choices);
    run.Begin();
    EXPECT_EQ(run.UnitType(), utSharp);
    EXPECT_EQ(run.Composer().UnitType, utSharp);
}

TEST_F(SaverRun, TheWaitIsTheSaversWait)
{
    struct Case {
        int weight;
        std::uint8_t moveType;
        int wait;
    };
    // Types 0 and 1 wait ten for each step of weight, 3 giving 30 and 99 giving 990, and a weight
    // of 0 still waits 1. Type 2 follows another rule, with 1100 for a weight of 3.
    for (const Case c : {Case{3, 0, 30}, Case{3, 2, 1100}, Case{99, 1, 990}, Case{0, 0, 1}}) {
        TRunChoices choices;
        choices.Weight = c.weight;
        choices.MovePositionType = c.moveType;
        TSaverRun run(choices);
        EXPECT_EQ(run.FrameWait(), c.wait) << c.weight << " " << int{c.moveType};
    }
}

TEST_F(SaverRun, AFolderPictureTooSmallMakesWayForAnother)
{
    // A unit of 32 pixels needs 48 of the source each way.
    WritePicture(folder.file("small.png"), 40, 40);
    WritePicture(folder.file("large.png"), 200, 150);
    // The seed is set once for the whole test, not for each pass, so the eight starts give the
    // small file several chances to be picked first.
    for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(start);
        TSaverRun run(FolderChoices(), clock.Function());
        run.Begin();
        run.LoadAndSetUp({320, 200});
        EXPECT_EQ(run.Source().width(), 200);
        int code = 0;
        std::string detail;
        EXPECT_FALSE(run.TakeFailure(code, detail));
        // Passing over a picture inside the folder is no failure: nothing is left to show, and the
        // random picture is not stored in the folder's place.
        EXPECT_FALSE(run.StoreRandomPicture());
    }
}

TEST_F(SaverRun, AFolderOfPicturesAllTooSmallFailsOnceAndTheNextStartTakesTheRandomPicture)
{
    WritePicture(folder.file("a.png"), 40, 40);
    // Only the width is too small here: 30 is below the 48 needed, while 60 is enough.
    WritePicture(folder.file("b.png"), 30, 60);
    TSaverRun run(FolderChoices(), clock.Function());
    run.Begin();
    EXPECT_THROW(run.LoadAndSetUp({320, 200}), EAbort);
    int code = 0;
    std::string detail;
    // LoadAndSetUp() threw a plain abort, so the reason has to be fetched here; fetching it also
    // clears it.
    ASSERT_TRUE(run.TakeFailure(code, detail));
    EXPECT_EQ(code, Code(EngineError::SourceTooSmall));
    EXPECT_FALSE(run.TakeFailure(code, detail)); // shown once
    // The pictures did load and were refused only by the set-up, which is why the source does not
    // count as failed and the random picture may be stored.
    EXPECT_FALSE(run.SourceFailed());
    EXPECT_TRUE(run.StoreRandomPicture());
}

TEST_F(SaverRun, APictureThatCannotBeLoadedPassesItsErrorOnAndKeepsTheStoredPicture)
{
    TRunChoices choices;
    choices.FileType = ftImageFile;
    choices.BmpFileName = folder.file("missing.png");
    {
        TSaverRun run(choices);
        run.Begin();
        // A load error leaves as PictureError itself, unlike a refusal in the set-up, which
        // becomes EAbort with a code kept for TakeFailure().
        EXPECT_THROW(run.LoadAndSetUp({320, 200}), PictureError);
        EXPECT_TRUE(run.SourceFailed());
        EXPECT_FALSE(run.StoreRandomPicture());
    }
    {
        // The preview's way: the silent abort, with nothing to show.
        choices.QuietSourceErrors = true;
        // The choices are handed over at construction, so the changed flag needs a new run.
        TSaverRun run(choices);
        run.Begin();
        EXPECT_THROW(run.LoadAndSetUp({320, 200}), EAbort);
        int code = 0;
        std::string detail;
        EXPECT_FALSE(run.TakeFailure(code, detail));
        EXPECT_FALSE(run.StoreRandomPicture());
    }
}

// A plug-in's failure says nothing about the picture: the write-back keeps
// it, while a picture the set-up refuses still gives way to the random one.
// The set-up of the plug-in conversion, and only that one, goes through the
// driver's runner.
TEST_F(SaverRun, APluginFailureKeepsThePictureAndOnlyItsSetUpGoesThroughTheRunner)
{
    WritePicture(folder.file("large.png"), 400, 300);
    WritePicture(folder.file("small.png"), 40, 40);
    struct Case {
        const char* plugin; // nothing: the triangle conversion
        const char* picture;
        int code;           // 0: the set-up succeeds
        bool storeRandom;
    };
    // The code alone does not tell whose failure it was to a reader of the store, so each row
    // states both results. 5 comes with small.png, with or without a plug-in, and is the one code
    // here after which the random picture is stored.
    const Case cases[] = {
        {"crash", "large.png", 7, false},      {"data_export", "large.png", 8, false},
        {"width_257", "large.png", 9, false},  {"srcy_neg", "large.png", 18, false},
        {"symmetry_5", "large.png", 14, false}, {"good", "small.png", 5, true},
        {"good", "large.png", 0, false},       {nullptr, "small.png", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin ? c.plugin : "(no plug-in)") + ", " + c.picture);
        TRunChoices choices;
        choices.FileType = ftImageFile;
        choices.BmpFileName = folder.file(c.picture);
        if (c.plugin) {
            choices.UnitType = utDll;
            choices.PluginFile = std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_" + c.plugin + ".so";
        }
        TSaverRun run(choices);
        int runs = 0;
        // The runner must call setUp itself, or the composer would not be set up. It counts before
        // calling, so a set-up that throws is still counted as one run.
        run.SetPluginSetUpRunner([&runs](const std::function<void()>& setUp) {
            ++runs;
            setUp();
        });
        run.Begin();
        int code = 0;
        std::string detail;
        if (c.code == 0) {
            EXPECT_NO_THROW(run.LoadAndSetUp({320, 200}));
            EXPECT_FALSE(run.TakeFailure(code, detail));
        } else {
            EXPECT_THROW(run.LoadAndSetUp({320, 200}), EAbort);
            ASSERT_TRUE(run.TakeFailure(code, detail));
            EXPECT_EQ(code, c.code);
        }
        EXPECT_EQ(run.StoreRandomPicture(), c.storeRandom);
        EXPECT_EQ(runs, c.plugin ? 1 : 0);
    }
}

TEST_F(SaverRun, AUnitTypeWithoutAClassFailsAtTheStart)
{
    TRunChoices choices;
    choices.UnitType = HighestUnitType + 1; // the first number the table has no row for
    TSaverRun run(choices);
    EXPECT_THROW(run.Begin(), EAbort);
    int code = 0;
    std::string detail;
    ASSERT_TRUE(run.TakeFailure(code, detail));
    EXPECT_EQ(code, Code(EngineError::BadUnitType));
}

TEST_F(SaverRun, TheFolderPictureIsReplacedOnceItsIntervalHasPassedByAMillisecond)
{
    WritePicture(folder.file("one.png"), 100, 100);
    TSaverRun run(FolderChoices(), clock.Function());
    run.Begin();
    run.LoadAndSetUp({320, 200});
    ASSERT_EQ(run.Source().width(), 100);
    // The folder's picture changes on the disc; the run sees it only when it
    // loads again.
    WritePicture(folder.file("one.png"), 120, 100);
    run.NextFrame();
    // Exactly 2 s after the load, and the 999 microseconds below still leave the elapsed time
    // short of 2.001 s. The next microsecond reaches it, and the new width of 120 appears.
    clock.now += 2s;
    EXPECT_EQ(run.FrameDone({320, 200}), 10);
    clock.now += 999us;
    run.FrameDone({320, 200});
    EXPECT_EQ(run.Source().width(), 100); // below a millisecond counts as on time
    clock.now += 1us;
    run.FrameDone({320, 200});
    EXPECT_EQ(run.Source().width(), 120);
    // The interval counts again from that load.
    WritePicture(folder.file("one.png"), 140, 100);
    // The first load is now 3.001 s ago but the second only 1 s, so a width still at 120 shows
    // that the interval restarted.
    clock.now += 1s;
    run.FrameDone({320, 200});
    EXPECT_EQ(run.Source().width(), 120);
}

TEST_F(SaverRun, OnlyAFolderIsReloaded)
{
    const std::string file = folder.file("one.png");
    WritePicture(file, 100, 100);
    TRunChoices choices;
    choices.FileType = ftImageFile;
    choices.BmpFileName = file;
    TSaverRun run(choices, clock.Function());
    run.Begin();
    run.LoadAndSetUp({320, 200});
    WritePicture(file, 120, 100);
    // Far beyond any interval used here, so time alone must not trigger a load for a single file.
    clock.now += 1h;
    run.FrameDone({320, 200});
    EXPECT_EQ(run.Source().width(), 100);
}

TEST_F(SaverRun, ANewFrameSizeSetsTheComposerUpAgainForTheSamePicture)
{
    TSaverRun run(TRunChoices{});
    run.Begin();
    run.LoadAndSetUp({320, 200});
    run.NextFrame();
    const Picture before = run.Source();
    // The same size is reported as no change; only a real change sets the composer up again and
    // returns true.
    EXPECT_FALSE(run.FollowFrameSize({320, 200}));
    EXPECT_TRUE(run.FollowFrameSize({500, 100}));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(run.FrameSize(), (Point{500, 100}));
    EXPECT_EQ(run.Composer().FrameImage.width(), 500);
    // Equal widths are asserted first because the comparison below reads a whole stride from both
    // rows.
    ASSERT_EQ(run.Source().width(), before.width());
    EXPECT_EQ(std::memcmp(run.Source().scanLine(0), before.scanLine(0), before.stride()), 0);
    // Composing once more shows that the run can go on after the change of size.
    run.NextFrame();
}

} // namespace
} // namespace prismara

namespace prismara {
namespace {

// The run's clock decides which step a frame shows: a screen that takes
// frames every 16.7 ms (60 Hz) sees the step due at that moment, Weight x
// 10 ms a step from the first frame, however often it asks.
TEST_F(SaverRun, TheClockDecidesTheStepAFrameShows)
{
    struct Case {
        const char* name;
        int weight;
        std::uint8_t moveType;
        TSaverRun::Clock::duration refresh;
        TSaverRun::Clock::duration step;
    };
    const Case cases[] = {
        {"Weight 1 at 60 Hz", 1, 0, 16667us, 10ms},
        {"Weight 3 at 60 Hz", 3, 0, 16667us, 30ms},
        {"Weight 1 at 144 Hz", 1, 1, 6944us, 10ms},
        {"slide show at 60 Hz", 1, 2, 16667us, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRunChoices choices;
        choices.Weight = c.weight;
        choices.MovePositionType = c.moveType;
        TSaverRun run(choices, clock.Function());
        run.Begin();
        run.LoadAndSetUp({64, 48});
        EXPECT_EQ(run.StepDue(), 1);
        EXPECT_EQ(run.WaitForNextStep(), 0);
        const TSaverRun::Clock::time_point start = clock.now;
        int frames = 0;
        int refreshes = 0;
        TSaverRun::Clock::duration last{};
        for (; clock.now - start <= 1s; clock.now += c.refresh, ++refreshes) {
            if (run.WaitForNextStep() != 0)
                continue;
            const std::int64_t due = run.StepDue();
            run.SkipSteps(due - run.Steps() - 1);
            run.NextTile();
            last = clock.now - start;
            EXPECT_EQ(run.Steps(), 1 + last / c.step);
            ++frames;
        }
        // The last refresh of the second showed the step due then, a second's
        // worth of steps at the weight's pace whatever the refresh.
        EXPECT_GT(last, 1s - c.refresh - c.step);
        EXPECT_EQ(run.Steps(), 1 + last / c.step);
        EXPECT_LE(frames, refreshes);
        EXPECT_LE(frames, run.Steps());
    }
}

TEST_F(SaverRun, TheNextStepIsDueAfterTheWaitFromTheFirstFrame)
{
    TRunChoices choices;
    choices.Weight = 3;
    TSaverRun run(choices, clock.Function());
    run.Begin();
    run.LoadAndSetUp({64, 48});
    run.NextTile();
    EXPECT_EQ(run.WaitForNextStep(), 30);
    clock.now += 29500us;
    EXPECT_EQ(run.WaitForNextStep(), 1); // rounded up, never early
    EXPECT_EQ(run.StepDue(), 2);         // the next one at least
    clock.now += 500us;
    EXPECT_EQ(run.WaitForNextStep(), 0);
    run.NextTile();
    // A slow frame: the steps it took are left out, not made up later.
    clock.now += 95ms;
    EXPECT_EQ(run.StepDue(), 5);
    run.SkipSteps(2);
    run.NextTile();
    EXPECT_EQ(run.Steps(), 5);
    EXPECT_EQ(run.WaitForNextStep(), 25);
}

// Nobody took frames for longer than a second (a hidden window): the motion
// takes up where it stood instead of racing through what it missed.
TEST_F(SaverRun, APauseOfMoreThanASecondIsNotMadeUp)
{
    TSaverRun run(TRunChoices{}, clock.Function());
    run.Begin();
    run.LoadAndSetUp({64, 48});
    run.NextTile();
    clock.now += 900ms;
    EXPECT_EQ(run.StepDue(), 91); // within a second: made up
    clock.now += 10min;
    EXPECT_EQ(run.StepDue(), 2);
    run.NextTile();
    // The clock goes on from there.
    clock.now += 20ms;
    EXPECT_EQ(run.StepDue(), 4);
}

TEST_F(SaverRun, ANewSetUpStartsTheStepsAgain)
{
    TSaverRun run(TRunChoices{}, clock.Function());
    run.Begin();
    run.LoadAndSetUp({64, 48});
    run.NextTile();
    run.SkipSteps(3);
    run.NextTile();
    EXPECT_EQ(run.Steps(), 5);
    ASSERT_TRUE(run.FollowFrameSize({80, 60}));
    EXPECT_EQ(run.Steps(), 0);
    EXPECT_EQ(run.StepDue(), 1);
    // The first step at the new size a step's wait after the last one.
    EXPECT_EQ(run.WaitForNextStep(), 10);
    clock.now += 4ms;
    EXPECT_EQ(run.WaitForNextStep(), 6);
    clock.now += 6ms;
    EXPECT_EQ(run.WaitForNextStep(), 0);
}

} // namespace
} // namespace prismara
