// The background-music dialog driven by its controls' names against the real
// key store in a folder of each test's own, with real files for the media
// framework to open.

#include "DialogTestSupport.h"

#include "settings/UBGMDlg.h"

#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace prismara::test {
namespace {

// Opens the dialog, works its controls by object name and compares what they show with the key
// store. Values a test wants shown are stored before Open(). Accepting with music on checks the
// file first: one that cannot be played adds a message to boxes, leaves the window open and writes
// nothing at that moment. With music off the name is stored unchecked. After a refusal the dialog
// goes back to its old name but keeps music on, and that record reaches the store once the dialog
// is closed.
class DialogMusic : public DialogTest {
protected:
    // Shown without a modal loop, so the test goes on clicking while the window is open. The
    // caller owns the dialog, and leaving the scope destroys it.
    std::unique_ptr<TfrmBGM> Open()
    {
        auto dialog = std::make_unique<TfrmBGM>();
        dialog->show();
        return dialog;
    }
    static QLineEdit* File(QWidget& d) { return Find<QLineEdit>(d, "edtBGM"); }
    static QRadioButton* Radio(QWidget& d, const char* name) { return Find<QRadioButton>(d, name); }
    // The whole message text, so the tests also pin the file name exactly as it was typed,
    // brackets included.
    static std::string CannotPlay(const QString& file) { return "[" + file.toStdString() + "]は再生できません。"; }
};

TEST_F(DialogMusic, OpensSilentWithAnEmptyDisabledFileBox)
{
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("BGMに関する設定"));
    EXPECT_TRUE(Radio(*d, "rdbSilent")->isChecked());
    EXPECT_FALSE(Radio(*d, "rdbBGM")->isChecked());
    EXPECT_EQ(File(*d)->text(), QString());
    EXPECT_FALSE(File(*d)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*d, "bbnBGM")->isEnabled());
    // A window of fixed size would have equal minimum and maximum sizes.
    EXPECT_EQ(d->minimumSize() == d->maximumSize(), false) << "the window is resizable";
    struct Control {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Control controls[] = {
        {"rdbBGM", "BGMあり(&M)", "実行中に指定したﾌｧｲﾙを再生します。"},
        {"bbnBGM", "参照(&R)...", "ﾀﾞｲｱﾛｸﾞからBGMﾌｧｲﾙを選択します。"},
        {"rdbSilent", "BGMなし(&S)", "無音で実行します。"},
        {"bbnOk", "了解(&O)", "現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します"},
        {"bbnCancel", "ｷｬﾝｾﾙ(&C)", "現在の値を破棄して終了します。"},
        {"bbnReg", "更新(&A)", "現在の値をﾚｼﾞｽﾄﾘに書き込みます。"},
    };
    for (const Control& c : controls) {
        auto* button = Find<QAbstractButton>(*d, c.name);
        // Stops before the pointer is used if no control has that name.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint));
    }
    EXPECT_EQ(File(*d)->toolTip(), QStringLiteral("BGMﾌｧｲﾙを指定して下さい。"));
    // The default button is the one that Enter presses in a Qt dialog.
    EXPECT_TRUE(Find<QPushButton>(*d, "bbnOk")->isDefault());
}

TEST_F(DialogMusic, ShowsTheStoredChoice)
{
    Store("BGM", "Flag", "1");
    Store("BGM", "File", "/music/song.mp3");
    auto d = Open();
    EXPECT_TRUE(Radio(*d, "rdbBGM")->isChecked());
    EXPECT_EQ(File(*d)->text(), QStringLiteral("/music/song.mp3"));
    EXPECT_TRUE(File(*d)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*d, "bbnBGM")->isEnabled());
    // The file box and the browse button follow the radio buttons at once, without anything being
    // stored.
    Click(*d, "rdbSilent");
    EXPECT_FALSE(File(*d)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*d, "bbnBGM")->isEnabled());
}

TEST_F(DialogMusic, MusicOffStoresAnyTextUnchecked)
{
    for (const QString& text : {QStringLiteral("/no/such/file.mid"), QString(), QStringLiteral("ただの文字")}) {
        {
            auto d = Open();
            // The box is disabled while music is off, so a user could not type here; setText()
            // works regardless.
            File(*d)->setText(text);
            Click(*d, "bbnOk");
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->result(), QDialog::Accepted);
        }
        EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("0"));
        // Each pass overwrites the name left by the one before, so the empty text shows that a
        // stored name can also be emptied.
        EXPECT_EQ(Stored("BGM", "File"), text);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogMusic, FilesThatCannotBeOpenedAreRefused)
{
    const QString noise = WriteFile(QStringLiteral("noise.mp3"), "this is not music at all");
    // An empty name gives the test folder itself: a path that exists but is no file.
    const QString folder = FilePath(QString());
    for (const QString& file : {QString(), FilePath(QStringLiteral("missing.wav")), noise, folder}) {
        boxes.clear();
        // Destroying the dialog of the previous pass can leave a record behind, which would spoil
        // the check that nothing is written.
        QFile::remove(ConfPath());
        auto d = Open();
        Click(*d, "rdbBGM");
        File(*d)->setText(file);
        Click(*d, "bbnOk");
        EXPECT_EQ(boxes, std::vector<std::string>{CannotPlay(file)}) << qPrintable(file);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Stored("BGM", "Flag"), std::nullopt) << "nothing written";
        // The wait cursor must be taken back on the refusal path too, or it would stay over the
        // whole application.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";
    }
}

TEST_F(DialogMusic, FileThatOpensIsStored)
{
    const QString wav = WriteWav(QStringLiteral("silence.wav"));
    // Asks the check directly first, so a failure here points to the media framework rather than
    // to the dialog.
    EXPECT_TRUE(MediaFileOpens(wav, nullptr));
    {
        auto d = Open();
        Click(*d, "rdbBGM");
        File(*d)->setText(wav);
        // This button stores and leaves the window open, while the OK button further down stores
        // and closes it.
        Click(*d, "bbnReg");
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("1"));
        EXPECT_EQ(Stored("BGM", "File"), wav);
        Click(*d, "bbnOk");
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_EQ(Stored("BGM", "File"), wav);
}

// Only a file with sound in it passes the check; a picture opens in the media
// framework as well, as a video stream without sound, and is refused.
struct Offered {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // A function rather than a path, because the file has to be made in the folder of the test
    // that is running.
    std::function<QString(const DialogTest&)> make;
    bool passes;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter; without it a
// failure would show raw bytes.
void PrintTo(const Offered& offered, std::ostream* os)
{
    *os << offered.name << (offered.passes ? " passes" : " is refused");
}

// The format is given explicitly, so the content does not follow the suffix: photo.mp3 really
// holds a JPEG. EXPECT_TRUE is used because the ASSERT macros cannot return from a function with a
// result.
QString writeImage(const DialogTest& test, const QString& name, const char* format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = test.FilePath(name);
    EXPECT_TRUE(image.save(path, format)) << format;
    return path;
}

const Offered OfferedFiles[] = {
    {"Png", [](const DialogTest& t) { return t.WritePng(QStringLiteral("picture.png"), 64, 48); }, false},
    {"Jpeg", [](const DialogTest& t) { return writeImage(t, QStringLiteral("photo.jpg"), "JPEG"); }, false},
    {"JpegNamedMp3", [](const DialogTest& t) { return writeImage(t, QStringLiteral("photo.mp3"), "JPEG"); }, false},
    {"Text", [](const DialogTest& t) { return t.WriteFile(QStringLiteral("notes.txt"), "音楽ではありません\n"); },
     false},
    {"Wav", [](const DialogTest& t) { return t.WriteWav(QStringLiteral("silence.wav")); }, true},
    {"Ogg",
     [](const DialogTest& t) {
         // Works on a copy in the test's folder, so the source tree's file is only read.
         const QString path = t.FilePath(QStringLiteral("tone.ogg"));
         EXPECT_TRUE(QFile::copy(QStringLiteral(PRISMARA_SOURCE_DIR "/tests/data/music/tone.ogg"), path));
         return path;
     },
     true},
};

class DialogMusicOffered : public DialogMusic, public ::testing::WithParamInterface<Offered> {};

TEST_P(DialogMusicOffered, OnlyFilesWithSoundPass)
{
    const Offered& offered = GetParam();
    const QString file = offered.make(*this);
    // Makes sure that a refusal below is due to the content and not to a file that was never
    // written.
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(MediaFileOpens(file, nullptr), offered.passes);
    {
        auto d = Open();
        Click(*d, "rdbBGM");
        File(*d)->setText(file);
        Click(*d, "bbnOk");
        if (offered.passes) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(d->result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{CannotPlay(file)});
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(Stored("BGM", "Flag"), std::nullopt) << "nothing written";
        }
    }
    if (offered.passes) {
        EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("1"));
        EXPECT_EQ(Stored("BGM", "File"), file);
    } else {
        // An empty value, not std::nullopt as for the flag inside the block: the record was
        // written as the dialog went away, with the name it had before the refused one.
        EXPECT_EQ(Stored("BGM", "File"), QString()) << "the old name stays";
    }
}

// The generator turns the names into test names such as
// Files/DialogMusicOffered.OnlyFilesWithSoundPass/JpegNamedMp3.
INSTANTIATE_TEST_SUITE_P(Files, DialogMusicOffered, ::testing::ValuesIn(OfferedFiles),
                         [](const ::testing::TestParamInfo<Offered>& info) { return std::string(info.param.name); });

TEST_F(DialogMusic, FailedCheckThenCancelKeepsTheOldFileWithMusicOn)
{
    const QString old = WriteWav(QStringLiteral("old.wav"));
    Store("BGM", "File", old);
    // Stored as off, so that the 1 found at the end can only come from this dialog.
    Store("BGM", "Flag", "0");
    const QString bad = FilePath(QStringLiteral("gone.mp3"));
    {
        auto d = Open();
        Click(*d, "rdbBGM");
        File(*d)->setText(bad);
        Click(*d, "bbnOk");
        EXPECT_EQ(boxes, std::vector<std::string>{CannotPlay(bad)});
        // The controls show the record again: the old name, music on.
        EXPECT_EQ(File(*d)->text(), old);
        EXPECT_TRUE(Radio(*d, "rdbBGM")->isChecked());
        // The refused click itself has not touched the store, although the controls already show
        // music on.
        EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("0"));
        Click(*d, "bbnCancel");
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    // Cancel drops the controls' values, but the record the failed check left is still written:
    // the flag goes from 0 to 1 and the old name stays.
    EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("1"));
    EXPECT_EQ(Stored("BGM", "File"), old);
}

TEST_F(DialogMusic, EmptyNameWithMusicOnFailsWithEmptyBrackets)
{
    auto d = Open();
    Click(*d, "rdbBGM");
    Click(*d, "bbnReg");
    EXPECT_EQ(boxes, std::vector<std::string>{"[]は再生できません。"});
    // Music stays chosen although the check failed, as in the cancel test above.
    EXPECT_TRUE(Radio(*d, "rdbBGM")->isChecked());
}

TEST_F(DialogMusic, DroppedFileGoesToTheBoxWithoutChangingTheChoice)
{
    // The contents are not music, and the drop still takes the name: a file is checked when the
    // choice is stored, not when it is dropped.
    const QString first = WriteFile(QStringLiteral("one.mid"), "1");
    const QString second = WriteFile(QStringLiteral("two.mid"), "2");
    auto d = Open();
    ASSERT_TRUE(Radio(*d, "rdbSilent")->isChecked());
    QMimeData data;
    // Two files are offered, and only the first is expected in the box.
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the event may live on the stack and its accepted
    // state can be read straight after.
    QApplication::sendEvent(d.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.get(), &drop);
    EXPECT_EQ(File(*d)->text(), first);
    EXPECT_TRUE(Radio(*d, "rdbSilent")->isChecked());
    EXPECT_FALSE(File(*d)->isEnabled());
}

TEST_F(DialogMusic, BrowsedFileStaysAfterTheFileDialogCloses)
{
    const QString song = WriteWav(QStringLiteral("song.wav"));
    // Music has to be on, or the browse button would be disabled and the click without effect.
    Store("BGM", "Flag", "1");
    auto d = Open();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    QStringList filters;
    QStringList shown;
    // Clicking the button blocks in the file dialog's own event loop, so the steps inside it are
    // queued beforehand and run from that loop. The captured lists outlive it because the click
    // returns only after the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        filters = dialog->nameFilters();
        shown = ShownFileTypes(*dialog);
        dialog->selectFile(song);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    Click(*d, "bbnBGM");
    // The window becomes active again before the box is read, so the name must also survive that
    // return.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    EXPECT_EQ(File(*d)->text(), song);
    // The descriptions as the program words them, "*.mwa" included; the
    // dialog filters by the patterns, where "*.*" is every file, and the
    // first one also by the kinds that play here.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("音楽ﾌｧｲﾙ(*.mid;*.mp3;*.mwa;*.wav)"),
                                  QStringLiteral("すべてのﾌｧｲﾙ(*.*)")}));
    // Each filter holds two pairs of parentheses: the first belongs to the description, and the
    // last, with patterns parted by spaces, is the one Qt filters by.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("音楽ﾌｧｲﾙ(*.mid;*.mp3;*.mwa;*.wav) "
                                                   "(*.mid *.mp3 *.wma *.wav *.ogg *.oga *.opus *.flac *.m4a)"),
                                    QStringLiteral("すべてのﾌｧｲﾙ(*.*) (*)")}));
}

} // namespace
} // namespace prismara::test
