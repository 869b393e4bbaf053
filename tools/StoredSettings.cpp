/*
 * Reads the saver's store into plain values, or stands in for it in a build that has none. One
 * macro picks between two sets of the same three functions, so callers need no conditional code of
 * their own. Without the store, loading gives default values and the file name is empty.
 */
#include "tools/StoredSettings.h"

#include "tools/RenderCommon.h"

#ifdef PRISMARA_READS_STORED_SETTINGS
#include "settings/KeyStore.h"
#include "settings/RunSettings.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"
#endif

namespace prismara::render {

#ifdef PRISMARA_READS_STORED_SETTINGS

bool ReadsStoredSettings()
{
    return true;
}

std::string StoredSettingsFileName()
{
    return LocalPath(KeyStoreFileName());
}

StoredSettings LoadStoredSettings()
{
    // Both records are built inside the try, so a registry error from either becomes a
    // CommandError that mentions --no-settings.
    try {
        // Each record is forgotten the moment it has loaded, before anything
        // else can fail: its destructor then writes nothing.
        TTessellarReg settings;
        settings.Discard();
        TOptionReg options;
        options.Discard();
        return RunSettingsOf(settings, options);
    } catch (const ERegistryError& e) {
        throw CommandError("the stored settings " + StoredSettingsFileName() + " cannot be read: " + e.what() +
                           " (--no-settings leaves them out)");
    }
}

#else

bool ReadsStoredSettings()
{
    return false;
}

std::string StoredSettingsFileName()
{
    return {};
}

StoredSettings LoadStoredSettings()
{
    return {};
}

#endif

} // namespace prismara::render
