#pragma once
// QSettings keeps every file it has read in a process-wide cache and reads it
// again only when the file's size or modification time changed. Two saves of
// the store within one tick of the file system's clock, with values of the
// same length ("000000001" after "000000010"), look unchanged to it, so a test
// that reads the store after each save would see the first save's values. The
// tests' independent reader and writer therefore work on a copy at a path that
// QSettings has never seen.

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <cstdio>
#include <optional>

namespace prismara::test {

// A copy of the store under a new name in the scratch folder (an empty path
// there when the store does not exist).
inline QString UnseenCopy(const QString& store, const QString& scratchFolder)
{
    static int copies = 0;
    const QString copy = scratchFolder + QStringLiteral("/store-copy-%1.conf").arg(++copies);
    QFile::remove(copy);
    if (QFileInfo::exists(store))
        QFile::copy(store, copy);
    return copy;
}

// The value as QSettings reads it from the store now; nothing when missing.
inline std::optional<QString> ReadUncached(const QString& store, const QString& scratchFolder,
                                           const QString& key)
{
    const QString copy = UnseenCopy(store, scratchFolder);
    std::optional<QString> value;
    {
        QSettings settings(copy, QSettings::IniFormat);
        if (settings.contains(key))
            value = settings.value(key).toString();
    }
    QFile::remove(copy);
    return value;
}

// Sets one value as QSettings would write it, replacing the store whole.
// False when QSettings or the replacement failed.
inline bool WriteUncached(const QString& store, const QString& scratchFolder, const QString& key,
                          const QString& value)
{
    const QString copy = UnseenCopy(store, scratchFolder);
    QSettings settings(copy, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError &&
           std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(store).constData()) == 0;
}

} // namespace prismara::test
