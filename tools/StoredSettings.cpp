#include "tools/StoredSettings.h"

#include "tools/RenderCommon.h"

#ifdef PRISMARA_READS_STORED_SETTINGS
#include "settings/KeyStore.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"

#include <QFile>
#endif

namespace prismara::render {

#ifdef PRISMARA_READS_STORED_SETTINGS

static_assert(ftRandomImage == prismara::ftRandomImage && ftImageFile == prismara::ftImageFile &&
              ftImageFolder == prismara::ftImageFolder);

namespace {

// As the saver turns a stored path into a file name.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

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
    StoredSettings stored;
    try {
        // Each record is forgotten the moment it has loaded, before anything
        // else can fail: its destructor then writes nothing.
        {
            TTessellarReg record;
            record.Discard();
            stored.FileType = record.FileType;
            stored.BmpFileName = LocalPath(record.BmpFileName);
            stored.ImageFolderName = LocalPath(record.ImageFolderName);
            stored.Size = record.Size;
            stored.Move = record.Move;
            stored.Weight = record.Weight;
            stored.UnitType = record.UnitType;
            stored.BrightnessChange = record.BrightnessChange;
            stored.ShadeOff = record.ShadeOff;
            stored.Shuffle = record.Shuffle;
            stored.TransType = record.TransType;
            stored.DllFileName = LocalPath(record.DllFileName);
            stored.MovePositionType = record.MovePositionType;
        }
        {
            TOptionReg record;
            record.Discard();
            stored.NoneXY = record.NoneXY;
            stored.XY = record.XY;
            stored.Rotate = record.Rotate;
            stored.Random = record.Random.toStdString();
        }
    } catch (const ERegistryError& e) {
        throw CommandError("the stored settings " + StoredSettingsFileName() + " cannot be read: " + e.what() +
                           " (--no-settings leaves them out)");
    }
    return stored;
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
