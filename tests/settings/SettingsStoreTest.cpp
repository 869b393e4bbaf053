// The settings records on the real key store, in a configuration folder of
// each test's own.

#include "settings/KeyStore.h"
#include "settings/UBGMReg.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"

#include "engine/UCommon.h"
#include "platform/SysUtils.h"

#include "settings/IniFile.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/settings/UncachedSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prismara {
namespace {

// Runs the settings records and the key store below them against real files. A record loads when
// it is constructed and writes back at Save, Close or its destruction unless Discard is called, so
// braces and resets in the tests decide when the file changes. The typical path is raw bytes in, a
// record's life, then a comparison with what QSettings, TIniFile or a plain read finds. The
// fixture shares one process-wide variable, XDG_CONFIG_HOME, which leads the store to a private
// folder and is restored afterwards. Later tests make writing fail through limits, a full tmpfs,
// and killed or stopped child processes.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        // Has to be set before a test makes its first record, since the record loads in its
        // constructor from the folder this names.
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

    // Truncates and writes in place, creating the folder when needed. An ASSERT in a helper leaves
    // only the helper, so after a failure the test goes on and may report further errors that
    // follow from the first.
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
        // A missing or unreadable file and an empty one give the same empty result. Tests that
        // need the difference ask QFileInfo::exists.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    // What another reader of the file finds: nothing when missing.
    std::optional<QString> Stored(const QString& group, const QString& name) const
    {
        return test::ReadUncached(ConfPath(), dir_.path(), group + u'/' + name);
    }

    // Made anew for each test and removed when the fixture is destroyed, which happens after
    // TearDown. That is why TearDown gives the folder its write permission back first.
    QTemporaryDir dir_;
    // Empty when the variable was not set, which TearDown must tell apart from a variable set to
    // an empty text. The value is copied because setenv may invalidate the pointer that getenv
    // returned.
    std::optional<std::string> oldConfig_;
};

std::string FolderEntries(const QString& folder)
{
    // Hidden and System are asked for so that dot files, FIFOs and broken links are listed too.
    // Folders are not. The names are sorted and joined by spaces, so a test can compare the whole
    // folder with one literal.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names.join(u' ').toStdString();
}

QByteArray BytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void PutBytes(const QString& path, const QByteArray& bytes)
{
    // Opening follows links, so writing through a link's path changes its target and leaves the
    // link.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Turns the outcome of an action into one comparable text. Only ERegistryError is caught; an
// exception of another type leaves the function and fails the test, so a wrong error type cannot
// pass as a wrong message.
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
        // The three records live until the closing brace, where their destructors write the
        // defaults. The check that no folder exists therefore has to stand inside the braces.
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
    // The stored form is not always the field's value: TransType is kept as 1 or 2 for false and
    // true, so the default false is written as "1". FileType's default ftRandomImage goes out as 1
    // and UnitType's utSankaku as 0.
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

// The whole file the three records write, byte for byte: from an empty store
// (every default), and from a store whose every value needs the record's
// normalising while values of others sit between and around them (a ';'
// begins a comment as QSettings reads it). A value the record reads as it
// would write it stays as it was stored: the escaped Japanese keeps its
// escapes.
TEST_F(SettingsStore, RecordsWriteTheStoreFileByteForByte)
{
    // In the second case Random=101 is padded to nine flags, UnitType=9 is no known unit and
    // becomes -1, Weight=099 loses its zero, ImageChangeTime=-3 falls back to 60, and Shuffle=-1
    // counts as true and becomes 1. Rotate=25 stays, because loading does not apply the setter's
    // range. Groups and names come out sorted, which moves [Other] between [Option] and [Settings]
    // without touching its value.
    const struct {
        const char* label;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"empty",
         "",
         "[BGM]\nFile=\nFlag=0\n\n"
         "[Option]\nNoneXY=0\nRandom=111111010\nRotate=3\nXY=0\n\n"
         "[Settings]\nBmpFileName=\nBrightnessChange=0\nDllFileName=\nFileType=1\nImageChangeTime=60\n"
         "ImageFolderName=\nMove=3\nMovePositionType=0\nShadeOff=0\nShuffle=0\nSize=8\nTransType=1\nUnitType=0\n"
         "Weight=1\n"},
        {"normalised",
         "[Other]\nkeep=@ByteArray(zz)\n\n"
         "[BGM]\nFlag=7\nFile=\"\\x66f2.mp3\"\nZ=other\n\n"
         "[Option]\nXY=+4\nRandom=101\nA=1, 2\nNoneXY=x\nRotate=25\n\n"
         "[Settings]\nWeight=099\nUnitType=9\nTransType=2\nSize=+12\nShuffle=-1\nShadeOff=1\n"
         "MovePositionType=2\nMove=x\nImageFolderName=/p/\\x753b\\x50cf\nImageChangeTime=-3\nFileType=3\n"
         "DllFileName=a;b\nBrightnessChange=2\nBmpFileName=\"a, b\"\nExtra=keep me\n",
         "[BGM]\nFile=\"\\x66f2.mp3\"\nFlag=1\nZ=other\n\n"
         "[Option]\nA=1, 2\nNoneXY=0\nRandom=101000000\nRotate=25\nXY=4\n\n"
         "[Other]\nkeep=@ByteArray(zz)\n\n"
         "[Settings]\nBmpFileName=\"a, b\"\nBrightnessChange=1\nDllFileName=a\nExtra=keep me\nFileType=3\n"
         "ImageChangeTime=60\nImageFolderName=/p/\\x753b\\x50cf\nMove=3\nMovePositionType=2\nShadeOff=1\nShuffle=1\n"
         "Size=12\nTransType=2\nUnitType=-1\nWeight=99\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteConf(c.before);
        {
            TTessellarReg reg;
            TOptionReg option;
            TBGMReg bgm;
        }
        // Read after the braces, when all three destructors have run; each has written its own
        // group into the same file.
        EXPECT_EQ(ReadConf().toStdString(), c.after.toStdString());
        ASSERT_TRUE(QFile::remove(ConfPath()));
    }
}

// One stored text, what the record makes of it and what it writes back.
struct LoadCase {
    const char* group;
    const char* name;
    const char* stored;
    // Flags and enumerations are compared as integers, so true is 1 and an enumerator is its
    // number.
    int loaded;
    // What the store holds after the record has ended. It can differ from the text of the loaded
    // value: an unknown unit loads as 0 but is written as "-1".
    const char* written;
};

// Finds the field that belongs to a stored name, so that one table can cover fields of different
// types in three records. An unknown name reports a failure and returns -999, which no case
// expects. A new name in the table needs a line here.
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
    // Numbers that are not strict decimals or do not fit 32 bits give the default: 2147483647
    // loads, 2147483648 is one too many and gives 8. Choices outside their list fall back,
    // FileType to 1 and MovePositionType to 0. Flags take any nonzero number as true. TransType is
    // true for 2 alone. Both UnitType=9 and UnitType=-1 load as 0 and are written as -1, while a
    // stored 0 stays 0.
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
        // QSettings shares what it has read of a file between its objects in one process, so a new
        // path for each case also keeps one case's values from answering for another.
        ASSERT_TRUE(home.isValid());
        setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
        const QString conf = home.path() + QStringLiteral("/Orb/Tessellar.conf");
        {
            ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Orb")));
            QSettings writer(conf, QSettings::IniFormat);
            // QSettings quotes texts with spaces at either end, so " 12" reaches the record with
            // its space and is refused as a number instead of being trimmed by the file format.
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
        // Opened after the records' braces, so it sees what their destructors wrote.
        QSettings reader(conf, QSettings::IniFormat);
        EXPECT_EQ(reader.value(QString::fromUtf8(c.group) + u'/' + QString::fromUtf8(c.name)).toString().toStdString(),
                  c.written);
        ++n;
    }
    EXPECT_EQ(n, static_cast<int>(std::size(cases)));
}

TEST_F(SettingsStore, RandomFlagsArePaddedToNineWithTheRandomEntryCleared)
{
    // Texts shorter than nine are filled with 0 at the end, then the seventh flag is cleared:
    // "1111111" becomes "111111100" and then "111111000". The seventh place has index 6, the
    // number of utRandom. Longer texts are not cut, so ten ones keep ten places: "1111110111".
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
            // The writer saves when it is destroyed at the end of these braces, before the record
            // loads.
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
    // Pairs of setter and field as member pointers, so one loop can test all three ranges with
    // both bounds included.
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
        // A value outside the range throws EAbort and leaves the field alone. For Size, 64 and 8
        // are accepted; 65 and 7 then throw, and the field still holds the 8 set just before.
        EXPECT_THROW((reg.*r.set)(r.high + 1), EAbort);
        EXPECT_EQ(reg.*r.field, r.low);
        EXPECT_THROW((reg.*r.set)(r.low - 1), EAbort);
        EXPECT_EQ(reg.*r.field, r.low);
    }
    // The waiting time does not throw: a negative value gives the default 60, while 0 is a valid
    // setting and is kept.
    reg.SetImageChangeTime(-1);
    EXPECT_EQ(reg.ImageChangeTime, 60);
    reg.SetImageChangeTime(0);
    EXPECT_EQ(reg.ImageChangeTime, 0);
    reg.SetImageChangeTime(5);
    EXPECT_EQ(reg.ImageChangeTime, 5);
    // Keeps the destructor from writing the values tried out here.
    reg.Discard();

    TOptionReg option;
    // From 2 to 20 a value is kept, anything else becomes 2: 20 stays 20, 21 gives 2. Loading has
    // no such limit, as the stored 50 in the load table shows.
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
    // Each value here has a type other than text for QSettings: bytes, lists made by an unquoted
    // comma, an invalid value, and numbers in its binary form. Falling back to the default would
    // put that default over the stored value at the next write-back, so the load throws and names
    // the value.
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
        // The constructor throws, so no record comes to exist and no destructor runs that could
        // write. The byte comparison below relies on this.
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
    // Texts with a meaning of their own in the file format: outer spaces, commas that would make a
    // list, semicolons that would begin a comment, quotes, backslashes, and a leading @ that would
    // mark a typed value.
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
            // Close writes now and ends the record's part; its destructor at the brace does not
            // write again.
            reg.Close();
            TBGMReg bgm;
            bgm.File = text;
            bgm.Close();
        }
        // A second record loads what the first one wrote, so the comparison covers both escaping
        // and reading back.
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
        // Only the music record runs here. It may write its own group, but Size, Extra and the
        // typed values of [Other] have to stay, although no record in this test ever loaded them.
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
    // Both records load before either writes, and both are held by pointer so that the test
    // decides which one ends first. Each changed Size itself, so each write-back stores its own
    // value: first 20, then 30.
    auto first = std::make_unique<TTessellarReg>();
    auto second = std::make_unique<TTessellarReg>();
    first->Size = 20;
    second->Size = 30;
    first.reset();
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 20);
        // This record only looks. Without Discard its destructor would write as well and blur
        // whose save is being tested.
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
        // Discard drops even a changed field, and the destructor then leaves the store alone: not
        // even the file is created.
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
    // The path follows the variable at each call rather than being fixed at the first one, so a
    // record made after a change of the variable uses the new folder: Size is the default 8 there
    // and 33 again after switching back.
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
    // HOME is moved to a temporary folder, so the default path worked out below never points into
    // the user's real home.
    setenv("HOME", other.path().toLocal8Bit().constData(), 1);
    // The cast gives the three entries one common type; nullptr and string literals alone would
    // not let the compiler deduce the list's element type. The null entry stands for the unset
    // variable.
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
        // The braces close the file, which is left there as the obstacle.
        QFile blocker(OrbFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const std::string expected = "キー " + OrbFolder().toStdString() + " の作成に失敗しました";
    auto reg = std::make_unique<TTessellarReg>();   // missing values load as defaults
    EXPECT_EQ(reg->Size, 8);
    // Save and Close report the same error. A failed Save does not end the record, so Close tries
    // again, and fails again while the obstacle is there.
    EXPECT_EQ(ErrorOf([&] { reg->Save(); }), expected);
    EXPECT_EQ(ErrorOf([&] { reg->Close(); }), expected);
    // The destructor neither throws nor tries again after Close.
    ASSERT_TRUE(QFile::remove(OrbFolder()));
    // The obstacle has just been removed, so an attempt to write would now succeed and create the
    // folder. That it does not appear shows that Close ends the record's writing even when it
    // failed.
    reg.reset();
    EXPECT_FALSE(QFileInfo::exists(OrbFolder()));

    // Without Close the destructor tries, reports to standard error, and does
    // not throw.
    {
        QFile blocker(OrbFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    {
        // Capturing starts after the record has loaded and before the brace that destroys it, so
        // the collected text comes from the destructor.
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
        // Without write permission on the folder no entry can be created, renamed or removed in
        // it, which stops a new file as well as the exchange of the old one.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~WritesBlocked() { QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    // Not copyable: the destructor of a copy would make the folder writable again while the
    // original still counts on the block.
    WritesBlocked(const WritesBlocked&) = delete;
    WritesBlocked& operator=(const WritesBlocked&) = delete;

private:
    QString folder_;
    // Lives exactly as long as this object and is in force before the constructor's body runs,
    // because members are set up first.
    test::FileSizeLimit nothing_ {0};
};

TEST_F(SettingsStore, ReadOnlyFolderGivesTheWriteErrorAndKeepsTheOldFile)
{
    const QByteArray old = "[Settings]\nSize=12\nMove=4\n";
    WriteConf(old);
    TTessellarReg reg;
    EXPECT_EQ(reg.Size, 12);
    reg.Size = 40;
    // Makes the new file longer than the old one, so that a write which touched the old file
    // directly would show in the comparison of bytes.
    reg.BmpFileName = QStringLiteral("a much longer value than the file had before");
    std::string error;
    {
        // The block is lifted at the closing brace, before the test reads the file again and
        // before further records end.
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
    const std::string reason =
        "設定ファイル「" + ConfPath().toStdString() + "」が壊れています。3 行目のグループ名が「]」で閉じられていません。";
    EXPECT_EQ(ErrorOf([] { TTessellarReg reg; }), reason);
    EXPECT_EQ(ErrorOf([] { TOptionReg option; }), reason);
    EXPECT_EQ(ErrorOf([] { TBGMReg bgm; }), reason);
    EXPECT_EQ(ReadConf(), damaged);

    // A record loaded before the damage does not write over it either.
    WriteConf("[Settings]\nSize=20\n");
    // This record loaded a good file, so it has valid values in hand. Its save must still read the
    // file as it is now, because that is where the values of others come from, and stops when it
    // cannot be parsed.
    TTessellarReg reg;
    EXPECT_EQ(reg.Size, 20);
    WriteConf(damaged);
    // A failed save gives its own text first and adds the reading error after a line break. The
    // plain write errors in the other tests have no such second part.
    EXPECT_EQ(ErrorOf([&] { reg.Close(); }), "'" + ConfPath().toStdString() + "' の設定に失敗しました\r\n" + reason);
    EXPECT_EQ(ReadConf(), damaged);
}

// A store file that cannot be read at all: the load names the file and the
// reason, a save adds them to its own text, and nothing is changed. Nothing
// blocks either: a FIFO is refused, not waited on.
TEST_F(SettingsStore, StoreThatCannotBeReadIsNamedWithItsReason)
{
    const std::string file = "設定ファイル「" + ConfPath().toStdString() + "」";
    // Each case builds its obstacle at the store's path through make and names the reason expected
    // from both loading and saving.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string reason;
    };
    // Returns a function that creates the link later, so that each link can be a row of the table
    // and is made only after the folder has been emptied.
    const auto link = [this](const char* to) {
        return [this, to] {
            ASSERT_TRUE(QDir().mkpath(OrbFolder()));
            ASSERT_EQ(::symlink(to, QFile::encodeName(ConfPath()).constData()), 0);
        };
    };
    std::vector<Case> cases = {
        {"too large", [this] { WriteConf("[Settings]\nSize=9\n" + QByteArray((1 << 20), ';')); },
         file + "が大きすぎます。読み込めるファイルは 1048576 バイトまでです。"},
        {"a folder", [this] { ASSERT_TRUE(QDir().mkpath(ConfPath())); }, file + "はフォルダです。"},
        {"a FIFO", [this] {
             ASSERT_TRUE(QDir().mkpath(OrbFolder()));
             ASSERT_EQ(::mkfifo(QFile::encodeName(ConfPath()).constData(), 0600), 0);
         },
         file + "は通常のファイルではありません。"},
        {"a link to /dev/zero", link("/dev/zero"), file + "は通常のファイルではありません。"},
        {"a link to itself", link("Tessellar.conf"), file + "を開けません。（" + std::strerror(ELOOP) + "）"},
        {"a file whose reading fails", link("/proc/self/mem"), file + "を読み込めません。（" + std::strerror(EIO) + "）"},
        {"damaged", [this] { WriteConf("[Settings]\nSize=9\n\n[BGM\n"); },
         file + "が壊れています。4 行目のグループ名が「]」で閉じられていません。"},
    };
    if (::geteuid() != 0) {
        // Root reads any file whatever its mode.
        cases.push_back({"no permission to read", [this] {
                             WriteConf("[Settings]\nSize=9\n");
                             QFile::setPermissions(ConfPath(), QFile::WriteOwner);
                         },
                         file + "を開けません。（" + std::strerror(EACCES) + "）"});
    }
    // Ends the test rather than let it hang on a FIFO.
    ::alarm(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(OrbFolder()).removeRecursively();
        c.make();
        struct stat before {};
        // lstat looks at the entry itself and does not follow it. That is needed for the link to
        // itself, which cannot be followed, and lets the later comparison show whether the link
        // was replaced by a file.
        ASSERT_EQ(::lstat(QFile::encodeName(ConfPath()).constData(), &before), 0);
        // Only a regular file is read here; opening the FIFO for reading would block the test
        // itself.
        const QByteArray bytes = S_ISREG(before.st_mode) ? BytesOf(ConfPath()) : QByteArray();
        EXPECT_EQ(ErrorOf([] { TTessellarReg reg; }), c.reason);
        EXPECT_EQ(ErrorOf([] { TBGMReg bgm; }), c.reason);
        // Goes to the store directly, because a record could not even be constructed on this file.
        // WriteString reports nothing; the error comes from Commit.
        TKeyStore store;
        store.WriteString(QStringLiteral("BGM"), QStringLiteral("File"), QStringLiteral("x"));
        EXPECT_EQ(ErrorOf([&] { store.Commit(); }), "'" + ConfPath().toStdString() + "' の設定に失敗しました\r\n" + c.reason);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(ConfPath()).constData(), &after), 0);
        // The same inode number and mode mean that the entry is still the one the case made,
        // neither replaced nor changed in its permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_TRUE(BytesOf(ConfPath()) == bytes);
        }
        EXPECT_EQ(QDir(OrbFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Tessellar.conf")});
        QFile::setPermissions(ConfPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    ::alarm(0);
}

// A store kept elsewhere through a link (with the other dotfiles) is read and
// written through it, and stays a link. A link to a file that is not a
// settings file (a shell's start-up file, a note) is refused: read as
// settings it would lose its other lines at the next save.
TEST_F(SettingsStore, LinkedStoreIsWrittenThroughUnlessItsTargetIsNoSettingsFile)
{
    const struct {
        const char* name;
        QByteArray target;
        int foreignLine; // 0: a settings file
    } cases[] = {
        {"a settings file", "[Settings]\nSize=9\n\n[Other]\nkey=\"a, b\"\n", 0},
        {"an empty file", "", 0},
        {"settings with a comment", "; mine\n[Settings]\nSize=9\n", 0},
        {"a value spread over lines", "[Other]\nkey=\"one\ntwo\"\n[Settings]\nSize=9\n", 0},
        {"a shell's start-up file", "# ~/.bashrc\nexport EDITOR=vi\nalias ll='ls -l'\nif [ -f x ]; then\n  . x\nfi\n", 1},
        {"assignments and one bare line", "PATH=/bin\nEDITOR=vi\n\nfi\n", 4},
        {"a commented assignment", "[Settings]\nSize=9\n# Size=12\n", 3},
        {"settings with a note", "[Settings]\nSize=9\nremember to change this\n", 3},
    };
    const QString elsewhere = dir_.path() + QStringLiteral("/dotfiles");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(OrbFolder()));
    const QString target = elsewhere + QStringLiteral("/target");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link, not its target. This has to happen before the next link is made, since
        // symlink fails when the name is taken.
        QFile::remove(ConfPath());
        PutBytes(target, c.target);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(ConfPath()).constData()), 0);
        if (c.foreignLine == 0) {
            {
                TTessellarReg reg;
                reg.Size = 30;
            }
            // Replacing the store by renaming a new file over its name would have left a regular
            // file here, and the user's linked file would no longer be updated.
            EXPECT_TRUE(QFileInfo(ConfPath()).isSymLink());
            // The target is read by its own path, so a value that had been written anywhere else
            // would be missed.
            EXPECT_EQ(TIniFile::Parse(BytesOf(target))->Find(QStringLiteral("Settings/Size")), QByteArray("30"));
            continue;
        }
        const std::string reason = "設定ファイル「" + ConfPath().toStdString() + "」のリンク先「" + target.toStdString() +
                                   "」は設定ファイルではありません（" + std::to_string(c.foreignLine) +
                                   " 行目が設定の行ではありません）。リンク先は読み書きしません。";
        EXPECT_EQ(ErrorOf([] { TTessellarReg reg; }), reason);
        EXPECT_EQ(ErrorOf([] { TOptionReg option; }), reason);
        TKeyStore store;
        // Commit is refused as well, so no path through the store reaches the foreign file, not
        // even one that never loaded it.
        store.WriteString(QStringLiteral("Settings"), QStringLiteral("Size"), QStringLiteral("30"));
        EXPECT_EQ(ErrorOf([&] { store.Commit(); }), "'" + ConfPath().toStdString() + "' の設定に失敗しました\r\n" + reason);
        EXPECT_TRUE(BytesOf(target) == c.target);
        EXPECT_TRUE(QFileInfo(ConfPath()).isSymLink());
    }
    // Nothing of ours is left beside either.
    EXPECT_EQ(FolderEntries(elsewhere), "target");
}

// ---- The file as QSettings writes and reads it ----------------------------


// Texts that exercise every escape of the format.
const QString TrickyTexts[] = {
    QStringLiteral("plain"),
    QStringLiteral(""),
    QStringLiteral(" leading"),
    QStringLiteral("trailing "),
    QStringLiteral("\ttab\t"),
    QStringLiteral("a, b"),
    QStringLiteral("semi;colon"),
    QStringLiteral("x=y"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("line\nbreak\r\n"),
    QStringLiteral("@ByteArray(not bytes)"),
    QStringLiteral("@@twice"),
    QStringLiteral("@"),
    QStringLiteral("\x01" "1a\x1f" "F"),
    QString::fromUtf8("nul\0after", 9),
    QString::fromUtf8("\x7f del"),
    QStringLiteral("/home/ユーザー/画像 フォルダ/夜景.png"),
    QStringLiteral("ﾃｽﾄ [Section] #hash %41 \\x41"),
    QString::fromUtf8("emoji \xf0\x9f\x8c\x88"),
    QStringLiteral("\a\b\f\v"),
};

// Values of other types, as other programs leave them.
std::vector<std::pair<QString, QVariant>> ForeignValues()
{
    // QSettings writes most of these with a type mark such as @ByteArray, @Rect or @Variant. The
    // plain number and the real are stored as bare digits and read back as text. rootKey has no
    // group and goes to the format's general section, and the key with several slashes stays
    // inside the group Other.
    return {
        {QStringLiteral("Other/bytes"), QByteArray("\x00\x01zz\xff", 5)},
        {QStringLiteral("Other/number"), 5},
        {QStringLiteral("Other/real"), 2.5},
        {QStringLiteral("Other/rect"), QRect(1, 2, 3, 4)},
        {QStringLiteral("Other/size"), QSize(5, 6)},
        {QStringLiteral("Other/point"), QPoint(7, 8)},
        {QStringLiteral("Other/list"), QStringList{QStringLiteral("a"), QStringLiteral("b c")}},
        {QStringLiteral("Other/variants"), QVariantList{1, QStringLiteral("x")}},
        {QStringLiteral("Other/when"), QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56), Qt::UTC)},
        {QStringLiteral("Other/colour"), QVariant::fromValue(QUuid(0x67c8770b, 0x44f1, 0x410a, 0xab, 0x9a, 0xf9, 0xb5, 0x44, 0x6f, 0x13, 0xee))},
        {QStringLiteral("Other/nothing"), QVariant()},
        {QStringLiteral("Other/deep/er/key"), QStringLiteral("nested")},
        {QStringLiteral("Other/key with spaces and 記号"), QStringLiteral("v")},
        {QStringLiteral("rootKey"), QStringLiteral("outside any group")},
    };
}

TEST_F(SettingsStore, FilesThatQSettingsWritesAreReadAndWrittenAsQSettingsDoes)
{
    ASSERT_TRUE(QDir().mkpath(OrbFolder()));
    const QString original = OrbFolder() + QStringLiteral("/original.conf");
    {
        QSettings writer(original, QSettings::IniFormat);
        int i = 0;
        // Each text is used twice: as a value, and in shortened form as part of a key, because
        // names are escaped by other rules than values. The empty text gets a name of its own,
        // since a key cannot be empty, and NUL is taken out of names.
        for (const QString& text : TrickyTexts) {
            writer.setValue(QStringLiteral("Texts/t%1").arg(i, 2, 10, QLatin1Char('0')), text);
            writer.setValue(QStringLiteral("Keys/%1").arg(text.isEmpty() ? QStringLiteral("empty") : text.left(12).remove(u'\0')),
                            QString::number(i));
            ++i;
        }
        for (const auto& [key, value] : ForeignValues())
            writer.setValue(key, value);
        writer.sync();
        ASSERT_EQ(writer.status(), QSettings::NoError);
    }
    const QByteArray bytes = BytesOf(original);
    const std::optional<TIniFile> parsed = TIniFile::Parse(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Text().toStdString(), bytes.toStdString()) << "a file QSettings wrote comes back byte for byte";

    // Every value reads as QSettings reads it: the same text, or "another type".
    // (Read from a copy: QSettings would answer from what it cached while writing.)
    const QString copy = OrbFolder() + QStringLiteral("/copy.conf");
    PutBytes(copy, bytes);
    QSettings reader(copy, QSettings::IniFormat);
    const QStringList keys = reader.allKeys();
    // Guards against a comparison that passes because nothing was listed: 21 texts, as many names
    // and 14 foreign values were stored, up to 56 keys.
    ASSERT_GT(keys.size(), 40);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<QByteArray> stored = parsed->Find(key);
        ASSERT_TRUE(stored.has_value());
        const QVariant value = reader.value(key);
        const std::optional<QString> text = IniStringValue(*stored);
        // IniStringValue gives nothing when the stored bytes are of another type than text. It has
        // to agree with QSettings in both directions: a typed value taken for text, or a text
        // taken for a typed value, would be as wrong as a different text.
        EXPECT_EQ(text.has_value(), value.typeId() == QMetaType::QString) << stored->toStdString();
        if (text && value.typeId() == QMetaType::QString) {
            EXPECT_EQ(*text, value.toString());
        }
    }

    // Changing values gives the file QSettings would write for the same change,
    // new groups and new names in existing groups alike.
    const QString changed = OrbFolder() + QStringLiteral("/changed.conf");
    PutBytes(changed, bytes);
    // A copy to change, which then gets the same changes as the file that QSettings rewrites.
    TIniFile ours = *parsed;
    {
        QSettings writer(changed, QSettings::IniFormat);
        int i = 0;
        for (const QString& text : TrickyTexts) {
            // Four situations for each text: a key that exists, two groups that are new, one of
            // which sorts before all others, and a new name in a group that exists. Together they
            // check where new lines are put as well as how they are escaped.
            const QString keys[] = {QStringLiteral("Texts/t%1").arg(i, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("Settings/n%1").arg(i), QStringLiteral("AAA/n%1").arg(i),
                                    QStringLiteral("Other/n%1").arg(i)};
            for (const QString& key : keys) {
                writer.setValue(key, text);
                // SetStored takes the bytes as they will stand in the file, so the text has to
                // pass through IniStoredString first to be escaped and quoted.
                ours.SetStored(key, IniStoredString(text));
            }
            ++i;
        }
        writer.sync();
        ASSERT_EQ(writer.status(), QSettings::NoError);
    }
    EXPECT_EQ(ours.Text(), BytesOf(changed));
}

TEST_F(SettingsStore, HandWrittenFilesReadAsQSettingsReadsThem)
{
    // Spellings that people and editors produce but QSettings itself would not write: values
    // before any header, a byte order mark with CRLF line ends, comments after a value, a name
    // without an equals sign, hexadecimal and octal escapes, a line continued by a backslash, a
    // quoted value over two lines, repeated names, and percent escapes in names and groups.
    const QByteArray files[] = {
        "Size = 12 \nMove=\t3\t\n",
        "\xef\xbb\xbf[Settings]\r\nSize=9\r\n",
        "[Settings]\nBmpFileName=\"a, b\" \nDllFileName=x ;comment\n;Size=99\nMove\nWeight=5\n",
        "[Settings]\nBmpFileName=\\x41\\101\\q\\\n\nImageFolderName=\"multi\nline\"\n",
        "[general]\nSize=1\n[%General]\nSize=2\n[Settings/Sub]\nx=3\n[Settings]\nSize=4\nSize=5\n",
        "[Settings]\nA=@Rect(1 2)\nB=@Rect(1 2 3 4)\nC=@@x\nD=@String(s)\nE=@Invalid()\nF=@Size(1)\nG=\"\"\nH=a,\n",
        "[Set%74ings]\nSi%U007Ae=6\n[Settings]\nk\\l=7\n",
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.toStdString());
        WriteConf(bytes);
        const std::optional<TIniFile> parsed = TIniFile::Parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        QSettings reader(ConfPath(), QSettings::IniFormat);
        ASSERT_EQ(reader.status(), QSettings::NoError);
        for (const QString& key : reader.allKeys()) {
            SCOPED_TRACE(key.toStdString());
            const std::optional<QByteArray> stored = parsed->Find(key);
            ASSERT_TRUE(stored.has_value());
            const QVariant value = reader.value(key);
            const std::optional<QString> text = IniStringValue(*stored);
            // Ends the test at a mismatch, because the text compared next would not exist.
            ASSERT_EQ(text.has_value(), value.typeId() == QMetaType::QString);
            if (text) {
                EXPECT_EQ(*text, value.toString());
            }
        }
    }
    // A group header without its bracket is damage, as QSettings says.
    EXPECT_FALSE(TIniFile::Parse("[Settings\nSize=1\n").has_value());
}

// ---- Neither a full temporary folder nor a full disk loses anything --------

TEST_F(SettingsStore, StoreNeedsNoTemporaryFolder)
{
    WriteConf("[Settings]\nSize=12\n");
    // A TMPDIR below a plain file: nothing can be made there.
    const QString blocker = dir_.path() + QStringLiteral("/not-a-folder");
    // A plain file where a folder is expected: any path below it fails for every user, root
    // included.
    PutBytes(blocker, "x");
    // qgetenv returns a null array for an unset variable and an empty one for an empty value; the
    // end of the test uses this to restore either state.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    setenv("TMPDIR", (blocker + QStringLiteral("/tmp")).toLocal8Bit().constData(), 1);
    {
        TTessellarReg reg;
        EXPECT_EQ(reg.Size, 12);
        reg.Move = 7;
        // Succeeds only if the save makes its new file somewhere other than the temporary folder.
        EXPECT_NO_THROW(reg.Close());
    }
    TTessellarReg again;
    EXPECT_EQ(again.Move, 7);
    again.Discard();
    if (oldTmp.isNull())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.constData(), 1);
}

using test::FileSizeLimit;

// A store of some size with another program's group and our three groups.
QByteArray SizeableStore()
{
    QByteArray text = "[BGM]\nFile=/music/曲.mp3\nFlag=1\n\n[Other]\n";
    // Makes key100 to key159. The last one, with "value number 59", is what later tests look up as
    // a sign that the other program's group is still complete.
    for (int i = 0; i < 60; ++i)
        text += "key" + QByteArray::number(100 + i) + "=@ByteArray(value number " + QByteArray::number(i) + ")\n";
    text += "\n[Settings]\nMove=4\nSize=12\n";
    return text;
}

TEST_F(SettingsStore, ShortWriteAtAnySizeKeepsTheOldBytesAndReportsTheError)
{
    const QByteArray old = SizeableStore();
    const std::string error = "'" + ConfPath().toStdString() + "' の設定に失敗しました";
    // The new file is longer than the old one; the write stops at each limit.
    for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(200), rlim_t(old.size() / 2), rlim_t(old.size())}) {
        SCOPED_TRACE(limit);
        WriteConf(old);
        // Save and Close take turns, since both can write and both have to report the failure and
        // leave the old bytes.
        for (const bool explicitSave : {false, true}) {
            TTessellarReg reg;
            reg.BmpFileName = QStringLiteral("a long path that makes the new file longer than the old one");
            std::string got;
            {
                // In force only during the write, so that the checks and the next WriteConf are
                // not limited themselves.
                FileSizeLimit full(limit);
                got = ErrorOf([&] {
                    if (explicitSave)
                        reg.Save();
                    else
                        reg.Close();
                });
            }
            EXPECT_EQ(got, error);
            EXPECT_EQ(ReadConf(), old);
            EXPECT_EQ(QDir(OrbFolder()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("Tessellar.conf")});
            // After a failed Save the record still holds its change. Without Discard the
            // destructor would now store it, with no limit in the way.
            reg.Discard();
        }
    }
    // Without the limit the same save goes through, keeping the rest.
    {
        // Shows that the failures above came from the limit and not from the value itself.
        TTessellarReg reg;
        reg.BmpFileName = QStringLiteral("now saved");
        EXPECT_NO_THROW(reg.Close());
    }
    const std::optional<TIniFile> now = TIniFile::Parse(ReadConf());
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->Find(QStringLiteral("Settings/BmpFileName")), QByteArray("now saved"));
    EXPECT_EQ(now->Find(QStringLiteral("Other/key159")), QByteArray("@ByteArray(value number 59)"));
    EXPECT_EQ(now->Find(QStringLiteral("BGM/File")), QStringLiteral("/music/曲.mp3").toUtf8());
}

TEST_F(SettingsStore, WriteBackThatChangesNothingWritesNothing)
{
    // The first pass writes the normalised defaults, so that the records loaded afterwards have
    // nothing left to add or to change.
    WriteConf("");
    {
        TTessellarReg reg;
        TOptionReg option;
        TBGMReg bgm;
    }
    const QByteArray normalised = ReadConf();
    ASSERT_FALSE(normalised.isEmpty());
    // Even a store that cannot take a single byte more loses nothing then.
    TTessellarReg reg;
    TOptionReg option;
    // With a limit of 0 any attempt to write a byte fails, so a Close without an exception shows
    // that none was made, not merely that the same bytes were written again.
    FileSizeLimit full(0);
    EXPECT_NO_THROW(reg.Close());
    EXPECT_NO_THROW(option.Close());
    EXPECT_EQ(ReadConf(), normalised);
}

// A child process of the test in a mount namespace of its own, where a small
// tmpfs stands for a nearly full disk; nothing it mounts outlives it.
// Returns the child's complaints, one a line; "SKIP: ..." when it may not.
std::string InFullFileSystem(const QString& mountPoint, qint64 fsKilobytes,
                             const std::function<std::string()>& body)
{
    // The child's results come back through this pipe as text, because test failures recorded in a
    // forked child never reach the parent's counters.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string result;
        // The new namespace begins as a copy whose mounts may still be shared with the original.
        // Making them private, from the root down, keeps the tmpfs from appearing in the rest of
        // the system.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            result = "SKIP: no private mount namespace (" + std::string(strerror(errno)) + ")";
        } else {
            const std::string options = "size=" + std::to_string(fsKilobytes) + "k";
            if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options.c_str()) != 0)
                result = "SKIP: cannot mount a tmpfs (" + std::string(strerror(errno)) + ")";
            else
                result = body();
        }
        const ssize_t ignored = write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        // Leaves without unwinding or exit handlers. Returning instead would run the rest of the
        // test a second time in the child and remove the temporary folder that the parent still
        // uses.
        _exit(0);
    }
    // The parent has to close its copy of the writing end, or the read below would never see the
    // end of the data.
    close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting for the child: a child with more text than the pipe holds
    // could not finish while nobody reads.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        result += "\nthe child died with signal " + std::to_string(WTERMSIG(status));
    return result;
}

// Fills the file system at path up to `leave` free bytes.
bool FillUpTo(const QString& path, qint64 leave)
{
    struct statvfs fs {};
    if (statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    // Counts the space open to ordinary users. With 8192 bytes free and 4096 to leave, 4096 bytes
    // are written; when no more is free than should be left, the filler stays empty.
    const qint64 freeBytes = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
    QFile filler(path + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const qint64 want = freeBytes - leave;
    if (want > 0)
        filler.write(QByteArray(want, 'f'));
    filler.close();
    return true;
}

TEST_F(SettingsStore, FullFileSystemKeepsTheOldBytesAndReportsTheError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // The sizes of the cases met on a full disk: a small store on 12 KB, a
    // large one on 28 KB, each with no, some and a page of room left.
    const struct {
        qint64 fsKilobytes;
        int foreignKeys;
        qint64 leave;
    } cases[] = {
        {12, 0, 0}, {12, 0, 100}, {12, 0, 4096}, {28, 200, 0}, {28, 200, 2000}, {28, 200, 8192}, {28, 200, 12288},
    };
    const QString mountPoint = dir_.path() + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    int failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fsKilobytes) + " KB, " + std::to_string(c.leave) + " bytes left");
        // The function runs in the forked child, so it returns its complaints as text instead of
        // using EXPECT, and the variables it sets do not reach this process.
        const std::string complaints = InFullFileSystem(mountPoint, c.fsKilobytes, [&]() -> std::string {
            setenv("XDG_CONFIG_HOME", QFile::encodeName(mountPoint).constData(), 1);
            // A full $TMPDIR is no obstacle either.
            setenv("TMPDIR", QFile::encodeName(mountPoint).constData(), 1);
            const QString conf = mountPoint + QStringLiteral("/Orb/Tessellar.conf");
            QDir().mkpath(mountPoint + QStringLiteral("/Orb"));
            QByteArray old = "[BGM]\nFile=/music/a.mp3\nFlag=1\n\n[Other]\n";
            // The keys run from k1000 on, so 200 of them end at k1199. The check after a save
            // looks up that last one as 999 + 200.
            for (int i = 0; i < c.foreignKeys; ++i)
                old += "k" + QByteArray::number(1000 + i) + "=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5) padding padding\n";
            old += "\n[Settings]\nSize=9\n";
            PutBytes(conf, old);
            if (!FillUpTo(mountPoint, c.leave))
                return "cannot fill the file system";
            std::string out;
            std::string error;
            try {
                TTessellarReg reg;
                if (reg.Size != 9)
                    out += "loaded Size " + std::to_string(reg.Size) + "\n";
                reg.BmpFileName = QString(300, u'p');
                reg.Close();
            } catch (const ERegistryError& e) {
                error = e.what();
            }
            const QByteArray now = BytesOf(conf);
            // Two outcomes are accepted: the save reports its error and the old bytes are intact,
            // or it reports success and everything is there. A failure without old bytes and a
            // success with missing values are both complaints.
            if (!error.empty()) {
                if (error != "'" + conf.toStdString() + "' の設定に失敗しました")
                    out += "error text: " + error + "\n";
                if (now != old)
                    out += "the old bytes are gone: " + std::to_string(now.size()) + " bytes now\n";
                // Not a complaint but a mark that the save failed. The parent counts it and takes
                // it out before it expects the remaining text to be empty.
                out += "FAILED-SAVE\n";
            } else {
                const std::optional<TIniFile> file = TIniFile::Parse(now);
                if (!file || file->Find(QStringLiteral("Settings/BmpFileName")) != QByteArray(300, 'p') ||
                    file->Find(QStringLiteral("BGM/File")) != QByteArray("/music/a.mp3") ||
                    (c.foreignKeys > 0 && !file->Find(QStringLiteral("Other/k%1").arg(999 + c.foreignKeys))))
                    out += "a save reported as done is incomplete\n";
            }
            const QStringList left = QDir(mountPoint + QStringLiteral("/Orb")).entryList(QDir::Files | QDir::Hidden);
            if (left != QStringList{QStringLiteral("Tessellar.conf")})
                out += "left in the folder: " + left.join(u' ').toStdString() + "\n";
            return out;
        });
        if (complaints.rfind("SKIP:", 0) == 0)
            GTEST_SKIP() << complaints;
        std::string rest = complaints;
        const std::string failed = "FAILED-SAVE\n";
        if (const size_t at = rest.find(failed); at != std::string::npos) {
            ++failures;
            rest.erase(at, failed.size());
        }
        EXPECT_EQ(rest, "");
        // With no room left a failure is required; with some room either outcome may be right.
        if (c.leave == 0) {
            EXPECT_NE(complaints.find(failed), std::string::npos) << "a save into a full file system fails";
        }
    }
    // Two cases leave no room at all, so at least two saves must have failed.
    EXPECT_GE(failures, 2);
}

// ---- Killed writers leave nothing behind; live ones are waited for --------


// A writer in a child process: saves Size again and again, or once when it
// is to stop itself at a step of the save.
pid_t StartWriter(const char* stopAt)
{
    // In the parent this returns the child's process number. The child never returns from the
    // function: it ends through _exit or is killed, so it cannot go on with the test.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // Names the step of the save at which the child stops itself. It is set in the child only, so
    // saves in the test process are not affected.
    if (stopAt)
        setenv("PRISMARA_STORE_STOP_AT", stopAt, 1);
    for (int i = 0;; ++i) {
        try {
            TTessellarReg reg;
            // Runs through 10 to 49, which is the range the tests expect after a killed writer.
            // The first save stores 10.
            reg.Size = 10 + i % 40;
            // Unique to this writer and save, so that every save writes.
            reg.BmpFileName = QStringLiteral("%1-%2-").arg(getpid()).arg(i) + QString(i % 200, u'b');
            reg.Close();
        } catch (...) {
            _exit(3);
        }
        if (stopAt)
            _exit(0);
    }
}

TEST_F(SettingsStore, KilledWritersLeaveNothingThatTheNextSaveDoesNotRemove)
{
    WriteConf(SizeableStore());
    // A fixed seed gives the same sequence of waiting times in each run.
    std::mt19937 random(12345);
    int litterSeen = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // Of four trials one stops at "written", one at "locked", and two are killed while saving
        // freely, after 2 to 22 milliseconds. In 40 trials that makes 10 stops at "written".
        const char* stopAt = trial % 4 == 0 ? "written" : trial % 4 == 1 ? "locked" : nullptr;
        const pid_t writer = StartWriter(stopAt);
        ASSERT_GT(writer, 0);
        int status = 0;
        if (stopAt) {
            // WUNTRACED makes waitpid return when the child has stopped, not only when it has
            // ended, so the kill hits exactly the chosen step.
            ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
            ASSERT_TRUE(WIFSTOPPED(status));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        }
        kill(writer, SIGKILL);
        // Collects the ended child, so that its process number is really free before the next save
        // judges what it left behind.
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        if (FolderEntries(OrbFolder()) != "Tessellar.conf")
            ++litterSeen;
        // The store is whole: the old file or one complete save.
        {
            TTessellarReg reg;
            // The value can come from the initial file (12), from a killed writer (10 to 49) or
            // from this loop's own save of 8 to 10. Anything else would mean a damaged or lost
            // store, such as one that was half written.
            EXPECT_GE(reg.Size, 8);
            EXPECT_LT(reg.Size, 50);
            EXPECT_EQ(TIniFile::Parse(ReadConf())->Find(QStringLiteral("Other/key159")),
                      QByteArray("@ByteArray(value number 59)"));
            reg.Size = 8 + trial % 3;
            EXPECT_NO_THROW(reg.Close());
        }
        // One successful save is enough to clear what the killed writer left.
        EXPECT_EQ(FolderEntries(OrbFolder()), "Tessellar.conf");
    }
    // Every stop after writing the temporary leaves one.
    EXPECT_GE(litterSeen, 10);
}

TEST_F(SettingsStore, SaveWaitsForALiveWriterAndLeavesItsTemporaryAlone)
{
    WriteConf("[Settings]\nSize=9\n");
    for (const char* stopAt : {"locked", "written"}) {
        SCOPED_TRACE(stopAt);
        const pid_t writer = StartWriter(stopAt);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
        ASSERT_TRUE(WIFSTOPPED(status));
        // Wakes the stopped writer from a second thread, because this thread will be waiting
        // inside Close by then. Without it the writer would keep its lock and the save could not
        // go on.
        std::thread wake([writer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(writer, SIGCONT);
        });
        {
            // Loads while the writer is stopped and changes Move only. Its save has to start from
            // the file the writer leaves, or the writer's Size would be lost.
            TTessellarReg reg;
            reg.Move = 6;
            EXPECT_NO_THROW(reg.Close());
        }
        wake.join();
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the live writer finished its save";
        TTessellarReg reg;
        EXPECT_EQ(reg.Move, 6);
        // The writer's first save stores 10 + 0 = 10, and this record did not change Size, so the
        // 10 stays beside its own Move=6.
        EXPECT_EQ(reg.Size, 10) << "the writer's own change is kept too";
        reg.Discard();
        EXPECT_EQ(FolderEntries(OrbFolder()), "Tessellar.conf");
    }
}

// A QSettings lock file as QLockFile writes it, for a process that has ended.
void PutDeadLock(const QString& path)
{
    // The lock is taken in a child that leaves through _exit, so QLockFile's destructor, which
    // would remove the file, does not run. What remains is a real lock file that names a process
    // which no longer exists.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile dead(path);
        _exit(dead.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // Waiting also collects the child; until then its process number would still be in use and the
    // lock could pass as a live one.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(path));
}

TEST_F(SettingsStore, LeftoversOfEarlierVersionsGoOnlyWhenTheirLockFileProvesThemOurs)
{
    WriteConf("[Settings]\nSize=9\n");
    const QString conf = ConfPath();
    auto save = [] {
        TTessellarReg reg;
        // Alternates between 5 and 6, so that each call has a change to write and no save is
        // skipped.
        reg.Move = reg.Move == 5 ? 6 : 5;
        reg.Close();
    };
    // A temporary of QTemporaryFile with its lock file, the lock file of the
    // store, and names that merely look like them.
    PutBytes(conf + QStringLiteral(".Ab12Cd"), "[Settings]\nSize=1");
    // This one has no lock file beside it, and the next one has a file with the lock's name that
    // holds plain text. Neither proves who made the temporary, so both must still be there at the
    // end.
    PutBytes(conf + QStringLiteral(".zz99ZZ"), "no lock of its own");
    PutBytes(conf + QStringLiteral(".Qq11Qq"), "a lock of the user's");
    PutBytes(conf + QStringLiteral(".Qq11Qq.lock"), "my notes\n");
    // A live process holding the locks may still be writing.
    {
        // The test process holds these locks itself, which makes them live ones while the first
        // save runs.
        QLockFile live(conf + QStringLiteral(".lock"));
        ASSERT_TRUE(live.tryLock(0));
        QLockFile liveTemporary(conf + QStringLiteral(".Ab12Cd.lock"));
        ASSERT_TRUE(liveTemporary.tryLock(0));
        save();
        EXPECT_EQ(FolderEntries(OrbFolder()), "Tessellar.conf Tessellar.conf.Ab12Cd Tessellar.conf.Ab12Cd.lock "
                                              "Tessellar.conf.Qq11Qq Tessellar.conf.Qq11Qq.lock Tessellar.conf.lock "
                                              "Tessellar.conf.zz99ZZ");
    }
    // Locks whose processes died are stale, and prove their temporary ours.
    PutDeadLock(conf + QStringLiteral(".lock"));
    PutDeadLock(conf + QStringLiteral(".Ab12Cd.lock"));
    PutDeadLock(conf + QStringLiteral(".Zz00Zz.lock")); // its temporary is gone
    save();
    // Gone are the store's dead lock, the temporary Ab12Cd with its lock, and the lock Zz00Zz
    // whose temporary no longer existed.
    EXPECT_EQ(FolderEntries(OrbFolder()), "Tessellar.conf Tessellar.conf.Qq11Qq Tessellar.conf.Qq11Qq.lock "
                                          "Tessellar.conf.zz99ZZ");
}

// What a user keeps beside the store, under names that begin with the
// store's, survives every kind of save: one that changes values, a dialog's
// Save, and a saver's write-back that changes nothing.
TEST_F(SettingsStore, UsersFilesBesideTheStoreSurviveEverySave)
{
    const QStringList names = {
        QStringLiteral("Tessellar.conf.backup"),        QStringLiteral("Tessellar.conf.200101"),
        QStringLiteral("Tessellar.conf.save12"),        QStringLiteral("Tessellar.conf.new-mine01"),
        QStringLiteral("Tessellar.conf.new-ABCDEF"),    QStringLiteral("Tessellar.conf.lock"),
        QStringLiteral("Tessellar.conf.Ab12Cd.lock"),   QStringLiteral("Tessellar.conf.prismara-new-mine"),
        QStringLiteral("Tessellar.conf.bak"),           QStringLiteral("Tessellar.conf~"),
    };
    const QString folder = OrbFolder();
    WriteConf("[Settings]\nSize=9\n");
    // Each file holds its own name, so a file that was replaced by another would be noticed as
    // well as a missing one.
    auto content = [](const QString& name) { return "kept: " + name.toUtf8() + "\n"; };
    for (const QString& name : names)
        PutBytes(folder + u'/' + name, content(name));
    // A link of the user's under our own temporaries' name: neither the link
    // nor what it points to is ours.
    PutBytes(folder + QStringLiteral("/pointed-at"), "kept");
    ASSERT_EQ(::symlink("pointed-at", QFile::encodeName(folder + QStringLiteral("/Tessellar.conf.prismara-new-Ab12Cd"))
                                          .constData()),
              0);
    // The order matters: the first two saves leave the groups of both records complete and
    // normalised, and only then does the third really change nothing.
    const struct {
        const char* name;
        std::function<void()> save;
    } saves[] = {
        {"a change", [] { TTessellarReg reg; reg.Size = reg.Size + 1; reg.Close(); }},
        {"a dialog's OK", [] { TOptionReg option; option.Rotate = 7; option.Save(); option.Close(); }},
        {"a write-back that changes nothing", [] { TTessellarReg reg; TOptionReg option; reg.Close(); option.Close(); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        EXPECT_NO_THROW(save.save());
        for (const QString& name : names)
            EXPECT_TRUE(BytesOf(folder + u'/' + name) == content(name)) << name.toStdString();
        // The name matches the store's own temporaries but is a link, so it has to stay, and the
        // file it points to must not be emptied or removed through it.
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Tessellar.conf.prismara-new-Ab12Cd")).isSymLink());
        EXPECT_EQ(BytesOf(folder + QStringLiteral("/pointed-at")), QByteArray("kept"));
    }
}

// ---- The write-back keeps what other writers stored -----------------------

TEST_F(SettingsStore, WriteBackKeepsValuesAnotherWriterStoredSinceTheLoad)
{
    // A field is written when its holder changed it, or when its normalised form differs from the
    // stored text and nobody else has replaced that text meanwhile. With "+9" stored and nothing
    // else done, "9" is written; if another writer put 12 there, 12 stays.
    const struct {
        const char* name;
        const char* before;   // in the store when the record loads; "" missing
        const char* other;    // what another writer stores meanwhile; "" nothing
        int recordSize;       // what the record's holder sets; 0 nothing
        const char* after;
    } cases[] = {
        {"another writer's change stays", "8", "12", 0, "12"},
        {"the record's own change wins", "8", "12", 20, "20"},
        {"the record's change reaches the store", "8", "", 20, "20"},
        {"nothing changed: written normalised", "+9", "", 0, "9"},
        {"normalised value gives way to a change", "+9", "12", 0, "12"},
        {"a missing value is written", "", "", 0, "8"},
        {"a value added meanwhile stays", "", "12", 0, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConf(*c.before ? "[Settings]\nSize=" + QByteArray(c.before) + "\nMove=4\n" : QByteArray("[Settings]\nMove=4\n"));
        // Loads before the other writer acts, so it holds the older value. Its reset below is the
        // write-back under test.
        auto reg = std::make_unique<TTessellarReg>();
        if (*c.other) {
            TTessellarReg other;
            other.Size = QByteArray(c.other).toInt();
            other.Save();
            // The other record has stored its values by Save; Discard keeps its destructor from
            // adding a second write.
            other.Discard();
        }
        if (c.recordSize)
            reg->Size = c.recordSize;
        reg->FileType = ftRandomImage;
        reg.reset();
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QString::fromLatin1(c.after));
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Move")), QStringLiteral("4"));
    }

    // The saver's FileType := 1 after a failed set-up is its own change.
    WriteConf("[Settings]\nFileType=2\nSize=8\n");
    {
        // Loads FileType=2, then sets it to 1 after the dialog has stored its Size. Each record's
        // own change is kept, and the saver's old Size of 8 does not come back.
        TTessellarReg saver;
        {
            TTessellarReg dialog;
            dialog.Size = 12;
            dialog.Close();
        }
        saver.FileType = ftRandomImage;
    }
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("FileType")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QStringLiteral("12"));

    // The other two records alike.
    WriteConf("[Option]\nRotate=5\n\n[BGM]\nFlag=0\n");
    {
        // The outer records load 5 and false, the inner ones then store 9 and true. When the outer
        // ones end unchanged, their older values must not return.
        TOptionReg option;
        TBGMReg bgm;
        {
            TOptionReg otherOption;
            otherOption.Rotate = 9;
            otherOption.Save();
            TBGMReg otherBgm;
            otherBgm.Flag = true;
            otherBgm.Save();
        }
    }
    EXPECT_EQ(Stored(QStringLiteral("Option"), QStringLiteral("Rotate")), QStringLiteral("9"));
    EXPECT_EQ(Stored(QStringLiteral("BGM"), QStringLiteral("Flag")), QStringLiteral("1"));
}

// OK and Update write what the dialog changed and keep what another writer
// stored since the dialog loaded (the second of two dialogs used to revert
// the first's values).
TEST_F(SettingsStore, ExplicitSaveWritesTheChangesAndKeepsAnotherWritersValues)
{
    const struct {
        const char* name;
        int first;   // what the first dialog stores for Size; 0 nothing
        int second;  // what the second one sets; 0 nothing
        const char* size;
        const char* move;
    } cases[] = {
        {"the first dialog's value stays", 12, 0, "12", "6"},
        {"both changed it: the later OK wins", 12, 20, "20", "6"},
        {"only the second changed it", 0, 20, "20", "6"},
        {"neither changed it", 0, 0, "8", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConf("[Settings]\nSize=8\nMove=3\n");
        // Both load Size=8 and Move=3 before either saves, like two dialogs open at once. The
        // second always sets Move to 6, so that value is expected in each case.
        TTessellarReg first;
        TTessellarReg second;
        if (c.first) {
            first.Size = c.first;
            first.Save();
        }
        second.Move = 6;
        if (c.second)
            second.Size = c.second;
        second.Save();
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QString::fromLatin1(c.size));
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Move")), QString::fromLatin1(c.move));
        // The dialogs close (OK, or Cancel after Update) in either order:
        // nothing either of them saved is undone.
        first.Close();
        // The first still holds Move=3 and perhaps Size=12. The 3 was never its change, and the 12
        // has counted as stored since its Save, so neither is written over the second one's 6 and
        // 20.
        second.Close();
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QString::fromLatin1(c.size));
        EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Move")), QString::fromLatin1(c.move));
    }

    // A later change by another writer survives a dialog's second Update and
    // its Cancel.
    WriteConf("[Settings]\nSize=8\nMove=3\n");
    // Keeps Move=3 from its load while the other record stores 7. The second Save and the Close
    // find no change of its own in Move and leave the 7.
    TTessellarReg dialog;
    dialog.Size = 16;
    dialog.Save();
    {
        TTessellarReg other;
        other.Move = 7;
        other.Close();
    }
    dialog.Save();
    dialog.Close();
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QStringLiteral("16"));
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Move")), QStringLiteral("7"));

    // The other two records alike.
    WriteConf("[Option]\nRotate=5\nXY=0\n\n[BGM]\nFlag=0\nFile=a.mp3\n");
    {
        // The pairs change different fields of one group, so the group must be merged value by
        // value and not written as a whole from the later record.
        TOptionReg firstOption;
        TOptionReg secondOption;
        TBGMReg firstMusic;
        TBGMReg secondMusic;
        firstOption.Rotate = 9;
        firstOption.Save();
        secondOption.XY = 2;
        secondOption.Save();
        firstMusic.Flag = true;
        firstMusic.Save();
        secondMusic.File = QStringLiteral("b.mp3");
        secondMusic.Save();
    }
    EXPECT_EQ(Stored(QStringLiteral("Option"), QStringLiteral("Rotate")), QStringLiteral("9"));
    EXPECT_EQ(Stored(QStringLiteral("Option"), QStringLiteral("XY")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("BGM"), QStringLiteral("Flag")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("BGM"), QStringLiteral("File")), QStringLiteral("b.mp3"));
}

// ---- What nobody changed goes back as it was read ---------------------------

// Stored texts that a fresh write would spell otherwise: the bytes after a
// NUL (where the text ends), bytes that are not UTF-8, the escapes and quotes
// of a hand-edited file. The records read each as a text; neither the
// write-back at their end, nor Save (OK, Update), nor both, changes a byte of
// it, while the values they do normalise or add are still written.
TEST_F(SettingsStore, ValuesTheRecordsLeftAloneGoBackByteForByte)
{
    // The character a decoder puts in place of bytes that are not valid UTF-8. Writing such a text
    // back would store the encoded replacement and lose the original byte.
    const QChar replacement(0xFFFD);
    // The single byte e9 reads as one replacement character, the two bytes of the cut sequence as
    // two. In the hand-written escape \x41 is hexadecimal for A and \102 octal for B.
    const struct {
        const char* name;
        QByteArray stored;
        QString reads;
    } cases[] = {
        {"a NUL and the rest after it", "@String(/pictures/a.png\\0.old)", QStringLiteral("/pictures/a.png")},
        {"bytes that are not UTF-8", "/pictures/caf\xe9.png",
         QStringLiteral("/pictures/caf") + replacement + QStringLiteral(".png")},
        {"a UTF-8 sequence cut short", "/pictures/\xe7\x94.png",
         QStringLiteral("/pictures/") + QString(2, replacement) + QStringLiteral(".png")},
        {"a hand-written escape", "/pictures/\\x41\\102.png", QStringLiteral("/pictures/AB.png")},
        {"quotes around a plain text", "\"/pictures/b.png\"", QStringLiteral("/pictures/b.png")},
    };
    // Save without a write-back, a write-back without Save, both in turn, and two saves. The
    // second write of a record could otherwise take its own text for a change.
    enum class Ending { WriteBack, Save, SaveThenWriteBack, SaveTwice };
    for (const auto& c : cases) {
        for (const Ending ending : {Ending::WriteBack, Ending::Save, Ending::SaveThenWriteBack, Ending::SaveTwice}) {
            SCOPED_TRACE(std::string(c.name) + ", ending " + std::to_string(static_cast<int>(ending)));
            // Size=+9 and Flag=+1 need normalising, so both groups really are written. The odd
            // texts thus survive a write and not merely its absence.
            WriteConf("[BGM]\nFile=" + c.stored + "\nFlag=+1\n\n[Settings]\nBmpFileName=" + c.stored +
                      "\nImageFolderName=" + c.stored + "\nSize=+9\n");
            {
                TTessellarReg reg;
                TBGMReg bgm;
                EXPECT_EQ(reg.BmpFileName, c.reads);
                EXPECT_EQ(reg.ImageFolderName, c.reads);
                EXPECT_EQ(bgm.File, c.reads);
                reg.Move = 5;
                // Both records are ended through their common base, so each kind of ending is
                // applied to both in the same way.
                for (TStoredRecord* record : {static_cast<TStoredRecord*>(&reg), static_cast<TStoredRecord*>(&bgm)}) {
                    if (ending != Ending::WriteBack)
                        record->Save();
                    if (ending == Ending::SaveTwice)
                        record->Save();
                    if (ending == Ending::Save || ending == Ending::SaveTwice)
                        record->Discard();
                    else
                        record->Close();
                }
            }
            const std::optional<TIniFile> now = TIniFile::Parse(ReadConf());
            ASSERT_TRUE(now.has_value());
            EXPECT_EQ(now->Find(QStringLiteral("Settings/BmpFileName")), c.stored);
            EXPECT_EQ(now->Find(QStringLiteral("Settings/ImageFolderName")), c.stored);
            EXPECT_EQ(now->Find(QStringLiteral("BGM/File")), c.stored);
            // What the records changed, normalised or added is written.
            EXPECT_EQ(now->Find(QStringLiteral("Settings/Move")), QByteArray("5"));
            EXPECT_EQ(now->Find(QStringLiteral("Settings/Size")), QByteArray("9"));
            EXPECT_EQ(now->Find(QStringLiteral("Settings/DllFileName")), QByteArray(""));
            EXPECT_EQ(now->Find(QStringLiteral("BGM/Flag")), QByteArray("1"));
        }
    }

    // A value the record did change is written as its new text.
    WriteConf("[Settings]\nBmpFileName=/pictures/caf\xe9.png\n");
    {
        TTessellarReg reg;
        reg.BmpFileName = QStringLiteral("/pictures/new.png");
        reg.Save();
        reg.Close();
    }
    EXPECT_EQ(TIniFile::Parse(ReadConf())->Find(QStringLiteral("Settings/BmpFileName")),
              QByteArray("/pictures/new.png"));
}

// ---- The writer keeps to the reader's size limit ----------------------------

// Our three groups as our writer writes them, with another program's group
// padded so that the whole file is `size` bytes.
QByteArray PaddedStore(const QByteArray& ours, qint64 size)
{
    std::optional<TIniFile> file = TIniFile::Parse(ours);
    if (!file)
        return {};
    // The empty padding goes in first, so that its name, and a header if the group is new, are
    // already counted. The rest is then exactly the number of bytes missing. An x needs no escape,
    // so each one adds a single byte.
    file->SetStored(QStringLiteral("Other/padding"), QByteArray());
    const qint64 rest = size - file->Text().size();
    // The text is already longer than wanted. The empty result is caught by the caller's check
    // that the store is not empty.
    if (rest < 0)
        return {};
    file->SetStored(QStringLiteral("Other/padding"), QByteArray(rest, 'x'));
    return file->Text();
}

TEST_F(SettingsStore, NoSaveMakesAFileTheReaderRefuses)
{
    // Every value of ours, as the records write them.
    {
        TTessellarReg reg;
        TOptionReg option;
        TBGMReg bgm;
    }
    const QByteArray ours = ReadConf();
    ASSERT_FALSE(ours.isEmpty());
    // The same without the group "Settings", and what the write-back of the
    // settings record makes of that once it is padded to the limit.
    TIniFile others;
    std::vector<std::pair<QString, QByteArray>> settings;
    QString group;
    // Splits the written file into the values of [Settings] and all the others. The stored bytes
    // are passed on as they stand, so their escapes are not applied twice.
    for (const QByteArray& line : ours.split('\n')) {
        if (line.startsWith('[')) {
            group = QString::fromUtf8(line.mid(1, line.size() - 2));
        } else if (const qsizetype equals = line.indexOf('='); equals > 0) {
            const QString key = group + u'/' + QString::fromUtf8(line.left(equals));
            if (group == QStringLiteral("Settings"))
                settings.emplace_back(key, line.mid(equals + 1));
            else
                others.SetStored(key, line.mid(equals + 1));
        }
    }
    // The settings record stores 14 values; a field added to it has to be counted here.
    ASSERT_EQ(settings.size(), 14u);
    const QByteArray withoutSettings = others.Text();
    // Works out the file that the write-back would make, to know the size its error message has to
    // name.
    std::optional<TIniFile> grown = TIniFile::Parse(PaddedStore(withoutSettings, KeyStoreSizeLimit));
    ASSERT_TRUE(grown.has_value());
    for (const auto& [key, stored] : settings)
        grown->SetStored(key, stored);
    const auto tooLarge = [this](qint64 size) {
        return "'" + ConfPath().toStdString() + "' の設定に失敗しました\r\n書き込むと設定ファイル「" +
               ConfPath().toStdString() + "」は " + std::to_string(size) +
               " バイトになります。読み込めるファイルは 1048576 バイトまでです。";
    };
    ASSERT_EQ(KeyStoreSizeLimit, 1048576);
    // From the defaults, Size 8 to 9 keeps the length, ImageChangeTime 60 to 5 takes one byte
    // away, and Size 8 to 12 adds one. At the limit of 1048576 the last would give 1048577 and is
    // refused; from 1048575 it just fits.
    const struct {
        const char* name;
        QByteArray store;
        std::function<void(TTessellarReg&)> change;
        bool save;               // Save (OK, Update); else the write-back
        std::string error;       // "" none
        bool written;
    } cases[] = {
        {"at the limit, nothing changed: the write-back", PaddedStore(ours, KeyStoreSizeLimit),
         [](TTessellarReg&) {}, false, "", false},
        {"at the limit, nothing changed: OK", PaddedStore(ours, KeyStoreSizeLimit), [](TTessellarReg&) {}, true, "",
         false},
        {"at the limit, a change of the same length", PaddedStore(ours, KeyStoreSizeLimit),
         [](TTessellarReg& r) { r.Size = 9; }, true, "", true},
        {"at the limit, a change that shortens", PaddedStore(ours, KeyStoreSizeLimit),
         [](TTessellarReg& r) { r.ImageChangeTime = 5; }, false, "", true},
        {"at the limit, one byte more: OK", PaddedStore(ours, KeyStoreSizeLimit),
         [](TTessellarReg& r) { r.Size = 12; }, true, tooLarge(KeyStoreSizeLimit + 1), false},
        {"at the limit, one byte more: the write-back", PaddedStore(ours, KeyStoreSizeLimit),
         [](TTessellarReg& r) { r.Size = 12; }, false, tooLarge(KeyStoreSizeLimit + 1), false},
        {"a byte below it, one byte more", PaddedStore(ours, KeyStoreSizeLimit - 1),
         [](TTessellarReg& r) { r.Size = 12; }, true, "", true},
        {"at the limit without our settings: the write-back adds them",
         PaddedStore(withoutSettings, KeyStoreSizeLimit), [](TTessellarReg&) {}, false,
         tooLarge(grown->Text().size()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.store.isEmpty());
        WriteConf(c.store);
        {
            TTessellarReg reg;
            c.change(reg);
            EXPECT_EQ(ErrorOf([&] {
                          if (c.save)
                              reg.Save();
                          else
                              reg.Close();
                      }),
                      c.error.empty() ? "(no error)" : c.error);
            // A refused change is still in the record; Discard keeps the destructor from trying it
            // again.
            reg.Discard();
        }
        const QByteArray after = ReadConf();
        if (c.written)
            EXPECT_NE(after, c.store);
        else
            EXPECT_EQ(after, c.store) << "the old bytes stay";
        EXPECT_LE(after.size(), KeyStoreSizeLimit);
        EXPECT_EQ(QDir(OrbFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tessellar.conf")});
        // Still readable, with the other program's group as it was.
        EXPECT_EQ(ErrorOf([] { TTessellarReg reg; reg.Discard(); }), "(no error)");
        const std::optional<TIniFile> file = TIniFile::Parse(after);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->Find(QStringLiteral("Other/padding")), TIniFile::Parse(c.store)->Find(QStringLiteral("Other/padding")));
    }
}

TEST(ParseInteger, StrictDecimalWithinThirtyTwoBits)
{
    // One sign and leading zeros are accepted; spaces, exponents, hexadecimal forms, fractions and
    // full-width digits are not. The smallest value is spelled -2147483647 - 1 because the literal
    // 2147483648 does not fit an int before the minus is applied.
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
