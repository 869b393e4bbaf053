/*
 * Ties each field of the settings record to a key of the store through one table, which also names
 * the default and, where the stored number differs from the field, the conversions. The
 * constructor passes that table to the base and loads through it, and the destructor closes the
 * record the quiet way. The setters guard the ranges afterwards, for values that come from the
 * dialog instead of the store.
 */
#include "settings/URegistry.h"

#include "effects/UMovePositionMaker.h"
#include "engine/UCommon.h"
#include "platform/SysUtils.h"

namespace prismara {

namespace {

const QString kGroup = QStringLiteral("Settings");

// The loaded FileType: only 2 and 3 are other sources than the random picture.
std::uint8_t FileTypeFromStored(int n)
{
    // A stored 7, for example, loads as ftRandomImage, so the field holds one of the three known
    // sources after loading.
    return n == ftImageFile || n == ftImageFolder ? static_cast<std::uint8_t>(n) : ftRandomImage;
}

int ImageChangeTimeOf(int value)
{
    // Zero stays zero, while -5 becomes 60, the key's own default. Loading and SetImageChangeTime
    // share this rule.
    return value < 0 ? 60 : value;
}

// In the order the record reads them.
const TStoredKeys<TTessellarReg>& Keys()
{
    using R = TTessellarReg;
    // Built on the first call and shared by all later records.
    static const TStoredKeys<R> keys{
        NumberKey(QStringLiteral("Size"), &R::Size, 8),
        NumberKey(QStringLiteral("Move"), &R::Move, 3),
        NumberKey(QStringLiteral("Weight"), &R::Weight, 1),
        TextKey(QStringLiteral("BmpFileName"), &R::BmpFileName),
        NumberKey(QStringLiteral("ImageChangeTime"), &R::ImageChangeTime, 60, ImageChangeTimeOf),
        TextKey(QStringLiteral("ImageFolderName"), &R::ImageFolderName),
        NumberKey(QStringLiteral("FileType"), &R::FileType, ftRandomImage, FileTypeFromStored),
        NumberKey(QStringLiteral("UnitType"), &R::UnitType, 0, StoredToUnitType, UnitTypeToStored),
        FlagKey(QStringLiteral("BrightnessChange"), &R::BrightnessChange, false),
        FlagKey(QStringLiteral("ShadeOff"), &R::ShadeOff, false),
        FlagKey(QStringLiteral("Shuffle"), &R::Shuffle, false),
        NumberKey(QStringLiteral("TransType"), &R::TransType, 1, StoredToTransType, TransTypeToStored),
        TextKey(QStringLiteral("DllFileName"), &R::DllFileName),
        NumberKey(QStringLiteral("MovePositionType"), &R::MovePositionType, 0,
                  TMovePositionMaker::IntToMovePositionType, TMovePositionMaker::MovePositionTypeToInt),
    };
    return keys;
}

} // namespace

TTessellarReg::TTessellarReg() : TKeyedRecord(kGroup, "the settings", Keys())
{
    Load();
}

TTessellarReg::~TTessellarReg()
{
    CloseQuietly();
}

void TTessellarReg::SetSize(int value)
{
    if (value < 8 || value > 64)
        throw EAbort();
    Size = value;
}

void TTessellarReg::SetMove(int value)
{
    if (value < 1 || value > 10)
        throw EAbort();
    Move = value;
}

void TTessellarReg::SetWeight(int value)
{
    if (value < 1 || value > 99)
        throw EAbort();
    Weight = value;
}

void TTessellarReg::SetImageChangeTime(int value)
{
    ImageChangeTime = ImageChangeTimeOf(value);
}

} // namespace prismara
