#pragma once
// The key store the settings records live in. It stands in for the user's
// registry key "Software\Orb\Tessellar": one INI file,
// $XDG_CONFIG_HOME/Orb/Tessellar.conf (~/.config when the variable is unset or
// not absolute), whose groups play the subkeys "Settings", "Option" and "BGM".
// Every value is a string.
//
// One TKeyStore serves one Load or one Save. Reads come from the file as it is
// when the store is opened; writes are collected and reach the disk only in
// Commit, which replaces the whole file at once (a temporary file renamed over
// the old one), so a failed save leaves the old file as it was, byte for byte.
//
// Which name the error texts carry: the value's name for the two read errors,
// the folder for "キー %s の作成に失敗しました", the file for
// "'%s' の設定に失敗しました" (a save writes all values or none, so no single
// value is to blame).

#include <QMap>
#include <QString>
#include <QVariant>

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

// The path of the store file, computed afresh from the environment on every
// call so that a changed XDG_CONFIG_HOME takes effect at once.
QString KeyStoreFileName();

class TKeyStore {
public:
    TKeyStore();
    ~TKeyStore();
    TKeyStore(const TKeyStore&) = delete;
    TKeyStore& operator=(const TKeyStore&) = delete;

    // The named value of a group; nothing when the group or the value is missing.
    // A value that is there but is not a plain string throws ERegistryError
    // "'%s' のデータ型が不正です"; a store file that cannot be read throws
    // "'%s' の取得に失敗しました".
    std::optional<QString> ReadString(const QString& group, const QString& name);
    // The text as a decimal integer; missing or not an integer gives the default.
    int ReadInteger(const QString& group, const QString& name, int defaultValue);
    // An integer, non-zero meaning true.
    bool ReadBool(const QString& group, const QString& name, bool defaultValue);

    // Collected until Commit.
    void WriteString(const QString& group, const QString& name, const QString& value);
    void WriteInteger(const QString& group, const QString& name, int value);
    void WriteBool(const QString& group, const QString& name, bool value);

    // Writes everything collected in one replacement of the file. A folder that
    // cannot be created throws "キー %s の作成に失敗しました", a file that cannot
    // be written "'%s' の設定に失敗しました"; either way the disk is unchanged.
    void Commit();

private:
    QString fileName_;
    bool readable_ = true;
    QMap<QString, QVariant> values_;     // "Group/Name" as the file held them
    std::vector<std::pair<QString, QString>> pending_;
};

// Strict decimal: an optional '-' or '+', then ASCII digits, nothing else (no
// spaces, no hexadecimal), within 32 bits. Anything else, the empty text
// included, is no number.
std::optional<int> ParseInteger(const QString& text);

} // namespace prismara
