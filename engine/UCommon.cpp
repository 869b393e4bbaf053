/*
 * Draws a random conversion from the stored flags and turns error codes into text for the user.
 * ShowError builds the text with ErrorText and passes it to ShowErrorBox. That looks up the one
 * shared presenter at each call, so SetErrorPresenter affects the messages after it.
 */
#include "engine/UCommon.h"

#include "platform/SysUtils.h"

#include <array>
#include <iostream>
#include <utility>

namespace prismara {

namespace {

ErrorPresenter& presenter()
{
    // Built on first use, and empty until one is set, which ShowErrorBox tests for.
    static ErrorPresenter p;
    return p;
}

} // namespace

int TransTypeToStored(bool usePlugin)
{
    return usePlugin ? 2 : 1;
}

bool StoredToTransType(int value)
{
    // Any number other than 2 reads as no plug-in.
    return value == 2;
}

std::uint8_t PickRandomUnitType(std::string_view randomFlags)
{
    Randomize();
    const int randomEntry = UnitTypeToStored(utRandom);
    int tries = 0;
    int pos = 0;
    for (;;) {
        pos = Random(RandomFlagCount());
        // Draws of the random choice itself are not counted, so the fallback below cannot end on
        // it.
        if (pos != randomEntry) {
            ++tries;
            if (tries > 10000)
                break;
        }
        // A position past the end of a short flag string counts as not set.
        if (static_cast<std::size_t>(pos) < randomFlags.size() && randomFlags[static_cast<std::size_t>(pos)] == '1')
            break;
    }
    return static_cast<std::uint8_t>(StoredToUnitType(pos));
}

std::string_view ErrorMessage(int code)
{
    const auto& messages = texts::ErrorMessages;
    // Code 1 reads index 0; 0 and 15 give an empty text, so ErrorText(15, "") is ":15".
    return code >= 1 && code <= static_cast<int>(messages.size()) ? messages[static_cast<std::size_t>(code - 1)].Shown()
                                                                  : std::string_view{};
}

std::string ErrorText(int code, std::string_view detail)
{
    std::string text(ErrorMessage(code));
    text += ':';
    text += std::to_string(code);
    if (!detail.empty()) {
        text += "\r\n";
        text += detail;
    }
    return text;
}

std::string FaultDetail(const std::exception& fault)
{
    return texts::Fill(texts::InternalErrorWith, {fault.what()});
}

void SetErrorPresenter(ErrorPresenter p)
{
    presenter() = std::move(p);
}

void ShowErrorBox(const std::string& text)
{
    if (presenter())
        presenter()(text);
    else
        std::cerr << text << '\n';
}

void ShowError(int code, std::string_view detail)
{
    ShowErrorBox(ErrorText(code, detail));
}

} // namespace prismara
