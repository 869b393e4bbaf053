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
        SaveQuietly([this] { Save(); }, "the options");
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
}

void TOptionReg::Save()
{
    TKeyStore store;
    store.WriteInteger(Group, QStringLiteral("NoneXY"), NoneXY);
    store.WriteString(Group, QStringLiteral("Random"), Random);
    store.WriteInteger(Group, QStringLiteral("Rotate"), Rotate);
    store.WriteInteger(Group, QStringLiteral("XY"), XY);
    store.Commit();
}

void TOptionReg::Close()
{
    open_ = false;
    Save();
}

void TOptionReg::SetRotate(int value)
{
    Rotate = value >= 2 && value <= 20 ? value : 2;
}

} // namespace prismara
