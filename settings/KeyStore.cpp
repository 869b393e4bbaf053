#include "settings/KeyStore.h"

#include "settings/Translation.h"

#include "platform/Termination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace prismara {

namespace {

[[noreturn]] void Fail(const char* pattern, const QString& name)
{
    throw ERegistryError(Translated("TKeyStore", pattern).arg(name).toStdString());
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

std::optional<QString> StoredText(QByteArrayView stored)
{
    std::optional<QString> text = IniStringValue(stored);
    // A stored text ends at its first NUL.
    if (text) {
        const qsizetype nul = text->indexOf(QChar(u'\0'));
        if (nul >= 0)
            text->truncate(nul);
    }
    return text;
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

// A writer that cannot get the lock within this time gives up with the
// write error rather than hang; a save holds it for milliseconds. A process
// that a signal asked to end waits only briefly: it is to end within moments.
constexpr int LockWaitMilliseconds = 5000;
constexpr int LockWaitMillisecondsWhenEnding = 250;

struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    QByteArray bytes;
    std::optional<TIniFile> file; // nothing: the file cannot be read or is damaged
    QString fault;                // then: why, as the user reads it
};

QByteArray LocalName(const QString& path)
{
    return QFile::encodeName(path);
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's bytes, read and parsed here in memory: nothing is copied
// anywhere, so a full $TMPDIR or a full disk cannot stop a read. Opened
// without blocking, so that a FIFO or a device in the store's place is
// refused rather than waited on.
Snapshot ReadStoreFile(const QString& fileName)
{
    Snapshot snapshot;
    const QByteArray local = LocalName(fileName);
    struct stat linkInfo {};
    const bool isLink = ::lstat(local.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file, or no folder for it (a file in the folder's place): an
        // empty store.
        if (errno == ENOENT || errno == ENOTDIR) {
            snapshot.file = TIniFile();
            return snapshot;
        }
        snapshot.exists = true;
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」を開けません。（%2）").arg(fileName, SystemText(errno));
        return snapshot;
    }
    snapshot.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」を読み込めません。（%2）").arg(fileName, SystemText(errno));
    } else if (S_ISDIR(info.st_mode)) {
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」はフォルダです。").arg(fileName);
    } else if (!S_ISREG(info.st_mode)) {
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」は通常のファイルではありません。").arg(fileName);
    }
    snapshot.mode = info.st_mode;
    const QString tooLarge = Translated("TKeyStore", "設定ファイル「%1」が大きすぎます。読み込めるファイルは %2 バイトまでです。")
                                 .arg(fileName)
                                 .arg(KeyStoreSizeLimit);
    if (snapshot.fault.isEmpty() && info.st_size > KeyStoreSizeLimit)
        snapshot.fault = tooLarge;
    while (snapshot.fault.isEmpty()) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」を読み込めません。（%2）").arg(fileName, SystemText(errno));
        if (n <= 0)
            break;
        snapshot.bytes.append(buffer, n);
        if (snapshot.bytes.size() > KeyStoreSizeLimit)
            snapshot.fault = tooLarge;
    }
    ::close(fd);
    if (!snapshot.fault.isEmpty())
        return snapshot;
    const TIniLines lines = InspectIniLines(snapshot.bytes);
    if (lines.unclosedGroup != 0) {
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」が壊れています。%2 行目のグループ名が「]」で閉じられていません。")
                             .arg(fileName)
                             .arg(lines.unclosedGroup);
        return snapshot;
    }
    // A store kept elsewhere through a link may point at the wrong file (a
    // shell's start-up file, say): reading it as settings would lose its
    // other lines at the next save.
    if (isLink && lines.foreign != 0) {
        const QFileInfo link(fileName);
        const QString target = link.canonicalFilePath().isEmpty() ? link.symLinkTarget() : link.canonicalFilePath();
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」のリンク先「%2」は設定ファイルではありません"
                              "（%3 行目が設定の行ではありません）。リンク先は読み書きしません。")
                             .arg(fileName, target)
                             .arg(lines.foreign);
        return snapshot;
    }
    snapshot.file = TIniFile::Parse(snapshot.bytes);
    if (!snapshot.file)
        snapshot.fault = Translated("TKeyStore", "設定ファイル「%1」が壊れています。").arg(fileName);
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
            if (waited >= (TerminationRequested() ? LockWaitMillisecondsWhenEnding : LockWaitMilliseconds))
                return false;
            ::usleep(10'000);
        }
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Where a save writes its new file before the rename: beside the store,
// under a name of our own that nobody else gives a file, made by mkostemp
// with O_EXCL. Only such names are ever taken for our own temporaries.
const QString TemporaryInfix = QStringLiteral(".prismara-new-");

QString TemporaryPattern(const QString& target)
{
    return target + TemporaryInfix + QStringLiteral("XXXXXX");
}

// The name followed by six letters or digits (what mkostemp and
// QTemporaryFile put in place of their placeholder).
bool HasRandomTail(const QString& name, const QString& prefix)
{
    static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{6}$"));
    return name.startsWith(prefix) && random.match(name.mid(prefix.size())).hasMatch();
}

// A plain file of ours, not a link, a folder or another user's file.
bool OwnPlainFile(const QString& path, struct stat* info = nullptr)
{
    struct stat own {};
    struct stat& s = info ? *info : own;
    return ::lstat(LocalName(path).constData(), &s) == 0 && S_ISREG(s.st_mode) && s.st_uid == ::geteuid();
}

// A lock file that QLockFile wrote (the process id, the application's name,
// the host's name, each on a line) for a process of this host that no longer
// lives. Anything else (a file of the user's that happens to have the name, a
// lock of a live process or of another host) proves nothing.
bool ProvedStaleLock(const QString& path)
{
    struct stat info {};
    if (!OwnPlainFile(path, &info) || info.st_size > 4096)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3)
        return false;
    bool isNumber = false;
    const qint64 pid = lines[0].toLongLong(&isNumber);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!isNumber || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
        !digits.match(QString::fromLatin1(lines[0])).hasMatch())
        return false;
    if (QString::fromUtf8(lines[2]) != QSysInfo::machineHostName())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// What killed writers left beside the store, and only what is provably
// theirs: our own temporaries (under the folder lock, so none of them belongs
// to a writer that still lives), and what the earlier versions that let
// QSettings write left: a temporary "Tessellar.conf.XXXXXX" together with its
// lock file, and the store's lock file, each only when the lock file is one
// QLockFile wrote for a process that has died. Every other name beside the
// store ("Tessellar.conf.backup", ".200101") is the user's and stays.
void RemoveLitter(const QString& target)
{
    const QFileInfo info(target);
    const QString base = info.fileName();
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    auto remove = [&](const QString& name) { ::unlink(LocalName(folder.filePath(name)).constData()); };
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (HasRandomTail(name, base + TemporaryInfix)) {
            if (OwnPlainFile(path))
                remove(name);
        } else if (name == base + QStringLiteral(".lock")) {
            if (ProvedStaleLock(path))
                remove(name);
        } else if (HasRandomTail(name, base + u'.')) {
            const QString lock = name + QStringLiteral(".lock");
            if (OwnPlainFile(path) && ProvedStaleLock(folder.filePath(lock))) {
                remove(name);
                remove(lock);
            }
        } else if (name.endsWith(QStringLiteral(".lock")) && HasRandomTail(name.chopped(5), base + u'.') &&
                   !names.contains(name.chopped(5))) {
            // The lock file of a temporary that is gone already.
            if (ProvedStaleLock(path))
                remove(name);
        }
    }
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
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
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
    Snapshot snapshot = ReadStoreFile(fileName_);
    file_ = std::move(snapshot.file);
    fault_ = snapshot.fault;
}

TKeyStore::~TKeyStore() = default;

std::optional<QString> TKeyStore::ReadString(const QString& group, const QString& name)
{
    // A file we cannot open or parse is not an empty store: reading defaults
    // from it would later write them over whatever it holds.
    if (!file_)
        throw ERegistryError(fault_.toStdString());
    const std::optional<QByteArray> stored = file_->Find(group + u'/' + name);
    if (!stored)
        return std::nullopt;
    // Anything QSettings does not read as a plain string (@ByteArray(...),
    // @Variant(...), @Invalid(), an unquoted list such as "a, b") was not
    // written by us as a text.
    std::optional<QString> text = StoredText(*stored);
    if (!text)
        Fail(QT_TRANSLATE_NOOP("TKeyStore", "'%1' のデータ型が不正です"), name);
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
        Fail(QT_TRANSLATE_NOOP("TKeyStore", "キー %1 の作成に失敗しました"), folder);

    const QString target = WriteTarget(fileName_);
    TFolderLock lock(QFileInfo(target).absolutePath());
    if (!lock.Lock())
        Fail(QT_TRANSLATE_NOOP("TKeyStore", "'%1' の設定に失敗しました"), fileName_);
    StopHere("locked");

    // What is on disk now, re-read under the lock (through the link, if the
    // store is one, so that its target is judged as well). A damaged or
    // unreadable file stays as it is; so does anything that is not a regular
    // file, and nothing beside it is touched either.
    const Snapshot current = ReadStoreFile(fileName_);
    if (!current.file)
        throw ERegistryError((Translated("TKeyStore", "'%1' の設定に失敗しました").arg(fileName_) + QStringLiteral("\r\n") + current.fault)
                                 .toStdString());
    RemoveLitter(target);
    std::optional<mode_t> oldMode;
    if (current.exists)
        oldMode = current.mode;

    // Values of other groups and of other programs go across unchanged. A
    // written-back value the record did not change gives way to one that
    // another writer stored after the record read it, and stays as it was
    // read while the file still holds it so: the record's text is what the
    // reader made of those bytes, and writing it anew could lose what the
    // text cannot carry (the bytes after a NUL, bytes that are not UTF-8) or
    // respell what it can.
    TIniFile next = *current.file;
    wrote_.clear();
    for (const Pending& p : pending_) {
        if (p.loaded && p.value == p.loaded->asLoaded) {
            const std::optional<QByteArray> now = current.file->Find(p.key);
            if (now != p.loaded->stored)
                continue;
            if (now && StoredText(*now) == p.value)
                continue;
        }
        next.SetStored(p.key, IniStoredString(p.value));
        wrote_.insert(p.key);
    }
    const QByteArray bytes = next.Text();
    if (current.exists && bytes == current.bytes) {
        pending_.clear();
        return;
    }
    // Checked before anything is written: the old file stays, and the
    // reason goes with the usual failure.
    if (bytes.size() > KeyStoreSizeLimit)
        throw ERegistryError((Translated("TKeyStore", "'%1' の設定に失敗しました").arg(fileName_) + QStringLiteral("\r\n") +
                              Translated("TKeyStore",
                                         "書き込むと設定ファイル「%1」は %2 バイトになります。読み込めるファイルは %3 バイトまでです。")
                                  .arg(fileName_)
                                  .arg(bytes.size())
                                  .arg(KeyStoreSizeLimit))
                                 .toStdString());
    if (!ReplaceFile(target, bytes, oldMode, lock.Fd()))
        Fail(QT_TRANSLATE_NOOP("TKeyStore", "'%1' の設定に失敗しました"), fileName_);
    pending_.clear();
}

bool TKeyStore::Wrote(const QString& group, const QString& name) const
{
    return wrote_.contains(group + u'/' + name);
}

TLoadedValues SaveRecord(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded)
{
    TKeyStore store;
    store.WriteBack(group, texts, loaded);
    store.Commit();
    // What the file holds now: the record's texts where they were written.
    // Where the file kept its value (another writer's, or the record's own
    // bytes as read), the record still stands where it loaded, so that its
    // later saves keep giving way, or keep the bytes, there too.
    TLoadedValues after;
    for (const auto& [name, text] : texts) {
        const TLoadedValues::Value* before = loaded.Find(name);
        if (before && !store.Wrote(group, name))
            after.Set(name, *before);
        else
            after.Set(name, {IniStoredString(text), text});
    }
    return after;
}

void WriteBackRecord(const QString& group, const TRecordTexts& texts, const TLoadedValues& loaded)
{
    TKeyStore store;
    store.WriteBack(group, texts, loaded);
    store.Commit();
}

} // namespace prismara
