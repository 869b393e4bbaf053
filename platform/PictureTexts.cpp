/*
 * Builds a message in one left-to-right pass over the pattern, putting arguments into its numbered
 * places.
 */
#include "platform/PictureTexts.h"

namespace prismara::texts {

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                // The inserted text is not scanned again, so a file name containing "%2" comes out
                // unchanged.
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace prismara::texts
