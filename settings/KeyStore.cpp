#include "settings/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <cstdio>
#include <limits>

namespace prismara {

namespace {

[[noreturn]] void Fail(const char* pattern, const QString& name)
{
    throw ERegistryError(QString::fromUtf8(pattern).arg(name).toStdString());
}

} // namespace

QString KeyStoreFileName()
{
    // The XDG rule: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Orb/Tessellar.conf");
}

std::optional<int> ParseInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Collected as a negative number, so that -2147483648 fits.
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 - (c - u'0');
        if (value < std::numeric_limits<int>::min())
            return std::nullopt;
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

namespace {

// Far more than the store ever holds; a bigger file is not ours.
constexpr qint64 MaxStoreFileSize = 1 << 20;

struct Snapshot {
    bool readable = false;
    QMap<QString, QVariant> values;
};

// Everything the file holds, as QSettings reads it. QSettings in the INI format
// with the path spelled out is what the native format is on Linux, and a
// spelled-out path follows a changed XDG_CONFIG_HOME, where the native format
// keeps the path it computed first.
//
// QSettings is never pointed at the store file itself: it keeps what it read
// of a file in a per-process cache, which it trusts while size and
// modification time (to the millisecond) look unchanged, and which after a
// failed write still holds the unsaved values. So the bytes are read here and
// parsed from a private copy under a name of its own.
Snapshot ReadStoreFile(const QString& fileName)
{
    Snapshot snapshot;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        snapshot.readable = true;
        return snapshot;
    }
    if (!info.isFile() || info.size() > MaxStoreFileSize)
        return snapshot;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return snapshot;
    const QByteArray bytes = file.read(MaxStoreFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxStoreFileSize)
        return snapshot;
    if (bytes.isEmpty()) {
        snapshot.readable = true;
        return snapshot;
    }
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/prismara-settings-XXXXXX.conf"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return snapshot;
    copy.close();
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return snapshot;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        snapshot.values.insert(key, settings.value(key));
    snapshot.readable = true;
    return snapshot;
}

// A store file that is a symbolic link (kept with other dotfiles, say) stays
// one: the new file replaces the link's target.
QString WriteTarget(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.isSymLink())
        return fileName;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

TKeyStore::TKeyStore() : fileName_(KeyStoreFileName())
{
    Snapshot snapshot = ReadStoreFile(fileName_);
    readable_ = snapshot.readable;
    values_ = std::move(snapshot.values);
}

TKeyStore::~TKeyStore() = default;

std::optional<QString> TKeyStore::ReadString(const QString& group, const QString& name)
{
    // A file we cannot open or parse is not an empty store: reading defaults
    // from it would later write them over whatever it holds.
    if (!readable_)
        Fail("'%1' の取得に失敗しました", name);
    const auto found = values_.constFind(group + u'/' + name);
    if (found == values_.constEnd())
        return std::nullopt;
    const QVariant& value = *found;
    // Anything QSettings does not read as a plain string (@ByteArray(...),
    // @Variant(...), @Invalid(), an unquoted list such as "a, b") was not
    // written by us as a text.
    if (value.typeId() != QMetaType::QString)
        Fail("'%1' のデータ型が不正です", name);
    QString text = value.toString();
    // A stored text ends at its first NUL.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

int TKeyStore::ReadInteger(const QString& group, const QString& name, int defaultValue)
{
    const std::optional<QString> text = ReadString(group, name);
    if (!text)
        return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

bool TKeyStore::ReadBool(const QString& group, const QString& name, bool defaultValue)
{
    return ReadInteger(group, name, defaultValue ? 1 : 0) != 0;
}

void TKeyStore::WriteString(const QString& group, const QString& name, const QString& value)
{
    pending_.emplace_back(group + u'/' + name, value);
}

void TKeyStore::WriteInteger(const QString& group, const QString& name, int value)
{
    WriteString(group, name, QString::number(value));
}

void TKeyStore::WriteBool(const QString& group, const QString& name, bool value)
{
    WriteString(group, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKeyStore::Commit()
{
    if (pending_.empty())
        return;
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        Fail("キー %1 の作成に失敗しました", folder);

    // The lock QSettings itself takes for this file, so that two of our
    // processes saving at once do not lose each other's groups.
    QLockFile lock(fileName_ + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        Fail("'%1' の設定に失敗しました", fileName_);

    // What is on disk now, re-read under the lock. A damaged or unreadable file
    // stays as it is: QSettings would write what it managed to parse over it.
    const Snapshot current = ReadStoreFile(fileName_);
    if (!current.readable)
        Fail("'%1' の設定に失敗しました", fileName_);

    // The new file is written beside the old one under a name of its own and
    // then renamed over it. Values of other groups and of other programs go
    // across unchanged.
    const QString target = WriteTarget(fileName_);
    QTemporaryFile temporary(target + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        Fail("'%1' の設定に失敗しました", fileName_);
    temporary.close();
    const QString temporaryName = temporary.fileName();
    {
        QSettings next(temporaryName, QSettings::IniFormat);
        next.setAtomicSyncRequired(true);
        for (auto it = current.values.constBegin(); it != current.values.constEnd(); ++it)
            next.setValue(it.key(), it.value());
        for (const auto& [key, value] : pending_)
            next.setValue(key, QVariant(value));
        next.sync();
        if (next.status() != QSettings::NoError)
            Fail("'%1' の設定に失敗しました", fileName_);
    }
    // The old file's permissions; a new file is the owner's only, as QSettings
    // makes the user's own settings files.
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporaryName, QFile::permissions(target));
    if (std::rename(QFile::encodeName(temporaryName).constData(), QFile::encodeName(target).constData()) != 0)
        Fail("'%1' の設定に失敗しました", fileName_);
    temporary.setAutoRemove(false);
    pending_.clear();
}

} // namespace prismara
