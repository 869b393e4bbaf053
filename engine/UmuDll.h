#pragma once
// The plug-in conversion: a conversion unit whose pixel map comes from a
// shared library chosen by the user. The library is loaded only while the map
// is built and released before the build returns, on every way out; frames
// use the stored map and never call it.

#include "engine/UMakeUnit.h"

#include <cstdint>
#include <string>

namespace prismara {

// A plug-in library held open for the life of the object. The path is handed
// to the loader unchanged: a name without a slash is looked for along the
// library search path, as the system's loader does for any library.
class TPluginLibrary {
public:
    explicit TPluginLibrary(const std::string& path);
    ~TPluginLibrary();
    TPluginLibrary(const TPluginLibrary&) = delete;
    TPluginLibrary& operator=(const TPluginLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }

    // The export of that name as a function of type Proc, or nullptr.
    template <class Proc>
    Proc Find(const char* name) const
    {
        return reinterpret_cast<Proc>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;

    void* handle_ = nullptr;
};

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
    // code 7 when the library does not load, 8 for a missing export, 13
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
