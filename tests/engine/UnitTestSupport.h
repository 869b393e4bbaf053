#pragma once
// Shared pieces of the conversion-unit tests: units by type, a cut-out whose
// every pixel has its own colour, and decoding a tile pixel back into the cell
// it shows.

#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "engine/UMakeUnit.h"
#include "engine/UmuRotateCompress.h"
#include "platform/Picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace prismara::test {

// Every built-in unit type, in unit-type order: each conversion of the table
// with a class of its own, but the plug-in, which needs a library.
inline constexpr bool IsBuiltIn(const Conversion& c)
{
    return c.unitType != utRandom && c.option != OwnOption::PluginFile;
}
inline constexpr auto BuiltInTypes = [] {
    std::array<std::uint8_t, conversions::CountWhere(IsBuiltIn)> types{};
    std::size_t n = 0;
    for (const Conversion& c : Conversions)
        if (IsBuiltIn(c))
            types[n++] = c.unitType;
    return types;
}();

inline std::string TypeName(std::uint8_t type)
{
    return "type" + std::to_string(type);
}

// A size or value as a test-name part: "m4" for -4, as names take no minus.
inline std::string NamePart(int value)
{
    return value < 0 ? "m" + std::to_string(-value) : std::to_string(value);
}

// "type5_33x40": the name of a row of a table of units and sizes.
inline std::string UnitSizeName(std::uint8_t type, int w, int h)
{
    return TypeName(type) + "_" + NamePart(w) + "x" + NamePart(h);
}

inline std::unique_ptr<TMakeUnit> MakeUnit(std::uint8_t type, int rotate = 3)
{
    auto unit = CreateUnitForType(type);
    if (auto* rc = dynamic_cast<TRotateCompress*>(unit.get()))
        rc->Rotate = rotate;
    return unit;
}

// The marker in the red byte of every pixel of a cell picture: a pixel with
// another red value (the white of a fresh picture, say) is not a cell.
inline constexpr int CellMarker = 0x5A;

// A cut-out of w x h whose pixel in column x and row y counted from the bottom
// has blue x and green y.
inline Picture CellPicture(int w, int h, PixelFormat format = PixelFormat::pf24bit)
{
    Picture p(format);
    p.setSize(w, h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, row, RgbColour(CellMarker, h - 1 - row, x));
    return p;
}

struct Cell {
    int x = -1;
    int y = -1;
    friend bool operator==(const Cell&, const Cell&) = default;
};

inline Cell CellOf(std::int32_t cellNumber)
{
    return {cellNumber / 256, cellNumber % 256};
}

inline std::int32_t CellNumber(int x, int y)
{
    return x * 256 + y;
}

// The cell a tile pixel of a cell picture shows, or (-1, -1).
inline Cell CellAt(const Picture& tile, int x, int y)
{
    const Colour c = tile.pixel(x, y);
    if ((c & 0xFF) != static_cast<Colour>(CellMarker))
        return {};
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF)};
}

} // namespace prismara::test
