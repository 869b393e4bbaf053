#include "settings/UOptionReg.h"

#include "engine/UCommon.h"
#include "settings/SaveQuietly.h"

namespace prismara {

namespace {

const QString Group = QStringLiteral("Option");

} // namespace

TOptionReg::TOptionReg()
{
    Load();
    open_ = true;
}

TOptionReg::~TOptionReg()
{
    if (open_)
        SaveQuietly([this] { WriteBack(); }, "the options");
}

void TOptionReg::Load()
{
    TKeyStore store;
    NoneXY = store.ReadInteger(Group, QStringLiteral("NoneXY"), 0);
    XY = store.ReadInteger(Group, QStringLiteral("XY"), 0);
    Rotate = store.ReadInteger(Group, QStringLiteral("Rotate"), 3);
    Random = store.ReadString(Group, QStringLiteral("Random")).value_or(QStringLiteral("11111111"));
    // Nine flags at least; a longer text stays whole. The random entry itself
    // may never be drawn.
    while (Random.size() < 9)
        Random += u'0';
    Random[UnitTypeToStored(utRandom)] = u'0';
    loaded_ = store.Loaded(Group, Texts());
}

TRecordTexts TOptionReg::Texts() const
{
    return {
        {QStringLiteral("NoneXY"), QString::number(NoneXY)},
        {QStringLiteral("Random"), Random},
        {QStringLiteral("Rotate"), QString::number(Rotate)},
        {QStringLiteral("XY"), QString::number(XY)},
    };
}

void TOptionReg::Save()
{
    loaded_ = SaveRecord(Group, Texts(), loaded_);
}

void TOptionReg::WriteBack()
{
    WriteBackRecord(Group, Texts(), loaded_);
}

void TOptionReg::Close()
{
    open_ = false;
    WriteBack();
}

void TOptionReg::SetRotate(int value)
{
    Rotate = value >= 2 && value <= 20 ? value : 2;
}

} // namespace prismara
