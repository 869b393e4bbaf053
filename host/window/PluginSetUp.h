#pragma once
// Setting up a plug-in conversion waits for the plug-in helper, up to its
// time limit. The saver must still end at once on a key, a click or the
// mouse meanwhile, so that wait runs on a thread of its own while the event
// loop goes on; what ends the saver breaks the wait off, the helper is killed
// and nothing is reported (PluginWaitCancelled()).

#include <functional>

namespace prismara {

// Runs work (the composer's set-up) on another thread and handles events
// until it is done; its exception, if any, is thrown again here. Only the
// work may touch what it uses until this returns. Not nested.
void RunPluginSetUp(const std::function<void()>& work);

// A set-up is running in RunPluginSetUp: what would use the composer waits.
bool PluginSetUpRunning();

// Breaks off the running set-up's wait for the helper; nothing when none runs.
void CancelPluginSetUp();

} // namespace prismara
