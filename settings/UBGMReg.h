#pragma once
// The background-music settings, group "BGM" of the key store. Lifecycle as
// TTessellarReg.

#include "settings/StoredRecord.h"

#include <QString>

namespace prismara {

// Each field is read from the store in the constructor, a missing value as
// its key's default (the key table in UBGMReg.cpp).
class TBGMReg final : public TKeyedRecord<TBGMReg> {
public:
    TBGMReg();
    ~TBGMReg();

    QString File;
    bool Flag{};
};

} // namespace prismara
