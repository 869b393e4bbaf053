#pragma once
// The program's texts are Japanese, and X11 carries window titles in the
// locale's encoding (WM_NAME): started in the POSIX locale (no LANG, as in a
// container or on a root console), every title would reach the window
// manager and tools such as xdotool as garbage. So where the locale's
// character set is not UTF-8, the program takes C.UTF-8 for its character
// type, and its children (the plug-in helper, xdg-open) with it.

namespace prismara {

// Called first thing in main, before the toolkit starts. True when the
// character type had to be changed.
bool UseUtf8Locale();

} // namespace prismara
