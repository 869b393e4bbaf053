#pragma once
// A text of the Qt-free layers that the user reads: the Japanese as written,
// which is also what the C locale shows, and the English beside it. The
// English is checked when the program is compiled: a Text whose English is
// empty or holds a Japanese character does not build, so no identifier can
// be left untranslated. A text reaches the user as the language of the
// process says (ShownLanguage); code that takes a std::string_view takes a
// Text as it is.
//
// Texts are whole sentences with numbered places (%1, %2 ... filled by
// texts::Fill), so a translation may put the places in its own order; a
// fragment that goes into a place is a name of its own (a section of a file,
// a colour channel), never a piece of a sentence.

#include "platform/Language.h"

#include <ostream>
#include <string_view>

namespace prismara {

namespace textcheck {

// True when the UTF-8 text holds a kana, a kanji, a Japanese punctuation
// mark or a full- or half-width form (U+3000..U+30FF, U+3400..U+9FFF,
// U+FF00..U+FFEF).
constexpr bool HasJapanese(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if ((b0 & 0xF0) != 0xE0 || i + 2 >= text.size())
            continue;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = static_cast<unsigned char>(text[i + 2]);
        const unsigned code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if ((code >= 0x3000 && code <= 0x30FF) || (code >= 0x3400 && code <= 0x9FFF) ||
            (code >= 0xFF00 && code <= 0xFFEF))
            return true;
    }
    return false;
}

} // namespace textcheck

struct Text {
    std::string_view japanese;
    std::string_view english;

    consteval Text(std::string_view japaneseText, std::string_view englishText)
        : japanese(japaneseText), english(englishText)
    {
        // A throw in a constant evaluation stops the build here.
        if (english.empty() || textcheck::HasJapanese(english))
            throw "the English of a text is missing or holds Japanese";
    }

    std::string_view In(Language language) const
    {
        return language == Language::English ? english : japanese;
    }
    std::string_view Shown() const
    {
        return In(ShownLanguage());
    }
    operator std::string_view() const
    {
        return Shown();
    }

    // Compared and written as the text shown.
    friend bool operator==(const Text& text, std::string_view other)
    {
        return text.Shown() == other;
    }
    friend std::ostream& operator<<(std::ostream& out, const Text& text)
    {
        return out << text.Shown();
    }
};

} // namespace prismara
