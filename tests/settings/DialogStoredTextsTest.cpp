// Paths in the store that the dialogs show but the user never edits: OK and
// Update leave their stored bytes exactly as they were, also where the text
// the box shows cannot carry them (a NUL and what follows, bytes that are not
// UTF-8, more characters than a box takes), or refuse with a message and
// write nothing.

#include "DialogTestSupport.h"

#include "settings/IniFile.h"
#include "settings/UBGMDlg.h"
#include "settings/USetting.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace prismara::test {
namespace {

class DialogStoredTexts : public DialogTest {
protected:
    void WriteStore(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ConfPath()).path()));
        QFile file(ConfPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray StoreBytes() const
    {
        QFile file(ConfPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<QByteArray> StoredBytes(const char* key) const
    {
        const std::optional<TIniFile> file = TIniFile::Parse(StoreBytes());
        return file ? file->Find(QString::fromLatin1(key)) : std::nullopt;
    }
};

TEST_F(DialogStoredTexts, PathsNobodyEditedGoBackAsTheyWereStored)
{
    const QByteArray picture = QFile::encodeName(WritePng(QStringLiteral("a.png"), 64, 64));
    const QByteArray folder = QFile::encodeName(FilePath(QStringLiteral("pictures")));
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder)));
    const QByteArray notUtf8 = QFile::encodeName(FilePath(QString())) + "/caf\xe9.png";
    const struct {
        const char* name;
        QByteArray store;      // the whole file
        const char* key;       // the path that must survive
        QByteArray stored;     // its bytes
        bool music;            // the music dialog, else the settings dialog
    } cases[] = {
        {"a picture file with a NUL, the file before it exists",
         "[Settings]\nFileType=2\nBmpFileName=@String(" + picture + "\\0.old)\n", "Settings/BmpFileName",
         "@String(" + picture + "\\0.old)", false},
        {"a picture file that is not UTF-8, the random picture chosen",
         "[Settings]\nFileType=1\nBmpFileName=" + notUtf8 + "\n", "Settings/BmpFileName", notUtf8, false},
        {"a picture folder with a NUL, the folder before it exists",
         "[Settings]\nFileType=3\nImageFolderName=@String(" + folder + "\\0x)\n", "Settings/ImageFolderName",
         "@String(" + folder + "\\0x)", false},
        {"a plug-in that is not UTF-8, the basic conversion chosen",
         "[Settings]\nTransType=1\nDllFileName=/plugins/\xff\xfe.so\n", "Settings/DllFileName",
         "/plugins/\xff\xfe.so", false},
        {"more characters than a box takes", "[Settings]\nFileType=1\nBmpFileName=" + QByteArray(40000, 'x') + "\n",
         "Settings/BmpFileName", QByteArray(40000, 'x'), false},
        {"a music file that is not UTF-8, the music off", "[BGM]\nFlag=0\nFile=/music/\xe9t\xe9.mp3\n", "BGM/File",
         "/music/\xe9t\xe9.mp3", true},
    };
    for (const auto& c : cases) {
        for (const char* button : {"OK", "Update"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + button);
            boxes.clear();
            defaults.clear();
            WriteStore(c.store);
            {
                std::unique_ptr<QDialog> d;
                if (c.music)
                    d = std::make_unique<TfrmBGM>();
                else
                    d = std::make_unique<TfrmSetting>();
                d->show();
                Click(*d, c.music ? (std::string(button) == "OK" ? "bbnOk" : "bbnReg")
                                  : (std::string(button) == "OK" ? "bbnOK" : "bbnUpdate"));
                EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front());
                EXPECT_TRUE(defaults.empty()) << (defaults.empty() ? "" : defaults.front());
                EXPECT_EQ(StoredBytes(c.key), c.stored);
                // The other values were written by the button.
                EXPECT_TRUE(StoredBytes(c.music ? "BGM/Flag" : "Settings/Size").has_value());
            }
            // And the dialog's end (Cancel after Update) writes it back so too.
            EXPECT_EQ(StoredBytes(c.key), c.stored);
        }
    }
}

// Where the path the box shows is to be used (the picture file chosen), a
// path that is not UTF-8 cannot be found: OK refuses, and nothing is written.
TEST_F(DialogStoredTexts, APathThatCannotBeShownIsRefusedWhenItIsUsed)
{
    const QByteArray picture = QFile::encodeName(FilePath(QString())) + "/caf\xe9.png";
    // The picture is there, under its own bytes.
    const QByteArray made = QFile::encodeName(WritePng(QStringLiteral("made.png"), 64, 64));
    ASSERT_EQ(std::rename(made.constData(), picture.constData()), 0);
    const QByteArray store = "[Settings]\nFileType=2\nBmpFileName=" + picture + "\nSize=+9\n";
    WriteStore(store);
    {
        auto d = std::make_unique<TfrmSetting>();
        d->show();
        Click(*d, "bbnOK");
        EXPECT_EQ(boxes, std::vector<std::string>{"ファイルが見つかりません"});
        EXPECT_EQ(StoreBytes(), store);
        Click(*d, "bbnCancel");
    }
    // Cancel writes back what the dialog normalised, the path as it was.
    EXPECT_EQ(StoredBytes("Settings/BmpFileName"), picture);
    EXPECT_EQ(StoredBytes("Settings/Size"), QByteArray("9"));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_EQ(::unlink(picture.constData()), 0);
}

// A path the user does edit is written as the box holds it.
TEST_F(DialogStoredTexts, AnEditedPathIsWrittenAsTyped)
{
    WriteStore("[Settings]\nFileType=1\nBmpFileName=/pictures/caf\xe9.png\n\n[BGM]\nFlag=0\nFile=/music/\xe9.mp3\n");
    {
        TfrmSetting d;
        d.show();
        Find<QLineEdit>(d, "edtBmpFile")->setText(QStringLiteral("/pictures/café.png"));
        Click(d, "bbnOK");
    }
    {
        TfrmBGM d;
        d.show();
        Find<QLineEdit>(d, "edtBGM")->setText(QStringLiteral("/music/été.mp3"));
        Click(d, "bbnOk");
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(defaults.empty());
    EXPECT_EQ(StoredBytes("Settings/BmpFileName"), QStringLiteral("/pictures/café.png").toUtf8());
    EXPECT_EQ(StoredBytes("BGM/File"), QStringLiteral("/music/été.mp3").toUtf8());
}

} // namespace
} // namespace prismara::test
