#pragma once
// What the plug-in helper (prismara-plugin-host) hands back to the program
// that started it. The helper loads the library, calls its exports in their
// calling order and writes the answers down as a stream of native 32-bit
// integers: the magic word, then records, each a tag followed by its values,
// ending with tagEnd. The reader trusts none of it: every record is checked
// against the bounds below before anything is sized from it, and every value
// is checked again exactly as if the library had answered in-process.
//
//   tagMarker    value         TessellarDLL's result
//   tagSize      w h           MakeImageSize's two out-parameters
//   tagPixels    n, n pairs    MakeTransMethod's SrcX, SrcY, in calling order;
//                              fewer than w * h when the last pair broke a
//                              limit (the helper stops calling there)
//   tagSymmetry  value         SymmetryType's result
//   tagFault     kind export   what stopped the helper; nothing follows but tagEnd
//   tagEnd
//
// A size outside the limits ends the answer after tagSize: the helper never
// calls MakeTransMethod with a size the program refuses.

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace prismara::pluginanswer {

// The answer goes to this descriptor, never to standard output: a plug-in
// that prints would otherwise garble it.
inline constexpr int kAnswerFd = 3;

inline constexpr std::int32_t kMagic = 0x31414C50; // "PLA1"

enum Tag : std::int32_t {
    tagMarker = 1,
    tagSize = 2,
    tagPixels = 3,
    tagSymmetry = 4,
    tagFault = 5,
    tagEnd = 6,
};

enum Fault : std::int32_t {
    faultNotLoaded = 1,     // the loader refused the file
    faultMissingExport = 2, // the export is not there
    faultNotAFunction = 3,  // the export is data, not code: calling it would crash
    faultOverrun = 4,       // the export wrote outside its out-parameters
    faultNoSandbox = 5,     // the kernel refused the filter: the library was not even loaded
    faultNoConfinement = 6, // the kernel has Landlock but refused the rule set: not loaded either
};
inline constexpr std::int32_t kLastFault = faultNoConfinement;

// The exports in lookup order; a fault names one by its index.
inline constexpr const char* kExportNames[] = {"TessellarDLL", "MakeImageSize", "MakeTransMethod", "SymmetryType"};
inline constexpr std::int32_t kExportCount = 4;

// The converted image's side: the helper stops after a size outside these.
inline constexpr std::int32_t kMinSide = 32;
inline constexpr std::int32_t kMaxSide = 256;

// The longest answer there can be: the fixed records around one pair per
// pixel of the largest converted image. Anything longer is garbage.
inline constexpr std::size_t kMaxAnswerWords = 32 + 2 * std::size_t{kMaxSide} * kMaxSide;

// The helper's first argument is the process id of the program that started
// it: a helper whose parent is already someone else (the program ended
// before the helper could tie its own end to it) ends at once.
// The two questions, as the helper's second argument.
inline constexpr const char* kAskMarker = "marker"; // then PATH: TessellarDLL alone
inline constexpr const char* kAskMap = "map";       // then PATH W H: all four, in order

// How long a plug-in may take for all its answers: 5 s. A test seam,
// PRISMARA_PLUGIN_LIMIT_MS, shortens it (never lengthens it), so that tests of
// plug-ins that never answer need not wait the whole time. The program and
// the helper both read it: the helper's processor-time bound follows it.
inline constexpr std::chrono::milliseconds kAnswerLimit{5000};

inline std::chrono::milliseconds AnswerLimit()
{
    const char* text = std::getenv("PRISMARA_PLUGIN_LIMIT_MS");
    if (!text)
        return kAnswerLimit;
    const std::string_view s(text);
    long long ms = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
    if (ec != std::errc{} || end != s.data() + s.size() || ms <= 0 || ms >= kAnswerLimit.count())
        return kAnswerLimit;
    return std::chrono::milliseconds{ms};
}

} // namespace prismara::pluginanswer
