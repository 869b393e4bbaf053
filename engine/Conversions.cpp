/*
 * Translates a conversion's unit type to and from its stored number and its list position. Four
 * arrays are computed at compile time from the Conversions table, so a call is one bounds-checked
 * read with no search. Each translating function passes its array to lookUp with its own fallback
 * for numbers outside it.
 */
#include "engine/Conversions.h"

#include <algorithm>
#include <array>

namespace prismara {

namespace {

// The maps as arrays, indexed by unit type 0..HighestUnitType, by list index
// and by stored number.
constexpr std::size_t kTypeSlots = std::size_t{HighestUnitType} + 1;

constexpr std::array<int, kTypeSlots> kUnitToStored = [] {
    std::array<int, kTypeSlots> map{};
    for (std::size_t t = 0; t < map.size(); ++t) {
        const int row = RowOfType(static_cast<int>(t));
        // A negative row means the type has no entry; its slot holds -1, the same answer
        // UnitTypeToStored gives for a type out of range.
        map[t] = row < 0 ? -1 : Conversions[static_cast<std::size_t>(row)].stored;
    }
    return map;
}();

constexpr std::array<int, StoredConversionCount> kStoredToUnit = [] {
    std::array<int, StoredConversionCount> map{};
    // Every stored number needs a row: a negative one would become a huge index here, which
    // constant evaluation rejects, so a gap stops the build.
    for (std::size_t k = 0; k < map.size(); ++k)
        map[k] = Conversions[static_cast<std::size_t>(RowStoredAs(static_cast<int>(k)))].unitType;
    return map;
}();

// 0 where the type is not in the list.
constexpr std::array<int, kTypeSlots> kUnitToList = [] {
    std::array<int, kTypeSlots> map{};
    for (std::size_t t = 0; t < map.size(); ++t) {
        const int row = RowOfType(static_cast<int>(t));
        // A row with a negative list index also becomes 0, so 0 alone doesn't prove that the type
        // is listed first.
        map[t] = row < 0 ? 0 : std::max(Conversions[static_cast<std::size_t>(row)].listIndex, 0);
    }
    return map;
}();

constexpr std::array<int, ListedConversionCount> kListToUnit = [] {
    std::array<int, ListedConversionCount> map{};
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = Conversions[static_cast<std::size_t>(RowAtListIndex(static_cast<int>(i)))].unitType;
    return map;
}();

template <std::size_t N>
int lookUp(const std::array<int, N>& map, int index, int outside)
{
    // The range test comes before the cast; -1 and N both yield outside.
    return index >= 0 && index < static_cast<int>(N) ? map[static_cast<std::size_t>(index)] : outside;
}

} // namespace

// Constant initialisation makes this view usable from other files' static initialisers.
constinit const std::span<const Text> UnitTypeListTexts = ConversionListTexts;

std::string_view DefaultRandomFlagText()
{
    return DefaultRandomFlags;
}

int RandomFlagCount()
{
    return static_cast<int>(StoredConversionCount);
}

int UnitTypeToStored(int unitType)
{
    return lookUp(kUnitToStored, unitType, -1);
}

int StoredToUnitType(int stored)
{
    // An unknown stored number falls back to unit type 0, not to an error value.
    return lookUp(kStoredToUnit, stored, 0);
}

int UnitTypeToListIndex(int unitType)
{
    return lookUp(kUnitToList, unitType, 0);
}

// Nothing selected (-1) saves the first conversion of the unit types.
int ListIndexToUnitType(int listIndex)
{
    return lookUp(kListToUnit, listIndex, utSankaku);
}

} // namespace prismara
