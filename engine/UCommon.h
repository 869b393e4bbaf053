#pragma once
// The engine's shared vocabulary: how conversions are numbered in memory, in the
// settings dialog's list and in the stored settings, which conversions a random
// choice may take, and the engine's error codes with their texts. The numbers
// and texts of the conversions are the rows of engine/Conversions.h; the maps
// here read them.

#include "engine/EngineTexts.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace prismara {

// Unit types: the number that selects a conversion class. Names for the code
// that speaks of one conversion; the table in engine/Conversions.h holds them
// all.
constexpr std::uint8_t utSankaku = 1;
constexpr std::uint8_t utSankaku2 = 2;
constexpr std::uint8_t utTShikaku = 3;
constexpr std::uint8_t utThTShikaku = 4;
constexpr std::uint8_t utShikaku = 5;
constexpr std::uint8_t utNone = 6;
constexpr std::uint8_t utSharp = 7;
constexpr std::uint8_t utRandom = 8;
constexpr std::uint8_t utDll = 9;
constexpr std::uint8_t utRotateCompress = 10;

// Entries of the conversion list, in list order (list index 0 first), each
// in Japanese and in English: the captions of engine/Conversions.h.
extern const std::span<const Text> UnitTypeListTexts;
// The Random flags an empty store gives, one character per stored number.
std::string_view DefaultRandomFlagText();
// How many stored numbers there are, and so Random flags.
int RandomFlagCount();

int UnitTypeToStored(int unitType);
int StoredToUnitType(int stored);
int UnitTypeToListIndex(int unitType);
int ListIndexToUnitType(int listIndex);
int TransTypeToStored(bool usePlugin);
bool StoredToTransType(int value);

// The Random flags: character k is "1" when a random choice may take the
// conversion stored as k. Draws until it finds a set flag; with no flag set the
// 10001st counted draw is taken as it is.
std::uint8_t PickRandomUnitType(std::string_view randomFlags);

// The engine's error codes. The numbers are part of what the user reads (the
// text ends in ":" and the number) and of what the plug-in checks report, so
// they never change; 15 to 18 have no message of their own.
enum class EngineError : std::int32_t {
    None = 0,
    CutTooLarge = 1,        // a side of the cut-out above 256
    CutTooSmall = 2,        // a side below the conversion's minimum
    CutSizeMismatch = 3,    // a picture of another size than the prepared one
    CutWidthOdd = 4,        // an odd width for a conversion that needs an even one
    SourceTooSmall = 5,     // the source picture is under 1.5 times the unit size
    BadUnitType = 6,        // no conversion has this type number
    PluginNotLoaded = 7,    // the plug-in library does not load
    PluginExportMissing = 8,
    PluginWidthTooLarge = 9,
    PluginHeightTooLarge = 10,
    PluginSourceXBeyond = 11,
    PluginSourceYBeyond = 12,
    PluginUnusable = 13,    // the marker export answers something other than 1
    PluginBadSymmetry = 14,
    PluginWidthTooSmall = 15,
    PluginHeightTooSmall = 16,
    PluginSourceXNegative = 17,
    PluginSourceYNegative = 18,
};

constexpr std::int32_t Code(EngineError error)
{
    return static_cast<std::int32_t>(error);
}

// The codes that say the plug-in failed (7 to 18), not the picture or the
// sizes.
constexpr bool IsPluginError(std::int32_t code)
{
    return code >= Code(EngineError::PluginNotLoaded) && code <= Code(EngineError::PluginSourceYNegative);
}

// The fixed message of an error code; empty for codes without one.
std::string_view ErrorMessage(int code);
// Message + ":" + code, and the detail on the next line when there is one.
std::string ErrorText(int code, std::string_view detail);

// How the program shows its own error messages: a message box with the error
// sound in the saver and the dialogs, standard error in the tools, a recorder in
// tests. Until one is installed the texts go to standard error.
using ErrorPresenter = std::function<void(const std::string& text)>;
void SetErrorPresenter(ErrorPresenter presenter);

void ShowErrorBox(const std::string& text);
void ShowError(int code, std::string_view detail);
inline void ShowError(EngineError error, std::string_view detail)
{
    ShowError(Code(error), detail);
}

// The detail a failure that no rule foresees carries: a programming fault, or a
// library's own exception, named with its text so that the user can report it
// rather than read a bare code.
std::string FaultDetail(const std::exception& fault);

} // namespace prismara
