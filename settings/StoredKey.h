#pragma once
// One key of a settings record: its name in the store, how the record's
// constructor reads it into its field (a missing or unreadable value as the
// key's default, in the form the store holds) and the text the record writes
// back for it. A record's keys are one table that both the load and the
// write-back walk (TKeyedRecord), so that a new setting is one row there.

#include "settings/KeyStore.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace prismara {

template <class Record>
struct TStoredKey {
    QString name;
    std::function<void(TKeyStore& store, const QString& group, Record& record)> read;
    std::function<QString(const Record& record)> text;
};

template <class Record>
using TStoredKeys = std::vector<TStoredKey<Record>>;

// The number as stored is the field's value.
struct TSameNumber {
    template <class T>
    int operator()(T value) const
    {
        return static_cast<int>(value);
    }
};

// A number, stored as its decimal text: missing or no number reads as
// byDefault. fromStored makes the field's value of the stored number and
// toStored the number written back (the record's normalised form).
template <class Record, class Field, class FromStored = TSameNumber, class ToStored = TSameNumber>
TStoredKey<Record> NumberKey(const QString& name, Field Record::*field, int byDefault, FromStored fromStored = {},
                             ToStored toStored = {})
{
    return {name,
            [=](TKeyStore& store, const QString& group, Record& record) {
                record.*field = static_cast<Field>(fromStored(store.ReadInteger(group, name, byDefault)));
            },
            [=](const Record& record) { return QString::number(toStored(record.*field)); }};
}

// A yes or no, stored as a number: any other than 0 reads as yes; written
// back as "1" or "0".
template <class Record>
TStoredKey<Record> FlagKey(const QString& name, bool Record::*field, bool byDefault)
{
    return NumberKey(
        name, field, byDefault ? 1 : 0, [](int stored) { return stored != 0; }, [](bool value) { return value ? 1 : 0; });
}

// A text, written back as the field holds it; loaded, when given, makes the
// field's value of the text read (or of the default).
template <class Record>
TStoredKey<Record> TextKey(const QString& name, QString Record::*field, const QString& byDefault = {},
                           QString (*loaded)(QString) = nullptr)
{
    return {name,
            [=](TKeyStore& store, const QString& group, Record& record) {
                QString text = store.ReadString(group, name).value_or(byDefault);
                record.*field = loaded ? loaded(std::move(text)) : std::move(text);
            },
            [=](const Record& record) { return record.*field; }};
}

} // namespace prismara
