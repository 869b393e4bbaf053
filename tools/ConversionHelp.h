#pragma once
// The parts of the --help texts that speak of the conversions, written from
// the table of conversions (engine/Conversions.h) once when the program
// starts: the list of unit types that --type takes, and which types an option
// concerns. A new row of the table shows up here by itself. (At start-up
// rather than at compile time: clang's constant evaluation cannot build a
// std::string of libstdc++ 12.)

#include "engine/Conversions.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace prismara::render {

namespace conversionhelp {

inline void AppendNumber(std::string& out, unsigned value)
{
    char digits[10] = {};
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

// "type 10", "types 5 and 6", "types 1, 2 and 3": the unit types whose rows
// pass the test, in unit-type order.
inline std::string TypesWhere(bool (*test)(const Conversion&))
{
    std::size_t count = 0;
    for (const Conversion& c : Conversions)
        count += test(c) ? 1 : 0;
    std::string out = count == 1 ? "type " : "types ";
    std::size_t written = 0;
    for (const Conversion& c : Conversions) {
        if (!test(c))
            continue;
        if (written > 0)
            out += written + 1 == count ? " and " : ", ";
        AppendNumber(out, c.unitType);
        ++written;
    }
    return out;
}

// What --type takes: every unit type with its name, the list's text in
// brackets; the random choice draws among the allowed conversions and the
// plug-in names its library with --plugin.
inline std::string TypeHelp()
{
    std::string out = "unit type: ";
    bool first = true;
    for (const Conversion& c : Conversions) {
        if (!first)
            out += ", ";
        first = false;
        AppendNumber(out, c.unitType);
        out += ' ';
        out += c.name;
        out += " (";
        out += c.option == OwnOption::PluginFile ? std::string_view("--plugin") : c.caption.japanese;
        out += ')';
        if (c.unitType == utRandom)
            out += " among the conversions the stored options allow";
    }
    out += "; default: the stored conversion";
    return out;
}

inline std::string AspectTypes()
{
    return TypesWhere([](const Conversion& c) { return c.cut == CutShape::AspectStep; });
}

inline std::string RotateHelp()
{
    return "angle factor of " + TypesWhere([](const Conversion& c) { return c.option == OwnOption::Rotate; }) +
           ", any 32-bit number (default: the stored one, 3 for an empty store); other types ignore it";
}

inline std::string PluginHelp()
{
    return "plug-in library for " +
           TypesWhere([](const Conversion& c) { return c.option == OwnOption::PluginFile; }) +
           " (default: the stored one); other types ignore it";
}

} // namespace conversionhelp

// A text built once by one of the functions above, kept for the program's
// life, so that an OptionInfo can point into it.
template <std::string (*Build)()>
std::string_view Frozen()
{
    static const std::string text = Build();
    return text;
}

} // namespace prismara::render
