#include "settings/UBGMReg.h"

#include "settings/SaveQuietly.h"

namespace prismara {

namespace {

const QString Group = QStringLiteral("BGM");

} // namespace

TBGMReg::TBGMReg()
{
    Load();
    open_ = true;
}

TBGMReg::~TBGMReg()
{
    if (open_)
        SaveQuietly([this] { WriteBack(); }, "the music settings");
}

void TBGMReg::Load()
{
    TKeyStore store;
    File = store.ReadString(Group, QStringLiteral("File")).value_or(QString());
    Flag = store.ReadBool(Group, QStringLiteral("Flag"), false);
    loaded_ = store.Loaded(Group, Texts());
}

TRecordTexts TBGMReg::Texts() const
{
    return {
        {QStringLiteral("File"), File},
        {QStringLiteral("Flag"), Flag ? QStringLiteral("1") : QStringLiteral("0")},
    };
}

void TBGMReg::Save()
{
    loaded_ = SaveRecord(Group, Texts(), loaded_);
}

void TBGMReg::WriteBack()
{
    WriteBackRecord(Group, Texts(), loaded_);
}

void TBGMReg::Close()
{
    open_ = false;
    WriteBack();
}

} // namespace prismara
