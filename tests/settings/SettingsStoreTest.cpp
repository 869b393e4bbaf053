// The settings records on the real key store, in a configuration folder of
// each test's own.

#include "settings/KeyStore.h"
#include "settings/UBGMReg.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"

#include "engine/UCommon.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prismara {
namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        // Leave nothing read-only behind for the temporary folder's removal.
        QFile::setPermissions(OrbFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (oldConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    QString OrbFolder() const { return dir_.path() + QStringLiteral("/Orb"); }
    QString ConfPath() const { return OrbFolder() + QStringLiteral("/Tessellar.conf"); }

    void WriteConf(const QByteArray& text) const
    {
        ASSERT_TRUE(QDir().mkpath(OrbFolder()));
        QFile file(ConfPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    QByteArray ReadConf() const
    {
        QFile file(ConfPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    // What another reader of the file finds: nothing when missing.
    std::optional<QString> Stored(const QString& group, const QString& name) const
    {
        QSettings settings(ConfPath(), QSettings::IniFormat);
        const QString key = group + u'/' + name;
        if (!settings.contains(key))
            return std::nullopt;
        return settings.value(key).toString();
    }

    QTemporaryDir dir_;
    std::optional<std::string> oldConfig_;
};

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(SettingsStore, EmptyStoreLoadsTheDefaultsAndWritesThemBack)
{
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 8);
        EXPECT_EQ(reg.Move, 3);
        EXPECT_EQ(reg.Weight, 1);
        EXPECT_EQ(reg.ImageChangeTime, 60);
        EXPECT_EQ(reg.FileType, ftRandomImage);
        EXPECT_EQ(reg.UnitType, utSankaku);
        EXPECT_FALSE(reg.TransType);
        EXPECT_EQ(reg.MovePositionType, 0);
        EXPECT_FALSE(reg.BrightnessChange);
        EXPECT_FALSE(reg.ShadeOff);
        EXPECT_FALSE(reg.Shuffle);
        EXPECT_TRUE(reg.BmpFileName.isEmpty());
        EXPECT_TRUE(reg.ImageFolderName.isEmpty());
        EXPECT_TRUE(reg.DllFileName.isEmpty());
        TOptionReg option;
        EXPECT_EQ(option.NoneXY, 0);
        EXPECT_EQ(option.XY, 0);
        EXPECT_EQ(option.Rotate, 3);
        EXPECT_EQ(option.Random, QStringLiteral("111111010"));
        TBGMReg bgm;
        EXPECT_TRUE(bgm.File.isEmpty());
        EXPECT_FALSE(bgm.Flag);
        // Loading alone creates nothing.
        EXPECT_FALSE(QFileInfo::exists(OrbFolder()));
    }
    const struct {
        const char* group;
        const char* name;
        const char* text;
    } written[] = {
        {"Settings", "Size", "8"},          {"Settings", "Move", "3"},
        {"Settings", "Weight", "1"},        {"Settings", "BmpFileName", ""},
        {"Settings", "ImageChangeTime", "60"}, {"Settings", "ImageFolderName", ""},
        {"Settings", "FileType", "1"},      {"Settings", "UnitType", "0"},
        {"Settings", "BrightnessChange", "0"}, {"Settings", "ShadeOff", "0"},
        {"Settings", "Shuffle", "0"},       {"Settings", "TransType", "1"},
        {"Settings", "DllFileName", ""},    {"Settings", "MovePositionType", "0"},
        {"Option", "NoneXY", "0"},          {"Option", "Random", "111111010"},
        {"Option", "Rotate", "3"},          {"Option", "XY", "0"},
        {"BGM", "File", ""},                {"BGM", "Flag", "0"},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(std::string(w.group) + "/" + w.name);
        const std::optional<QString> value = Stored(QString::fromUtf8(w.group), QString::fromUtf8(w.name));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toStdString(), w.text);
    }
    // Empty texts are written as empty values, not left out.
    EXPECT_TRUE(ReadConf().contains("\nBmpFileName=\n"));
}

// One stored text, what the record makes of it and what it writes back.
struct LoadCase {
    const char* group;
    const char* name;
    const char* stored;
    int loaded;
    const char* written;
};

int LoadedField(const char* name, TTessellarReg& r, TOptionReg& o, TBGMReg& b)
{
    const std::string n = name;
    if (n == "Size") return r.Size;
    if (n == "Move") return r.Move;
    if (n == "Weight") return r.Weight;
    if (n == "FileType") return r.FileType;
    if (n == "ImageChangeTime") return r.ImageChangeTime;
    if (n == "UnitType") return r.UnitType;
    if (n == "TransType") return r.TransType;
    if (n == "MovePositionType") return r.MovePositionType;
    if (n == "BrightnessChange") return r.BrightnessChange;
    if (n == "ShadeOff") return r.ShadeOff;
    if (n == "Shuffle") return r.Shuffle;
    if (n == "NoneXY") return o.NoneXY;
    if (n == "XY") return o.XY;
    if (n == "Rotate") return o.Rotate;
    if (n == "Flag") return b.Flag;
    ADD_FAILURE() << "no field " << n;
    return -999;
}

TEST_F(SettingsStore, LoadConvertsAndSaveWritesTheNormalisedForm)
{
    const LoadCase cases[] = {
        {"Settings", "Size", "200", 200, "200"},   // no range check on load
        {"Settings", "Size", "-7", -7, "-7"},
        {"Settings", "Size", "+12", 12, "12"},
        {"Settings", "Size", " 12", 8, "8"},       // strict decimal: the default
        {"Settings", "Size", "12 ", 8, "8"},
        {"Settings", "Size", "$1F", 8, "8"},
        {"Settings", "Size", "", 8, "8"},
        {"Settings", "Size", "2147483647", 2147483647, "2147483647"},
        {"Settings", "Size", "2147483648", 8, "8"},
        {"Settings", "Size", "-2147483648", -2147483647 - 1, "-2147483648"},
        {"Settings", "Move", "x", 3, "3"},
        {"Settings", "Weight", "0", 0, "0"},
        {"Settings", "FileType", "0", 1, "1"},
        {"Settings", "FileType", "4", 1, "1"},
        {"Settings", "FileType", "abc", 1, "1"},
        {"Settings", "FileType", "-2", 1, "1"},
        {"Settings", "FileType", "7", 1, "1"},
        {"Settings", "FileType", "2", 2, "2"},
        {"Settings", "FileType", "3", 3, "3"},
        {"Settings", "FileType", "258", 1, "1"},   // not 2 after a cut to 8 bits
        {"Settings", "ImageChangeTime", "-5", 60, "60"},
        {"Settings", "ImageChangeTime", "0", 0, "0"},
        {"Settings", "ImageChangeTime", "3600", 3600, "3600"},
        {"Settings", "UnitType", "9", 0, "-1"},
        {"Settings", "UnitType", "6", utRandom, "6"},
        {"Settings", "UnitType", "0", utSankaku, "0"},
        {"Settings", "UnitType", "8", utRotateCompress, "8"},
        {"Settings", "UnitType", "4", utShikaku, "4"},
        {"Settings", "UnitType", "-1", 0, "-1"},
        {"Settings", "TransType", "2", 1, "2"},
        {"Settings", "TransType", "0", 0, "1"},
        {"Settings", "TransType", "1", 0, "1"},
        {"Settings", "TransType", "3", 0, "1"},
        {"Settings", "TransType", "x", 0, "1"},
        {"Settings", "MovePositionType", "5", 0, "0"},
        {"Settings", "MovePositionType", "2", 2, "2"},
        {"Settings", "MovePositionType", "-1", 0, "0"},
        {"Settings", "BrightnessChange", "2", 1, "1"},
        {"Settings", "ShadeOff", "-1", 1, "1"},
        {"Settings", "Shuffle", "abc", 0, "0"},
        {"Settings", "Shuffle", "1", 1, "1"},
        {"Option", "Rotate", "50", 50, "50"},
        {"Option", "NoneXY", "-5", -5, "-5"},
        {"Option", "XY", "5", 5, "5"},
        {"BGM", "Flag", "2", 1, "1"},
        {"BGM", "Flag", "abc", 0, "0"},
    };
    int n = 0;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        // A store of its own for each case.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
        const QString conf = home.path() + QStringLiteral("/Orb/Tessellar.conf");
        {
            ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Orb")));
            QSettings writer(conf, QSettings::IniFormat);
            writer.setValue(QString::fromUtf8(c.group) + u'/' + QString::fromUtf8(c.name), QString::fromUtf8(c.stored));
            writer.sync();
            ASSERT_EQ(writer.status(), QSettings::NoError);
        }
        {
            TTessellarReg reg;
            TOptionReg option;
            TBGMReg bgm;
            EXPECT_EQ(LoadedField(c.name, reg, option, bgm), c.loaded);
        }
        QSettings reader(conf, QSettings::IniFormat);
        EXPECT_EQ(reader.value(QString::fromUtf8(c.group) + u'/' + QString::fromUtf8(c.name)).toString().toStdString(),
                  c.written);
        ++n;
    }
    EXPECT_EQ(n, static_cast<int>(std::size(cases)));
}

TEST_F(SettingsStore, RandomFlagsArePaddedToNineWithTheRandomEntryCleared)
{
    const struct {
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"", "000000000"},
        {"1111111", "111111000"},
        {"11111111", "111111010"},
        {"111111111", "111111011"},
        {"1111111111", "1111110111"},
        {"0000001", "000000000"},
        {"abc", "abc000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
        const QString conf = home.path() + QStringLiteral("/Orb/Tessellar.conf");
        {
            ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Orb")));
            QSettings writer(conf, QSettings::IniFormat);
            writer.setValue(QStringLiteral("Option/Random"), QString::fromUtf8(c.stored));
        }
        {
            TOptionReg option;
            EXPECT_EQ(option.Random.toStdString(), c.loaded);
        }
        QSettings reader(conf, QSettings::IniFormat);
        EXPECT_EQ(reader.value(QStringLiteral("Option/Random")).toString().toStdString(), c.loaded);
    }
}

TEST_F(SettingsStore, SettersKeepTheirRanges)
{
    TTessellarReg reg;
    const struct {
        void (TTessellarReg::*set)(int);
        int TTessellarReg::*field;
        int low;
        int high;
    } ranges[] = {
        {&TTessellarReg::SetSize, &TTessellarReg::Size, 8, 64},
        {&TTessellarReg::SetMove, &TTessellarReg::Move, 1, 10},
        {&TTessellarReg::SetWeight, &TTessellarReg::Weight, 1, 99},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.low);
        (reg.*r.set)(r.high);
        EXPECT_EQ(reg.*r.field, r.high);
        (reg.*r.set)(r.low);
        EXPECT_EQ(reg.*r.field, r.low);
        EXPECT_THROW((reg.*r.set)(r.high + 1), EAbort);
        EXPECT_EQ(reg.*r.field, r.low);
        EXPECT_THROW((reg.*r.set)(r.low - 1), EAbort);
        EXPECT_EQ(reg.*r.field, r.low);
    }
    reg.SetImageChangeTime(-1);
    EXPECT_EQ(reg.ImageChangeTime, 60);
    reg.SetImageChangeTime(0);
    EXPECT_EQ(reg.ImageChangeTime, 0);
    reg.SetImageChangeTime(5);
    EXPECT_EQ(reg.ImageChangeTime, 5);
    reg.Discard();

    TOptionReg option;
    const struct {
        int value;
        int stored;
    } rotate[] = {{50, 2}, {1, 2}, {-3, 2}, {21, 2}, {2, 2}, {20, 20}, {7, 7}};
    for (const auto& r : rotate) {
        option.SetRotate(r.value);
        EXPECT_EQ(option.Rotate, r.stored) << r.value;
    }
    option.Discard();
}

TEST_F(SettingsStore, ValueOfAnotherTypeFailsTheLoadAndIsNotOverwritten)
{
    const struct {
        QByteArray file;
        const char* message;
    } cases[] = {
        {"[Settings]\nSize=@ByteArray(8)\n", "'Size' のデータ型が不正です"},
        {"[Settings]\nBmpFileName=a.bmp, b.bmp\n", "'BmpFileName' のデータ型が不正です"},
        {"[Settings]\nWeight=@Invalid()\n", "'Weight' のデータ型が不正です"},
        {"[Settings]\nMove=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", "'Move' のデータ型が不正です"},
        {"[Option]\nRandom=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", "'Random' のデータ型が不正です"},
        {"[BGM]\nFlag=1, 1\n", "'Flag' のデータ型が不正です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        WriteConf(c.file);
        const std::string error = c.file.startsWith("[Settings]") ? ErrorOf([] { TTessellarReg reg; })
                                  : c.file.startsWith("[Option]") ? ErrorOf([] { TOptionReg option; })
                                                                  : ErrorOf([] { TBGMReg bgm; });
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ReadConf(), c.file);
        ASSERT_TRUE(QFile::remove(ConfPath()));
    }
}

TEST_F(SettingsStore, TextsRoundTripWithJapaneseSpacesAndPunctuation)
{
    const QString texts[] = {
        QStringLiteral("/home/ユーザー/画像 フォルダ/夜景.png"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("a, b, c"),
        QStringLiteral("semi;colon = equals \"quoted\" \\back\\slash"),
        QStringLiteral("@ByteArray(not bytes)"),
        QStringLiteral("ﾃｽﾄ [Section] #hash"),
        QStringLiteral(""),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        {
            TTessellarReg reg;
            reg.BmpFileName = text;
            reg.ImageFolderName = text + QStringLiteral("/sub");
            reg.DllFileName = QStringLiteral("x") + text;
            reg.Close();
            TBGMReg bgm;
            bgm.File = text;
            bgm.Close();
        }
        TTessellarReg reg;
        EXPECT_EQ(reg.BmpFileName, text);
        EXPECT_EQ(reg.ImageFolderName, text + QStringLiteral("/sub"));
        EXPECT_EQ(reg.DllFileName, QStringLiteral("x") + text);
        reg.Discard();
        TBGMReg bgm;
        EXPECT_EQ(bgm.File, text);
        bgm.Discard();
    }
    // Japanese is kept as UTF-8 in the file, readable by hand.
    WriteConf("");
    {
        TBGMReg bgm;
        bgm.File = QStringLiteral("曲.mp3");
    }
    EXPECT_TRUE(ReadConf().contains(QStringLiteral("曲.mp3").toUtf8()));
}

TEST_F(SettingsStore, SaveKeepsOtherGroupsAndForeignValues)
{
    const QByteArray file = "[Other]\nblob=@ByteArray(zz)\nlist=a, b\n\n[Settings]\nSize=9\nExtra=keep me\n";
    WriteConf(file);
    {
        TBGMReg bgm;
        bgm.Flag = true;
    }
    QSettings reader(ConfPath(), QSettings::IniFormat);
    EXPECT_EQ(reader.value(QStringLiteral("Other/blob")).toByteArray(), QByteArray("zz"));
    EXPECT_EQ(reader.value(QStringLiteral("Other/list")).toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(reader.value(QStringLiteral("Settings/Size")).toString(), QStringLiteral("9"));
    EXPECT_EQ(reader.value(QStringLiteral("Settings/Extra")).toString(), QStringLiteral("keep me"));
    EXPECT_EQ(reader.value(QStringLiteral("BGM/Flag")).toString(), QStringLiteral("1"));
    EXPECT_EQ(reader.value(QStringLiteral("BGM/File")).toString(), QString());
}

TEST_F(SettingsStore, LaterRecordOverwritesEarlierAndChangesReachTheNextLoad)
{
    auto first = std::make_unique<TTessellarReg>();
    auto second = std::make_unique<TTessellarReg>();
    first->Size = 20;
    second->Size = 30;
    first.reset();
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 20);
        reg.Discard();
    }
    second.reset();
    TTessellarReg reg;
    EXPECT_EQ(reg.Size, 30);
    reg.Discard();
}

TEST_F(SettingsStore, QuickSavesOfEqualLengthAreAllSeen)
{
    // Values of one length give files of one size, written within the same
    // millisecond: every load must still see the last save.
    for (int i = 0; i < 30; ++i) {
        {
            TTessellarReg reg;
            reg.Size = 10 + i % 2;
            reg.Close();
        }
        TTessellarReg reg;
        ASSERT_EQ(reg.Size, 10 + i % 2) << i;
        reg.Discard();
    }
}

TEST_F(SettingsStore, DiscardedRecordWritesNothing)
{
    {
        TTessellarReg reg;
        reg.Size = 40;
        reg.Discard();
        TOptionReg option;
        option.Discard();
        TBGMReg bgm;
        bgm.Discard();
    }
    EXPECT_FALSE(QFileInfo::exists(ConfPath()));
}

TEST_F(SettingsStore, StoreFollowsXdgConfigHome)
{
    {
        TTessellarReg reg;
        reg.Size = 33;
    }
    ASSERT_TRUE(QFileInfo::exists(ConfPath()));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    setenv("XDG_CONFIG_HOME", other.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(KeyStoreFileName(), other.path() + QStringLiteral("/Orb/Tessellar.conf"));
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 8);
        reg.Discard();
    }
    setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 33);
        reg.Discard();
    }
    // Unset, empty or relative: the default below the home folder.
    const QByteArray oldHome = qgetenv("HOME");
    setenv("HOME", other.path().toLocal8Bit().constData(), 1);
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        if (value)
            setenv("XDG_CONFIG_HOME", value, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(KeyStoreFileName(), other.path() + QStringLiteral("/.config/Orb/Tessellar.conf"));
    }
    setenv("HOME", oldHome.constData(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
}

TEST_F(SettingsStore, FolderThatCannotBeCreatedGivesTheKeyError)
{
    // A regular file where the folder "Orb" would go: no one, root included,
    // can create the folder.
    WriteConf("");
    ASSERT_TRUE(QFile::remove(ConfPath()));
    ASSERT_TRUE(QDir().rmdir(OrbFolder()));
    {
        QFile blocker(OrbFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const std::string expected = "キー " + OrbFolder().toStdString() + " の作成に失敗しました";
    auto reg = std::make_unique<TTessellarReg>();   // missing values load as defaults
    EXPECT_EQ(reg->Size, 8);
    EXPECT_EQ(ErrorOf([&] { reg->Save(); }), expected);
    EXPECT_EQ(ErrorOf([&] { reg->Close(); }), expected);
    // The destructor neither throws nor tries again after Close.
    ASSERT_TRUE(QFile::remove(OrbFolder()));
    reg.reset();
    EXPECT_FALSE(QFileInfo::exists(OrbFolder()));

    // Without Close the destructor tries, reports to standard error, and does
    // not throw.
    {
        QFile blocker(OrbFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    {
        TOptionReg option;
        ::testing::internal::CaptureStderr();
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("の作成に失敗しました"), std::string::npos);
}

// The folder is made read-only; because root ignores file modes, the size of
// files the process may write is also lowered to nothing, which binds root as
// well, so the write really fails either way.
class WritesBlocked {
public:
    explicit WritesBlocked(const QString& folder) : folder_(folder)
    {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit none = old_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~WritesBlocked()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    WritesBlocked(const WritesBlocked&) = delete;
    WritesBlocked& operator=(const WritesBlocked&) = delete;

private:
    QString folder_;
    rlimit old_ {};
    void (*oldSignal_)(int) = SIG_DFL;
};

TEST_F(SettingsStore, ReadOnlyFolderGivesTheWriteErrorAndKeepsTheOldFile)
{
    const QByteArray old = "[Settings]\nSize=12\nMove=4\n";
    WriteConf(old);
    TTessellarReg reg;
    EXPECT_EQ(reg.Size, 12);
    reg.Size = 40;
    reg.BmpFileName = QStringLiteral("a much longer value than the file had before");
    std::string error;
    {
        WritesBlocked blocked(OrbFolder());
        error = ErrorOf([&] { reg.Close(); });
    }
    EXPECT_EQ(error, "'" + ConfPath().toStdString() + "' の設定に失敗しました");
    EXPECT_EQ(ReadConf(), old);
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(OrbFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tessellar.conf")});
    // What failed to be saved is not what the next load sees.
    TTessellarReg again;
    EXPECT_EQ(again.Size, 12);
    EXPECT_TRUE(again.BmpFileName.isEmpty());
    again.Discard();
}

TEST_F(SettingsStore, DamagedFileIsNotOverwrittenByDefaults)
{
    // An unterminated group header: QSettings reports a format error.
    const QByteArray damaged = "[Settings]\nSize=20\n[Option\nRotate=5\n";
    WriteConf(damaged);
    EXPECT_EQ(ErrorOf([] { TTessellarReg reg; }), "'Size' の取得に失敗しました");
    EXPECT_EQ(ErrorOf([] { TOptionReg option; }), "'NoneXY' の取得に失敗しました");
    EXPECT_EQ(ErrorOf([] { TBGMReg bgm; }), "'File' の取得に失敗しました");
    EXPECT_EQ(ReadConf(), damaged);

    // A record loaded before the damage does not write over it either.
    WriteConf("[Settings]\nSize=20\n");
    TTessellarReg reg;
    EXPECT_EQ(reg.Size, 20);
    WriteConf(damaged);
    EXPECT_EQ(ErrorOf([&] { reg.Close(); }), "'" + ConfPath().toStdString() + "' の設定に失敗しました");
    EXPECT_EQ(ReadConf(), damaged);
}

TEST_F(SettingsStore, StoreFileThatIsAFolderCannotBeReadOrWritten)
{
    ASSERT_TRUE(QDir().mkpath(ConfPath()));
    EXPECT_EQ(ErrorOf([] { TBGMReg bgm; }), "'File' の取得に失敗しました");
    // A store opened for writing alone finds the same fault at Commit.
    TKeyStore store;
    store.WriteString(QStringLiteral("BGM"), QStringLiteral("File"), QStringLiteral("x"));
    EXPECT_EQ(ErrorOf([&] { store.Commit(); }), "'" + ConfPath().toStdString() + "' の設定に失敗しました");
    EXPECT_TRUE(QFileInfo(ConfPath()).isDir());
}

TEST(ParseInteger, StrictDecimalWithinThirtyTwoBits)
{
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},          {"-0", 0},         {"+7", 7},           {"007", 7},
        {"-2147483648", -2147483647 - 1},     {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}},
        {"", {}},          {"-", {}},         {"+", {}},           {" 1", {}},
        {"1 ", {}},        {"1e3", {}},       {"0x10", {}},        {"$10", {}},
        {"１２", {}},      {"--1", {}},       {"1.0", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

} // namespace
} // namespace prismara
