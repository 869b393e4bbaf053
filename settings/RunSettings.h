#pragma once
// The stored settings as a saver run reads them: the main and options
// records' fields copied into plain values (run/SaverRun.h), so that the run
// below needs no Qt. The saver window and prismara-render take them alike.

#include "run/SaverRun.h"
#include "settings/LocalPath.h"

namespace prismara {

class TTessellarReg;
class TOptionReg;

TRunSettings RunSettingsOf(const TTessellarReg& settings, const TOptionReg& options);

} // namespace prismara
