#pragma once
// The text of the key store file, parsed and written in memory the way
// QSettings reads and writes its IniFormat (which is the native format on
// Linux): the same groups, escapes and order, so that a file QSettings wrote
// comes back byte for byte, and values we never touch (another program's
// groups, @ByteArray, @Variant, lists) go across exactly as they were.
//
// QSettings itself cannot parse bytes that are not in a file, nor write
// without a file of its own whose failures it does not report; hence this.

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>

namespace prismara {

class TIniFile {
public:
    // The groups and values of the text. Nothing when QSettings reports the
    // text as damaged (a group header without its closing bracket).
    static std::optional<TIniFile> Parse(QByteArrayView bytes);

    // A value as the file holds it, still escaped; nothing when missing.
    // Keys are "Group/Name", or "Name" outside any group.
    std::optional<QByteArray> Find(const QString& key) const;
    // The value in its stored (escaped) form.
    void SetStored(const QString& key, const QByteArray& stored);

    // The whole file as QSettings would write these values.
    QByteArray Text() const;

private:
    // Group -> name -> stored value. QSettings writes the groups and the
    // names within a group in this order, the values outside any group first
    // (as "[General]").
    QMap<QString, QMap<QString, QByteArray>> groups_;
};

// How QSettings stores a text value (setValue of a QString).
QByteArray IniStoredString(const QString& text);

// What a stored value reads as: the text when QSettings reads it as a plain
// string; nothing when it reads it as anything else (a list, @ByteArray(...),
// @Variant(...) of another type, @Invalid(), ...).
std::optional<QString> IniStringValue(QByteArrayView stored);

// Where a text departs from what a settings file holds, as line numbers
// counted from 1 (0: nowhere). unclosedGroup: the first group header without
// its closing bracket, which makes the text damaged. foreign: the first line
// that is neither a group header nor a value ("name=value"), nor blank, nor a
// ';' comment: a line QSettings passes over on reading and so would drop on
// writing, as in a shell's start-up file.
struct TIniLines {
    qsizetype unclosedGroup = 0;
    qsizetype foreign = 0;
};
TIniLines InspectIniLines(QByteArrayView bytes);

} // namespace prismara
