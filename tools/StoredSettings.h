#pragma once
// The user's stored settings as the saver reads them, copied into plain values
// so that the subcommands need no Qt. Reading never writes: the records are
// told to forget themselves as soon as they have loaded.

#include <cstdint>
#include <string>

namespace prismara::render {

// The stored FileType values (the settings records' own constants, which
// this file cannot include without Qt).
inline constexpr std::uint8_t ftRandomImage = 1;
inline constexpr std::uint8_t ftImageFile = 2;
inline constexpr std::uint8_t ftImageFolder = 3;

// The fields of the two records the saver's window reads, with the values an
// empty store gives them. Paths are in the file system's encoding.
struct StoredSettings {
    std::uint8_t FileType = ftRandomImage;
    std::string BmpFileName;
    std::string ImageFolderName;
    int Size = 8;              // a quarter of the unit size in pixels
    int Move = 3;
    int Weight = 1;            // the wait between frames, FrameWaitFor
    std::uint8_t UnitType = 1; // a unit type, not the stored number
    bool BrightnessChange = false;
    bool ShadeOff = false;
    bool Shuffle = false;
    bool TransType = false;    // true: the plug-in conversion
    std::string DllFileName;
    std::uint8_t MovePositionType = 0;
    int NoneXY = 0;
    int XY = 0;
    int Rotate = 3;
    std::string Random = "111111010";
};

// Whether this build reads the store at all: a build without Qt has no
// records, and every option left out takes the value of an empty store.
bool ReadsStoredSettings();

// Where the store lies for the present environment; empty when not read.
std::string StoredSettingsFileName();

// The store as the saver would load it. A store the saver cannot load (a
// value of another type, a file that cannot be read) throws CommandError with
// the saver's own text. Without Qt: the values of an empty store.
StoredSettings LoadStoredSettings();

} // namespace prismara::render
