#include "settings/UBGMReg.h"

#include <cstdio>
#include <exception>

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
    if (!open_)
        return;
    try {
        Save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tessellar: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Tessellar: the music settings could not be saved\n");
    }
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
