#include "ExpectedFrames.h"

#include "effects/EffectLib.h"
#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "host/UImageShelf.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"

namespace hosttest {

using namespace prismara;

void WriteSaverSettings(const TempDir& dir, const SaverSettings& s)
{
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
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

namespace {

void loadSource(const SaverSettings& s, Picture& source)
{
    switch (s.fileType) {
    case 2:
        LoadPictureFile(s.bmpFileName, source);
        break;
    default:
        source.setHeight(480);
        source.setWidth(640);
        DrawRandomPicture(source);
        break;
    }
    if (s.shadeOff)
        ShadeOff(source);
}

} // namespace

Picture ExpectedFrame(const SaverSettings& s, int width, int height, std::uint64_t seed, int frames)
{
    return ExpectedFrameAfterSizes(s, {Point{width, height}}, seed, frames);
}

Picture ExpectedFrameAfterSizes(const SaverSettings& s, const std::vector<Point>& sizes, std::uint64_t seed,
                                int frames, int* refused)
{
    // The same calls in the same order as the saver window, so that the random
    // generator gives the same numbers to the same users.
    SetRandomSeed(seed);
    TMakeImageParam param;
    param.DllFileName = "";
    param.Rotate = s.rotate;
    param.MovePositionType = static_cast<std::uint8_t>(s.movePositionType);
    TMakeImage composer(static_cast<std::uint8_t>(s.unitType), param);
    const int aspect = s.unitType == utShikaku ? s.xy : s.unitType == utNone ? s.noneXY : 0;
    Picture source;
    auto setUpFor = [&](Point size) {
        composer.SetUp(size, source, s.size * 4, s.move, aspect, s.shuffle, s.brightness);
    };
    auto loadAndSetUp = [&](Point size) {
        if (s.fileType != 3) {
            loadSource(s, source);
            setUpFor(size);
            return;
        }
        // A folder picture the composer refuses makes way for another one.
        TImageShelf shelf(s.imageFolderName);
        for (;;) {
            shelf.Pick(source);
            if (s.shadeOff)
                ShadeOff(source);
            try {
                setUpFor(size);
                return;
            } catch (const EAbort&) {
                if (composer.ErrorCode != 5)
                    throw;
                if (refused)
                    ++*refused;
                shelf.DropPicked();
            }
        }
    };
    for (std::size_t n = 0; n < sizes.size(); ++n) {
        if (n == 0)
            loadAndSetUp(sizes[n]);
        else
            setUpFor(sizes[n]);
        for (int i = 0; i < frames; ++i) {
            composer.NextFrame();
            // A folder with a change time of 0 is reloaded after every frame;
            // the last reload does not change the frame on the screen.
            if (s.fileType == 3 && s.imageChangeTime == 0 && i + 1 < frames)
                loadAndSetUp(sizes[n]);
        }
    }
    Picture frame;
    frame.assign(composer.FrameImage);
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
    if (shot.width != picture.width() || shot.height != picture.height())
        return -1;
    long long differences = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const Colour c = picture.pixel(x, y); // 0x00BBGGRR
            const unsigned rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            if (shot.At(x, y) != rgb)
                ++differences;
        }
    }
    return differences;
}

} // namespace hosttest
