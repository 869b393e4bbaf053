#pragma once
// The stored settings as a saver run reads them: the main and options
// records' fields copied into plain values (run/SaverRun.h), so that the run
// below needs no Qt. The saver window and prismara-render take them alike.

#include "run/SaverRun.h"

#include <QString>

#include <string>

namespace prismara {

class TTessellarReg;
class TOptionReg;

// A stored path as a file name: in the file system's encoding, as the
// toolkit opens it.
std::string LocalPath(const QString& path);

TRunSettings RunSettingsOf(const TTessellarReg& settings, const TOptionReg& options);

} // namespace prismara
