// prismara-render frames: the saver's frames without a window. The saver's own
// run (run/SaverRun.h) makes them, from the command line and, for whatever it
// leaves out, the stored settings: the random choice of type 8, the source
// picture, the optional shade-off, the set-up; then K frames are made with
// NextFrame and written as numbered PNG files or as one YUV4MPEG2 stream.

#include "tools/Commands.h"
#include "tools/RenderCommon.h"
#include "tools/SaverChoices.h"

#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "platform/SysUtils.h"
#include "platform/YCbCr.h"
#include "run/SaverRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace prismara::render {

namespace {

namespace fs = std::filesystem;

std::string aspectHelp()
{
    return "aspect step -5..5 for " + conversionhelp::AspectTypes() +
           " (default: the stored 縦横比); other types ignore it";
}

const OptionInfo kFramesOptions[] = {
    kSourceOption,
    kSourceFolderOption,
    kTypeOption,
    {"unit-size", "N", "edge of the square cut-out in pixels, before the aspect step (the saver offers 32..256); "
                       "default: four times the stored 大きさ"},
    {"width", "W", "frame width in pixels (default 1920: the tool opens no display, so give the screen's own "
                   "size to see exactly the saver's frames)"},
    {"height", "H", "frame height in pixels (default 1080)"},
    {"frames", "K", "number of frames to make"},
    {"move-type", "0|1|2", "window motion: 0 straight line (直線), 1 curve (曲線), 2 slide show (スライドショー) "
                           "(default: the stored one)"},
    {"move", "M", "movement per frame, 1..10 (default: the stored one, 3 for an empty store)"},
    {"aspect", "A", Frozen<&aspectHelp>()},
    kRotateOption,
    kPluginOption,
    kShuffleOption,
    kNoShuffleOption,
    {"brightness", "", "let the brightness swing from frame to frame (明るさ変更)"},
    {"no-brightness", "", "do not, whatever the stored settings say"},
    {"shade-off", "", "soften the source picture once before the frames (ぼかす)"},
    kNoShadeOffOption,
    kNoSettingsOption,
    {"seed", "K", "fixed seed of the random generator: two runs with the same seed give the same frames"},
    {"out", "DIR", "write the frames as DIR/frame-00001.png, ... (8-bit RGB); DIR is created when missing"},
    {"y4m", "FILE|-", "write the frames as one YUV4MPEG2 stream (4:4:4, BT.601 limited range) to FILE, or to "
                      "standard output for -"},
    {"weight", "W", "the saver's 待ち時間 1..99, the wait between frames: W x 10 ms, for the slide show "
                    "W x 500 - 400 ms; it sets the frame rate of the stream (default: the stored one, 1 for an "
                    "empty store)"},
    {"frame-rate", "N[/D]", "frames a second of the stream instead, N or the fraction N/D (30000/1001)"},
    kVerboseOption,
    {"help", "", "show this text"},
};

// The frame size when none is given: the tool has no screen to take it from.
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
// No frame the tool is asked for may hold more pixels than an 8K screen's
// eight times over; each side is bounded by the picture limit as well.
constexpr std::int64_t kMaxFramePixels = std::int64_t{7680} * 4320 * 2;

void PrintFramesHelp()
{
    std::ostringstream help;
    help << "Usage: " << ProgramName
              << " frames --frames K (--out DIR | --y4m FILE|-) [--source FILE|random | --source-folder DIR]\n"
                 "       [--type T] [--unit-size N] [--width W] [--height H] [--move-type 0|1|2] [--move M]\n"
                 "       [--aspect A] [--rotate R] [--plugin LIB] [--[no-]shuffle] [--[no-]brightness]\n"
                 "       [--[no-]shade-off] [--no-settings] [--seed K] [--weight W] [--frame-rate N[/D]]\n"
                 "       [--verbose]\n\n"
                 "Makes K frames of W x H exactly as the saver makes them and writes them as PNG files or\n"
                 "as a video stream. With the stored settings alone it shows what the saver would show:\n"
                 "  "
              << ProgramName
              << " frames --frames 300 --y4m - | ffmpeg -i - -pix_fmt yuv420p saver.mp4\n"
                 "and any option changes one setting, for example:\n"
                 "  "
              << ProgramName
              << " frames --source random --type 1 --unit-size 128 --width 1280 --height 720 \\\n"
                 "      --frames 300 --y4m - | ffmpeg -i - -pix_fmt yuv420p pattern.mp4\n"
                 "The stream plays at the saver's own pace: one frame every wait of 待ち時間 (Weight x 10 ms,\n"
                 "for the slide show Weight x 500 - 400 ms), so Weight 3 makes 100/3 frames a second;\n"
                 "--frame-rate sets another rate. A picture folder gives one picture for the whole run (the\n"
                 "saver changes it after its 画像変更間隔). On an engine failure the option or stored setting\n"
                 "it concerns and the error text (message:code, and the detail on the next line) go to\n"
                 "standard error, the status is 1 and no file is left behind.\n\n"
              << StoredSettingsHelp() << "\nOptions:\n"
              << OptionsHelp(kFramesOptions);
    std::cout << WithShownSettingNames(help.str());
}

// Where the frames go: numbered PNG files, or one YUV4MPEG2 stream.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void Write(const Picture& frame, int index) = 0;
    // Everything written so far stays.
    virtual void Commit() = 0;
};

class PngSink : public FrameSink {
public:
    PngSink(fs::path folder, int frames) : folder_(std::move(folder))
    {
        digits_ = std::max<int>(5, static_cast<int>(std::to_string(frames).size()));
        // Walked and made as the frames are written: no stranger's link on the way.
        created_ = MakeOutputFolder(folder_.string());
    }

    ~PngSink() override
    {
        if (committed_)
            return;
        // A run that failed leaves nothing of its own behind.
        std::error_code ignored;
        for (const fs::path& path : written_)
            fs::remove(path, ignored);
        if (created_)
            fs::remove(folder_, ignored);
    }

    void Write(const Picture& frame, int index) override
    {
        std::string number = std::to_string(index);
        number.insert(0, static_cast<std::size_t>(std::max(0, digits_ - static_cast<int>(number.size()))), '0');
        const fs::path path = folder_ / ("frame-" + number + ".png");
        // Only files this run made are removed after a failure; a frame
        // written over an old one, a device or a FIFO stays.
        if (std::optional<std::string> made = WritePng(frame, path.string()))
            written_.push_back(*made);
    }

    void Commit() override { committed_ = true; }

private:
    fs::path folder_;
    int digits_ = 5;
    bool created_ = false;
    bool committed_ = false;
    std::vector<fs::path> written_;
};

// 4:4:4 planes in BT.601 limited range, the form ffmpeg takes a YUV4MPEG2
// stream in without a colour-range tag. The planes are allocated once.
class Y4mSink : public FrameSink {
public:
    Y4mSink(const std::string& target, int width, int height, FrameRate rate)
        : target_(target), width_(width), height_(height)
    {
        const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        planes_.resize(plane * 3);
        if (target == "-") {
            // A reader that goes away (ffmpeg stopped, head) is a write error
            // reported as such, not a signal that ends the process unexplained.
            std::signal(SIGPIPE, SIG_IGN);
            file_ = stdout;
        } else {
            output_ = OpenOutput(target, target);
            file_ = output_.file;
            planned_ = true;
        }
        const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                                   std::to_string(rate.frames) + ":" + std::to_string(rate.seconds) +
                                   " Ip A1:1 C444\n";
        Put(header.data(), header.size());
    }

    ~Y4mSink() override
    {
        if (planned_ && !committed_)
            DiscardOutput(output_);
    }

    void Write(const Picture& frame, int) override
    {
        // The planes were sized for the stream's header.
        if (frame.width() != width_ || frame.height() != height_)
            throw CommandError("a frame of " + std::to_string(frame.width()) + " x " +
                               std::to_string(frame.height()) + " does not fit the stream's " +
                               std::to_string(width_) + " x " + std::to_string(height_));
        const std::size_t plane = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        std::uint8_t* y = planes_.data();
        std::uint8_t* cb = y + plane;
        std::uint8_t* cr = cb + plane;
        PictureToYCbCr(frame, y, cb, cr);
        Put("FRAME\n", 6);
        Put(planes_.data(), planes_.size());
    }

    void Commit() override
    {
        if (std::fflush(file_) != 0)
            Fail();
        if (file_ == stdout)
            return;
        file_ = nullptr;
        committed_ = true;
        CommitOutput(output_, target_);
    }

private:
    void Put(const void* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, file_) != size)
            Fail();
    }

    [[noreturn]] void Fail()
    {
        const std::error_code error(errno, std::generic_category());
        throw CommandError("cannot write " + (target_ == "-" ? std::string("standard output") : target_) + ": " +
                           error.message());
    }

    std::string target_;
    OutputFile output_;
    bool planned_ = false;
    int width_;
    int height_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    std::vector<std::uint8_t> planes_;
};

// A bar on standard error, redrawn at most ten times a second, only for a
// person watching a terminal.
class Progress {
public:
    explicit Progress(int total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}

    ~Progress()
    {
        if (shown_ && drawn_)
            std::cerr << '\n';
    }

    void Step(int done)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done != total_ && drawn_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        drawn_ = true;
        constexpr int width = 40;
        const int filled = static_cast<int>(static_cast<std::int64_t>(done) * width / std::max(1, total_));
        std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << done << "/" << total_
                  << std::flush;
    }

private:
    int total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// An engine failure of the run, with the option or stored setting it
// concerns and the source picture's size.
[[noreturn]] void FailRun(const Options& options, TSaverRun& run)
{
    const TMakeImage& composer = run.Composer();
    FailEngine(composer.ErrorCode, composer.Detail, EngineConcern(options, composer.ErrorCode, run.SourceSize()));
}

int RunFrames(const Options& options)
{
    // Everything the command line says is checked before any file is touched.
    CheckSourceOptions(options);
    if (options.has("type"))
        options.integer("type", 0, 255);
    if (options.has("aspect"))
        options.integer("aspect", -5, 5);
    const auto width = static_cast<int>(options.integerOr("width", 1, kMaxFramePixels, kDefaultWidth));
    const auto height = static_cast<int>(options.integerOr("height", 1, kMaxFramePixels, kDefaultHeight));
    if (static_cast<std::int64_t>(width) * height > kMaxFramePixels)
        throw CommandError("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                           " is larger than this tool makes (" + std::to_string(kMaxFramePixels) + " pixels)");
    const auto frames = static_cast<int>(options.integer("frames", 1, 10'000'000));
    if (options.has("move-type"))
        options.integer("move-type", 0, 2);
    if (options.has("move"))
        options.integer("move", 1, 10);
    for (const std::string_view name : {"shuffle", "brightness", "shade-off"})
        options.flag(name);
    if (options.has("out") == options.has("y4m"))
        throw CommandError("give exactly one of --out DIR and --y4m FILE|-");
    if (options.has("weight"))
        options.integer("weight", 1, 99);
    FrameRate rate;
    if (options.has("frame-rate"))
        rate = ParseFrameRate(options.text("frame-rate"));
    if (options.has("seed"))
        SetRandomSeed(options.unsignedInteger("seed"));
    const StoredSettings stored = SettingsFor(options);

    // As the saver window's first activation: the unit type, the composer,
    // the source picture, the shade-off, the set-up, all by the saver's run.
    const TRunChoices choices = ChoicesFor(options, stored);
    CheckPlugin(options, choices);
    TSaverRun run(choices);
    try {
        run.Begin();
    } catch (const EAbort&) {
        FailEngine(run.Composer().ErrorCode, run.Composer().Detail, EngineConcern(options, run.Composer().ErrorCode));
    }
    CheckSourceNamed(options, choices);
    try {
        run.LoadAndSetUp({width, height});
    } catch (const EAbort&) {
        FailRun(options, run);
    } catch (...) {
        if (!run.SourceFailed())
            throw;
        RethrowSourceError(options, choices);
    }

    std::unique_ptr<FrameSink> sink;
    if (options.has("out"))
        sink = std::make_unique<PngSink>(options.text("out"), frames);
    else {
        if (!options.has("frame-rate"))
            rate = SaverFrameRate(choices.Weight, choices.MovePositionType);
        sink = std::make_unique<Y4mSink>(options.text("y4m"), width, height, rate);
    }
    Progress progress(frames);
    for (int i = 1; i <= frames; ++i) {
        try {
            run.NextFrame();
        } catch (const EAbort&) {
            FailRun(options, run);
        }
        sink->Write(run.Composer().FrameImage, i);
        progress.Step(i);
    }
    sink->Commit();
    return 0;
}

} // namespace

int RunFramesCommand(std::span<const std::string> args)
{
    return RunSubcommand("frames", args, kFramesOptions, PrintFramesHelp, RunFrames);
}

} // namespace prismara::render
