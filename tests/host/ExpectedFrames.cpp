/*
 * Works out, inside the test process, the picture the saver should be showing for given settings,
 * random seed and number of frames, so that a screenshot can be compared with it pixel by pixel.
 * The same SaverSettings travel two ways: into the settings file, and into a TRunSettings that
 * drives a TSaverRun here. A setting added to one of these paths has to be added to the other, or
 * the two pictures drift apart. The random seed is shared state, set before the run is built and
 * cleared once the frame is copied.
 */
#include "ExpectedFrames.h"

#include "engine/UCommon.h"
#include "platform/SysUtils.h"
#include "run/SaverRun.h"

#include <chrono>

namespace hosttest {

using namespace prismara;

void WriteSaverSettings(const TempDir& dir, const SaverSettings& s)
{
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    // UnitType is converted by UnitTypeToStored for the file, while ExpectedFrameAfterSizes casts
    // the same value directly, so the two numbers need not be equal.
    WriteSettings(dir, {
                           {"Settings",
                            {
                                {"FileType", std::to_string(s.fileType)},
                                {"BmpFileName", s.bmpFileName},
                                {"ImageFolderName", s.imageFolderName},
                                {"Size", std::to_string(s.size)},
                                {"Move", std::to_string(s.move)},
                                {"Weight", std::to_string(s.weight)},
                                {"UnitType", std::to_string(UnitTypeToStored(s.unitType))},
                                {"BrightnessChange", b(s.brightness)},
                                {"ShadeOff", b(s.shadeOff)},
                                {"Shuffle", b(s.shuffle)},
                                {"TransType", "1"},
                                {"DllFileName", ""},
                                {"MovePositionType", std::to_string(s.movePositionType)},
                                {"ImageChangeTime", std::to_string(s.imageChangeTime)},
                            }},
                           {"Option",
                            {
                                {"NoneXY", std::to_string(s.noneXY)},
                                {"Random", "111111010"},
                                {"Rotate", std::to_string(s.rotate)},
                                {"XY", std::to_string(s.xy)},
                            }},
                           {"BGM", {{"File", s.musicFile}, {"Flag", b(s.music)}}},
                       });
}

Picture ExpectedFrame(const SaverSettings& s, int width, int height, std::uint64_t seed, int frames)
{
    // With a single size the run is only set up, and FollowFrameSize is never reached.
    return ExpectedFrameAfterSizes(s, {Point{width, height}}, seed, frames);
}

Picture ExpectedFrameAfterSizes(const SaverSettings& s, const std::vector<Point>& sizes, std::uint64_t seed,
                                int frames, int* refused, Point* tile)
{
    // The saver's own run, with the same seed: the random generator gives
    // the same numbers to the same users.
    SetRandomSeed(seed);
    TRunSettings stored;
    stored.FileType = static_cast<std::uint8_t>(s.fileType);
    stored.BmpFileName = s.bmpFileName;
    stored.ImageFolderName = s.imageFolderName;
    stored.Size = s.size;
    stored.Move = s.move;
    stored.Weight = s.weight;
    stored.UnitType = static_cast<std::uint8_t>(s.unitType);
    stored.BrightnessChange = s.brightness;
    stored.ShadeOff = s.shadeOff;
    stored.Shuffle = s.shuffle;
    stored.MovePositionType = static_cast<std::uint8_t>(s.movePositionType);
    stored.ImageChangeTime = s.imageChangeTime;
    stored.Rotate = s.rotate;
    stored.XY = s.xy;
    stored.NoneXY = s.noneXY;
    // Every frame takes the wait of Weight 1: the folder's interval passes
    // when the saver's would.
    TSaverRun::Clock::time_point now{};
    // The clock reads now by reference, so each step added in the loop below moves the run's time
    // without any real waiting. now is declared first and therefore outlives the run.
    TSaverRun run(SaverChoices(stored), [&now] { return now; });
    run.Begin();
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        if (n == 0)
            run.LoadAndSetUp(sizes[n]);
        else
            run.FollowFrameSize(sizes[n]);
        // frames counts per size, not in total: two sizes with frames = 3 give six NextFrame
        // calls, 60 ms of clock time and four FrameDone calls. With frames = 0 the sizes are only
        // set up or followed.
        for (int i = 0; i < frames; ++i) {
            now += std::chrono::milliseconds(10);
            run.NextFrame();
            // The reload after the last frame does not change the frame on
            // the screen.
            if (i + 1 < frames)
                run.FrameDone(sizes[n]);
        }
    }
    if (refused)
        *refused = run.PicturesRefused();
    if (tile)
        *tile = run.Composer().TileSize();
    // Copied out because the composer's image belongs to the run, which ends with this function.
    Picture frame;
    frame.assign(run.Composer().FrameImage);
    ClearRandomSeed();
    return frame;
}

Picture TopLeft(const Picture& picture, int width, int height)
{
    Picture part(picture.pixelFormat());
    part.setSize(width, height);
    part.copyRect({0, 0, width, height}, picture, {0, 0, width, height});
    return part;
}

long long CountDifferences(const Shot& shot, const Picture& picture)
{
    // A size mismatch gives -1, distinct from 0 for identical pictures, so a caller that tests for
    // "at most n" differences must rule out negatives too.
    if (shot.width != picture.width() || shot.height != picture.height())
        return -1;
    long long differences = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const Colour c = picture.pixel(x, y); // 0x00BBGGRR
            // Swaps red and blue to match the shot's order: 0x00102030 becomes 0x302010. The top
            // byte is dropped.
            const unsigned rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            if (shot.At(x, y) != rgb)
                ++differences;
        }
    }
    return differences;
}

} // namespace hosttest
