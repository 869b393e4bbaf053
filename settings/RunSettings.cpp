/*
 * Copies the two open records field by field into one independent value, so later edits to either
 * record don't reach a result already taken.
 */
#include "settings/RunSettings.h"

#include "settings/UOptionReg.h"
#include "settings/URegistry.h"


namespace prismara {

TRunSettings RunSettingsOf(const TTessellarReg& settings, const TOptionReg& options)
{
    TRunSettings run;
    run.FileType = settings.FileType;
    // The three file and folder names go through LocalPath, which encodes them as Qt does for file
    // names.
    run.BmpFileName = LocalPath(settings.BmpFileName);
    run.ImageFolderName = LocalPath(settings.ImageFolderName);
    run.Size = settings.Size;
    run.Move = settings.Move;
    run.Weight = settings.Weight;
    run.UnitType = settings.UnitType;
    run.BrightnessChange = settings.BrightnessChange;
    run.ShadeOff = settings.ShadeOff;
    run.Shuffle = settings.Shuffle;
    run.TransType = settings.TransType;
    run.DllFileName = LocalPath(settings.DllFileName);
    run.MovePositionType = settings.MovePositionType;
    run.ImageChangeTime = settings.ImageChangeTime;
    run.NoneXY = options.NoneXY;
    run.XY = options.XY;
    run.Rotate = options.Rotate;
    // Converted as plain text, not as a path: toStdString gives UTF-8 whatever the file name
    // encoding.
    run.Random = options.Random.toStdString();
    return run;
}

} // namespace prismara
