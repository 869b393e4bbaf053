// The real prismara program on a private X server: what it shows, what ends
// it, and what it leaves in the settings.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"

#include "engine/UCommon.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "platform/PictureTexts.h"
#include "tests/platform/TextChecks.h"

#include <gtest/gtest.h>

// After the test framework, whose headers Xlib's macros would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace hosttest;
using hosttest::Display;
using hosttest::Window;

namespace {

// Tests start a server and a folder, often write settings there, and work out the expected picture
// in the test's own process. They then launch the program with the same seed and frame number and
// poll the screen until the pixels match. A key, a click, a signal or the loss of the host window
// ends the program. Its exit code, errors.log, flag.log and the settings store then show what it
// did. Settings must be on disk before a Saver is constructed, because its constructor starts the
// process.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A picture file of the given size with a pattern that shows every shift.
std::string MakePicture(const TempDir& dir, const std::string& name, int width, int height)
{
    prismara::Picture picture(prismara::PixelFormat::pf24bit);
    picture.setSize(width, height);
    // Neighbouring pixels get different colours in both directions: (0,0) is 0,0,0, then (1,0) is
    // 7,0,3 and (0,1) is 1,5,3. A source taken one pixel off therefore changes the frame.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, prismara::RgbColour(x * 7 + y, y * 5, (x ^ y) * 3));
    // The name may include a folder, as in "pictures/only.png". The tests that pass one create
    // that folder first.
    const std::string path = (dir.Path() / name).string();
    prismara::SavePng(picture, path);
    return path;
}

// One run of the program, started on construction. It only refers to the server and the folder, so
// both must outlive it. The process must stay the last member: members are initialised in
// declaration order, and its initialiser reads the two references.
struct Saver {
    XServer& server;
    TempDir& dir;
    std::unique_ptr<Process> process;

    // The extra variables come on top of the common environment. The tests use them to fix the
    // seed and the frame number, and to set Qt's scale factor.
    Saver(XServer& s, TempDir& d, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& extra = {})
        : server(s), dir(d), process(LaunchPrismara(SaverEnvironment(server, dir), extra, args))
    {
    }

    // The full-screen saver window, once it is on the screen.
    Window WaitForScreenWindow() { return WaitForFullScreenWindow(server, *process); }

    // Grabs the root window at the server's full size, so the shot takes in whatever is on the
    // screen and not just the saver's window.
    Shot Screen() { return Grab(server.Dpy(), DefaultRootWindow(server.Dpy()), server.Width(), server.Height()); }

    // Waits until the screen shows exactly the picture.
    bool WaitForPicture(const prismara::Picture& expected, Window window = 0, int w = 0, int h = 0)
    {
        // Window 0 stands for the whole screen, and the width and height passed with it are
        // replaced. The lambda below captures by reference, so it sees the replaced values.
        if (!window) {
            window = DefaultRootWindow(server.Dpy());
            w = server.Width();
            h = server.Height();
        }
        // Takes a new shot on each try and accepts no differing pixel. The callers set
        // PRISMARA_FRAMES to the frame number their expected picture was made for; with the
        // drawing running on, a poll could miss that one frame.
        return WaitFor([&] { return CountDifferences(Grab(server.Dpy(), window, w, h), expected) == 0; }, kStart);
    }

    // Reads the log anew on each call, so a test can poll it while the program is still writing.
    std::vector<std::string> Errors() const { return ReadLines(dir.Path() / "errors.log"); }
};

// True when all pixels have one colour, which is how the tests recognise a window without a frame.
// An empty shot skips the loop, so front() is not called on it, and gives false.
bool Uniform(const Shot& shot)
{
    for (unsigned p : shot.pixels)
        if (p != shot.pixels.front())
            return false;
    return !shot.pixels.empty();
}

// What the tests of a saver process stand on: a private X server of the
// screen's size and a folder of the test's own, made fresh for the test or for
// each case of a table (the one before goes with its server, so no case sees
// what another left), and the saver ended by a key.
class SaverStage : public ::testing::Test {
protected:
    // The tests unpack this with structured bindings as [server, dir], by position. Another member
    // or a different order would break those bindings.
    struct Stage {
        XServer server{kScreenWidth, kScreenHeight};
        TempDir dir;
    };

    // Returns a reference into the fixture, valid until the next call. A Saver made in a loop body
    // is destroyed at the end of its round, before the next call takes away the server and folder
    // it refers to.
    Stage& NewStage()
    {
        // Ends the old server and folder before new ones are made. The assignment alone would
        // build the new stage first, and two would exist for a moment.
        stage_.reset();
        stage_ = std::make_unique<Stage>();
        return *stage_;
    }

    // The key goes to the saver, which must end cleanly.
    static void EndWithKey(Saver& saver, const char* key = "a")
    {
        Xdotool(saver.server, {"key", key});
        // An EXPECT, so a wrong exit code is noted and the caller still goes on to its checks of
        // the settings.
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    }

private:
    // Null until the first NewStage. The last stage lives until the fixture is destroyed, after
    // the test body and its Savers are gone.
    std::unique_ptr<Stage> stage_;
};

using ConfigMode = SaverStage;
using PasswordMode = SaverStage;
using RunMode = SaverStage;
using SaverModes = SaverStage;

} // namespace

// Each row is computed by ExpectedFrame and drawn by the program from the same settings, screen
// size, seed and frame number. The two must agree to the pixel.
TEST_F(RunMode, CoversTheScreenWithTheComposersFrames)
{
    struct Case {
        const char* name;
        SaverSettings settings;
        bool picture; // a picture file as the source instead of the random one
        int frames;
    };
    SaverSettings flower;
    flower.unitType = 7;
    flower.fileType = 2;
    flower.shadeOff = true;
    flower.brightness = true;
    flower.movePositionType = 1;
    flower.size = 12;
    SaverSettings tablecloth;
    tablecloth.unitType = 3;
    tablecloth.shuffle = true;
    tablecloth.move = 7;
    tablecloth.movePositionType = 2;
    SaverSettings rectangle;
    rectangle.unitType = 5;
    rectangle.xy = -2;
    rectangle.fileType = 2;
    const Case cases[] = {
        {"defaults", SaverSettings{}, false, 1},
        {"defaults, later frame", SaverSettings{}, false, 4},
        {"flower over a file, blurred, brightness, curve", flower, true, 3},
        {"table cloth, shuffled, slide show", tablecloth, false, 2},
        {"rectangle with an aspect step", rectangle, true, 2},
    };
    // Raised before use, so the five cases run with seeds 1001 to 1005. The numbers are the same
    // on every run, so a failing case can be repeated.
    std::uint64_t seed = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        SaverSettings settings = c.settings;
        // The file name has to be in the settings before they are stored and before the expected
        // frame is computed, since both steps take it from there.
        if (c.picture)
            settings.bmpFileName = MakePicture(dir, "source.png", 400, 300);
        WriteSaverSettings(dir, settings);
        ++seed;
        const prismara::Picture expected = ExpectedFrame(settings, kScreenWidth, kScreenHeight, seed, c.frames);

        Saver saver(server, dir, {"/s"},
                    {{"PRISMARA_SEED", std::to_string(seed)}, {"PRISMARA_FRAMES", std::to_string(c.frames)}});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        EXPECT_TRUE(saver.WaitForPicture(expected))
            << CountDifferences(saver.Screen(), expected) << " pixels differ";
        EXPECT_TRUE(saver.Errors().empty());
        Xdotool(server, {"key", "space"});
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    }
}

// Three routes to frame 3 with seed 31 must agree: the render tool with explicit options, the same
// tool reading the stored settings, and the saver on the screen. The two tool pictures are
// compared first, so a difference there is told apart from one in the saver.
TEST_F(RunMode, ShowsWhatPrismaraRenderMakesForTheSameSettingsAndSeed)
{
    struct Case {
        const char* name;
        SaverSettings settings;
        std::vector<std::string> renderOptions;
        bool picture;
    };
    SaverSettings sharp;
    sharp.unitType = 7;
    sharp.fileType = 2;
    sharp.shadeOff = true;
    sharp.brightness = true;
    sharp.movePositionType = 1;
    // The stored size counts in steps of four pixels: 10 here goes with --unit-size 40 in the
    // table below, and the default 8 goes with 32.
    sharp.size = 10;
    sharp.move = 5;
    SaverSettings rotate;
    rotate.unitType = 10;
    rotate.rotate = 5;
    rotate.shuffle = true;
    // Every row states its configuration twice, as stored settings and as tool options. Change
    // both together, or the routes draw different pictures.
    const Case cases[] = {
        {"kaleidoscope of the random picture", SaverSettings{}, {"--type", "1", "--unit-size", "32"}, false},
        {"flower over a file",
         sharp,
         {"--type", "7", "--unit-size", "40", "--shade-off", "--brightness", "--move-type", "1", "--move", "5"},
         true},
        {"distorted square, shuffled", rotate, {"--type", "10", "--unit-size", "32", "--rotate", "5", "--shuffle"},
         false},
    };
    // The file name frame-00003.png, loaded twice below, carries this number, so a change here
    // needs a change there.
    const int frames = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        SaverSettings settings = c.settings;
        std::vector<std::string> render{std::string(PRISMARA_BIN_DIR) + "/prismara-render", "frames"};
        if (c.picture) {
            settings.bmpFileName = MakePicture(dir, "source.png", 400, 300);
            render.insert(render.end(), {"--source", settings.bmpFileName});
        } else {
            render.insert(render.end(), {"--source", "random"});
        }
        render.insert(render.end(), c.renderOptions.begin(), c.renderOptions.end());
        render.insert(render.end(), {"--width", std::to_string(kScreenWidth), "--height",
                                     std::to_string(kScreenHeight), "--frames", std::to_string(frames), "--seed",
                                     "31", "--out", (dir.Path() / "frames").string()});
        // The explicit options alone: whatever store the caller has is not read.
        std::vector<std::string> explicitRender = render;
        explicitRender.push_back("--no-settings");
        ASSERT_EQ(RunToEnd(explicitRender, {}), 0);
        prismara::Picture rendered;
        prismara::LoadPictureFile((dir.Path() / "frames" / "frame-00003.png").string(), rendered);

        // The store alone gives the tool the same frames, as it gives the saver.
        WriteSaverSettings(dir, settings);
        // This command line names no source and no drawing option, just the mode, screen size,
        // frame count, seed and output folder. What the picture looks like must come from the
        // store.
        std::vector<std::string> storedRender{std::string(PRISMARA_BIN_DIR) + "/prismara-render", "frames"};
        storedRender.insert(storedRender.end(), {"--width", std::to_string(kScreenWidth), "--height",
                                                 std::to_string(kScreenHeight), "--frames", std::to_string(frames),
                                                 "--seed", "31", "--out", (dir.Path() / "stored").string()});
        // XDG_CONFIG_HOME points the tool at the test's own folder, so the settings of the user
        // who runs the tests play no part.
        ASSERT_EQ(RunToEnd(storedRender, {{"XDG_CONFIG_HOME", (dir.Path() / "config").string()}}), 0);
        prismara::Picture fromStore;
        prismara::LoadPictureFile((dir.Path() / "stored" / "frame-00003.png").string(), fromStore);
        EXPECT_TRUE(fromStore == rendered);

        Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "31"}, {"PRISMARA_FRAMES", std::to_string(frames)}});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        EXPECT_TRUE(saver.WaitForPicture(rendered))
            << CountDifferences(saver.Screen(), rendered) << " pixels differ";
        Xdotool(server, {"key", "space"});
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    }
}

// With Qt's scale factor at 2, a screen 800 pixels wide is 400 units wide to the program. The
// expected frame is computed at 800 x 600, so a frame made at half size and stretched would fail.
TEST_F(RunMode, AScaledDesktopStillGetsOneFramePixelPerScreenPixel)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    const prismara::Picture expected = ExpectedFrame(SaverSettings{}, kScreenWidth, kScreenHeight, 12, 2);
    Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "12"}, {"PRISMARA_FRAMES", "2"}, {"QT_SCALE_FACTOR", "2"}});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    EXPECT_TRUE(saver.WaitForPicture(expected)) << CountDifferences(saver.Screen(), expected) << " pixels differ";
    EndWithKey(saver);
}

// Runs with change times 0 and 60 over the same folder and seed. With 0 the picture is loaded
// again on each tick; with 60 no reload falls within the four frames.
TEST_F(RunMode, FolderPictureReloadedOnEveryTickWithChangeTimeZero)
{
    for (const int changeTime : {0, 60}) {
        SCOPED_TRACE(changeTime);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        fs::create_directories(dir.Path() / "pictures");
        // With a single picture in the folder, a reload can only pick the same file. The two
        // change times then differ by the motion alone.
        MakePicture(dir, "pictures/only.png", 300, 240);
        SaverSettings settings;
        settings.fileType = 3;
        settings.imageFolderName = (dir.Path() / "pictures").string();
        settings.imageChangeTime = changeTime;
        WriteSaverSettings(dir, settings);
        const prismara::Picture expected = ExpectedFrame(settings, kScreenWidth, kScreenHeight, 77, 4);
        // Reloading sets the motion back to its start each time; without it
        // the fourth frame is somewhere else.
        SaverSettings other = settings;
        // The opposite change time, used to work out the frame that the wrong behaviour would
        // give.
        other.imageChangeTime = changeTime == 0 ? 60 : 0;
        const prismara::Picture otherFrame = ExpectedFrame(other, kScreenWidth, kScreenHeight, 77, 4);
        // If both change times gave the same fourth frame, the match on the screen below would
        // prove nothing.
        ASSERT_FALSE(expected == otherFrame);

        Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "77"}, {"PRISMARA_FRAMES", "4"}});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        EXPECT_TRUE(saver.WaitForPicture(expected));
        EndWithKey(saver, "Escape");
    }
}

// The picture is deleted while the saver draws. No frame limit is set, so the drawing would go on
// by itself if the failure did not stop it.
TEST_F(RunMode, AReloadThatFailsStopsTheDrawing)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    fs::create_directories(dir.Path() / "pictures");
    const std::string picture = MakePicture(dir, "pictures/only.png", 300, 240);
    SaverSettings settings;
    settings.fileType = 3;
    settings.imageFolderName = (dir.Path() / "pictures").string();
    // Reloads on each tick, so the deleted file is noticed at the next one and not after a minute.
    settings.imageChangeTime = 0;
    settings.shuffle = true; // every reload shuffles anew, so the frames keep changing
    WriteSaverSettings(dir, settings);
    Saver saver(server, dir, {"/s"});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    // Drawing must have begun before the file goes. Otherwise the failure could come at the start,
    // and no last frame would be there to stay.
    ASSERT_TRUE(WaitFor([&] { return !Uniform(saver.Screen()); }, kStart));

    fs::remove(picture);
    ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
    EXPECT_EQ(saver.Errors(), std::vector<std::string>{Logged("default", "イメージファイルが存在しません。")});
    // The last frame stays; nothing is drawn any more.
    const Shot last = saver.Screen();
    // Long enough for a drawing that still ran to change the screen. The shuffle makes its frames
    // differ, so equal shots mean that it stopped.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(saver.Screen().pixels, last.pixels);
    // The picture that stays is a real frame and not the bare background.
    EXPECT_FALSE(Uniform(last));
    // After the wait there is still one line, so the failure is not reported again and again.
    EXPECT_EQ(saver.Errors().size(), 1u);
    EndWithKey(saver);
}

TEST_F(RunMode, AKeyOrAClickEndsItAtOnce)
{
    // Shift is in the list because a modifier key pressed by itself must end the saver too.
    const std::vector<std::vector<std::string>> inputs = {
        {"key", "a"}, {"key", "shift"}, {"key", "F1"}, {"click", "1"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input[0] + " " + input[1]);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        Saver saver(server, dir, {"/s"});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        // Straight away, well inside the grace time that mouse movement has.
        Xdotool(server, input);
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    }
}

TEST_F(RunMode, MouseMovementHasAGraceTimeThenNeedsTwoPositions)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    Saver saver(server, dir, {"/s"});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    // Taken once the window has been found, so the window has been up at least as long as this
    // clock says. The 1600 ms below therefore lie safely past the first second.
    const auto shown = std::chrono::steady_clock::now();

    // Within the first second: ignored, however far the mouse goes.
    Xdotool(server, {"mousemove", "10", "10"});
    // These positions must not be recorded either. If (20, 300) were kept as the last one, the
    // later move to (300, 300) would count as the second position and end the saver too early.
    Xdotool(server, {"mousemove", "500", "400"});
    Xdotool(server, {"mousemove", "20", "300"});
    // Waits until a fixed moment instead of for a fixed time, so the time the three mouse commands
    // took is not added.
    std::this_thread::sleep_until(shown + 1600ms);
    ASSERT_TRUE(saver.process->Running());

    // After it: the first movement only records where the mouse is...
    Xdotool(server, {"mousemove", "300", "300"});
    // Gives the program time to end wrongly on the first movement. Without the pause, the check
    // below could pass before the movement was handled.
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(saver.process->Running());
    // ...and the next one somewhere else ends the saver.
    Xdotool(server, {"mousemove", "320", "310"});
    EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
}

// Stores values that are out of range, malformed or absent, runs the saver once, and reads back
// what it wrote. FileType 7 returns as 1, ImageChangeTime -5 as 60, ShadeOff 2 as 1 and UnitType
// abc as 0, while the valid Size 9 and Rotate 50 stay.
TEST_F(RunMode, SettingsAreWrittenBackNormalised)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    WriteSettings(dir, {
                           {"Settings",
                            {{"FileType", "7"},
                             {"Size", "9"},
                             {"ImageChangeTime", "-5"},
                             {"TransType", "x"},
                             {"MovePositionType", "5"},
                             {"ShadeOff", "2"},
                             {"UnitType", "abc"}}},
                           {"Option", {{"Random", "1111111"}, {"Rotate", "50"}}},
                       });
    Saver saver(server, dir, {"/s"});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    Xdotool(server, {"key", "Return"});
    // The store is read only after the process has ended, so that what it writes on its way out is
    // there.
    ASSERT_EQ(saver.process->WaitExit(kEnd), 0);

    // Names that the test did not store, such as Move and Weight, must be there too, with their
    // defaults.
    const std::pair<const char*, const char*> settings[] = {
        {"FileType", "1"},        {"BmpFileName", ""},      {"ImageFolderName", ""}, {"Size", "9"},
        {"Move", "3"},            {"Weight", "1"},          {"UnitType", "0"},       {"BrightnessChange", "0"},
        {"ShadeOff", "1"},        {"Shuffle", "0"},         {"TransType", "1"},      {"DllFileName", ""},
        {"MovePositionType", "0"}, {"ImageChangeTime", "60"},
    };
    for (const auto& [name, value] : settings)
        EXPECT_EQ(ReadSetting(dir, "Settings", name), std::optional<std::string>(value)) << name;
    // Seven ones were stored. Nine digits come back: the first six are kept as ones and the last
    // three are zero.
    EXPECT_EQ(ReadSetting(dir, "Option", "Random"), std::optional<std::string>("111111000"));
    EXPECT_EQ(ReadSetting(dir, "Option", "Rotate"), std::optional<std::string>("50"));
    EXPECT_EQ(ReadSetting(dir, "Option", "XY"), std::optional<std::string>("0"));
    EXPECT_EQ(ReadSetting(dir, "Option", "NoneXY"), std::optional<std::string>("0"));
    // The music settings are read and written back by the run mode too.
    EXPECT_EQ(ReadSetting(dir, "BGM", "Flag"), std::optional<std::string>("0"));
    EXPECT_EQ(ReadSetting(dir, "BGM", "File"), std::optional<std::string>(""));
}

// Two runs on one store. The first fails on the source and changes the stored FileType from 2 to
// 1; the second must start from that change, since the test does not write the store again.
TEST_F(RunMode, SourceTooSmallShowsError5AndTheNextStartUsesTheRandomPicture)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    SaverSettings settings;
    settings.fileType = 2;
    // Size 8 makes a cut-out of 32: the source needs 48 pixels each way.
    settings.bmpFileName = MakePicture(dir, "small.png", 47, 100);
    WriteSaverSettings(dir, settings);
    {
        // The block destroys the first Saver before the second one starts on the same server and
        // folder.
        Saver saver(server, dir, {"/s"});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
        // A second error line, or a frame drawn in spite of the error, would have time to appear
        // before the checks.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(saver.Errors(), std::vector<std::string>{Logged("box", prismara::ErrorText(5, ""))});
        // No frames: the window keeps its background colour.
        EXPECT_TRUE(Uniform(saver.Screen()));
        Xdotool(server, {"key", "a"});
        ASSERT_EQ(saver.process->WaitExit(kEnd), 0);
    }
    EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("1"));
    // Only the kind of source is switched. The name of the refused file stays in the store.
    EXPECT_EQ(ReadSetting(dir, "Settings", "BmpFileName"), std::optional<std::string>(settings.bmpFileName));

    // Clears the first run's error, so that the check for an empty log speaks of the second run
    // alone.
    fs::remove(dir.Path() / "errors.log");
    // Brings the test's copy into line with what the first run stored, so that the expected frame
    // is made from the random picture.
    settings.fileType = 1;
    const prismara::Picture expected = ExpectedFrame(settings, kScreenWidth, kScreenHeight, 5, 2);
    Saver again(server, dir, {"/s"}, {{"PRISMARA_SEED", "5"}, {"PRISMARA_FRAMES", "2"}});
    ASSERT_NE(again.WaitForScreenWindow(), 0u);
    EXPECT_TRUE(again.WaitForPicture(expected));
    EXPECT_TRUE(again.Errors().empty());
    Xdotool(server, {"key", "a"});
    EXPECT_EQ(again.process->WaitExit(kEnd), 0);
}

// A picture of the folder that is too small for the unit used to stop the
// drawing for good and send the next run to the random picture; it now makes
// way for another picture of the folder.
TEST_F(RunMode, AFolderPictureTooSmallMakesWayForAnother)
{
    struct Case {
        const char* name;
        int changeTime;
        int frames;
    };
    // With 60 the folder is picked from at the start only; with 0 it is picked from again on the
    // ticks up to the fourth frame, so a small picture may turn up later too.
    const Case cases[] = {
        {"at the start", 60, 2},
        {"at every reload", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        fs::create_directories(dir.Path() / "pictures");
        // Size 8 needs 48 pixels each way.
        MakePicture(dir, "pictures/narrow.png", 47, 100);
        // The three unfit files fail in different ways: narrow.png by its width, this one by its
        // height and tiny.png by both. Only good.png can be drawn.
        MakePicture(dir, "pictures/low.png", 200, 40);
        MakePicture(dir, "pictures/tiny.png", 20, 20);
        MakePicture(dir, "pictures/good.png", 300, 240);
        SaverSettings settings;
        settings.fileType = 3;
        settings.imageFolderName = (dir.Path() / "pictures").string();
        settings.imageChangeTime = c.changeTime;
        WriteSaverSettings(dir, settings);
        // A seed whose first pick is a small picture, so that one is skipped.
        std::uint64_t seed = 0;
        int refused = 0;
        prismara::Picture expected;
        // Tries seeds from 1 upwards and stops at the first whose run refused a picture, so seed
        // and expected belong together afterwards. If none up to 100 does, refused stays 0 and the
        // assertion below fails.
        while (refused == 0 && seed < 100) {
            ++seed;
            expected = ExpectedFrameAfterSizes(settings, {{kScreenWidth, kScreenHeight}}, seed, c.frames, &refused);
        }
        ASSERT_GT(refused, 0);

        Saver saver(server, dir, {"/s"},
                    {{"PRISMARA_SEED", std::to_string(seed)}, {"PRISMARA_FRAMES", std::to_string(c.frames)}});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        EXPECT_TRUE(saver.WaitForPicture(expected)) << CountDifferences(saver.Screen(), expected) << " pixels differ";
        EXPECT_TRUE(saver.Errors().empty());
        EndWithKey(saver);
        // A refused folder picture leaves the folder as the source when another one fits. A single
        // file that is too small sets this to 1 instead.
        EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("3"));
    }
}

// None of the three files can be drawn: two are too small and one is no picture at all. The saver
// must give up after trying them, with a single error instead of one for each file.
TEST_F(RunMode, AFolderOfPicturesAllTooSmallShowsError5Once)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    fs::create_directories(dir.Path() / "pictures");
    MakePicture(dir, "pictures/narrow.png", 47, 100);
    MakePicture(dir, "pictures/low.png", 200, 40);
    {
        // The inner block closes the stream, so the text is on disk before the saver looks into
        // the folder.
        std::ofstream text(dir.Path() / "pictures" / "notes.png");
        text << "not a picture\n";
    }
    SaverSettings settings;
    settings.fileType = 3;
    settings.imageFolderName = (dir.Path() / "pictures").string();
    WriteSaverSettings(dir, settings);
    Saver saver(server, dir, {"/s"});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(saver.Errors(), std::vector<std::string>{Logged("box", prismara::ErrorText(5, ""))});
    EXPECT_TRUE(Uniform(saver.Screen()));
    Xdotool(server, {"key", "a"});
    ASSERT_EQ(saver.process->WaitExit(kEnd), 0);
    EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("1"));
}

TEST_F(RunMode, FailuresAreShownAndNoFrameIsDrawn)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        std::string logged; // the expected start of the one error line
    };
    // An empty folder for the second case. It is separate from the stages, so it lasts through the
    // whole table while each case gets a stage of its own.
    TempDir pictures;
    const Case cases[] = {
        {"unit type without a class", {{"UnitType", "9"}}, Logged("box", prismara::ErrorText(6, ""))},
        {"folder without pictures",
         {{"FileType", "3"}, {"ImageFolderName", pictures.Path().string()}},
         Logged("default", "イメージファイルが存在しません。")},
        {"picture file missing", {{"FileType", "2"}, {"BmpFileName", "/nonexistent/x.png"}}, "default\t"},
        {"plug-in missing",
         {{"TransType", "2"}, {"DllFileName", "/nonexistent/plugin.so"}},
         Logged("box", std::string(prismara::ErrorMessage(7)) + ":7")},
    };
    // Each row must give one error line that begins with the given text. The missing picture file
    // is checked by its "default" prefix alone, so the wording is left open here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        WriteSettings(dir, {{"Settings", c.settings}});
        Saver saver(server, dir, {"/s"});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
        std::this_thread::sleep_for(300ms);
        const auto errors = saver.Errors();
        // An ASSERT, because the next line reads errors[0] and must not do so on an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, c.logged.size()), c.logged);
        EXPECT_TRUE(Uniform(saver.Screen()));
        EndWithKey(saver);
    }
}

namespace {

// The picture files a user may name that cannot be loaded, each with the text
// the user reads. Shared by the run mode and (by the same files) the dialog.
struct BrokenPicture {
    const char* name;
    std::string path;
    std::string text; // what the text must begin with
};

// Writes the damaged files into the folder and returns their paths, so the folder must last as
// long as the list is in use. The missing file is just a path at which nothing is created.
std::vector<BrokenPicture> BrokenPictures(const TempDir& dir)
{
    namespace texts = prismara::texts;
    // The temporary stream closes at the end of its statement, so the file is complete when the
    // path is returned. Binary mode keeps the bytes as given, line ends included.
    auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (dir.Path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string missing = (dir.Path() / "absent.png").string();
    const std::string wrongName = write("notes.txt", "just text");
    const std::string bmp = write("damaged.bmp", "BM and nothing else");
    // The first two letters are the bytes 0x67 and 0x61, which the expected text for this file
    // quotes. Change the two together.
    const std::string jpeg = write("damaged.jpg", "ga, not a JPEG");
    // A whole eight-byte PNG signature followed by three stray bytes. The file is recognised as a
    // PNG and then ends too early.
    const std::string png = write("damaged.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut");
    // 8193 x 8192 at 24 bits: refused from the header, before its pixels.
    std::string header(54, '\0');
    // Stores a number with its lowest byte first, as BMP wants it, whatever the byte order of the
    // machine. 8193 is 0x2001 and becomes 01 20 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    header[0] = 'B', header[1] = 'M';
    // In a BMP header these are the offset of the pixels (54, right after the headers), the size
    // of the info header (40), the width and the height. The line below adds one colour plane and
    // 24 bits per pixel.
    put32(10, 54), put32(14, 40), put32(18, 8193), put32(22, 8192);
    header[26] = 1, header[28] = 24;
    const std::string large = write("large.bmp", header);
    // A file that was found but cannot be decoded gets two parts: a general sentence with the
    // path, then on a new line the detail, which the rows below append.
    const auto cannot = [](const std::string& path) { return texts::Fill(texts::PictureCannotDecode, {path}) + "\r\n"; };
    // The first two rows expect one sentence, as those files are turned away before any decoding.
    // In the last row, 67117056 is 8193 * 8192, the pixel count read from the header.
    return {
        {"missing file", missing, texts::Fill(texts::PictureFileMissing, {missing})},
        {"wrong extension", wrongName, texts::Fill(texts::PictureWrongExtension, {wrongName})},
        {"damaged BMP", bmp, cannot(bmp) + "BMP "},
        {"damaged JPEG", jpeg, cannot(jpeg) + texts::Fill(texts::JpegNotJpeg, {"Not a JPEG file: starts with 0x67 0x61"})},
        {"damaged PNG", png, cannot(png) + std::string(texts::PngCutShort)},
        {"too large", large, cannot(large) + texts::Fill(texts::PictureTooLarge, {"BMP", "8193", "8192", "67117056",
                                                                                  std::to_string(prismara::Picture::MaxPixels)})},
    };
}

// Undoes the escaping that keeps a message of several lines on one line of the log. A backslash
// and r become a carriage return, a backslash and n a line feed, and a backslash before another
// character gives that character, so two of them become one.
std::string Unescaped(const std::string& logged)
{
    std::string text;
    for (std::size_t i = 0; i < logged.size(); ++i) {
        // A backslash at the very end has nothing after it and is copied as it is. Otherwise the
        // increment inside takes the next character too, so it is not read a second time.
        if (logged[i] == '\\' && i + 1 < logged.size()) {
            const char next = logged[++i];
            text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            text += logged[i];
        }
    }
    return text;
}

} // namespace

// A picture the saver cannot load reaches the user's error display in
// Japanese, with what a library said only as a detail in parentheses.
TEST_F(RunMode, PictureFailuresAreShownInJapanese)
{
    // Outside the loop, because the broken files must outlive the stage of each case.
    TempDir pictures;
    for (const BrokenPicture& c : BrokenPictures(pictures)) {
        SCOPED_TRACE(c.name);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        WriteSettings(dir, {{"Settings", {{"FileType", "2"}, {"BmpFileName", c.path}}}});
        Saver saver(server, dir, {"/s"});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
        const auto errors = saver.Errors();
        ASSERT_EQ(errors.size(), 1u);
        // The message is what follows the first tab. Without a tab, find gives npos, adding 1
        // wraps to 0, and the whole line is taken.
        const std::string text = Unescaped(errors[0].substr(errors[0].find('\t') + 1));
        EXPECT_EQ(errors[0].rfind("default\t", 0), 0u) << errors[0];
        // Compares the beginning only, so a detail from a library may follow.
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(prismara::textcheck::NotJapanese(text), "");
        EndWithKey(saver);
    }
}

// A panorama wider than any side limit is a source like any other.
TEST_F(RunMode, APanoramaIsASource)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    SaverSettings settings;
    settings.fileType = 2;
    // 17000 x 600 is 10.2 million pixels, far fewer than the 67 million refused as too large. It
    // is the pixel count that matters and not the length of a side.
    settings.bmpFileName = MakePicture(dir, "panorama.png", 17000, 600);
    WriteSaverSettings(dir, settings);
    Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "5"}, {"PRISMARA_FRAMES", "3"}});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !Uniform(saver.Screen()); }, kStart));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(saver.Errors().empty()) << saver.Errors().front();
    EndWithKey(saver);
}

namespace {

// Half a second of a 440 Hz tone as 16-bit mono PCM.
void WriteTone(const fs::path& path)
{
    const std::uint32_t rate = 8000;
    // 4000 samples of two bytes each, so the sound data is 8000 bytes long.
    const std::uint32_t samples = rate / 2;
    std::ofstream out(path, std::ios::binary);
    // Writes the number as it lies in memory. A RIFF file wants the lowest byte first, so this
    // fits little-endian machines.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The length of the file without its first eight bytes: 36 bytes of header and 8000 of sound
    // make 8036, in a file of 8044.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    // The format block has 16 bytes: 1 for PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, two bytes per sample and 16 bits.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    // The peak of 8000 is well inside the 16-bit range. The cast goes through the signed type
    // first, because converting a negative floating-point value straight to an unsigned type is
    // undefined.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 2 * std::numbers::pi * 440 / rate))));
}

} // namespace

// Music plays only where there is a sound device; wherever it cannot play, for
// want of a device, a file or a readable one, the saver runs on in silence.
TEST_F(RunMode, RunsWhetherOrNotTheMusicCanPlay)
{
    for (const char* file : {"tone.wav", "/nonexistent/music.wav", "not-music.txt"}) {
        SCOPED_TRACE(file);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        SaverSettings settings;
        settings.music = true;
        // A name that starts with a slash is used as it stands; the others are placed in the
        // test's folder.
        settings.musicFile = std::string(file).find('/') == 0 ? file : (dir.Path() / file).string();
        {
            std::ofstream junk(dir.Path() / "not-music.txt");
            junk << "no sound in here\n";
        }
        WriteTone(dir.Path() / "tone.wav");
        WriteSaverSettings(dir, settings);
        const prismara::Picture expected = ExpectedFrame(settings, kScreenWidth, kScreenHeight, 9, 2);
        Saver saver(server, dir, {"/s"}, {{"PRISMARA_SEED", "9"}, {"PRISMARA_FRAMES", "2"}});
        ASSERT_NE(saver.WaitForScreenWindow(), 0u);
        EXPECT_TRUE(saver.WaitForPicture(expected));
        EXPECT_TRUE(saver.Errors().empty());
        EndWithKey(saver);
        // Music that could not play is neither switched off nor forgotten: the flag and the file
        // name are stored as before.
        EXPECT_EQ(ReadSetting(dir, "BGM", "Flag"), std::optional<std::string>("1"));
        EXPECT_EQ(ReadSetting(dir, "BGM", "File"), std::optional<std::string>(settings.musicFile));
    }
}

TEST_F(RunMode, RunningFlagRaisedBeforeTheWindowAndLoweredAfterTheLoop)
{
    auto& [server, dir] = NewStage();
    ASSERT_TRUE(server.Ok());
    // The capital letter must start the run mode just as /s does.
    Saver saver(server, dir, {"/S"});
    ASSERT_NE(saver.WaitForScreenWindow(), 0u);
    // The window is on the screen a moment before the program notes it.
    WaitFor([&] { return ReadLines(dir.Path() / "flag.log").size() >= 2; }, kStart);
    EXPECT_EQ(ReadLines(dir.Path() / "flag.log"), (std::vector<std::string>{"raise", "window"}));
    Xdotool(server, {"key", "a"});
    ASSERT_EQ(saver.process->WaitExit(kEnd), 0);
    // Read after the process has ended. The flag must be lowered after the loop, so that it stays
    // up as long as the saver runs.
    EXPECT_EQ(ReadLines(dir.Path() / "flag.log"),
              (std::vector<std::string>{"raise", "window", "loop-end", "lower"}));
}

TEST_F(PasswordMode, SaysTheFunctionIsNotAvailableAndEnds)
{
    // The switch may start with a slash or a dash and be a small or a capital letter.
    for (const char* sw : {"/a", "-A"}) {
        SCOPED_TRACE(sw);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        Saver saver(server, dir, {sw, "1234"});
        // Uses the longer-named start limit kStart, as this wait covers the start of the program
        // as well as its end.
        EXPECT_EQ(saver.process->WaitExit(kStart), 0);
        EXPECT_EQ(saver.Errors(), std::vector<std::string>{Logged("box", "この機能は使えません")});
        // No window and no flag.
        EXPECT_FALSE(fs::exists(dir.Path() / "flag.log"));
    }
}

TEST_F(ConfigMode, OpensTheSettings)
{
    // No parameter at all opens the settings, and so does a switch followed by a colon and a
    // number. That holds for /s:1 too, which does not run the saver.
    const std::vector<std::vector<std::string>> commandLines = {{}, {"/c"}, {"/c:1234"}, {"/s:1"}};
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args.empty() ? "(no parameter)" : args[0]);
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        Saver saver(server, dir, args);
        EXPECT_TRUE(WaitFor([&] { return FindTitled(server.Dpy(), DefaultRootWindow(server.Dpy()), "Tessellarの設定") != 0; }, kStart));
        EXPECT_TRUE(saver.process->Running());
        EXPECT_FALSE(fs::exists(dir.Path() / "flag.log"));
    }
}

namespace {

// A window of the test's own that plays the display settings' preview area.
struct HostWindow {
    Display* display;
    Window window;
    HostWindow(Display* d, int x, int y, int width, int height) : display(d)
    {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0x123456);
        XMapWindow(display, window);
        // Waits until the server has handled the requests. The number of the window goes to
        // another process next, which must find it existing and mapped.
        XSync(display, False);
    }
};

} // namespace

TEST(PreviewMode, DrawsInsideTheHostIgnoresInputAndEndsWithTheHost)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    // Smaller than the screen, and the expected frame is computed for this size: the preview has
    // to compose for its host and not shrink a full-screen frame.
    constexpr int w = 320;
    constexpr int h = 200;
    HostWindow host(server.Dpy(), 100, 50, w, h);
    const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 42, 3);

    Saver saver(server, dir, {"/p", std::to_string(host.window)},
                {{"PRISMARA_SEED", "42"}, {"PRISMARA_FRAMES", "3"}});
    Window child = 0;
    ASSERT_TRUE(WaitFor([&] { return (child = FindChild(server.Dpy(), host.window, w, h)) != 0; }, kStart));
    EXPECT_TRUE(saver.WaitForPicture(expected, host.window, w, h));
    // Nothing outside the host is touched.
    EXPECT_EQ(FindChild(server.Dpy(), DefaultRootWindow(server.Dpy()), kScreenWidth, kScreenHeight), 0u);

    // Input of every kind, after the grace time too, leaves it running.
    for (const auto& input : std::vector<std::vector<std::string>>{
             {"mousemove", "150", "100"}, {"key", "a"}, {"click", "1"}, {"mousemove", "200", "120"}})
        Xdotool(server, input);
    // Takes the second round of input past the first second, in which the run mode ignores
    // movement anyway. The two movements that follow would end a saver in run mode.
    std::this_thread::sleep_for(1300ms);
    for (const auto& input : std::vector<std::vector<std::string>>{
             {"mousemove", "160", "110"}, {"mousemove", "260", "160"}, {"key", "Return"}, {"click", "1"}})
        Xdotool(server, input);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(saver.process->Running());
    EXPECT_TRUE(saver.Errors().empty());

    XDestroyWindow(server.Dpy(), host.window);
    // Sends the request on its way. Xlib may hold it in its buffer otherwise, and the saver would
    // wait for a loss that has not happened yet.
    XSync(server.Dpy(), False);
    EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    // The preview leaves the running flag alone.
    EXPECT_EQ(ReadLines(dir.Path() / "flag.log"), (std::vector<std::string>{"window", "loop-end"}));
    // No settings were stored beforehand, so this value shows that the preview writes the defaults
    // back as well.
    EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("8"));
}

// On a scaled desktop the preview still takes the host's size in screen
// pixels, and its frame is the host's size: not a window twice as large whose
// frame the host cuts down to a quarter.
TEST(PreviewMode, AScaledDesktopGetsAWindowAndFrameOfTheHostsSize)
{
    struct Case {
        const char* scale;
        int w; // sizes that the scale divides, so that the window can be exact
        int h;
    };
    // 320 x 200 at scale 2 is 160 x 100 units, and 321 x 201 at 1.5 is 214 x 134. Both come out
    // whole, so no rounding blurs the comparison.
    for (const Case& c : {Case{"2", 320, 200}, Case{"1.5", 321, 201}}) {
        const char* scale = c.scale;
        const int w = c.w;
        const int h = c.h;
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR ") + scale);
        XServer server(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(server.Ok());
        TempDir dir;
        HostWindow host(server.Dpy(), 30, 20, w, h);
        const prismara::Picture expected = ExpectedFrame(SaverSettings{}, w, h, 6, 2);
        Saver saver(server, dir, {"/p", std::to_string(host.window)},
                    {{"PRISMARA_SEED", "6"}, {"PRISMARA_FRAMES", "2"}, {"QT_SCALE_FACTOR", scale}});
        ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host.window, w, h) != 0; }, kStart));
        EXPECT_TRUE(saver.WaitForPicture(expected, host.window, w, h))
            << CountDifferences(Grab(server.Dpy(), host.window, w, h), expected) << " pixels differ";
        EXPECT_TRUE(saver.Errors().empty());
        XDestroyWindow(server.Dpy(), host.window);
        XSync(server.Dpy(), False);
        EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
    }
}

// The same missing file makes the run mode report an error. A preview must leave the log empty and
// its area in one colour.
TEST(PreviewMode, LoadFailureIsSilent)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSettings(dir, {{"Settings", {{"FileType", "2"}, {"BmpFileName", "/nonexistent/x.png"}}}});
    HostWindow host(server.Dpy(), 0, 0, 200, 150);
    Saver saver(server, dir, {"/P", std::to_string(host.window)});
    ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host.window, 200, 150) != 0; }, kStart));
    // Silence gives no event to wait for, so the test allows time for an error or a frame to turn
    // up.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(saver.Errors().empty());
    EXPECT_TRUE(Uniform(Grab(server.Dpy(), host.window, 200, 150)));
    XDestroyWindow(server.Dpy(), host.window);
    XSync(server.Dpy(), False);
    EXPECT_EQ(saver.process->WaitExit(kEnd), 0);
}

TEST(PreviewMode, WithoutAUsableHostItEndsAtOnce)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    HostWindow gone(server.Dpy(), 0, 0, 50, 50);
    const Window goneId = gone.window;
    XDestroyWindow(server.Dpy(), goneId);
    // The server must have dropped the window before the saver is given its number, or the last
    // case would start with a live host.
    XSync(server.Dpy(), False);
    // No handle, zero, a word that is no number, and the number of a window already destroyed. The
    // last comes with /l, which takes a handle as /p does.
    const std::vector<std::vector<std::string>> commandLines = {
        {"/p"}, {"/p", "0"}, {"/p", "abc"}, {"/l", std::to_string(goneId)}};
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(no handle)");
        TempDir dir;
        Saver saver(server, dir, args);
        EXPECT_EQ(saver.process->WaitExit(kStart), 1);
        // A start without a host must leave no settings file behind, not even one with defaults.
        EXPECT_FALSE(fs::exists(SettingsFile(dir)));
    }
}

TEST(PreviewMode, RunsInsideADaemonsWindowThroughTheWrapper)
{
    XServer server(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    // A daemon hands its hacks a window as large as the screen, in hex.
    HostWindow host(server.Dpy(), 0, 0, kScreenWidth, kScreenHeight);
    char hex[32];
    // Passes the window number in hexadecimal with 0x in front, where the other preview tests pass
    // it in decimal.
    std::snprintf(hex, sizeof hex, "0x%lx", host.window);
    const prismara::Picture expected = ExpectedFrame(SaverSettings{}, kScreenWidth, kScreenHeight, 8, 2);

    auto env = SaverEnvironment(server, dir);
    env["XSCREENSAVER_WINDOW"] = hex;
    env["PRISMARA_SEED"] = "8";
    env["PRISMARA_FRAMES"] = "2";
    // Started directly and not through Saver, since the wrapper itself is under test. It gets the
    // window from the environment and no parameters.
    Process wrapper({std::string(PRISMARA_BIN_DIR) + "/prismara-saver"}, env);
    ASSERT_TRUE(WaitFor([&] { return FindChild(server.Dpy(), host.window, kScreenWidth, kScreenHeight) != 0; },
                        kStart));
    EXPECT_TRUE(WaitFor(
        [&] { return CountDifferences(Grab(server.Dpy(), host.window, kScreenWidth, kScreenHeight), expected) == 0; },
        kStart));
    XDestroyWindow(server.Dpy(), host.window);
    XSync(server.Dpy(), False);
    EXPECT_EQ(wrapper.WaitExit(kEnd), 0);
}

// A daemon ends its hack with a signal: the saver closes as on input, so its
// settings are written back and the flag is lowered.
TEST_F(SaverModes, ATerminationSignalClosesTheSaverCleanly)
{
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "run");
        auto& [server, dir] = NewStage();
        ASSERT_TRUE(server.Ok());
        SaverSettings settings;
        settings.fileType = 2;
        // Too small for the default unit, which needs 48 pixels each way. The failed set-up
        // changes the stored source, and that gives the test a change to look for after the
        // signal.
        settings.bmpFileName = MakePicture(dir, "small.png", 40, 40);
        WriteSaverSettings(dir, settings);
        HostWindow host(server.Dpy(), 0, 0, 300, 200);
        Saver saver(server, dir,
                    preview ? std::vector<std::string>{"/p", std::to_string(host.window)}
                            : std::vector<std::string>{"/s"});
        // The error shows that the set-up has failed already, so the switch of the source has been
        // made when the signal arrives.
        ASSERT_TRUE(WaitFor([&] { return !saver.Errors().empty(); }, kStart));
        EXPECT_EQ(saver.Errors(), std::vector<std::string>{Logged("box", prismara::ErrorText(5, ""))});
        kill(saver.process->Pid(), SIGTERM);
        // The process still counts as ended by the signal and not as a normal exit with 0,
        // although the log and the store show that its closing steps ran.
        EXPECT_EQ(saver.process->WaitExit(kEnd), kEndedBySigterm);
        // The failed set-up's switch to the random picture reached the store.
        EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("1"));
        const std::vector<std::string> flag = ReadLines(dir.Path() / "flag.log");
        // Both modes finish their loop, but only the run mode raises and lowers the flag.
        const std::vector<std::string> expected =
            preview ? std::vector<std::string>{"window", "loop-end"}
                    : std::vector<std::string>{"raise", "window", "loop-end", "lower"};
        EXPECT_EQ(flag, expected);
    }
}
