#include "settings/UOptionReg.h"

#include "engine/UCommon.h"

namespace prismara {

namespace {

const QString kGroup = QStringLiteral("Option");

} // namespace

TOptionReg::TOptionReg() : TStoredRecord(kGroup, "the options")
{
    TKeyStore store;
    NoneXY = store.ReadInteger(kGroup, QStringLiteral("NoneXY"), 0);
    XY = store.ReadInteger(kGroup, QStringLiteral("XY"), 0);
    Rotate = store.ReadInteger(kGroup, QStringLiteral("Rotate"), 3);
    const std::string_view byDefault = DefaultRandomFlagText();
    Random = store.ReadString(kGroup, QStringLiteral("Random"))
                 .value_or(QString::fromLatin1(byDefault.data(), static_cast<qsizetype>(byDefault.size())));
    // A flag for every stored number at least; a longer text stays whole. The
    // random entry itself may never be drawn.
    while (Random.size() < RandomFlagCount())
        Random += u'0';
    Random[UnitTypeToStored(utRandom)] = u'0';
    Opened(store);
}

TOptionReg::~TOptionReg()
{
    CloseQuietly();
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

void TOptionReg::SetRotate(int value)
{
    Rotate = value >= 2 && value <= 20 ? value : 2;
}

} // namespace prismara
