#pragma once
// The background-music settings, group "BGM" of the key store. Lifecycle as
// TTessellarReg.

#include "settings/StoredRecord.h"

#include <QString>

namespace prismara {

class TBGMReg final : public TStoredRecord {
public:
    TBGMReg();
    ~TBGMReg();

    QString File;
    bool Flag = false;

private:
    TRecordTexts Texts() const override;
};

} // namespace prismara
