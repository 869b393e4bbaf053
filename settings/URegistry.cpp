/*
 * Moves the main settings between the key store and typed fields. The constructor reads each value
 * with a default and normalises some of them on the way; Texts turns the same fields back into
 * text under the same names, which is what gets written when the record is saved or closed. The
 * setters guard the numeric ranges for values that come from the dialog.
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
    return n == ftImageFile || n == ftImageFolder ? static_cast<std::uint8_t>(n) : ftRandomImage;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TTessellarReg::TTessellarReg() : TStoredRecord(kGroup, "the settings")
{
    TKeyStore store;
    // Size, Move and Weight are taken as stored, without the range test of their setters; the
    // settings dialog narrows them through its scroll bars.
    Size = store.ReadInteger(kGroup, QStringLiteral("Size"), 8);
    Move = store.ReadInteger(kGroup, QStringLiteral("Move"), 3);
    Weight = store.ReadInteger(kGroup, QStringLiteral("Weight"), 1);
    BmpFileName = store.ReadString(kGroup, QStringLiteral("BmpFileName")).value_or(QString());
    // Read through the setter, so a stored negative becomes 60 while 0 stays 0.
    SetImageChangeTime(store.ReadInteger(kGroup, QStringLiteral("ImageChangeTime"), 60));
    ImageFolderName = store.ReadString(kGroup, QStringLiteral("ImageFolderName")).value_or(QString());
    FileType = FileTypeFromStored(store.ReadInteger(kGroup, QStringLiteral("FileType"), ftRandomImage));
    // The store holds its own numbering; Texts turns it back with UnitTypeToStored.
    UnitType = static_cast<std::uint8_t>(StoredToUnitType(store.ReadInteger(kGroup, QStringLiteral("UnitType"), 0)));
    BrightnessChange = store.ReadBool(kGroup, QStringLiteral("BrightnessChange"), false);
    ShadeOff = store.ReadBool(kGroup, QStringLiteral("ShadeOff"), false);
    Shuffle = store.ReadBool(kGroup, QStringLiteral("Shuffle"), false);
    TransType = StoredToTransType(store.ReadInteger(kGroup, QStringLiteral("TransType"), 1));
    DllFileName = store.ReadString(kGroup, QStringLiteral("DllFileName")).value_or(QString());
    MovePositionType =
        TMovePositionMaker::IntToMovePositionType(store.ReadInteger(kGroup, QStringLiteral("MovePositionType"), 0));
    // Last, once every field holds its loaded value.
    Opened(store);
}

TTessellarReg::~TTessellarReg()
{
    CloseQuietly();
}

// The keys must match those the constructor reads, or a value would be saved under a name that the
// next load ignores.
TRecordTexts TTessellarReg::Texts() const
{
    return {
        {QStringLiteral("Size"), QString::number(Size)},
        {QStringLiteral("Move"), QString::number(Move)},
        {QStringLiteral("Weight"), QString::number(Weight)},
        {QStringLiteral("BmpFileName"), BmpFileName},
        {QStringLiteral("ImageChangeTime"), QString::number(ImageChangeTime)},
        {QStringLiteral("ImageFolderName"), ImageFolderName},
        {QStringLiteral("FileType"), QString::number(FileType)},
        {QStringLiteral("UnitType"), QString::number(UnitTypeToStored(UnitType))},
        {QStringLiteral("BrightnessChange"), BoolText(BrightnessChange)},
        {QStringLiteral("ShadeOff"), BoolText(ShadeOff)},
        {QStringLiteral("Shuffle"), BoolText(Shuffle)},
        {QStringLiteral("TransType"), QString::number(TransTypeToStored(TransType))},
        {QStringLiteral("DllFileName"), DllFileName},
        {QStringLiteral("MovePositionType"),
         QString::number(TMovePositionMaker::MovePositionTypeToInt(MovePositionType))},
    };
}

void TTessellarReg::SetSize(int value)
{
    // The test comes before the assignment, so a refused value leaves the old one: 65 throws and
    // Size stays as it was.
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
    ImageChangeTime = value < 0 ? 60 : value;
}

} // namespace prismara
