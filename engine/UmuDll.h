#pragma once
// The plug-in conversion: a conversion unit whose pixel map comes from a
// shared library chosen by the user. The library is never loaded into this
// process: a helper program of ours (prismara-plugin-host) loads it under a
// seccomp filter, asks it everything in the interface's calling order and
// hands the answers back. Every answer is then checked here, as if the
// library had been called directly; frames use the stored map and never
// involve the library or the helper.

#include "engine/UCommon.h"
#include "engine/UMakeUnit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prismara {

// What a plug-in answered, as the helper reported it: well-formed, but none of
// the values checked yet. A fault (pluginanswer::Fault) ends the answer: what
// came before it is there, what would have come after is missing.
struct TPluginAnswer {
    std::int32_t Fault = 0;
    std::int32_t FaultExport = 0;
    std::optional<std::int32_t> Marker;
    bool HasSize = false;
    std::int32_t OutWidth = 0;
    std::int32_t OutHeight = 0;
    // SrcX, SrcY for each converted pixel in calling order (X outer, Y inner).
    std::vector<std::int32_t> Sources;
    std::optional<std::int32_t> Symmetry;
};

// Asks the plug-in at `path` through the helper: its marker alone when
// cutSize is empty, else everything the map needs for that cut-out. Returns an
// empty text and fills `answer` when an answer came back; otherwise the
// library's own fault never reached an answer (it crashed, ended, hung, wrote
// garbage, or the helper could not run), and the text says so in the user's
// language, for the detail of error 7.
std::string AskPlugin(const std::string& path, std::optional<Point> cutSize, TPluginAnswer& answer);

// The detail of error 7 for a library that gave no answer: the file, then why.
std::string PluginFailureDetail(const std::string& path, const std::string& why);

// Has the plug-in helper load the plug-in and call its marker export. A
// library that does not load, has no marker or misbehaves is shown as error 7
// or 8 and ends in the silent abort; a marker other than 1 is shown as error
// 13 and the check passes.
void CheckPluginDll(const std::string& fileName);

// A descriptor that becomes readable when the program has to end (the saver's
// termination-signal pipe). Plug-ins run in a helper process; waiting for its
// answer stops at once when this becomes readable, and the set-up fails.
// Nothing is read from it. -1: none.
void SetPluginWaitCancelFd(int fd);
// The descriptor set last, so that a wait of its own can put it back.
int PluginWaitCancelFd();
// A wait for a plug-in was broken off that way: the set-up failed only because
// the program is ending, which is nothing to report or to remember.
bool PluginWaitCancelled();

class TDll : public TMakeUnit {
public:
    // The size w x h of the converted image, as the plug-in reported it
    // (32..256 after a successful build).
    std::int32_t OutWidth = 0;
    std::int32_t OutHeight = 0;
    // How the converted image is mirrored into the tile, 1..4.
    std::int32_t Symmetry = 0;
    // The plug-in library; set by whoever creates the unit.
    std::string DllPath;

protected:
    // Identity source map, the optional shuffle, then the plug-in's answers:
    // code 7 when the library does not load or gives no answer (crash, hang,
    // garbage), 8 for a missing export or one that is no function, 13
    // (recorded, the build goes on) for a marker other than 1, 9/15/10/16 for a
    // size outside 32..256, 11/17/12/18 for a source pixel outside the cut-out,
    // 14 for a symmetry type outside 1..4.
    void MakeMap() override;
    // The converted image through OutputMap, mirrored by Symmetry.
    void DrawTile() override;

private:
    // Records the code and the detail text and ends with the silent abort.
    [[noreturn]] void FailWith(EngineError error, std::string detail);

    // True only after a build that succeeded: the reported sizes and symmetry
    // are then within their limits and OutputMap is complete, so a tile may be
    // drawn from them.
    bool mapReady_ = false;
};

} // namespace prismara
