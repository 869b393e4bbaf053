/*
 * Ties the two fields of the music record to their keys in one group of the store, loads them on
 * construction and closes on destruction.
 */
#include "settings/UBGMReg.h"

namespace prismara {

namespace {

const QString kGroup = QStringLiteral("BGM");

const TStoredKeys<TBGMReg>& Keys()
{
    static const TStoredKeys<TBGMReg> keys{
        TextKey(QStringLiteral("File"), &TBGMReg::File),
        FlagKey(QStringLiteral("Flag"), &TBGMReg::Flag, false),
    };
    return keys;
}

} // namespace

TBGMReg::TBGMReg() : TKeyedRecord(kGroup, "the music settings", Keys())
{
    Load();
}

TBGMReg::~TBGMReg()
{
    CloseQuietly();
}

} // namespace prismara
