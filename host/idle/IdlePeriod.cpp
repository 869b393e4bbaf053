/*
 * Reads, checks, describes and stores the idle period. The store keeps the user's text in minutes,
 * while the code works in milliseconds; ParseIdleMinutes converts between them and enforces the
 * limits, and StoredIdlePeriod falls back to the default when that fails.
 */
#include "host/idle/IdlePeriod.h"

#include "settings/KeyStore.h"

#include <cmath>

namespace prismara {

namespace {

constexpr std::uint32_t ShortestPeriod = 3'000;
// A week is 604,800,000 ms, which fits in 32 bits.
constexpr std::uint32_t LongestPeriod = 10080u * 60'000u;

} // namespace

std::optional<std::uint32_t> ParseIdleMinutes(std::string_view text)
{
    // Counted in millionths of a minute, exactly: no floating point, so that
    // "0.05" is 3000 ms and not 2999.
    constexpr int Decimals = 6;
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    int fractionDigits = 0;
    int wholeDigits = 0;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        if (!point) {
            if (++wholeDigits > 6) // beyond a week whatever follows
                return std::nullopt;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (fractionDigits < Decimals) {
            // Digits past the sixth are dropped, though they must still be digits.
            fraction = fraction * 10 + static_cast<std::uint64_t>(c - '0');
            ++fractionDigits;
        }
    }
    // Refuses an empty text and a lone point, while ".5" and "5." pass.
    if (wholeDigits == 0 && fractionDigits == 0)
        return std::nullopt;
    // Brings the fraction to millionths: "0.05" has read 5 in two digits, becomes 50,000, and
    // times 60 over 1000 gives 3000 ms.
    for (int i = fractionDigits; i < Decimals; ++i)
        fraction *= 10;
    const std::uint64_t micro = whole * 1'000'000 + fraction;
    // A millionth of a minute is 0.06 ms: rounded to the nearest millisecond.
    const std::uint64_t milliseconds = (micro * 60 + 500) / 1000;
    if (milliseconds < ShortestPeriod || milliseconds > LongestPeriod)
        return std::nullopt;
    return static_cast<std::uint32_t>(milliseconds);
}

QString DescribePeriod(std::uint32_t milliseconds)
{
    // 3000 is shown as "3 s", 90,000 as "1.5 min".
    if (milliseconds < 60'000)
        return QStringLiteral("%1 s").arg(milliseconds / 1000.0, 0, 'g', 6);
    return QStringLiteral("%1 min").arg(milliseconds / 60'000.0, 0, 'g', 8);
}

std::uint32_t StoredIdlePeriod(QString& complaint)
{
    complaint.clear();
    try {
        TKeyStore store;
        const std::optional<QString> text =
            store.ReadString(QString::fromLatin1(IdleGroup), QString::fromLatin1(IdleMinutesName));
        // Nothing stored is no error, so the default comes without a complaint; an unusable text
        // or a failing store gives the default with one.
        if (!text)
            return DefaultIdlePeriod;
        if (const auto period = ParseIdleMinutes(text->trimmed().toStdString()))
            return *period;
        complaint = QStringLiteral("the stored idle period [%1] %2=%3 is not a number of minutes from 0.05 to 10080")
                        .arg(QString::fromLatin1(IdleGroup), QString::fromLatin1(IdleMinutesName), *text);
    } catch (const ERegistryError& error) {
        complaint = QString::fromStdString(error.what());
    }
    return DefaultIdlePeriod;
}

void StoreIdleMinutes(const QString& minutes)
{
    // The text is stored as it comes, without a check of its range. A registry error is not caught
    // here and reaches the caller.
    TKeyStore store;
    store.WriteString(QString::fromLatin1(IdleGroup), QString::fromLatin1(IdleMinutesName), minutes);
    store.Commit();
}

} // namespace prismara
