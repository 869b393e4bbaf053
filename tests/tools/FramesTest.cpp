// prismara-render frames, run as a program: its frames are exactly the frames
// the composer makes in this process with the same seed, its stream is a
// video ffmpeg plays, and its failures end with status 1, a text on standard
// error and nothing left behind.

#include "effects/EffectLib.h"
#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "platform/PictureIO.h"
#include "platform/PictureTexts.h"
#include "platform/SysUtils.h"
#include "ToolTestSupport.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace prismara {
namespace {

namespace fs = std::filesystem;
using tooltest::Argv;
using tooltest::kPlugin;
using tooltest::kTool;
using tooltest::ReadAll;
using tooltest::Wait;
using Outcome = tooltest::ToolRun;

// Finds a program along PATH, as the shell would.
std::optional<std::string> FindProgram(const std::string& name)
{
    // When PATH is not set at all, the search falls back to /usr/bin and then /bin.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry, such as the middle one in "/bin::/usr/bin", means the current folder, as
        // it does to a shell.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

// Fixture for the runs of the tool. One scratch folder and two source pictures are made once and
// shared by the tests, which write their results into that folder under names of their own.
// FailuresLeaveNothingBehind scans the same folder, so a half-written file left at its top level
// by an earlier test shows up there as well.
class FramesCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = test::MakeTempFolder("prismara-frames");
        // The tool reads the user's stored settings for every option left out:
        // these runs see an empty store, whoever runs them.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // The size matters beyond the picture itself: a unit needs one and a half times its size
        // in source pixels each way, so 100 fits (150 of 170 rows) while the 160 in
        // FailuresLeaveNothingBehind does not (240). That test also expects "220 x 170" in the
        // message.
        source_ = test::NoisePicture(220, 170, 99);
        // EngineFrames sets the seed it needs before each composition, so none has to stay set
        // from here.
        ClearRandomSeed();
        SavePng(source_, SourcePath());
        // Smooth colours, which a lossy video keeps close.
        gradient_ = Picture(PixelFormat::pf24bit);
        gradient_.setSize(300, 240);
        // Red rises with x from 0 to 255, green rises with y from 0 to 255, and blue falls with x
        // from 255 to 55. The divisors are width - 1 and height - 1, so the end values fall
        // exactly on the last column and row; a change of size must change them too.
        for (int y = 0; y < gradient_.height(); ++y)
            for (int x = 0; x < gradient_.width(); ++x)
                gradient_.setPixel(x, y, RgbColour(x * 255 / 299, y * 255 / 239, 255 - x * 200 / 299));
        SavePng(gradient_, GradientPath());
    }

    static void TearDownTestSuite()
    {
        test::RemoveTempFolder(dir_);
    }

    static std::string SourcePath() { return (dir_ / "source.png").string(); }
    static std::string GradientPath() { return (dir_ / "gradient.png").string(); }
    static fs::path Path(const std::string& name) { return dir_ / name; }

    // The arguments start with the subcommand. The path of the tool is not among them, unlike in
    // the tests below that spawn kTool themselves and put it first.
    static Outcome Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }

    // Static because GoogleTest builds a new fixture object for each test, while these are filled
    // once by SetUpTestSuite.
    static fs::path dir_;
    static Picture source_;
    static Picture gradient_;
};

fs::path FramesCommand::dir_;
Picture FramesCommand::source_;
Picture FramesCommand::gradient_;

// One row of settings that feeds both sides of a comparison: Arguments turns it into options for
// the tool, EngineFrames into calls on the composer. A new field has to reach both, or the two
// sides drift apart.
struct FramesCase {
    int type;
    int unitSize;
    int moveType;
    int move;
    // Arguments passes this for whatever type the row has, but EngineFrames hands it to the
    // composer only for utShikaku and utNone and uses 0 otherwise.
    int aspect;
    int rotate;
    bool shuffle, brightness, shadeOff;
    std::uint64_t seed;
};

// The numeric settings are spelled out even where they equal a default, so the result does not
// hang on what the tool would choose. No destination is included: the caller appends --out or
// --y4m, and the tool refuses to run without exactly one of them.
std::vector<std::string> Arguments(const std::string& source, const FramesCase& c, int width, int height, int frames)
{
    std::vector<std::string> args = {"frames",      "--source",
                                     source,        "--type",
                                     std::to_string(c.type), "--unit-size",
                                     std::to_string(c.unitSize), "--width",
                                     std::to_string(width), "--height",
                                     std::to_string(height), "--frames",
                                     std::to_string(frames), "--move-type",
                                     std::to_string(c.moveType), "--move",
                                     std::to_string(c.move), "--aspect",
                                     std::to_string(c.aspect), "--rotate",
                                     std::to_string(c.rotate), "--seed",
                                     std::to_string(c.seed)};
    // The switches are passed only when true. A false one is simply left out, which leaves the
    // choice to the stored settings, and these are empty for this suite.
    if (c.shuffle)
        args.push_back("--shuffle");
    if (c.brightness)
        args.push_back("--brightness");
    if (c.shadeOff)
        args.push_back("--shade-off");
    return args;
}

// The frames the composer makes in this process, set up as the saver does.
std::vector<Picture> EngineFrames(const Picture& original, const FramesCase& c, int width, int height, int frames)
{
    // The seed comes before the draw of a random type and before the composer is made, because
    // both may use up random numbers. Moving it, or changing the order of the steps after it,
    // would give other frames than the tool makes from the same seed.
    SetRandomSeed(c.seed);
    std::uint8_t type = static_cast<std::uint8_t>(c.type);
    // The random choice is settled here, so the composer and the aspect test below see the type
    // that was drawn and not utRandom.
    if (type == utRandom)
        type = PickRandomUnitType("111111010");
    TMakeImageParam param;
    param.Rotate = c.rotate;
    param.MovePositionType = static_cast<std::uint8_t>(c.moveType);
    TMakeImage composer(type, param);
    // ShadeOff works on the picture it is given, so it gets a copy; the original is shared with
    // the other rows and tests.
    Picture source = original;
    if (c.shadeOff)
        ShadeOff(source);
    // The aspect step is dropped for the other types. A drawn type is judged by what was drawn, so
    // a random row can end up on either side of this test.
    composer.SetUp({width, height}, source, c.unitSize, c.move, type == utShikaku || type == utNone ? c.aspect : 0,
                   c.shuffle, c.brightness);
    std::vector<Picture> result;
    // The first picture kept is the one after the first NextFrame, not the state SetUp leaves.
    // FrameImage is stored on each pass because the next call moves the composer on.
    for (int i = 0; i < frames; ++i) {
        composer.NextFrame();
        result.push_back(composer.FrameImage);
    }
    // Takes the seed away again, so later code in this process does not carry on with the sequence
    // of this row.
    ClearRandomSeed();
    return result;
}

// Seeds must stay different from row to row, since PngFramesAreTheComposersFrames names its output
// folders after them. The row at index 1 is also the one the Y4M test uses, so reordering the
// table changes what that test covers.
const FramesCase kCases[] = {
    // type size move-type move aspect rotate shuffle brightness shade-off seed
    {1, 32, 0, 3, 0, 3, false, false, false, 1},
    {2, 64, 1, 10, 0, 3, true, true, false, 2},
    {5, 100, 2, 1, -2, 3, false, true, false, 3},
    {6, 64, 0, 7, 4, 3, false, false, true, 4},
    {7, 48, 1, 5, 0, 3, false, false, false, 5},
    {10, 64, 0, 2, 0, -4, true, false, false, 6},
    {8, 64, 0, 3, 0, 3, false, true, true, 7},
};

// Names the row in failure messages; the seed alone is enough to find it in the table.
std::string Describe(const FramesCase& c)
{
    return "type " + std::to_string(c.type) + " size " + std::to_string(c.unitSize) + " seed " +
           std::to_string(c.seed);
}

// Pads the number to five digits, so 4 becomes "frame-00004.png". The subtraction is unsigned, so
// the index may have five digits at most.
std::string FrameName(int index)
{
    std::string number = std::to_string(index);
    return "frame-" + std::string(5 - number.size(), '0') + number + ".png";
}

} // namespace

// Runs the tool once for each row and compares its PNG files pixel for pixel with frames composed
// here. PNG loses nothing, so the comparison needs no tolerance.
TEST_F(FramesCommand, PngFramesAreTheComposersFrames)
{
    constexpr int kWidth = 150, kHeight = 110, kFrames = 4;
    for (const FramesCase& c : kCases) {
        SCOPED_TRACE(Describe(c));
        // A folder for each row, so the check for a surplus frame below cannot meet the files of
        // another row.
        const fs::path out = Path("png-" + std::to_string(c.seed));
        std::vector<std::string> args = Arguments(SourcePath(), c, kWidth, kHeight, kFrames);
        args.insert(args.end(), {"--out", out.string()});
        const Outcome outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "") << "no progress bar when standard error is no terminal";
        const std::vector<Picture> want = EngineFrames(source_, c, kWidth, kHeight, kFrames);
        // File numbers start at 1 while the vector starts at 0, hence the i - 1.
        for (int i = 1; i <= kFrames; ++i) {
            Picture got;
            LoadPictureFile((out / FrameName(i)).string(), got);
            EXPECT_TRUE(got == want[static_cast<std::size_t>(i - 1)]) << "frame " << i;
        }
        // With four frames asked for, frame-00005.png must not exist: the tool stops at the count
        // it was given.
        EXPECT_FALSE(fs::exists(out / FrameName(kFrames + 1)));
    }
}

// Compares the tool with itself and not with the composer, by the bytes of its files. Two runs
// with seed 31 must agree and a run with seed 32 must differ.
TEST_F(FramesCommand, SameSeedSameFramesOtherSeedOtherFrames)
{
    // Makes three frames into the named folder and returns the contents of their files joined in
    // order, so that a single string comparison covers the whole run.
    auto run = [&](const std::string& source, std::uint64_t seed, const std::string& name) {
        const fs::path out = Path(name);
        const Outcome outcome =
            Run({"frames", "--source", source, "--type", "3", "--unit-size", "64", "--width", "200", "--height",
                 "150", "--frames", "3", "--seed", std::to_string(seed), "--shuffle", "--out", out.string()});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::string all;
        for (int i = 1; i <= 3; ++i)
            all += ReadAll(out / FrameName(i));
        // Without this check, two runs that wrote nothing would compare as equal and pass for the
        // same frames.
        EXPECT_FALSE(all.empty());
        return all;
    };
    // With "random" the tool makes the source picture itself, so the seed has to govern that
    // picture too and not just the conversion.
    for (const std::string& source : {SourcePath(), std::string("random")}) {
        SCOPED_TRACE(source);
        const std::string a = run(source, 31, "seed-a");
        const std::string b = run(source, 31, "seed-b");
        const std::string c = run(source, 32, "seed-c");
        EXPECT_EQ(a, b);
        EXPECT_NE(a, c);
        // The second source uses the same three folder names, so the frames of the first must be
        // gone before its runs, or stale files could be read as new ones.
        for (const char* name : {"seed-a", "seed-b", "seed-c"})
            fs::remove_all(Path(name));
    }
}

TEST_F(FramesCommand, RandomSourceIsThe640By480Picture)
{
    // Unit size 320 needs 480 pixels each way: just enough for 640 x 480.
    const Outcome fits = Run({"frames", "--source", "random", "--type", "6", "--unit-size", "320", "--width", "64",
                              "--height", "64", "--frames", "1", "--seed", "1", "--out", Path("fits").string()});
    // This run is meant to fail too, but with a different complaint: the cut-out is too large for
    // the 64 x 64 frame. Getting that message and not the one about a small source shows that 320
    // passed the check of the source size. At 324 a unit needs 486 pixels, more than the 480 rows
    // there are, and the other message appears.
    EXPECT_NE(fits.err.find("切り出した画像が大きすぎます。:1"), std::string::npos) << fits.err;
    const Outcome tooBig = Run({"frames", "--source", "random", "--type", "6", "--unit-size", "324", "--width", "64",
                                "--height", "64", "--frames", "1", "--out", Path("too-big").string()});
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_NE(tooBig.err.find("元の画像が小さすぎます。"), std::string::npos) << tooBig.err;
}

// Y4M: the header, one FRAME marker and three full planes per frame, the planes
// the BT.601 limited-range conversion of the PNG frames of the same run.
TEST_F(FramesCommand, Y4mStreamHoldsTheSameFramesAsPlanes)
{
    // Both sizes are odd. The stream keeps full colour planes (C444), so no plane is halved and no
    // rounding of sizes comes in.
    constexpr int kWidth = 97, kHeight = 61, kFrames = 3;
    const FramesCase c = kCases[1];
    std::vector<std::string> args = Arguments(SourcePath(), c, kWidth, kHeight, kFrames);
    std::vector<std::string> toFile = args;
    toFile.insert(toFile.end(), {"--y4m", Path("video.y4m").string()});
    const Outcome file = Run(toFile);
    ASSERT_EQ(file.status, 0) << file.err;
    // The same frames once more with "-" as the destination, which sends the stream to standard
    // output. It must equal the file byte for byte, so the tool may print nothing else there.
    std::vector<std::string> toStdout = args;
    toStdout.insert(toStdout.end(), {"--y4m", "-"});
    const Outcome piped = Run(toStdout);
    ASSERT_EQ(piped.status, 0) << piped.err;

    const std::string stream = ReadAll(Path("video.y4m"));
    EXPECT_EQ(stream, piped.out);
    // The rate comes from the default pace, as no --weight is given and the settings are empty.
    const std::string header = "YUV4MPEG2 W97 H61 F100:1 Ip A1:1 C444\n";
    ASSERT_EQ(stream.compare(0, header.size(), header), 0) << stream.substr(0, 60);
    const std::size_t plane = static_cast<std::size_t>(kWidth) * kHeight;
    // The 6 is the length of the "FRAME\n" marker. A plane has 97 * 61 = 5917 bytes, so a frame
    // takes 6 + 3 * 5917 = 17757 and the stream 38 + 3 * 17757 = 53309 bytes. Checking the exact
    // size first keeps the plane pointers below inside the string.
    ASSERT_EQ(stream.size(), header.size() + kFrames * (6 + 3 * plane));

    const std::vector<Picture> frames = EngineFrames(source_, c, kWidth, kHeight, kFrames);
    for (int f = 0; f < kFrames; ++f) {
        // Frames lie back to back after the header, each with its marker first and then the Y, Cb
        // and Cr planes in that order, row by row without padding.
        const std::size_t start = header.size() + static_cast<std::size_t>(f) * (6 + 3 * plane);
        ASSERT_EQ(stream.compare(start, 6, "FRAME\n"), 0);
        const auto* y = reinterpret_cast<const std::uint8_t*>(stream.data() + start + 6);
        const std::uint8_t* cb = y + plane;
        const std::uint8_t* cr = cb + plane;
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x) {
                const Colour colour = frames[static_cast<std::size_t>(f)].pixel(x, row);
                // A Colour keeps red in its lowest byte, then green, then blue. Reading it the
                // other way round would swap Cb and Cr in effect.
                const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
                const std::size_t i = static_cast<std::size_t>(row) * kWidth + x;
                // Integer form with 128 added for rounding before the shift. White gives (220 *
                // 255 + 128) >> 8 = 219, plus 16 makes 235; black gives 16. ASSERT is used so that
                // one wrong formula stops at its first pixel and does not report thousands.
                ASSERT_EQ(y[i], ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16) << f << " " << x << "," << row;
                // The factors of each colour difference add up to 0, so any grey gives exactly
                // 128. Pure blue gives (112 * 255 + 128) >> 8 = 112, hence 240, the top of the
                // range.
                ASSERT_EQ(cb[i], ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                ASSERT_EQ(cr[i], ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
            }
    }
}

TEST_F(FramesCommand, SlideShowStreamRunsAtTenFramesASecond)
{
    const Outcome outcome = Run({"frames", "--source", SourcePath(), "--type", "1", "--unit-size", "32", "--width",
                                 "40", "--height", "30", "--frames", "2", "--move-type", "2", "--y4m", "-"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(outcome.out.rfind("YUV4MPEG2 W40 H30 F10:1 ", 0), 0u);
}

// The stream declares the saver's own pace, 1000 / FrameWait frames a second
// as an exact fraction, unless --frame-rate says otherwise.
TEST_F(FramesCommand, StreamRunsAtTheSaversPace)
{
    // The options are a flat list of names and values. The failure message prints options[1], so a
    // case needs at least one name with its value.
    struct Case {
        std::vector<std::string> options;
        std::string rate;
    };
    // Rates are expected in lowest terms: 1000 / 30 becomes 100:3 and 1000 / 1100 becomes 10:11.
    // An explicit --frame-rate wins over --weight and is written as given, with 1 as the
    // denominator of a whole number.
    const Case cases[] = {
        {{"--weight", "3"}, "F100:3"},          // 30 ms
        {{"--weight", "1"}, "F100:1"},          // 10 ms
        {{"--weight", "99"}, "F100:99"},        // 990 ms
        {{"--weight", "3", "--move-type", "2"}, "F10:11"}, // slide show: 1100 ms
        {{"--weight", "1", "--move-type", "2"}, "F10:1"},  // 100 ms
        {{"--weight", "3", "--frame-rate", "25"}, "F25:1"},
        {{"--frame-rate", "30000/1001"}, "F30000:1001"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"frames", "--no-settings", "--source", SourcePath(), "--type", "1",
                                         "--unit-size", "32", "--width", "40", "--height", "30", "--frames", "1",
                                         "--y4m", "-"};
        // The options of the case go last, after a base that is the same for all cases and reads
        // no stored settings.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string header = "YUV4MPEG2 W40 H30 " + c.rate + " Ip A1:1 C444\n";
        EXPECT_EQ(outcome.out.substr(0, header.size()), header) << c.options[1];
    }
}

TEST_F(FramesCommand, PipedIntoFfmpegMakesAPlayableVideo)
{
    const auto ffmpeg = FindProgram("ffmpeg");
    const auto ffprobe = FindProgram("ffprobe");
    if (!ffmpeg || !ffprobe)
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kFrames = 24;
    const fs::path video = Path("pattern.avi");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);

    // Type, unit size, brightness and seed must match the FramesCase built near the end of this
    // test, which composes the expected first frame.
    std::vector<std::string> tool = {kTool,      "frames",  "--source", GradientPath(), "--type",  "1",
                                     "--unit-size", "64",   "--width",  "320",        "--height", "240",
                                     "--frames", std::to_string(kFrames), "--brightness", "--seed", "8",
                                     "--y4m",    "-"};
    std::vector<std::string> encoder = {*ffmpeg, "-loglevel", "error", "-y",    "-f", "yuv4mpegpipe", "-i", "-",
                                        "-c:v",  "mpeg4",     "-q:v",  "2",     video.string()};
    posix_spawn_file_actions_t toolActions, encoderActions;
    posix_spawn_file_actions_init(&toolActions);
    posix_spawn_file_actions_adddup2(&toolActions, pipeFds[1], 1);
    // The actions run in the child in the order they are added: the pipe end is first copied onto
    // the standard stream, and only then are both original descriptors closed.
    posix_spawn_file_actions_addclose(&toolActions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&toolActions, pipeFds[1]);
    posix_spawn_file_actions_init(&encoderActions);
    posix_spawn_file_actions_adddup2(&encoderActions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&encoderActions, pipeFds[0]);
    // The encoder must not keep the write end. While it held one itself, its input would never end
    // and it would wait for ever.
    posix_spawn_file_actions_addclose(&encoderActions, pipeFds[1]);
    auto toolArgv = Argv(tool);
    auto encoderArgv = Argv(encoder);
    pid_t toolPid = 0, encoderPid = 0;
    const int toolSpawned = posix_spawn(&toolPid, kTool.c_str(), &toolActions, nullptr, toolArgv.data(), environ);
    const int encoderSpawned =
        posix_spawn(&encoderPid, ffmpeg->c_str(), &encoderActions, nullptr, encoderArgv.data(), environ);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    posix_spawn_file_actions_destroy(&toolActions);
    posix_spawn_file_actions_destroy(&encoderActions);
    // The results are checked only now, after the parent has closed both pipe ends and freed the
    // actions, so a failed spawn does not leave them behind. Closing the parent's write end is
    // also what lets the encoder see the end of the stream.
    ASSERT_EQ(toolSpawned, 0);
    ASSERT_EQ(encoderSpawned, 0);
    // EXPECT here and ASSERT on the next line: if the tool fails, the encoder is still waited for.
    EXPECT_EQ(Wait(toolPid), 0);
    ASSERT_EQ(Wait(encoderPid), 0);

    // ffprobe decodes every frame of the file.
    const fs::path report = Path("probe.txt");
    // -count_frames makes ffprobe decode the stream, which fills nb_read_frames; the csv form with
    // p=0 leaves out the section name, so the report is the bare line "320,240,24".
    std::vector<std::string> probe = {*ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                                      "-show_entries", "stream=width,height,nb_read_frames", "-of", "csv=p=0",
                                      video.string()};
    posix_spawn_file_actions_t probeActions;
    posix_spawn_file_actions_init(&probeActions);
    posix_spawn_file_actions_addopen(&probeActions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto probeArgv = Argv(probe);
    pid_t probePid = 0;
    ASSERT_EQ(posix_spawn(&probePid, ffprobe->c_str(), &probeActions, nullptr, probeArgv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&probeActions);
    ASSERT_EQ(Wait(probePid), 0);
    EXPECT_EQ(ReadAll(report), "320,240," + std::to_string(kFrames) + "\n");

    // The first frame of the video looks like the first frame of the engine:
    // lossy, but close on average and with the colours in their places.
    const fs::path still = Path("first.png");
    std::vector<std::string> extract = {*ffmpeg, "-loglevel", "error", "-y", "-i", video.string(),
                                        "-frames:v", "1", still.string()};
    auto extractArgv = Argv(extract);
    pid_t extractPid = 0;
    ASSERT_EQ(posix_spawn(&extractPid, ffmpeg->c_str(), nullptr, nullptr, extractArgv.data(), environ), 0);
    ASSERT_EQ(Wait(extractPid), 0);
    Picture first;
    LoadPictureFile(still.string(), first);
    // The command above leaves out --move-type, --move, --aspect and --rotate; this row fills them
    // in as 0, 3, 0 and 3.
    const FramesCase c = {1, 64, 0, 3, 0, 3, false, true, false, 8};
    const Picture want = EngineFrames(gradient_, c, 320, 240, 1)[0];
    ASSERT_EQ(first.width(), 320);
    ASSERT_EQ(first.height(), 240);
    // Sums of absolute differences for red, green and blue, kept apart so that swapped or shifted
    // colours in one channel are not averaged away by the others.
    double difference[3] = {0, 0, 0};
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int ch = 0; ch < 3; ++ch)
                difference[ch] +=
                    std::abs(static_cast<int>((first.pixel(x, y) >> (8 * ch)) & 0xFF) -
                             static_cast<int>((want.pixel(x, y) >> (8 * ch)) & 0xFF));
    // The sum is divided by the 76800 pixels, so a channel may be off by less than 6 levels of 255
    // on average. A single pixel may be further off, as lossy coding makes likely at edges.
    for (double d : difference)
        EXPECT_LT(d / (320 * 240), 6) << "mean difference of a channel";
}

// Checks only that a plug-in run succeeds and gives frames of the size asked for; the pixels are
// not compared with the composer here.
TEST_F(FramesCommand, PlugInConversion)
{
    const fs::path out = Path("plugin");
    const Outcome outcome = Run({"frames", "--source", SourcePath(), "--type", "9", "--plugin", kPlugin, "--unit-size",
                                 "64", "--width", "100", "--height", "80", "--frames", "2", "--out", out.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Picture frame;
    LoadPictureFile((out / FrameName(2)).string(), frame);
    EXPECT_EQ(frame.width(), 100);
    EXPECT_EQ(frame.height(), 80);
}

// Each case must end with status 1, the expected text on standard error, nothing on standard
// output and neither destination created.
TEST_F(FramesCommand, FailuresLeaveNothingBehind)
{
    struct Failure {
        std::vector<std::string> args;
        std::string text;
    };
    const std::string source = SourcePath();
    // Builds a command line that is complete but for a destination, changed by pairs of name and
    // value. A name already in the base gets its value replaced, so {"--width", "0"} turns the 64
    // into 0; other names are appended.
    auto frames = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"frames",      "--source", source, "--type",  "1",  "--unit-size",
                                         "32",          "--width",  "64",   "--height", "48", "--frames",
                                         "2"};
        for (std::size_t i = 0; i + 1 < extra.size(); i += 2) {
            bool replaced = false;
            for (std::size_t j = 1; j + 1 < args.size(); ++j)
                if (args[j] == extra[i]) {
                    args[j + 1] = extra[i + 1];
                    replaced = true;
                }
            if (!replaced) {
                args.push_back(extra[i]);
                // An empty value stands for a switch, which takes no argument of its own.
                if (!extra[i + 1].empty())
                    args.push_back(extra[i + 1]);
            }
        }
        return args;
    };
    // All cases share these two paths, so one that created either of them would also make the
    // cases after it fail; the first failure reported is the one to look at.
    const std::string out = Path("failed").string();
    const std::string video = Path("failed.y4m").string();
    // The first unit type the table of conversions has no row for.
    const std::string pastTheTable = std::to_string(int{HighestUnitType} + 1);
    // Each case breaks one thing in a command line that is otherwise accepted, and the text needs
    // to be only a part of what the tool prints. Several texts hold the limits of an option, so a
    // change of range in the tool has to be repeated here.
    const Failure failures[] = {
        {frames({}), "give exactly one of --out DIR and --y4m"},
        {frames({"--out", out, "--y4m", video}), "give exactly one of --out DIR and --y4m"},
        // Engine failures begin with the option they concern.
        {frames({"--type", "0", "--out", out}), "frames: --type 0: 変換方式が不正です。:6"},
        {frames({"--type", pastTheTable, "--y4m", video}), "frames: --type " + pastTheTable + ": 変換方式が不正です。:6"},
        {frames({"--unit-size", "160", "--out", out}),
         "frames: --unit-size 160 on a source picture of 220 x 170: 元の画像が小さすぎます。\n(もっと大きな画像を設定してください):5"},
        {frames({"--unit-size", "33", "--y4m", video}), "frames: --unit-size 33: 切り出した画像サイズが奇数です(奇数不可)。:4"},
        {frames({"--unit-size", "30", "--out", out}), "frames: --unit-size 30: 切り出した画像が小さすぎます。:2"},
        {frames({"--type", "9", "--out", out}), "--type 9 needs --plugin LIB"},
        {frames({"--type", "9", "--plugin", "/nonexistent/plugin.so", "--out", out}),
         "frames: --plugin /nonexistent/plugin.so: DLLの呼び出しに失敗しました。:7"},
        {frames({"--source", Path("missing.png").string(), "--out", out}),
         "frames: --source: " + texts::Fill(texts::PictureFileMissing, {Path("missing.png").string()})},
        {frames({"--weight", "0", "--y4m", video}), "--weight must be a whole number from 1 to 99"},
        {frames({"--frame-rate", "0", "--y4m", video}), "--frame-rate must be a whole number from 1"},
        {frames({"--frame-rate", "25/0", "--y4m", video}), "--frame-rate D must be a whole number from 1"},
        {frames({"--move-type", "3", "--out", out}), "--move-type must be a whole number from 0 to 2"},
        {frames({"--move", "11", "--out", out}), "--move must be a whole number from 1 to 10"},
        {frames({"--frames", "0", "--out", out}), "--frames must be a whole number from 1"},
        {frames({"--width", "0", "--out", out}), "--width must be a whole number from 1"},
        {frames({"--width", "16384", "--height", "16384", "--out", out}), "larger than this tool makes"},
        {frames({"--aspect", "6", "--out", out}), "--aspect must be a whole number from -5 to 5"},
        {frames({"--out", source}), "is not a folder"},
        {frames({"--colour", "red", "--out", out}), "unknown option --colour"},
    };
    for (const Failure& f : failures) {
        std::string line;
        for (const std::string& a : f.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Outcome outcome = Run(f.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(f.text), std::string::npos) << outcome.err << "\n" << f.text;
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(video));
    }
    // The checks above look at the final names; this one looks for temporary files whose names
    // contain ".part-". It covers the top level of the folder and does not go into subfolders.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(FramesCommand, ProgressBarOnATerminal)
{
    // Standard error on a pseudo terminal: the bar is drawn and ends with the
    // last frame; the frames still go to their folder.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Both calls have to succeed before the terminal side can be opened by its name, which the
    // child does.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string at once, because ptsname may return a buffer that a later call
    // overwrites.
    const std::string terminal = ::ptsname(master);
    const fs::path out = Path("progress");
    std::vector<std::string> args = {kTool,      "frames",  "--source", SourcePath(), "--type",  "6",
                                     "--unit-size", "32",   "--width",  "40",         "--height", "30",
                                     "--frames", "3",       "--out",    out.string()};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error becomes the terminal side, so the tool finds a terminal there. O_NOCTTY keeps
    // it from becoming the controlling terminal of the child.
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    auto argv = Argv(args);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The tool is waited for before anything is read, so all it draws has to fit in the terminal's
    // buffer. Three frames keep that small; a long run would block on its output and never end.
    EXPECT_EQ(Wait(pid), 0);
    std::string shown;
    char buffer[512];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // The descriptor is non-blocking by now, so once the buffered text is used up read fails
    // instead of waiting, and any result of 0 or less ends the loop.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    // The terminal text holds every redrawing of the bar, so the full one is searched for and not
    // compared with the whole.
    EXPECT_NE(shown.find("[########################################] 3/3"), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(out / FrameName(3)));
}

TEST_F(FramesCommand, HelpNamesEveryOption)
{
    const Outcome outcome = Run({"frames", "--help"});
    EXPECT_EQ(outcome.status, 0);
    // The list is written by hand, so an option added to the tool is checked here only once it is
    // added to the list.
    for (const char* option : {"--source", "--source-folder", "--type", "--unit-size", "--width", "--height",
                               "--frames", "--move-type", "--move", "--aspect", "--rotate", "--plugin", "--shuffle",
                               "--no-shuffle", "--brightness", "--no-brightness", "--shade-off", "--no-shade-off",
                               "--no-settings", "--seed", "--out", "--y4m"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
    // The help without a subcommand has to mention this one, or users would not find it.
    const Outcome listed = Run({"--help"});
    EXPECT_NE(listed.out.find("frames"), std::string::npos);
}

} // namespace prismara
