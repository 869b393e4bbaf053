#pragma once
// Start-up of the saver: what the command line asks for, the host window of a
// preview, the "a saver is running" flag and the two password services a saver
// host may offer. Everything here is decided before the first window exists.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prismara {

// The run modes, numbered as the switch table numbers them.
constexpr std::uint8_t smRun = 0;
constexpr std::uint8_t smPreview = 1;
constexpr std::uint8_t smPassword = 2;
constexpr std::uint8_t smConfig = 3;

// An X11 window id; 0 means none.
using WindowHandle = std::uint32_t;

struct TCommandLine {
    std::uint8_t mode = smConfig;
    WindowHandle parent = 0;
    friend bool operator==(const TCommandLine&, const TCommandLine&) = default;
};

// params are the parameters without the program name: params[0] is the switch,
// params[1] the window handle in decimal. A switch counts only as a whole word
// (in either case); everything else opens the settings. A handle that is
// missing or not a decimal number that fits a window id gives 0.
TCommandLine ParseCommandLine(std::span<const std::string> params);
// The decimal window handle alone; 0 for anything that is not one.
WindowHandle ParseWindowHandle(std::string_view text);

// The mode and host window of this process, fixed by TScreenSaverInit.
std::uint8_t SaverMode();
WindowHandle ParentWindow();

// The system's "a screen saver is running" flag. Linux has no such flag, so it
// is recorded instead: in a process-wide log that tests read, and, when the
// environment names a file in PRISMARA_SAVER_FLAG_LOG, as the lines "raise" and
// "lower" appended to that file. TraceStartup adds other marks to the same file
// ("window" when the saver window is shown, "loop-end" when the message loop has
// ended), so the order of a whole run can be checked from outside.
void SetScreenSaverRunning(bool running);
const std::vector<bool>& ScreenSaverRunningLog();
void TraceStartup(std::string_view mark);

// The start-up module: constructed first thing in main, before the application
// object, destroyed last. It parses the command line into SaverMode and
// ParentWindow, raises the running flag in the run mode and lowers it again when
// it is destroyed, after the message loop and the saver window are gone.
class TScreenSaverInit {
public:
    TScreenSaverInit(int argc, const char* const* argv);
    ~TScreenSaverInit();
    TScreenSaverInit(const TScreenSaverInit&) = delete;
    TScreenSaverInit& operator=(const TScreenSaverInit&) = delete;
};

// Linux has no password-change service for screen savers: always false, and the
// password mode then tells the user that the function is not available.
bool ChangeSaverPassword();
// Whether input may end the saver: never in the preview; otherwise, as there is
// no system verifier of a saver password on Linux, always.
bool VerifySaverPassword(WindowHandle window);

} // namespace prismara
