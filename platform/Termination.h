#pragma once
// Whether a signal has asked the process to end (SIGTERM of a screen-saver
// daemon, SIGINT or SIGHUP of a terminal). From then on the program ends
// within moments: it shows nothing that waits for an answer, and what it
// waits for (the settings store's lock) it waits for only briefly.

namespace prismara {

// Safe in a signal handler.
void NoteTerminationSignal() noexcept;
bool TerminationRequested() noexcept;

} // namespace prismara
