#pragma once
// Whether the toolkit will find a display. Qt aborts the process (SIGABRT, a
// hint to reinstall the application) when the platform it picks cannot reach
// its server, which is what a start over ssh, in a container or from a cron
// job would meet. So the program looks first, the way Qt chooses: the
// platforms QT_QPA_PLATFORM names, or else xcb, or wayland in a Wayland
// session (but for GNOME's, where Qt stays with xcb).

namespace prismara {

// The one line a program that needs a display and has none writes before it
// ends with status 1.
inline constexpr const char* kNoDisplayLine =
    "prismara: no display (DISPLAY and WAYLAND_DISPLAY are not set or cannot be opened)";

// True when the toolkit's platform will reach its display, or needs none (the
// offscreen platform and the like, which are not judged here). When Qt would
// pick the one that cannot be reached but the other one can (a Wayland
// compositor without Xwayland, an X server in a session that says Wayland),
// and QT_QPA_PLATFORM leaves the choice open, that one is chosen instead.
bool PrepareDisplay();

} // namespace prismara
