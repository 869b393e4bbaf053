#pragma once
// Which platform the toolkit runs on, asked by the presenter choice, by the
// windows and by the program's modes alike; defined beside the presenter
// choice (PresenterChoice.cpp).

namespace prismara {

// The toolkit runs on a Wayland compositor (Qt's wayland platform), where the
// saver covers every output but has no preview: a Wayland client cannot draw
// inside another program's X11 window.
bool RunsOnWayland();

} // namespace prismara
