#pragma once
// A title bar of the box's own, for a Wayland compositor that draws none.
// The saver turns Qt's Wayland decorations off for its windows (they are
// frameless, and deciding whether Qt may decorate would load its GL buffer
// integration); a compositor without server-side decorations (mutter, GNOME
// Shell) then shows a box with no title bar at all: its caption is never seen
// and it cannot be moved. Such a box gets a title row drawn inside it, with
// the caption, which moves the window when dragged.

class QDialog;

namespace prismara {

// Whether a box shown now would have no title bar: on Wayland, with Qt's
// decorations off, under a compositor that offers no server-side ones.
bool BoxNeedsOwnTitleBar();

// Puts the title row into the box, above its contents, showing the box's
// window title. The row belongs to the box.
void AddBoxTitleBar(QDialog& box);

} // namespace prismara
