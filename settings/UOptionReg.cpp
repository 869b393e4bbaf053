#include "settings/UOptionReg.h"

#include "engine/UCommon.h"

namespace prismara {

namespace {

const QString kGroup = QStringLiteral("Option");

// A flag for every stored number at least; a longer text stays whole. The
// random entry itself may never be drawn.
QString RandomFlagsOf(QString flags)
{
    while (flags.size() < RandomFlagCount())
        flags += u'0';
    flags[UnitTypeToStored(utRandom)] = u'0';
    return flags;
}

QString DefaultRandomFlags()
{
    const std::string_view flags = DefaultRandomFlagText();
    return QString::fromLatin1(flags.data(), static_cast<qsizetype>(flags.size()));
}

// In the order the record reads them.
const TStoredKeys<TOptionReg>& Keys()
{
    using R = TOptionReg;
    static const TStoredKeys<R> keys{
        NumberKey(QStringLiteral("NoneXY"), &R::NoneXY, 0),
        NumberKey(QStringLiteral("XY"), &R::XY, 0),
        NumberKey(QStringLiteral("Rotate"), &R::Rotate, 3),
        TextKey(QStringLiteral("Random"), &R::Random, DefaultRandomFlags(), RandomFlagsOf),
    };
    return keys;
}

} // namespace

TOptionReg::TOptionReg() : TKeyedRecord(kGroup, "the options", Keys())
{
    Load();
}

TOptionReg::~TOptionReg()
{
    CloseQuietly();
}

void TOptionReg::SetRotate(int value)
{
    // Out of range falls back to the low end on both sides: 21 gives 2, not 20.
    Rotate = value >= 2 && value <= 20 ? value : 2;
}

} // namespace prismara
