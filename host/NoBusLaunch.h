#pragma once
// Keeps the saver and the preview from starting a session bus of their own.
// Qt's accessibility bridge asks for the session bus when the first window
// shows; where none is set, libdbus starts one for the X display through
// dbus-launch, and that bus outlives the saver: each display without a bus
// would be left one per saver run. The saver and the preview have nothing to
// offer an accessibility client, so where there is no bus they do without
// one. A bus that is there (named in the environment, or the user's own at
// $XDG_RUNTIME_DIR/bus) is used as before.

namespace prismara {

class TNoBusLaunch {
public:
    // Before the application object: the address that starts nothing.
    TNoBusLaunch();
    // After it: the bridge is made now, while that address stands, and the
    // environment is given back as it was, so that the programs the saver
    // starts (the plug-in helper) get it unchanged.
    void BridgeMade();

private:
    bool replaced_ = false;
};

} // namespace prismara
