#pragma once
// The background-music settings, group "BGM" of the key store. Lifecycle as
// TTessellarReg.

#include "settings/KeyStore.h"

#include <QString>

namespace prismara {

class TBGMReg {
public:
    TBGMReg();
    ~TBGMReg();
    TBGMReg(const TBGMReg&) = delete;
    TBGMReg& operator=(const TBGMReg&) = delete;

    void Save();
    void Close();
    void Discard() noexcept { open_ = false; }

    QString File;
    bool Flag = false;

private:
    void Load();
    void WriteBack();
    TRecordTexts Texts() const;
    TLoadedValues loaded_;
    bool open_ = false;
};

} // namespace prismara
