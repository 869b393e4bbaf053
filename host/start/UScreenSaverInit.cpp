#include "host/start/UScreenSaverInit.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace prismara {

namespace {

struct SwitchEntry {
    std::string_view text;
    std::uint8_t mode;
};

// In the order in which they are compared; anything else is the settings.
constexpr SwitchEntry kSwitches[] = {
    {"-S", smRun}, {"/S", smRun},
    {"-P", smPreview}, {"/P", smPreview}, {"-L", smPreview}, {"/L", smPreview},
    {"-A", smPassword}, {"/A", smPassword},
};

std::uint8_t gSaverMode = smConfig;
WindowHandle gParentWindow = 0;

std::vector<bool>& runningLog()
{
    static std::vector<bool> log;
    return log;
}

// Upper case of the ASCII letters only. The switches are ASCII, and the other
// bytes of a UTF-8 parameter must stay as they are: a full Unicode mapping
// would turn letters such as the long s into an "S" and let "/ſ" pass as "/S".
std::string upperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

void appendToTrace(std::string_view line)
{
    const char* path = std::getenv("PRISMARA_SAVER_FLAG_LOG");
    if (!path || !*path)
        return;
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

} // namespace

WindowHandle ParseWindowHandle(std::string_view text)
{
    // Digits only: an X11 window id is never negative, and a sign, blanks or any
    // other character make the parameter "not a number".
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 0xFFFFFFFFu)
        return 0;
    return static_cast<WindowHandle>(value);
}

TCommandLine ParseCommandLine(std::span<const std::string> params)
{
    TCommandLine result;
    result.parent = params.size() >= 2 ? ParseWindowHandle(params[1]) : 0;
    const std::string first = params.empty() ? std::string{} : upperAscii(params[0]);
    result.mode = smConfig;
    for (const SwitchEntry& entry : kSwitches) {
        if (first == entry.text) {
            result.mode = entry.mode;
            break;
        }
    }
    return result;
}

std::uint8_t SaverMode()
{
    return gSaverMode;
}

WindowHandle ParentWindow()
{
    return gParentWindow;
}

void SetScreenSaverRunning(bool running)
{
    runningLog().push_back(running);
    appendToTrace(running ? "raise" : "lower");
}

const std::vector<bool>& ScreenSaverRunningLog()
{
    return runningLog();
}

void TraceStartup(std::string_view mark)
{
    appendToTrace(mark);
}

TScreenSaverInit::TScreenSaverInit(int argc, const char* const* argv)
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i)
        params.emplace_back(argv[i]);
    const TCommandLine line = ParseCommandLine(params);
    gSaverMode = line.mode;
    gParentWindow = line.parent;
    if (gSaverMode == smRun)
        SetScreenSaverRunning(true);
}

TScreenSaverInit::~TScreenSaverInit()
{
    if (gSaverMode == smRun) {
        try {
            SetScreenSaverRunning(false);
        } catch (...) {
            // Only the record of the flag could fail here; the process ends anyway.
        }
    }
}

bool ChangeSaverPassword()
{
    return false;
}

bool VerifySaverPassword(WindowHandle /*window*/)
{
    return SaverMode() != smPreview;
}

} // namespace prismara
