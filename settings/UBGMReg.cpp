/*
 * Loads the music file name and its flag from the key store, an absent name becoming empty, and
 * gives both back as texts.
 */
#include "settings/UBGMReg.h"

namespace prismara {

namespace {

const QString kGroup = QStringLiteral("BGM");

} // namespace

TBGMReg::TBGMReg() : TStoredRecord(kGroup, "the music settings")
{
    TKeyStore store;
    File = store.ReadString(kGroup, QStringLiteral("File")).value_or(QString());
    Flag = store.ReadBool(kGroup, QStringLiteral("Flag"), false);
    Opened(store);
}

TBGMReg::~TBGMReg()
{
    // Called here, since Texts and both fields are gone by the time the base destructor runs.
    CloseQuietly();
}

TRecordTexts TBGMReg::Texts() const
{
    return {
        {QStringLiteral("File"), File},
        {QStringLiteral("Flag"), Flag ? QStringLiteral("1") : QStringLiteral("0")},
    };
}

} // namespace prismara
