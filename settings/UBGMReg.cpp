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
        SaveQuietly([this] { Save(); }, "the music settings");
}

void TBGMReg::Load()
{
    TKeyStore store;
    File = store.ReadString(Group, QStringLiteral("File")).value_or(QString());
    Flag = store.ReadBool(Group, QStringLiteral("Flag"), false);
}

void TBGMReg::Save()
{
    TKeyStore store;
    store.WriteString(Group, QStringLiteral("File"), File);
    store.WriteBool(Group, QStringLiteral("Flag"), Flag);
    store.Commit();
}

void TBGMReg::Close()
{
    open_ = false;
    Save();
}

} // namespace prismara
