/*
 * Holds a one-way flag of a type that a signal handler may write; nothing here clears it.
 */
#include "platform/Termination.h"

#include <csignal>

namespace prismara {

namespace {

volatile std::sig_atomic_t gTerminationRequested = 0;

} // namespace

void NoteTerminationSignal() noexcept
{
    gTerminationRequested = 1;
}

bool TerminationRequested() noexcept
{
    return gTerminationRequested != 0;
}

} // namespace prismara
