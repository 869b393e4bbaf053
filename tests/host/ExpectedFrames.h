#pragma once
// What the saver must show: the frames the engine makes for a set of settings
// and a seed, computed here the way the saver window drives the engine, and
// the settings written to the store in the saver's own encoding.

#include "HostTestSupport.h"
#include "platform/Picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct SaverSettings {
    int unitType = 1;          // a unit type, not its stored number
    int fileType = 1;
    std::string bmpFileName;
    std::string imageFolderName;
    int size = 8;
    int move = 3;
    int weight = 1;
    bool brightness = false;
    bool shadeOff = false;
    bool shuffle = false;
    int movePositionType = 0;
    int imageChangeTime = 60;
    int rotate = 3;
    int xy = 0;
    int noneXY = 0;
    bool music = false;
    std::string musicFile;
};

void WriteSaverSettings(const TempDir& dir, const SaverSettings& settings);

// The frame picture after `frames` frames of a saver started with the seed on
// a window of width x height.
prismara::Picture ExpectedFrame(const SaverSettings& settings, int width, int height, std::uint64_t seed,
                                int frames);

// The frame picture after `frames` frames at each of the sizes in turn, the
// composer set up again for every new size with the same source picture, as
// the saver does when its host or its screens change size. refused, when
// given, counts the folder pictures that the composer would not take; tile,
// when given, is the size of the last frame's tile.
prismara::Picture ExpectedFrameAfterSizes(const SaverSettings& settings, const std::vector<prismara::Point>& sizes,
                                          std::uint64_t seed, int frames, int* refused = nullptr,
                                          prismara::Point* tile = nullptr);

// The top-left part of a picture: what a smaller screen shows of the frame.
prismara::Picture TopLeft(const prismara::Picture& picture, int width, int height);

// Pixels where the screenshot differs from the picture.
long long CountDifferences(const Shot& shot, const prismara::Picture& picture);

} // namespace hosttest
