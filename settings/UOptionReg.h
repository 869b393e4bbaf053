#pragma once
// The per-conversion options, group "Option" of the key store. Lifecycle as
// TTessellarReg: loads when created (a failed load throws from the
// constructor), writes back when destroyed without ever throwing, Close() to
// save with the failure reported.

#include "settings/StoredRecord.h"

#include <QString>

namespace prismara {

// Each field is read from the store in the constructor, a missing value as
// its key's default (the key table in UOptionReg.cpp).
class TOptionReg final : public TKeyedRecord<TOptionReg> {
public:
    TOptionReg();
    ~TOptionReg();

    // 2..20 is stored, anything else stores 2.
    void SetRotate(int value);

    int NoneXY{};
    QString Random;                       // one flag per stored number, as the constructor loads them
    int Rotate{};
    int XY{};
};

} // namespace prismara
