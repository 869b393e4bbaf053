#pragma once
// The life every settings record shares (TTessellarReg, TOptionReg, TBGMReg):
// loaded in its constructor, then open until Close() writes it back once or
// Discard() forgets it; a record destroyed while still open writes itself
// back, and since a destructor may not throw, a failure there goes to
// standard error. Save() (a dialog's OK and Update) and the write-back at the
// end are both three-way against the values as loaded (TKeyStore::Commit).
// A record's keys are one table (TKeyedRecord) that the load and the
// write-back both walk.

#include "settings/KeyStore.h"
#include "settings/StoredKey.h"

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

    const QString& Group() const { return group_; }

private:
    void WriteBack();

    QString group_;
    const char* what_;
    TLoadedValues loaded_;
    bool open_ = false;
};

// A record whose fields are its table of keys, in the order they are read
// (the first value of another type met is the one the load's error names).
template <class Record>
class TKeyedRecord : public TStoredRecord {
protected:
    // keys: the record's table, which outlives every record.
    TKeyedRecord(QString group, const char* what, const TStoredKeys<Record>& keys)
        : TStoredRecord(std::move(group), what), keys_(keys)
    {
    }
    ~TKeyedRecord() = default;

    // In the record's constructor, once its fields exist: every key read
    // into its field, then the record open. A failed read throws
    // ERegistryError and the record does not come to be.
    void Load()
    {
        TKeyStore store;
        for (const TStoredKey<Record>& key : keys_)
            key.read(store, Group(), static_cast<Record&>(*this));
        Opened(store);
    }

private:
    TRecordTexts Texts() const final
    {
        TRecordTexts texts;
        texts.reserve(keys_.size());
        for (const TStoredKey<Record>& key : keys_)
            texts.emplace_back(key.name, key.text(static_cast<const Record&>(*this)));
        return texts;
    }

    const TStoredKeys<Record>& keys_;
};

} // namespace prismara
