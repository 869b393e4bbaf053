#include "engine/UCommon.h"

#include "platform/SysUtils.h"

#include <array>
#include <iostream>
#include <utility>

namespace prismara {

namespace {

// Indexed by unit type 0..10; -1 where the type has no stored number.
constexpr std::array<int, 11> kUnitToStored = {-1, 0, 1, 2, 3, 4, 5, 7, 6, -1, 8};
// Indexed by stored number 0..8.
constexpr std::array<int, 9> kStoredToUnit = {1, 2, 3, 4, 5, 6, 8, 7, 10};
// Indexed by unit type 0..10; 0 where the type is not in the list.
constexpr std::array<int, 11> kUnitToList = {0, 0, 1, 2, 3, 6, 7, 4, 8, 0, 5};
// Indexed by list index 0..8.
constexpr std::array<int, 9> kListToUnit = {1, 2, 3, 4, 7, 10, 5, 6, 8};

ErrorPresenter& presenter()
{
    static ErrorPresenter p;
    return p;
}

} // namespace

int UnitTypeToStored(int unitType)
{
    return unitType >= 0 && unitType <= 10 ? kUnitToStored[static_cast<std::size_t>(unitType)] : -1;
}

int StoredToUnitType(int stored)
{
    return stored >= 0 && stored <= 8 ? kStoredToUnit[static_cast<std::size_t>(stored)] : 0;
}

int UnitTypeToListIndex(int unitType)
{
    return unitType >= 0 && unitType <= 10 ? kUnitToList[static_cast<std::size_t>(unitType)] : 0;
}

int ListIndexToUnitType(int listIndex)
{
    return listIndex >= 0 && listIndex <= 8 ? kListToUnit[static_cast<std::size_t>(listIndex)] : 1;
}

int TransTypeToStored(bool usePlugin)
{
    return usePlugin ? 2 : 1;
}

bool StoredToTransType(int value)
{
    return value == 2;
}

std::uint8_t PickRandomUnitType(std::string_view randomFlags)
{
    Randomize();
    const int randomEntry = UnitTypeToStored(utRandom);
    int tries = 0;
    int pos = 0;
    for (;;) {
        pos = Random(9);
        if (pos != randomEntry) {
            ++tries;
            if (tries > 10000)
                break;
        }
        if (static_cast<std::size_t>(pos) < randomFlags.size() && randomFlags[static_cast<std::size_t>(pos)] == '1')
            break;
    }
    return static_cast<std::uint8_t>(StoredToUnitType(pos));
}

std::string_view ErrorMessage(int code)
{
    const auto& messages = texts::ErrorMessages;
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
