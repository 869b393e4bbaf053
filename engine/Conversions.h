#pragma once
// Every conversion the program offers, one row each: its unit type, where it
// stands in the settings dialog's list and in the stored settings, its list
// text, whether a random choice may take it by default, how its cut-out is
// sized, which option of the options dialog it reads, and how its unit is
// made. The numbering maps (engine/UCommon.h), the unit factory, the cut-out
// size, the run's aspect, the dialogs' lists and prismara-render's --type
// help all read this table, so a new conversion is its class, one row here
// and its tests (docs/DEVELOPING.md has the whole recipe).
//
// The three numberings stay as the stored settings and the list have always
// had them: a new row takes the next free unit type, the next free stored
// number and a list index of its own, and the rows after it in the list move
// down one. The checks at the end of this file refuse a table whose columns
// disagree.

#include "engine/UCommon.h"
#include "engine/UMakeUnit.h"
#include "engine/UmuDll.h"
#include "engine/UmuNone.h"
#include "engine/UmuRotateCompress.h"
#include "engine/UmuSankaku.h"
#include "engine/UmuSankaku2.h"
#include "engine/UmuSharp.h"
#include "engine/UmuShikaku.h"
#include "engine/UmuThShikaku.h"
#include "engine/UmuTShikaku.h"
#include "platform/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace prismara {

// How the cut-out is sized from the unit size (CutSizeFor).
enum class CutShape : std::uint8_t {
    Square,      // unit size x unit size, whatever the aspect
    AspectStep,  // the aspect step takes 18 % a step off one side
};

// The option of the options record a conversion reads, which is also the tab
// of the options dialog that edits it. The plug-in's file is a setting of the
// main record (変換方式), not of the options dialog.
enum class OwnOption : std::uint8_t {
    None,
    Rotate,       // 歪四角's tab: the angle factor
    AspectXY,     // 長方形's tab: the aspect step "XY"
    AspectNoneXY, // 無変換's tab: the aspect step "NoneXY"
    PluginFile,   // the plug-in library ("DllFileName")
};

template <class Unit>
std::unique_ptr<TMakeUnit> MakeUnitOf()
{
    return std::make_unique<Unit>();
}

struct Conversion {
    std::uint8_t unitType;
    int listIndex;          // position in the conversion list; -1: not in it
    int stored;             // stored number = position of its Random flag; -1: never stored
    Text caption;           // the list's text
    std::string_view name;  // what prismara-render's --type help calls it
    bool randomByDefault;   // its Random flag before the user chose any
    CutShape cut;
    OwnOption option;
    std::unique_ptr<TMakeUnit> (*make)(); // nullptr: no class (only the random choice)
};

// In unit-type order. The plug-in has no list entry and no stored number: the
// radio button 外部変換 chooses it; its caption is that button's.
inline constexpr Conversion Conversions[] = {
    // type  list stored caption                                      name             random  cut                    option                    make
    {utSankaku,        0, 0, {"万華鏡風", "Kaleidoscope"},           "kaleidoscope",     true,  CutShape::Square,     OwnOption::None,         &MakeUnitOf<TSankaku>},
    {utSankaku2,       1, 1, {"絨毯風", "Carpet"},                   "carpet",           true,  CutShape::Square,     OwnOption::None,         &MakeUnitOf<TSankaku2>},
    {utTShikaku,       2, 2, {"テーブルクロス風", "Table cloth"},    "table cloth",      true,  CutShape::Square,     OwnOption::None,         &MakeUnitOf<TTShikaku>},
    {utThTShikaku,     3, 3, {"タイル風", "Tile"},                   "tile",             true,  CutShape::Square,     OwnOption::None,         &MakeUnitOf<ThTShikaku>},
    {utShikaku,        6, 4, {"長方形", "Rectangle"},                "rectangle",        true,  CutShape::AspectStep, OwnOption::AspectXY,     &MakeUnitOf<TShikaku>},
    {utNone,           7, 5, {"無変換", "Plain"},                    "unconverted",      true,  CutShape::AspectStep, OwnOption::AspectNoneXY, &MakeUnitOf<TNone>},
    {utSharp,          4, 7, {"花柄", "Flower"},                     "flower",           true,  CutShape::Square,     OwnOption::None,         &MakeUnitOf<TSharp>},
    {utRandom,         8, 6, {"ランダムに選ぶ", "Random choice"},    "random choice",    false, CutShape::Square,     OwnOption::None,         nullptr},
    {utDll,           -1, -1, {"外部変換", "Plug-in"},               "plug-in",          false, CutShape::Square,     OwnOption::PluginFile,   &MakeUnitOf<TDll>},
    {utRotateCompress, 5, 8, {"歪四角", "Distorted square"},         "distorted square", false, CutShape::Square,     OwnOption::Rotate,       &MakeUnitOf<TRotateCompress>},
};

namespace conversions {

constexpr std::size_t CountWhere(bool (*test)(const Conversion&))
{
    std::size_t n = 0;
    for (const Conversion& c : Conversions)
        n += test(c) ? 1 : 0;
    return n;
}

} // namespace conversions

// The length of the conversion list, of the Random flags (one per stored
// number) and the highest unit type.
inline constexpr std::size_t ListedConversionCount =
    conversions::CountWhere([](const Conversion& c) { return c.listIndex >= 0; });
inline constexpr std::size_t StoredConversionCount =
    conversions::CountWhere([](const Conversion& c) { return c.stored >= 0; });
inline constexpr std::uint8_t HighestUnitType = std::end(Conversions)[-1].unitType;

// The index of the row of a unit type, of a list index, of a stored number;
// -1 where no row has it. Compile-time code keeps to these: the sanitizers
// make a comparison of an address with null no constant expression.
constexpr int RowOfType(int unitType)
{
    for (std::size_t i = 0; i < std::size(Conversions); ++i)
        if (Conversions[i].unitType == unitType)
            return static_cast<int>(i);
    return -1;
}

constexpr int RowAtListIndex(int listIndex)
{
    for (std::size_t i = 0; i < std::size(Conversions); ++i)
        if (listIndex >= 0 && Conversions[i].listIndex == listIndex)
            return static_cast<int>(i);
    return -1;
}

constexpr int RowStoredAs(int stored)
{
    for (std::size_t i = 0; i < std::size(Conversions); ++i)
        if (stored >= 0 && Conversions[i].stored == stored)
            return static_cast<int>(i);
    return -1;
}

// The row itself; nullptr for a number no conversion has.
constexpr const Conversion* RowPointer(int row)
{
    return row < 0 ? nullptr : &Conversions[static_cast<std::size_t>(row)];
}

constexpr const Conversion* ConversionOf(int unitType)
{
    return RowPointer(RowOfType(unitType));
}

constexpr const Conversion* ConversionAtListIndex(int listIndex)
{
    return RowPointer(RowAtListIndex(listIndex));
}

constexpr const Conversion* ConversionStoredAs(int stored)
{
    return RowPointer(RowStoredAs(stored));
}

// The list texts in list order (list index 0 first).
inline constexpr std::array<Text, ListedConversionCount> ConversionListTexts =
    []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Text, ListedConversionCount>{
            Conversions[static_cast<std::size_t>(RowAtListIndex(static_cast<int>(I)))].caption...};
    }(std::make_index_sequence<ListedConversionCount>{});

// The Random flags an empty store gives: "1" at the stored number of every
// conversion a random choice may take by default.
inline constexpr std::array<char, StoredConversionCount> DefaultRandomFlagChars = [] {
    std::array<char, StoredConversionCount> flags{};
    for (std::size_t k = 0; k < flags.size(); ++k)
        flags[k] = Conversions[static_cast<std::size_t>(RowStoredAs(static_cast<int>(k)))].randomByDefault ? '1' : '0';
    return flags;
}();
inline constexpr std::string_view DefaultRandomFlags{DefaultRandomFlagChars.data(), DefaultRandomFlagChars.size()};

// --- The columns agree ------------------------------------------------------
namespace conversions {

constexpr bool UnitTypesRiseFromOne()
{
    int previous = 0;
    for (const Conversion& c : Conversions) {
        if (c.unitType <= previous)
            return false;
        previous = c.unitType;
    }
    return true;
}

// Each of 0..count-1 taken by exactly one row.
constexpr bool IsPermutation(int Conversion::*column, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        int holders = 0;
        for (const Conversion& c : Conversions)
            holders += c.*column == static_cast<int>(k) ? 1 : 0;
        if (holders != 1)
            return false;
    }
    for (const Conversion& c : Conversions)
        if (c.*column < -1 || c.*column >= static_cast<int>(count))
            return false;
    return true;
}

constexpr bool RowsAgree()
{
    for (const Conversion& c : Conversions) {
        // Listed and stored go together: the dialog stores what it lists.
        if ((c.listIndex < 0) != (c.stored < 0))
            return false;
        // Only a stored conversion has a Random flag, and the random choice
        // cannot draw itself.
        if (c.randomByDefault && (c.stored < 0 || c.unitType == utRandom))
            return false;
        // The aspect step comes from an option of the options dialog.
        const bool aspectOption = c.option == OwnOption::AspectXY || c.option == OwnOption::AspectNoneXY;
        if ((c.cut == CutShape::AspectStep) != aspectOption)
            return false;
    }
    return true;
}

// The options dialog's random list is the conversion list without its last
// entry, which must therefore be the random choice itself.
constexpr bool RandomChoiceEndsTheList()
{
    const int row = RowOfType(utRandom);
    return row >= 0 &&
           Conversions[static_cast<std::size_t>(row)].listIndex == static_cast<int>(ListedConversionCount) - 1;
}

constexpr bool PluginIsNeverStored()
{
    const int row = RowOfType(utDll);
    return row >= 0 && Conversions[static_cast<std::size_t>(row)].stored < 0;
}

} // namespace conversions

static_assert(conversions::UnitTypesRiseFromOne(), "unit types in rising order, each once, from 1");
static_assert(conversions::IsPermutation(&Conversion::listIndex, ListedConversionCount),
              "list indices 0..n-1, each once");
static_assert(conversions::IsPermutation(&Conversion::stored, StoredConversionCount),
              "stored numbers 0..n-1, each once");
static_assert(conversions::RowsAgree(), "a row whose columns disagree");
static_assert(conversions::RandomChoiceEndsTheList(), "the random choice ends the conversion list");
static_assert(conversions::PluginIsNeverStored(), "the plug-in is chosen by 変換方式, never stored");

} // namespace prismara
