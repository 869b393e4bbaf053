#include "settings/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// A writer that cannot get the lock within this time gives up with the
// write error rather than hang; a save holds it for milliseconds.
constexpr int LockWaitMilliseconds = 5000;

struct Snapshot {
    bool exists = false;
    QByteArray bytes;
    std::optional<TIniFile> file; // nothing: the file cannot be read or is damaged
};

QByteArray LocalName(const QString& path)
{
    return QFile::encodeName(path);
}

// The file's bytes, read and parsed here in memory: nothing is copied
// anywhere, so a full $TMPDIR or a full disk cannot stop a read.
Snapshot ReadStoreFile(const QString& fileName)
{
    Snapshot snapshot;
    const int fd = ::open(LocalName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file, or no folder for it (a file in the folder's place): an
        // empty store.
        if (errno == ENOENT || errno == ENOTDIR)
            snapshot.file = TIniFile();
        return snapshot;
    }
    snapshot.exists = true;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxStoreFileSize;
    while (ok) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        snapshot.bytes.append(buffer, n);
        if (snapshot.bytes.size() > MaxStoreFileSize)
            ok = false;
    }
    ::close(fd);
    if (ok)
        snapshot.file = TIniFile::Parse(snapshot.bytes);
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

// Savers, dialogs and their helpers take turns at the store through an flock
// on its folder: the kernel lets go of it when a writer dies, so a killed
// writer never leaves a lock behind, and no lock file is needed at all.
class TFolderLock {
public:
    explicit TFolderLock(const QString& folder)
        : fd_(::open(LocalName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~TFolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Lock()
    {
        if (fd_ < 0)
            return false;
        for (int waited = 0;; waited += 10) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (waited >= LockWaitMilliseconds)
                return false;
            ::usleep(10'000);
        }
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Where a save writes its new file before the rename: beside the store.
QString TemporaryPattern(const QString& target)
{
    return target + QStringLiteral(".new-XXXXXX");
}

bool IsTemporaryName(const QString& name, const QString& base, const QString& infix)
{
    static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{6}$"));
    if (!name.startsWith(base + infix))
        return false;
    return random.match(name.mid(base.size() + infix.size())).hasMatch();
}

// What killed writers left beside the store: our own temporaries, and those
// of the earlier versions that let QSettings write (a temporary of
// QTemporaryFile, QSettings' lock file for it, the lock file for the store).
// Called under the folder lock, so none of our temporaries belongs to a
// writer that still lives. The earlier kind is removed only when no live
// process holds the store's QSettings lock.
void RemoveLitter(const QString& target)
{
    const QFileInfo info(target);
    const QString base = info.fileName();
    QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    QStringList earlier;
    const QString lockName = base + QStringLiteral(".lock");
    bool earlierLock = false;
    for (const QString& name : names) {
        if (IsTemporaryName(name, base, QStringLiteral(".new-"))) {
            ::unlink(LocalName(folder.filePath(name)).constData());
        } else if (name == lockName) {
            earlierLock = true;
        } else if (IsTemporaryName(name, base, QStringLiteral(".")) ||
                   (name.endsWith(QStringLiteral(".lock")) &&
                    IsTemporaryName(name.chopped(5), base, QStringLiteral(".")))) {
            earlier << name;
        }
    }
    if (earlier.isEmpty() && !earlierLock)
        return;
    // QLockFile takes over a lock whose process has died and refuses one
    // whose process lives.
    QLockFile storeLock(folder.filePath(lockName));
    storeLock.setStaleLockTime(0);
    if (!storeLock.tryLock(0))
        return;
    for (const QString& name : earlier)
        ::unlink(LocalName(folder.filePath(name)).constData());
    storeLock.unlock();
}

// A test may stop a writer at a chosen step, to kill it there.
void StopHere(const char* step)
{
    const QByteArray wanted = qgetenv("PRISMARA_STORE_STOP_AT");
    if (!wanted.isEmpty() && wanted == step)
        ::raise(SIGSTOP);
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The new content beside the old file, then renamed over it. Every step is
// checked; a failed one removes the temporary and leaves the old file alone.
bool ReplaceFile(const QString& target, const QByteArray& bytes, const std::optional<mode_t>& oldMode, int folderFd)
{
    QByteArray temporary = LocalName(TemporaryPattern(target));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The old file's permissions; a new file is the owner's only, as
    // QSettings makes the user's own settings files.
    bool ok = ::fchmod(fd, oldMode ? (*oldMode & 07777) : (S_IRUSR | S_IWUSR)) == 0;
    ok = ok && WriteAll(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        StopHere("written");
    ok = ok && ::rename(temporary.constData(), LocalName(target).constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    return folderFd < 0 || ::fsync(folderFd) == 0;
}

} // namespace

TLoadedValues TLoadedValues::AsWritten(const TRecordTexts& texts)
{
    TLoadedValues written;
    for (const auto& [name, text] : texts)
        written.Set(name, {IniStoredString(text), text});
    return written;
}

const TLoadedValues::Value* TLoadedValues::Find(const QString& name) const
{
    const auto found = values_.constFind(name);
    return found == values_.constEnd() ? nullptr : &*found;
}

TKeyStore::TKeyStore() : fileName_(KeyStoreFileName())
{
    file_ = ReadStoreFile(fileName_).file;
}

TKeyStore::~TKeyStore() = default;

std::optional<QString> TKeyStore::ReadString(const QString& group, const QString& name)
{
    // A file we cannot open or parse is not an empty store: reading defaults
    // from it would later write them over whatever it holds.
    if (!file_)
        Fail("'%1' の取得に失敗しました", name);
    const std::optional<QByteArray> stored = file_->Find(group + u'/' + name);
    if (!stored)
        return std::nullopt;
    // Anything QSettings does not read as a plain string (@ByteArray(...),
    // @Variant(...), @Invalid(), an unquoted list such as "a, b") was not
    // written by us as a text.
    std::optional<QString> text = IniStringValue(*stored);
    if (!text)
        Fail("'%1' のデータ型が不正です", name);
    // A stored text ends at its first NUL.
    const qsizetype nul = text->indexOf(QChar(u'\0'));
    if (nul >= 0)
        text->truncate(nul);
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

TLoadedValues TKeyStore::Loaded(const QString& group, const TRecordTexts& texts) const
{
    TLoadedValues loaded;
    for (const auto& [name, text] : texts)
        loaded.Set(name, {file_ ? file_->Find(group + u'/' + name) : std::nullopt, text});
    return loaded;
}

void TKeyStore::WriteString(const QString& group, const QString& name, const QString& value)
{
    pending_.push_back({group + u'/' + name, value, std::nullopt});
}

void TKeyStore::WriteInteger(const QString& group, const QString& name, int value)
{
    WriteString(group, name, QString::number(value));
}

void TKeyStore::WriteBool(const QString& group, const QString& name, bool value)
{
    WriteString(group, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKeyStore::WriteBack(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded)
{
    for (const auto& [name, text] : texts) {
        const TLoadedValues::Value* value = loaded.Find(name);
        pending_.push_back({group + u'/' + name, text, value ? std::optional(*value) : std::nullopt});
    }
}

void TKeyStore::Commit()
{
    if (pending_.empty())
        return;
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        Fail("キー %1 の作成に失敗しました", folder);

    const QString target = WriteTarget(fileName_);
    TFolderLock lock(QFileInfo(target).absolutePath());
    if (!lock.Lock())
        Fail("'%1' の設定に失敗しました", fileName_);
    StopHere("locked");
    RemoveLitter(target);

    // What is on disk now, re-read under the lock. A damaged or unreadable file
    // stays as it is; so does anything that is not a regular file.
    const Snapshot current = ReadStoreFile(target);
    if (!current.file)
        Fail("'%1' の設定に失敗しました", fileName_);
    std::optional<mode_t> oldMode;
    if (current.exists) {
        struct stat info {};
        if (::stat(LocalName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            Fail("'%1' の設定に失敗しました", fileName_);
        oldMode = info.st_mode;
    }

    // Values of other groups and of other programs go across unchanged. A
    // written-back value the record did not change gives way to one that
    // another writer stored after the record read it.
    TIniFile next = *current.file;
    for (const Pending& p : pending_) {
        if (p.loaded && p.value == p.loaded->asLoaded && current.file->Find(p.key) != p.loaded->stored)
            continue;
        next.SetStored(p.key, IniStoredString(p.value));
    }
    const QByteArray bytes = next.Text();
    if (!(current.exists && bytes == current.bytes) && !ReplaceFile(target, bytes, oldMode, lock.Fd()))
        Fail("'%1' の設定に失敗しました", fileName_);
    pending_.clear();
}

TLoadedValues SaveRecord(const QString& group, const TRecordTexts& texts)
{
    TKeyStore store;
    for (const auto& [name, text] : texts)
        store.WriteString(group, name, text);
    store.Commit();
    return TLoadedValues::AsWritten(texts);
}

void WriteBackRecord(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded)
{
    TKeyStore store;
    store.WriteBack(group, texts, loaded);
    store.Commit();
}

} // namespace prismara
