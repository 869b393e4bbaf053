#pragma once
// Checks on the texts a user of the saver reads, shared by the picture tests
// and the tests that walk a picture failure to the screen.

#include "platform/PictureTexts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace prismara::textcheck {

// The fixed start of a filled pattern: everything before its first argument
// left unfilled, for a text whose later numbers depend on the file.
inline std::string Lead(const std::string& filled)
{
    return filled.substr(0, filled.find('%'));
}

// What a user reads as prose: the text without the parts that are allowed to
// be in other scripts, the file names in 「」 and the details in （） or ().
inline std::string Prose(std::string_view text)
{
    std::string out;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto opens = [&](std::string_view mark) { return text.substr(i, mark.size()) == mark; };
        std::size_t step = 1;
        if (opens("「") || opens("（")) {
            ++depth;
            step = 3;
        } else if (opens("」") || opens("）")) {
            depth = depth > 0 ? depth - 1 : 0;
            step = 3;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0) {
            out += text[i];
        }
        i += step;
    }
    return out;
}

// Empty when the text is one a Japanese user can read: it holds Japanese
// (kana or kanji), and outside file names and parenthesised details no word
// of two or more lower-case Latin letters appears, so no English sentence.
// Otherwise the reason.
inline std::string NotJapanese(std::string_view text)
{
    bool japanese = false;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        // U+3040..U+30FF kana are E3 81..E3 83; U+4E00..U+9FFF kanji are E4..E9;
        // half-width katakana U+FF61..U+FF9F are EF BD A1..EF BE 9F.
        if ((b0 == 0xE3 && b1 >= 0x81 && b1 <= 0x83) || (b0 >= 0xE4 && b0 <= 0xE9) ||
            (b0 == 0xEF && (b1 == 0xBD || b1 == 0xBE)))
            japanese = true;
    }
    if (!japanese)
        return "no Japanese in \"" + std::string(text) + "\"";
    const std::string prose = Prose(text);
    // Format names are written as their makers write them, "WebP" among
    // them; they are names, not English.
    constexpr std::string_view kNames[] = {"WebP"};
    std::size_t i = 0;
    while (i < prose.size()) {
        const auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (!latin(prose[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < prose.size() && latin(prose[end]))
            ++end;
        const std::string_view word = std::string_view(prose).substr(i, end - i);
        i = end;
        if (std::find(std::begin(kNames), std::end(kNames), word) != std::end(kNames))
            continue;
        int run = 0;
        for (char c : word) {
            run = (c >= 'a' && c <= 'z') ? run + 1 : 0;
            if (run >= 2)
                return "a Latin word outside parentheses in \"" + std::string(text) + "\" (prose: \"" + prose + "\")";
        }
    }
    return {};
}

} // namespace prismara::textcheck
