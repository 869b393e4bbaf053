#pragma once
// The idle period of the watcher (prismara --idle): how long the session must
// be without input before the saver starts. It is kept in the settings store
// in a group of its own, [Idle] Minutes=..., which no record of the saver
// reads or writes, so the saver's write-back carries it across untouched.

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace prismara {

inline constexpr char IdleGroup[] = "Idle";
inline constexpr char IdleMinutesName[] = "Minutes";
inline constexpr std::uint32_t DefaultIdlePeriod = 10 * 60'000; // milliseconds

// Minutes as a user writes them: digits with an optional fraction ("10",
// "0.05", "1.5", ".5"), from 0.05 (three seconds; shorter would start the saver
// between two keystrokes) to 10080 (a week). Gives milliseconds; anything else,
// a sign, an exponent or a comma included, is no period.
std::optional<std::uint32_t> ParseIdleMinutes(std::string_view text);
// Milliseconds as the watcher says them: "3 s", "10 min", "2.5 min".
QString DescribePeriod(std::uint32_t milliseconds);

// The stored period, read afresh from the store: the default when none is
// stored. A stored text that is no period, or a store that cannot be read,
// gives the default too, and complaint says why.
std::uint32_t StoredIdlePeriod(QString& complaint);
// Stores the period as the user wrote it (already checked); throws
// ERegistryError as every save does.
void StoreIdleMinutes(const QString& minutes);

} // namespace prismara
