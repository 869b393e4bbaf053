#pragma once
// The life every settings record shares (TTessellarReg, TOptionReg, TBGMReg):
// loaded in its constructor, then open until Close() writes it back once or
// Discard() forgets it; a record destroyed while still open writes itself
// back, and since a destructor may not throw, a failure there goes to
// standard error. Save() (a dialog's OK and Update) and the write-back at the
// end are both three-way against the values as loaded (TKeyStore::Commit).

#include "settings/KeyStore.h"

#include <QString>

namespace prismara {

class TStoredRecord {
public:
    TStoredRecord(const TStoredRecord&) = delete;
    TStoredRecord& operator=(const TStoredRecord&) = delete;

    // Writes what the record changed; throws ERegistryError. The record stays
    // open.
    void Save();
    // The write-back, after which the destructor writes nothing.
    void Close();
    // Forget the record: the destructor writes nothing (for read-only users).
    void Discard() noexcept { open_ = false; }

protected:
    // group: the store's group; what: how standard error names the record.
    TStoredRecord(QString group, const char* what) : group_(std::move(group)), what_(what) {}
    ~TStoredRecord() = default;

    // The fields as the store holds them, in the record's order.
    virtual TRecordTexts Texts() const = 0;
    // At the end of the record's constructor, when its fields are loaded.
    void Opened(const TKeyStore& store);
    // In the record's destructor: the write-back of a record still open.
    void CloseQuietly() noexcept;

private:
    void WriteBack();

    QString group_;
    const char* what_;
    TLoadedValues loaded_;
    bool open_ = false;
};

} // namespace prismara
