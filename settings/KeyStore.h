#pragma once
// The key store the settings records live in. It stands in for the user's
// registry key "Software\Orb\Tessellar": one INI file,
// $XDG_CONFIG_HOME/Orb/Tessellar.conf (~/.config when the variable is unset or
// not absolute), whose groups play the subkeys "Settings", "Option" and "BGM".
// Every value is a string.
//
// One TKeyStore serves one Load or one Save. Reads come from the file as it is
// when the store is opened, parsed from its bytes in memory; writes are
// collected and reach the disk only in Commit, which makes the new file in
// memory, writes it beside the old one with every step checked, and renames it
// over the old one only when all went well: a failed save leaves the old file
// as it was, byte for byte.
//
// Which name the error texts carry: the value's name for a value of another
// type ("'%s' のデータ型が不正です"), the folder for "キー %s の作成に失敗しました",
// the file for "'%s' の設定に失敗しました" (a save writes all values or none, so
// no single value is to blame). A store file that cannot be read at all is
// named with the reason: too large, not to be opened or read, a folder, not a
// regular file (a FIFO, a device: the file is opened without blocking, so
// these are refused, never waited on), damaged, or a link to a file that is
// not a settings file (whose target is then neither read nor written).
//
// Nothing beside the store is removed unless it is provably a leftover of a
// killed writer (see RemoveLitter in KeyStore.cpp); files of the user's that
// share the store's name as a prefix stay.

#include "settings/IniFile.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace prismara {

// A failure of the key store, with the text the user sees.
class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts a record writes, name and value, in the order it writes them.
using TRecordTexts = std::vector<std::pair<QString, QString>>;

// What a record read at load, value by value: the value as the file held it
// (nothing when missing) and the text the record made of it. The write-back
// at the record's end compares the two with the file as it is then, so that a
// value another writer changed in the meantime is kept unless the record
// changed that value itself.
class TLoadedValues {
public:
    struct Value {
        std::optional<QByteArray> stored;
        QString asLoaded;
    };
    // After a save of these texts: the file holds them now.
    static TLoadedValues AsWritten(const TRecordTexts& texts);

    const Value* Find(const QString& name) const;
    void Set(const QString& name, Value value) { values_.insert(name, std::move(value)); }

private:
    QMap<QString, Value> values_;
};

// The path of the store file, computed afresh from the environment on every
// call so that a changed XDG_CONFIG_HOME takes effect at once.
QString KeyStoreFileName();

// The largest store file there is: the reader refuses a bigger one, and the
// writer refuses to make one (the old bytes then stay), so that no save can
// leave a file that every later run refuses. Far more than our own groups
// ever take; a file near it is filled by another program's values, which
// are kept as they are. At the limit something has to give way, and it is
// never the other program's values: a save that would grow the file past
// the limit fails with the reason, while a save that leaves our values as
// they were read (the saver's write-back after a run, OK with nothing
// changed) writes them back byte for byte and so does not grow the file.
inline constexpr qint64 KeyStoreSizeLimit = 1 << 20;

class TKeyStore {
public:
    TKeyStore();
    ~TKeyStore();
    TKeyStore(const TKeyStore&) = delete;
    TKeyStore& operator=(const TKeyStore&) = delete;

    // The named value of a group; nothing when the group or the value is missing.
    // A value that is there but is not a plain string throws ERegistryError
    // "'%s' のデータ型が不正です"; a store file that cannot be read throws a
    // text naming the file and why.
    std::optional<QString> ReadString(const QString& group, const QString& name);
    // The text as a decimal integer; missing or not an integer gives the default.
    int ReadInteger(const QString& group, const QString& name, int defaultValue);
    // An integer, non-zero meaning true.
    bool ReadBool(const QString& group, const QString& name, bool defaultValue);

    // The values of a group as this store read them, for the record's
    // write-back (texts: what the record made of them).
    TLoadedValues Loaded(const QString& group, const TRecordTexts& texts) const;

    // Collected until Commit.
    void WriteString(const QString& group, const QString& name, const QString& value);
    void WriteInteger(const QString& group, const QString& name, int value);
    void WriteBool(const QString& group, const QString& name, bool value);

    // The record's write-back: each text is written unless the record left it
    // as loaded while the file's value has changed since it was read. A text
    // the record left as loaded that the file still holds as it was read
    // stays byte for byte as it is (its escapes, bytes that are not UTF-8, a
    // NUL and what follows it), so that a value nobody touched is never
    // rewritten; only what reads otherwise than the record's text (a number
    // the record normalised, a missing value) is written anew.
    void WriteBack(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded);

    // Writes everything collected in one replacement of the file. A folder that
    // cannot be created throws "キー %s の作成に失敗しました", a file that cannot
    // be written "'%s' の設定に失敗しました" (with a second line that names the
    // size limit when the new file would pass it); either way the disk is
    // unchanged. A save that changes nothing in the file writes nothing.
    void Commit();
    // After Commit: the value was written as the record's text. Otherwise
    // the file kept what it held: another writer's value, or the record's
    // own as it was read.
    bool Wrote(const QString& group, const QString& name) const;

private:
    struct Pending {
        QString key;
        QString value;
        std::optional<TLoadedValues::Value> loaded; // set for a write-back
    };
    QString fileName_;
    std::optional<TIniFile> file_;      // nothing when the file cannot be read
    QString fault_;                     // then: why
    std::vector<Pending> pending_;
    QSet<QString> wrote_;
};

// A record's Save (the dialogs' OK and Update): what the record changed, in
// one commit, merged like the write-back: a value the record left as loaded
// gives way to one another writer stored since (another dialog's OK), so that
// the second of two dialogs does not revert the first. Gives the loaded
// values for the record's next save or write-back; a failure throws as
// Commit does and the record keeps what it had loaded.
TLoadedValues SaveRecord(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded);
// A record's write-back at its end (TKeyStore::WriteBack), in one commit.
void WriteBackRecord(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded);

// The text a stored value reads as: what QSettings reads, up to its first
// NUL (where a stored text ends, as a registry string does); nothing when it
// is not a plain string.
std::optional<QString> StoredText(QByteArrayView stored);

// Strict decimal: an optional '-' or '+', then ASCII digits, nothing else (no
// spaces, no hexadecimal), within 32 bits. Anything else, the empty text
// included, is no number.
std::optional<int> ParseInteger(const QString& text);

} // namespace prismara
