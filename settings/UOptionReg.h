#pragma once
// The per-conversion options, group "Option" of the key store. Lifecycle as
// TTessellarReg: loads when created (a failed load throws from the
// constructor), writes back when destroyed without ever throwing, Close() to
// save with the failure reported.

#include "settings/StoredRecord.h"

#include <QString>

namespace prismara {

class TOptionReg final : public TStoredRecord {
public:
    TOptionReg();
    ~TOptionReg();

    // 2..20 is stored, anything else stores 2.
    void SetRotate(int value);

    int NoneXY = 0;
    QString Random; // one flag per stored number, as the constructor loads them
    int Rotate = 3;
    int XY = 0;

private:
    TRecordTexts Texts() const override;
};

} // namespace prismara
