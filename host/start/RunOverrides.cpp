/*
 * Turns a text of Name=Value words into optional settings for one run and lays them over that
 * run's values. FromEnvironment parses the environment variable on its first call and hands out
 * the same object from then on. Parse checks each word against a table of names and ranges, so
 * Apply can copy the numbers without checking them again. A field without a value leaves the run's
 * setting as it was. The object also remembers the frame-rate timer that Apply may start.
 */
#include "host/start/RunOverrides.h"

#include "engine/UCommon.h"
#include "run/SaverRun.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <utility>
#include <cstdio>
#include <cstdlib>

namespace prismara {

namespace {

constexpr auto kFrameRateEvery = std::chrono::seconds(5);

std::optional<int> numberIn(std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars stops at the first character that is no digit, so "12x" leaves end short of the
    // text and fails. The minus sign is tested separately because "-0" would otherwise pass as 0
    // where low is 0.
    if (text.empty() || text.front() == '-' || ec != std::errc{} || end != text.data() + text.size() ||
        value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

// Asks whether values are present, not what they are: ShowFrameRate=0 already makes this false.
bool TRunOverrides::Empty() const
{
    return !UnitType && !Size && !Weight && !Move && !MovePositionType && !BrightnessChange && !ShowFrameRate;
}

TRunOverrides TRunOverrides::Parse(std::string_view text, std::string& errors)
{
    TRunOverrides result;
    // Each row sets either number or flag and leaves the other null; the one that is set picks the
    // field to write.
    struct Setting {
        std::string_view name;
        int low, high;
        std::optional<int> TRunOverrides::*number;
        std::optional<bool> TRunOverrides::*flag;
    };
    const Setting settings[] = {
        {"UnitType", 1, 10, &TRunOverrides::UnitType, nullptr},
        {"Size", 8, 64, &TRunOverrides::Size, nullptr},
        {"Weight", 1, 99, &TRunOverrides::Weight, nullptr},
        {"Move", 1, 10, &TRunOverrides::Move, nullptr},
        {"MovePositionType", 0, 2, &TRunOverrides::MovePositionType, nullptr},
        {"BrightnessChange", 0, 1, nullptr, &TRunOverrides::BrightnessChange},
        {"ShowFrameRate", 0, 1, nullptr, &TRunOverrides::ShowFrameRate},
    };
    std::size_t at = 0;
    while (at < text.size()) {
        // The last word has no space after it; min turns npos into the end of the text. In
        // "Size=20 Move=3" the first word ends at 7 and the next starts at 8.
        const std::size_t next = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, next - at);
        at = next + 1;
        if (word.empty())
            continue;
        const std::size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const Setting* setting = nullptr;
        for (const Setting& candidate : settings)
            if (equals != std::string_view::npos && candidate.name == name)
                setting = &candidate;
        if (!setting) {
            errors += "not a setting: " + std::string(word) + "\n";
            continue;
        }
        std::optional<int> value = numberIn(word.substr(equals + 1), setting->low, setting->high);
        // The plug-in conversion needs its library, which only the settings name.
        if (value && setting->number == &TRunOverrides::UnitType && *value == utDll)
            value.reset();
        if (!value) {
            errors += std::string(name) + ": not a value from " + std::to_string(setting->low) + " to " +
                      std::to_string(setting->high) + ": " + std::string(word.substr(equals + 1)) + "\n";
            continue;
        }
        // A repeated name overwrites the earlier value, but a rejected one never gets here:
        // "Size=20 Size=99" keeps 20.
        if (setting->number)
            result.*(setting->number) = *value;
        else
            result.*(setting->flag) = *value != 0;
    }
    return result;
}

TRunOverrides& TRunOverrides::FromEnvironment()
{
    static TRunOverrides overrides = [] {
        const char* text = std::getenv("PRISMARA_RUN_SETTINGS");
        std::string errors;
        TRunOverrides parsed = Parse(text ? text : "", errors);
        if (!errors.empty()) {
            std::fprintf(stderr, "prismara: PRISMARA_RUN_SETTINGS: the stored settings hold instead of:\n%s",
                         errors.c_str());
        }
        return parsed;
    }();
    return overrides;
}

void TRunOverrides::Apply(TRunSettings& settings, QObject& owner, std::function<int()> framesDrawn)
{
    if (UnitType) {
        settings.UnitType = static_cast<std::uint8_t>(*UnitType);
        settings.TransType = false;
    }
    if (Size)
        settings.Size = *Size;
    if (Weight)
        settings.Weight = *Weight;
    if (Move)
        settings.Move = *Move;
    if (MovePositionType)
        settings.MovePositionType = static_cast<std::uint8_t>(*MovePositionType);
    if (BrightnessChange)
        settings.BrightnessChange = *BrightnessChange;

    // frameRate_ becomes null when the owner deletes the timer, so a second call adds no second
    // report while the first one lives.
    if (ShowFrameRate.value_or(false) && !frameRate_) {
        // The frames go to the screen as a tile the X server repeats, or into
        // a daemon's window: the rate goes to standard error, which a daemon
        // keeps in its log, over every period.
        frameRate_ = new QTimer(&owner);
        // Shared because the lambda's own captures are const, while each report must store its
        // count and time for the next. This first reading has to come before framesDrawn is moved
        // into the lambda.
        auto last = std::make_shared<std::pair<int, std::chrono::steady_clock::time_point>>(
            framesDrawn(), std::chrono::steady_clock::now());
        QObject::connect(frameRate_, &QTimer::timeout, frameRate_, [framesDrawn = std::move(framesDrawn), last] {
            const auto now = std::chrono::steady_clock::now();
            const int frames = framesDrawn();
            const double seconds = std::chrono::duration<double>(now - last->second).count();
            // Divides by the time measured, since a timer may fire late: 150 frames in 5.2 seconds
            // give 28.8, not 30.0.
            std::fprintf(stderr, "prismara: %.1f frames per second\n",
                         seconds > 0 ? (frames - last->first) / seconds : 0.0);
            std::fflush(stderr);
            *last = {frames, now};
        });
        frameRate_->start(kFrameRateEvery);
    }
}

} // namespace prismara
