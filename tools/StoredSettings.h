#pragma once
// The user's stored settings as the saver reads them, copied into plain values
// so that the subcommands need no Qt. Reading never writes: the records are
// told to forget themselves as soon as they have loaded.

#include "run/SaverRun.h"

#include <string>

namespace prismara::render {

// The fields of the two records the saver's window reads, with the values an
// empty store gives them: the saver run's own plain copy of them.
using StoredSettings = TRunSettings;

// Whether this build reads the store at all: a build without Qt has no
// records, and every option left out takes the value of an empty store.
bool ReadsStoredSettings();

// Where the store lies for the present environment; empty when not read.
std::string StoredSettingsFileName();

// The store as the saver would load it. A store the saver cannot load (a
// value of another type, a file that cannot be read) throws CommandError with
// the saver's own text. Without Qt: the values of an empty store.
StoredSettings LoadStoredSettings();

} // namespace prismara::render
