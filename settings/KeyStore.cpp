#include "settings/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>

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

// QSettings in the INI format with the path spelled out is what the native
// format is on Linux; spelling the path out lets a changed XDG_CONFIG_HOME take
// effect within one process, where the native format would keep the path it
// computed first.
TKeyStore::TKeyStore()
    : fileName_(KeyStoreFileName()),
      settings_(std::make_unique<QSettings>(fileName_, QSettings::IniFormat))
{
    // A save that cannot replace the file whole writes nothing.
    settings_->setFallbacksEnabled(false);
}

TKeyStore::~TKeyStore() = default;

std::optional<QString> TKeyStore::ReadString(const QString& group, const QString& name)
{
    // A file we cannot open or parse is not an empty store: reading defaults
    // from it would later write them over whatever it holds.
    if (settings_->status() != QSettings::NoError)
        Fail("'%1' の取得に失敗しました", name);
    const QString key = group + u'/' + name;
    if (!settings_->contains(key))
        return std::nullopt;
    const QVariant value = settings_->value(key);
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

namespace {

// Modification time in the milliseconds QSettings compares; -1 when missing.
long long ModifiedMs(const QByteArray& path, off_t* size = nullptr)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return -1;
    if (size)
        *size = info.st_size;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

} // namespace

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
    QSettings current(fileName_, QSettings::IniFormat);
    if (current.status() != QSettings::NoError)
        Fail("'%1' の設定に失敗しました", fileName_);

    // The new file is written beside the old one under a name of its own and
    // then renamed over it. Values of other groups and of other programs go
    // across unchanged.
    QTemporaryFile temporary(fileName_ + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        Fail("'%1' の設定に失敗しました", fileName_);
    temporary.close();
    const QString temporaryName = temporary.fileName();
    const QByteArray oldPath = QFile::encodeName(fileName_);
    const QByteArray newPath = QFile::encodeName(temporaryName);
    {
        QSettings next(temporaryName, QSettings::IniFormat);
        next.setAtomicSyncRequired(true);
        const QStringList keys = current.allKeys();
        for (const QString& key : keys)
            next.setValue(key, current.value(key));
        for (const auto& [key, value] : pending_)
            next.setValue(key, QVariant(value));
        next.sync();
        if (next.status() != QSettings::NoError)
            Fail("'%1' の設定に失敗しました", fileName_);
    }
    if (QFileInfo::exists(fileName_))
        QFile::setPermissions(temporaryName, QFile::permissions(fileName_));

    // QSettings keeps what it read of a file per process and reads it again
    // only when size or modification time (in milliseconds) changed, so the
    // new file must never carry the old one's time.
    off_t oldSize = 0;
    off_t newSize = 0;
    const long long oldMs = ModifiedMs(oldPath, &oldSize);
    const long long newMs = ModifiedMs(newPath, &newSize);
    if (oldMs >= 0 && newMs <= oldMs) {
        const long long ms = oldMs + 1;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000}};
        if (::utimensat(AT_FDCWD, newPath.constData(), times, 0) != 0)
            Fail("'%1' の設定に失敗しました", fileName_);
    }
    if (::rename(newPath.constData(), oldPath.constData()) != 0)
        Fail("'%1' の設定に失敗しました", fileName_);
    temporary.setAutoRemove(false);
    pending_.clear();
}

} // namespace prismara
