#include "settings/URegistry.h"

#include "effects/UMovePositionMaker.h"
#include "engine/UCommon.h"
#include "platform/SysUtils.h"
#include "settings/SaveQuietly.h"

namespace prismara {

namespace {

const QString Group = QStringLiteral("Settings");

// The loaded FileType: only 2 and 3 are other sources than the random picture.
std::uint8_t FileTypeFromStored(int n)
{
    return n == ftImageFile || n == ftImageFolder ? static_cast<std::uint8_t>(n) : ftRandomImage;
}

} // namespace

TTessellarReg::TTessellarReg()
{
    Load();
    open_ = true;
}

TTessellarReg::~TTessellarReg()
{
    if (open_)
        SaveQuietly([this] { Save(); }, "the settings");
}

void TTessellarReg::Load()
{
    TKeyStore store;
    Size = store.ReadInteger(Group, QStringLiteral("Size"), 8);
    Move = store.ReadInteger(Group, QStringLiteral("Move"), 3);
    Weight = store.ReadInteger(Group, QStringLiteral("Weight"), 1);
    BmpFileName = store.ReadString(Group, QStringLiteral("BmpFileName")).value_or(QString());
    SetImageChangeTime(store.ReadInteger(Group, QStringLiteral("ImageChangeTime"), 60));
    ImageFolderName = store.ReadString(Group, QStringLiteral("ImageFolderName")).value_or(QString());
    FileType = FileTypeFromStored(store.ReadInteger(Group, QStringLiteral("FileType"), ftRandomImage));
    UnitType = static_cast<std::uint8_t>(StoredToUnitType(store.ReadInteger(Group, QStringLiteral("UnitType"), 0)));
    BrightnessChange = store.ReadBool(Group, QStringLiteral("BrightnessChange"), false);
    ShadeOff = store.ReadBool(Group, QStringLiteral("ShadeOff"), false);
    Shuffle = store.ReadBool(Group, QStringLiteral("Shuffle"), false);
    TransType = StoredToTransType(store.ReadInteger(Group, QStringLiteral("TransType"), 1));
    DllFileName = store.ReadString(Group, QStringLiteral("DllFileName")).value_or(QString());
    MovePositionType =
        TMovePositionMaker::IntToMovePositionType(store.ReadInteger(Group, QStringLiteral("MovePositionType"), 0));
}

void TTessellarReg::Save()
{
    TKeyStore store;
    store.WriteInteger(Group, QStringLiteral("Size"), Size);
    store.WriteInteger(Group, QStringLiteral("Move"), Move);
    store.WriteInteger(Group, QStringLiteral("Weight"), Weight);
    store.WriteString(Group, QStringLiteral("BmpFileName"), BmpFileName);
    store.WriteInteger(Group, QStringLiteral("ImageChangeTime"), ImageChangeTime);
    store.WriteString(Group, QStringLiteral("ImageFolderName"), ImageFolderName);
    store.WriteInteger(Group, QStringLiteral("FileType"), FileType);
    store.WriteInteger(Group, QStringLiteral("UnitType"), UnitTypeToStored(UnitType));
    store.WriteBool(Group, QStringLiteral("BrightnessChange"), BrightnessChange);
    store.WriteBool(Group, QStringLiteral("ShadeOff"), ShadeOff);
    store.WriteBool(Group, QStringLiteral("Shuffle"), Shuffle);
    store.WriteInteger(Group, QStringLiteral("TransType"), TransTypeToStored(TransType));
    store.WriteString(Group, QStringLiteral("DllFileName"), DllFileName);
    store.WriteInteger(Group, QStringLiteral("MovePositionType"),
                       TMovePositionMaker::MovePositionTypeToInt(MovePositionType));
    store.Commit();
}

void TTessellarReg::Close()
{
    // Marked first: a failure is reported here once, not again by the destructor.
    open_ = false;
    Save();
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
    ImageChangeTime = value < 0 ? 60 : value;
}

} // namespace prismara
