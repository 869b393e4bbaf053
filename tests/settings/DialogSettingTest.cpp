// The settings dialog driven by its controls' names against the real key store
// in a folder of each test's own.

#include "DialogTestSupport.h"

#include "settings/URegistry.h"
#include "settings/UBGMDlg.h"
#include "settings/UOption.h"
#include "settings/USetting.h"
#include "platform/Language.h"
#include "platform/Text.h"
#include "platform/PictureTexts.h"
#include "tests/platform/TextChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace prismara::test {

// Takes the URLs that the desktop would open, so that no browser starts: the
// toolkit's handler where there is no xdg-open, and a stand-in xdg-open first
// on the path, which notes its argument and ends with FAKE_XDG_STATUS.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Path of the file to which the fake xdg-open appends its argument, one line a call. SetUp
    // passes the same path to the script in FAKE_XDG_LOG, so the two must stay equal.
    QString log;
    // Filled by open() inside this process, as soon as the toolkit calls its handler; what the
    // script notes comes later and through the log instead.
    QList<QUrl> handled;

    // What was opened, once it has been: the stand-in runs as a process.
    QList<QUrl> Opened() const
    {
        // Polls for at most 500 x 10 ms, about five seconds, and stops at the first URL from
        // either source. On a timeout the result is an empty list, so a test fails in its
        // comparison and doesn't hang.
        for (int i = 0; i < 500 && Logged().isEmpty() && handled.isEmpty(); ++i)
            QTest::qWait(10);
        // Both sources are joined, so a page opened twice, or once by each way, gives two entries
        // and fails a comparison with a list of one.
        return handled + Logged();
    }
    // Nothing was opened, not even a while later.
    bool NoneOpened() const
    {
        // qWait keeps the event loop running, so a process or a queued call that was already on
        // its way has the time to leave its trace before the check.
        QTest::qWait(300);
        return handled.isEmpty() && Logged().isEmpty();
    }
    // Needed between two openings in one test: Opened() returns at once when an older entry is
    // still there, and would report that one.
    void Clear()
    {
        // Both sources have to go together. A log that does not exist yet makes remove() return
        // false, which changes nothing here.
        handled.clear();
        QFile::remove(log);
    }

public slots:
    // The toolkit calls this slot by the name given as text to setUrlHandler in SetUp, so renaming
    // it breaks the link at run time and not at compile time. This call is also why the class
    // needs Q_OBJECT.
    void open(const QUrl& url) { handled << url; }

private:
    QList<QUrl> Logged() const
    {
        // Reads the whole log anew at each call, since the script may have appended to it in the
        // meantime. A log that cannot be opened counts as nothing opened so far.
        QFile file(log);
        QList<QUrl> urls;
        if (!file.open(QIODevice::ReadOnly))
            return urls;
        // Each entry ends with a line feed, so the split leaves an empty last piece: "/a.html\n"
        // gives "/a.html" and "", and the empty one is skipped.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                urls << QUrl::fromLocalFile(QString::fromUtf8(line));
        return urls;
    }
};

namespace {

// Compared as a whole with what the box showed, so the "\r\n" and the number after the colon
// belong to the expected text.
const std::string TooSmall = "元の画像が小さすぎます。\r\n(もっと大きな画像を設定してください):5";

// Fixture that puts a recorder in the way of both routes to the desktop, the toolkit's handler and
// xdg-open on the path. Tests drive the dialog through its controls, then look at the store, at
// the recorded message boxes and default errors, and at the URLs opened.
class DialogSetting : public DialogTest {
protected:
    // The base is set up first and torn down last, so the changes made here to the handler and the
    // environment lie within its own.
    void SetUp() override
    {
        DialogTest::SetUp();
        // Registered for the scheme "file" alone, which is what a help page on disk has. A test
        // that needs the xdg-open route takes this handler away again.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("fake-bin"))));
        urls.log = FilePath(QStringLiteral("opened.log"));
        // The script writes with printf and not echo, so that a backslash in a path is noted as it
        // is. Its exit status is 0 unless FAKE_XDG_STATUS says otherwise, which lets a test play a
        // desktop that cannot open the file.
        const QString opener = WriteFile(QStringLiteral("fake-bin/xdg-open"),
                                         "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$FAKE_XDG_LOG\"\n"
                                         "exit ${FAKE_XDG_STATUS:-0}\n");
        // Without the execute bit a search along the path would pass over the script and could
        // find the system's own xdg-open.
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept for TearDown, and for tests that put another folder than fake-bin before the
        // original path.
        path_ = qgetenv("PATH");
        // The fake folder must come first, because a search takes the first match. The rest of the
        // path stays, so other programs are still found.
        qputenv("PATH", FilePath(QStringLiteral("fake-bin")).toLocal8Bit() + ":" + path_);
        qputenv("FAKE_XDG_LOG", urls.log.toLocal8Bit());
    }
    // The environment and the URL handler belong to the whole process, so whatever is left changed
    // here would reach the next test run in it.
    void TearDown() override
    {
        qputenv("PATH", path_);
        qunsetenv("FAKE_XDG_LOG");
        // One test sets this in its body. Unsetting it here also covers the case where a failed
        // ASSERT leaves that test early.
        qunsetenv("FAKE_XDG_STATUS");
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        DialogTest::TearDown();
    }
    QByteArray path_;

    // Uses show() and not exec(), so control comes back to the test at once. The caller owns the
    // dialog, and its destruction at the end of a scope can itself write to the store, which is
    // why several tests check again after the scope.
    std::unique_ptr<TfrmSetting> Open()
    {
        auto dialog = std::make_unique<TfrmSetting>();
        dialog->show();
        return dialog;
    }

    // Shows the dialog as the active window, as the user has it.
    std::unique_ptr<TfrmSetting> OpenActive()
    {
        // Tests on the focus need this variant: a window that is not active does not move its
        // focus on a radio action. Activation comes from the window system later, hence the wait.
        auto dialog = Open();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    static QLineEdit* Edit(QWidget& d, const char* name) { return Find<QLineEdit>(d, name); }
    static QScrollBar* Bar(QWidget& d, const char* name) { return Find<QScrollBar>(d, name); }
    static QRadioButton* Radio(QWidget& d, const char* name) { return Find<QRadioButton>(d, name); }

    // Google Test builds a new fixture for each test, so the handled list starts empty without a
    // call of Clear().
    UrlRecorder urls;
};

TEST_F(DialogSetting, ShowsTheDefaultsOfAnEmptyStore)
{
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Tessellarの設定"));
    EXPECT_EQ(d->size(), QSize(480, 497));
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "not resizable";
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The allowance of one pixel is for integer division: a window 497 high cannot lie exactly in
    // the middle of an even number of rows.
    EXPECT_LE((d->frameGeometry().center() - middle).manhattanLength(), 1) << "centred on the screen";
    EXPECT_EQ(Bar(*d, "srbSize")->value(), 8);
    EXPECT_EQ(Edit(*d, "edtSize")->text(), QStringLiteral("8"));
    EXPECT_EQ(Bar(*d, "srbMove")->value(), 3);
    EXPECT_EQ(Edit(*d, "edtMove")->text(), QStringLiteral("3"));
    EXPECT_EQ(Bar(*d, "srbWeight")->value(), 1);
    EXPECT_EQ(Edit(*d, "edtWeight")->text(), QStringLiteral("1"));
    EXPECT_EQ(Find<QComboBox>(*d, "cmbType")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(*d, "cmbMove")->currentIndex(), 0);
    EXPECT_TRUE(Radio(*d, "rdbBasic")->isChecked());
    EXPECT_TRUE(Radio(*d, "rdbDesktop")->isChecked());
    EXPECT_EQ(Edit(*d, "edtImageChangeTime")->text(), QStringLiteral("60"));
    for (const char* name : {"chkShuffle", "chkShadeOff", "ckbBrightnessChange"})
        EXPECT_FALSE(Find<QCheckBox>(*d, name)->isChecked()) << name;
}

TEST_F(DialogSetting, ShowsTheStoredValues)
{
    // The values go into the store before the dialog is made, because it fills its controls from
    // there on opening. FileType 3 is the choice of an image folder.
    Store("Settings", "FileType", "3");
    Store("Settings", "ImageFolderName", "/pictures");
    Store("Settings", "BmpFileName", "/pictures/a.png");
    Store("Settings", "UnitType", "4"); // stored 4: "長方形", list index 6
    Store("Settings", "TransType", "2");
    Store("Settings", "DllFileName", "/plug/orb01.so");
    // This one is the list index itself, unlike UnitType above, where the stored number and the
    // index differ.
    Store("Settings", "MovePositionType", "2");
    Store("Settings", "ImageChangeTime", "15");
    Store("Settings", "Shuffle", "1");
    Store("Settings", "Move", "0"); // below the bar: shown at its start
    auto d = Open();
    EXPECT_TRUE(Radio(*d, "rdbImageFolder")->isChecked());
    EXPECT_EQ(Edit(*d, "edtImageFolder")->text(), QStringLiteral("/pictures"));
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), QStringLiteral("/pictures/a.png"));
    EXPECT_EQ(Find<QComboBox>(*d, "cmbType")->currentIndex(), 6);
    EXPECT_TRUE(Radio(*d, "rdbDll")->isChecked());
    EXPECT_EQ(Edit(*d, "edtDll")->text(), QStringLiteral("/plug/orb01.so"));
    EXPECT_EQ(Find<QComboBox>(*d, "cmbMove")->currentIndex(), 2);
    EXPECT_EQ(Edit(*d, "edtImageChangeTime")->text(), QStringLiteral("15"));
    EXPECT_TRUE(Find<QCheckBox>(*d, "chkShuffle")->isChecked());
    EXPECT_EQ(Bar(*d, "srbMove")->value(), 1);
    EXPECT_EQ(Edit(*d, "edtMove")->text(), QStringLiteral("1"));
}

TEST_F(DialogSetting, ControlsCarryTheirCaptionsHintsAndItems)
{
    auto d = Open();
    // Every row of the dialog's table reaches its widget: a widget of the
    // row's kind, its caption as the text or title, its hint as the tooltip
    // (the messages' "\r\n" shown as "\n") held for five seconds.
    int rows = 0;
    // Driven by the dialog's own table, so a row added there is tested without a change here. Rows
    // with no name have no widget that could be looked up and are left out.
    for (const ControlEntry& row : SettingDialogControls()) {
        if (!row.name)
            continue;
        ++rows;
        // Names the row in each failure below, since the expectations themselves are the same for
        // all rows.
        SCOPED_TRACE(row.name);
        auto* widget = Find<QWidget>(*d, row.name);
        ASSERT_NE(widget, nullptr);
        const QString caption = QString::fromUtf8(row.caption);
        // Buttons of the three kinds share QAbstractButton, which is enough to read their text. A
        // kind not listed falls to the default and is checked just for its existence and its hint.
        switch (row.kind) {
        case ControlKind::Radio:
        case ControlKind::Check:
        case ControlKind::Button:
            // ASSERT and not EXPECT, because the next line uses the result of the same cast.
            ASSERT_NE(qobject_cast<QAbstractButton*>(widget), nullptr);
            EXPECT_EQ(qobject_cast<QAbstractButton*>(widget)->text(), caption);
            break;
        case ControlKind::Group:
            ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
            EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), caption);
            break;
        case ControlKind::Label:
        case ControlKind::CentredLabel:
        case ControlKind::RightLabel:
            ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
            // A label without a caption in the table may be given its text by the dialog's code,
            // so its text is not compared here.
            if (!caption.isEmpty()) {
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), caption);
            }
            break;
        case ControlKind::Edit:
        case ControlKind::NumberEdit:
            // Here just the class is checked and not the caption, since what a box shows is a
            // value from the store.
            EXPECT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
            break;
        case ControlKind::Combo:
            EXPECT_NE(qobject_cast<QComboBox*>(widget), nullptr);
            break;
        case ControlKind::ScrollBar:
            EXPECT_NE(qobject_cast<QScrollBar*>(widget), nullptr);
            break;
        default:
            break;
        }
        // A row without a hint may get one from the dialog's code (the
        // number panels); one with a hint shows exactly it.
        QString hint = QString::fromUtf8(row.hint);
        // The same replacement is done to the expected text as the dialog does to the shown one;
        // without it a hint of several lines would never match.
        hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!hint.isEmpty()) {
            EXPECT_EQ(widget->toolTip(), hint);
            EXPECT_EQ(widget->toolTipDuration(), 5000);
        }
        // Runs for rows without a hint too, so a tooltip that the dialog's code sets itself is
        // also held to plain line feeds.
        EXPECT_FALSE(widget->toolTip().contains(u'\r'));
    }
    // Guards the loop: with an empty table, or one whose rows lost their names, the checks above
    // would pass without testing anything.
    EXPECT_GT(rows, 40);
    // A few the user reads, as the system's own texts: a caption with its
    // access key, a hint in half-width katakana, one of several lines.
    EXPECT_EQ(Find<QAbstractButton>(*d, "bbnCancel")->text(), QStringLiteral("ｷｬﾝｾﾙ(&C)"));
    EXPECT_EQ(Find<QWidget>(*d, "bbnDll")->toolTip(), QStringLiteral("ﾀﾞｲｱﾛｸﾞからDLLﾌｧｲﾙを選択します。"));
    EXPECT_EQ(Find<QWidget>(*d, "pnlWeight")->toolTip(),
              QStringLiteral("画面の書き換えが早過ぎるときにこの数値を\n増やして下さい。"));
    for (const char* panel : {"pnlSize", "pnlMove", "pnlWeight"}) {
        // Counts line feeds and not lines: the weight's hint has one and so two lines, the hints
        // of the other two panels have two and so three lines.
        EXPECT_EQ(Find<QWidget>(*d, panel)->toolTip().count(u'\n'), std::string_view(panel) == "pnlWeight" ? 1 : 2)
            << panel;
        EXPECT_EQ(Find<QWidget>(*d, panel)->toolTipDuration(), 5000) << panel;
    }

    auto* types = Find<QComboBox>(*d, "cmbType");
    // The order matters, as other tests choose by index: 5 is "歪四角" and 6 is "長方形". The stored
    // number is a different one, for example 4 for index 6.
    const QStringList typeItems = {"万華鏡風", "絨毯風", "テーブルクロス風", "タイル風", "花柄",
                                   "歪四角",   "長方形", "無変換",           "ランダムに選ぶ"};
    // Must hold before the loop, which would otherwise read past the end of the expected list when
    // the combo box has more items.
    ASSERT_EQ(types->count(), typeItems.size());
    for (int i = 0; i < types->count(); ++i)
        EXPECT_EQ(types->itemText(i), typeItems[i]);
    EXPECT_FALSE(types->isEditable());
    auto* moves = Find<QComboBox>(*d, "cmbMove");
    ASSERT_EQ(moves->count(), 3);
    EXPECT_EQ(moves->itemText(0), QStringLiteral("直線"));
    EXPECT_EQ(moves->itemText(1), QStringLiteral("曲線"));
    EXPECT_EQ(moves->itemText(2), QStringLiteral("スライドショー"));
    EXPECT_FALSE(moves->isEditable());

    // Each number label moves the focus to its scroll bar.
    struct Number {
        const char* label;
        const char* bar;
        int minimum, maximum, largeStep;
    };
    // The limits in each label repeat the range of its bar, so the two have to change together.
    // The last number is the page step: from 8, one page on the size bar leads to 12, while a
    // single step leads to 9.
    const Number numbers[] = {{"大きさ(8～64)(&L)", "srbSize", 8, 64, 4},
                              {"変化量(1～10)(&M)", "srbMove", 1, 10, 1},
                              {"ウエイト(1～99)(&W)", "srbWeight", 1, 99, 10}};
    for (const Number& n : numbers) {
        QLabel* label = nullptr;
        // These labels are found by their full text, accelerator included. If none matches, the
        // pointer stays null and the ASSERT after the loop names the label.
        for (QLabel* candidate : d->findChildren<QLabel*>())
            if (candidate->text() == QString::fromUtf8(n.label))
                label = candidate;
        ASSERT_NE(label, nullptr) << n.label;
        auto* bar = Bar(*d, n.bar);
        // The buddy is what makes the access key work: Alt+L on the size label puts the focus on
        // srbSize.
        EXPECT_EQ(label->buddy(), bar) << n.label;
        EXPECT_EQ(bar->minimum(), n.minimum);
        EXPECT_EQ(bar->maximum(), n.maximum);
        EXPECT_EQ(bar->pageStep(), n.largeStep);
        EXPECT_EQ(bar->singleStep(), 1);
    }

    auto* name = Find<QLabel>(*d, "lblApplicationName");
    EXPECT_EQ(name->text(), QStringLiteral("Tessellar"));
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(name->font().pixelSize(), 21);
    // The bold name keeps clear of the panel's frame lines: in its rows the
    // frame's columns look as they do above it, and the column inside each
    // line is the panel's own colour, so no edge pixel of a letter is lost.
    {
        auto* panel = Find<QFrame>(*d, "pnlAbout");
        // The panel is drawn into an image together with its children, so the name is in the
        // picture as the user would see it.
        const QImage shown = panel->grab().toImage();
        const int w = shown.width();
        // Serves as the reference row: it crosses the same frame columns but no letter, so a
        // difference in a row of the name comes from the name.
        const int clear = name->geometry().top() - 2; // a row of the panel above the name
        bool inked = false;
        for (int y = name->geometry().top(); y <= name->geometry().bottom(); ++y) {
            // The outermost column on each side.
            for (const int x : {0, w - 1})
                EXPECT_EQ(shown.pixel(x, y), shown.pixel(x, clear)) << "frame line at " << x << "," << y;
            // The first column inside the frame on each side. With a frame of 2 on a panel 200
            // wide these are the columns 2 and 197.
            for (const int x : {panel->frameWidth(), w - 1 - panel->frameWidth()})
                EXPECT_EQ(shown.pixel(x, y), shown.pixel(x, clear)) << "inside the frame at " << x << "," << y;
            // Looks for at least one dark pixel in the rows of the name. A name that was not drawn
            // at all would pass the comparisons above, and this catches it.
            for (int x = 0; x < w; ++x)
                inked = inked || qGray(shown.pixel(x, y)) < 100;
        }
        EXPECT_TRUE(inked) << "the name is drawn";
    }
    auto* version = Find<QLabel>(*d, "Label5");
    EXPECT_EQ(version->text(), QStringLiteral("version 1.7.0"));
    EXPECT_TRUE(version->alignment() & Qt::AlignRight);
    EXPECT_EQ(d->font().pixelSize(), 12);
}

TEST_F(DialogSetting, RadioButtonsEnableTheirControlsAndMoveTheFocus)
{
    // The window has to be active, since the focus is part of what is tested.
    auto d = OpenActive();
    // A null focus means that the radio button has no box of its own to go to and keeps the focus
    // itself.
    struct Case {
        const char* radio;
        std::vector<const char*> enabled;
        std::vector<const char*> disabled;
        const char* focus;
    };
    // The order makes each click a change: rdbBasic and rdbDesktop are chosen in an empty store,
    // so rdbDll comes before the one and the two picture choices come before the other. The two
    // groups do not affect each other.
    const Case cases[] = {
        {"rdbDll", {"edtDll", "bbnDll"}, {"cmbType", "bbnSettings"}, "edtDll"},
        {"rdbBasic", {"cmbType", "bbnSettings"}, {"edtDll", "bbnDll"}, "cmbType"},
        {"rdbBitmap",
         {"bbnBrows", "edtBmpFile"},
         {"bbnImageFolder", "edtImageFolder", "edtImageChangeTime"},
         "edtBmpFile"},
        {"rdbImageFolder",
         {"bbnImageFolder", "edtImageFolder", "edtImageChangeTime"},
         {"bbnBrows", "edtBmpFile"},
         "edtImageFolder"},
        {"rdbDesktop",
         {},
         {"bbnBrows", "edtBmpFile", "bbnImageFolder", "edtImageFolder", "edtImageChangeTime"},
         nullptr},
    };
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // In a theme where both colours are the same, the colour checks below would pass whatever the
    // dialog does, so the test refuses to go on.
    ASSERT_NE(window, face);
    for (const Case& c : cases) {
        // A click with the mouse gives the radio button the focus first.
        Radio(*d, c.radio)->setFocus(Qt::MouseFocusReason);
        Click(*d, c.radio);
        EXPECT_TRUE(Radio(*d, c.radio)->isChecked()) << c.radio;
        for (const char* name : c.enabled) {
            QWidget* w = Find<QWidget>(*d, name);
            EXPECT_TRUE(w->isEnabled()) << c.radio << " " << name;
            // The plug-in box is left out because it does not follow this colour rule;
            // PluginBoxKeepsItsColourWhenDisabled covers it.
            if (qobject_cast<QLineEdit*>(w) && QByteArray(name) != "edtDll") {
                EXPECT_EQ(w->palette().color(QPalette::Base), window) << name;
            }
        }
        for (const char* name : c.disabled) {
            QWidget* w = Find<QWidget>(*d, name);
            EXPECT_FALSE(w->isEnabled()) << c.radio << " " << name;
            if (qobject_cast<QLineEdit*>(w) && QByteArray(name) != "edtDll") {
                // The disabled group of the palette is read here, as that is the one a widget
                // paints with while it is disabled.
                EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base), face) << name;
            }
        }
        // Asks the dialog for its focus widget and not the application, so the answer is about
        // this window.
        if (c.focus)
            EXPECT_EQ(d->focusWidget(), Find<QWidget>(*d, c.focus)) << c.radio;
        else
            EXPECT_EQ(d->focusWidget(), Radio(*d, c.radio)) << c.radio;
    }
}

// The plug-in box keeps the window colour whether it is enabled or not; the
// path boxes take the button-face colour while disabled. Checked on the
// pixels in the middle of each box's background, right of its text.
TEST_F(DialogSetting, PluginBoxKeepsItsColourWhenDisabled)
{
    auto d = OpenActive();
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    ASSERT_NE(window, face);
    // Takes the pixel eight columns from the right edge at half the height, clear of the border
    // and of a short text. The real pixels are used because a style may paint something other than
    // what the palette says.
    const auto background = [&](const char* name) {
        QLineEdit* edit = Edit(*d, name);
        const QImage shown = edit->grab().toImage();
        return shown.pixelColor(shown.width() - 8, shown.height() / 2);
    };
    struct Case {
        const char* radio;
        const char* edit;
        bool enabled;
        QColor colour;
    };
    // The rows run in order on one dialog, and a later one builds on the choice made before.
    // rdbImageFolder comes twice, once for the box it disables and once for the box it enables.
    const Case cases[] = {
        {"rdbDll", "edtDll", true, window},          {"rdbBasic", "edtDll", false, window},
        {"rdbBitmap", "edtBmpFile", true, window},   {"rdbImageFolder", "edtBmpFile", false, face},
        {"rdbImageFolder", "edtImageFolder", true, window}, {"rdbDesktop", "edtImageFolder", false, face},
    };
    for (const Case& c : cases) {
        Click(*d, c.radio);
        EXPECT_EQ(Edit(*d, c.edit)->isEnabled(), c.enabled) << c.radio << " " << c.edit;
        EXPECT_EQ(background(c.edit), c.colour) << c.radio << " " << c.edit;
    }
}

// The number boxes take two characters; what the bar writes always fits.
// Tab onto a scroll bar shows that it has the keyboard: its thumb gets a
// frame in the selection colour, which goes again with the focus.
TEST_F(DialogSetting, AScrollBarShowsTheFocus)
{
    auto d = OpenActive();
    for (const char* name : {"srbSize", "srbMove", "srbWeight"}) {
        SCOPED_TRACE(name);
        auto* bar = Bar(*d, name);
        const QRgb highlight = bar->palette().color(QPalette::Highlight).rgb();
        // Counts the pixels that have exactly the selection colour. The mask drops the alpha byte,
        // which may differ between the grabbed image and the palette without being visible.
        const auto marked = [&] {
            const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int count = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    count += (shown.pixel(x, y) & 0xffffff) == (highlight & 0xffffff);
            return count;
        };
        // Sets the base line: if the style used this colour on an unfocused bar, the count after
        // the Tab would prove nothing.
        EXPECT_EQ(marked(), 0) << "without the focus";
        // Starting from the widget just before the bar lets a real Tab key bring the focus, so the
        // order of the focus chain is tested along with the drawing.
        QWidget* before = bar->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(bar->hasFocus());
        // A frame of a pixel round the thumb, at least as wide as it is high.
        EXPECT_GE(marked(), 2 * bar->height());
        QTest::keyClick(bar, Qt::Key_Tab);
        ASSERT_FALSE(bar->hasFocus());
        EXPECT_EQ(marked(), 0) << "after the focus left";
    }
}

TEST_F(DialogSetting, NumberBoxesTakeTwoCharacters)
{
    auto d = OpenActive();
    for (const char* name : {"edtSize", "edtMove", "edtWeight"}) {
        QLineEdit* edit = Edit(*d, name);
        EXPECT_EQ(edit->maxLength(), 2) << name;
        // The limit counts the characters already there, so the old number has to go first. With
        // "8" left in the box, just one of the typed digits would fit.
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("123"));
        EXPECT_EQ(edit->text(), QStringLiteral("12")) << name;
    }
    // The highest values of these two bars are the interesting ones, as they have two digits and
    // must not be cut on their way into the box.
    Bar(*d, "srbWeight")->setValue(99);
    EXPECT_EQ(Edit(*d, "edtWeight")->text(), QStringLiteral("99"));
    Bar(*d, "srbMove")->setValue(10);
    EXPECT_EQ(Edit(*d, "edtMove")->text(), QStringLiteral("10"));
}

TEST_F(DialogSetting, RadioActionsMoveNoFocusWhileTheWindowIsInactive)
{
    // FileType 2 makes the dialog check rdbBitmap on opening, and a click on that button in an
    // active window would send the focus to edtBmpFile.
    Store("Settings", "FileType", "2");
    auto d = Open();
    // A precondition of the test: were the window active after show(), the last expectation would
    // speak about another case.
    EXPECT_FALSE(d->isActiveWindow());
    EXPECT_TRUE(Radio(*d, "rdbBitmap")->isChecked());
    EXPECT_NE(d->focusWidget(), Edit(*d, "edtBmpFile"));
}

TEST_F(DialogSetting, StoredSizeBeyondTheBarIsShownAtItsEndAndWrittenBack)
{
    // The ways to close are plain function pointers, which works because the lambdas below capture
    // nothing.
    struct Case {
        void (*close)(QWidget&);
        const char* stored;
    };
    // Cancel and Escape leave the stored 200 as it was. OK and Update write what the bar shows,
    // and the bar ends at 64.
    const Case cases[] = {
        {[](QWidget& d) { Click(d, "bbnCancel"); }, "200"},
        {[](QWidget& d) { Click(d, "bbnOK"); }, "64"},
        {[](QWidget& d) { Click(d, "bbnUpdate"); }, "64"},
        {[](QWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); }, "200"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, because OK and Update have left 64 behind.
        Store("Settings", "Size", "200");
        {
            // The scope ends before the store is read, so anything the dialog writes while it is
            // destroyed counts too. After Update the window is still open and is closed just by
            // this.
            auto d = Open();
            EXPECT_EQ(Bar(*d, "srbSize")->value(), 64);
            EXPECT_EQ(Edit(*d, "edtSize")->text(), QStringLiteral("64"));
            c.close(*d);
        }
        EXPECT_EQ(Stored("Settings", "Size"), QString::fromLatin1(c.stored));
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(defaults.empty());
}

TEST_F(DialogSetting, LeavingANumberBoxTakesItsNumberIntoTheBar)
{
    auto d = Open();
    struct Case {
        const char* edit;
        const char* bar;
        const char* typed;
        int position;
        const char* shown;
    };
    // Numbers outside the range are brought to the nearer end: 99 becomes 64 for the size, 5
    // becomes 8, and -3 becomes 1 for the weight. Those within it, such as 20 and 7, pass
    // unchanged.
    const Case cases[] = {
        {"edtSize", "srbSize", "99", 64, "64"},  {"edtSize", "srbSize", "5", 8, "8"},
        {"edtSize", "srbSize", "20", 20, "20"},  {"edtMove", "srbMove", "0", 1, "1"},
        {"edtMove", "srbMove", "7", 7, "7"},     {"edtWeight", "srbWeight", "-3", 1, "1"},
        {"edtWeight", "srbWeight", "0", 1, "1"},
    };
    for (const Case& c : cases) {
        // setText alone does not move the bar. The number is taken over when the box loses the
        // focus, which Leave() brings about.
        Edit(*d, c.edit)->setText(QString::fromLatin1(c.typed));
        Leave(Edit(*d, c.edit));
        EXPECT_EQ(Bar(*d, c.bar)->value(), c.position) << c.typed;
        EXPECT_EQ(Edit(*d, c.edit)->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // The scroll bar writes its box.
    Bar(*d, "srbWeight")->setValue(42);
    EXPECT_EQ(Edit(*d, "edtWeight")->text(), QStringLiteral("42"));
}

TEST_F(DialogSetting, ATextThatIsNoNumberStaysUntilOkReplacesIt)
{
    auto d = Open();
    // Gives the bar a value that differs from the default 8, so that the later 20 can come just
    // from the bar and not from a reset.
    Bar(*d, "srbSize")->setValue(20);
    Edit(*d, "edtSize")->setText(QStringLiteral("ab"));
    Leave(Edit(*d, "edtSize"));
    EXPECT_EQ(Edit(*d, "edtSize")->text(), QStringLiteral("ab"));
    EXPECT_EQ(Bar(*d, "srbSize")->value(), 20);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(defaults.empty());

    // The window losing the activation is no leaving.
    Edit(*d, "edtMove")->setText(QStringLiteral("9"));
    // Such an event is sent when the user changes to another program. The box keeps its 9 and the
    // bar stays at 3, since the user has not finished with the box.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Edit(*d, "edtMove"), &away);
    EXPECT_EQ(Bar(*d, "srbMove")->value(), 3);

    // OK saves the positions of the bars and writes them back into the boxes, so neither "ab" nor
    // the 9 that was never taken over reaches the store.
    Click(*d, "bbnOK");
    EXPECT_EQ(Edit(*d, "edtSize")->text(), QStringLiteral("20"));
    EXPECT_EQ(Edit(*d, "edtMove")->text(), QStringLiteral("3"));
    EXPECT_EQ(Stored("Settings", "Size"), QStringLiteral("20"));
    EXPECT_EQ(Stored("Settings", "Move"), QStringLiteral("3"));
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(DialogSetting, RandomPictureSavesTheDisabledPathBoxesUnchecked)
{
    Store("Settings", "BmpFileName", "/no/such/picture.bmp");
    Store("Settings", "ImageFolderName", "/no/such/folder");
    auto d = Open();
    // The two preconditions that make this test meaningful: with another choice one of the paths
    // would be looked up and reported as missing.
    ASSERT_TRUE(Radio(*d, "rdbDesktop")->isChecked());
    ASSERT_FALSE(Edit(*d, "edtBmpFile")->isEnabled());
    Click(*d, "bbnOK");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(defaults.empty());
    EXPECT_EQ(Stored("Settings", "FileType"), QStringLiteral("1"));
    EXPECT_EQ(Stored("Settings", "BmpFileName"), QStringLiteral("/no/such/picture.bmp"));
    EXPECT_EQ(Stored("Settings", "ImageFolderName"), QStringLiteral("/no/such/folder"));
}

TEST_F(DialogSetting, OkWritesEveryControlIntoTheStore)
{
    // An existing folder, because OK checks this path while rdbImageFolder is chosen.
    const QString folder = FilePath(QString());
    auto d = Open();
    Find<QComboBox>(*d, "cmbType")->setCurrentIndex(5); // "歪四角": unit type 10, stored 8
    Find<QCheckBox>(*d, "chkShuffle")->setChecked(true);
    Find<QCheckBox>(*d, "ckbBrightnessChange")->setChecked(true);
    Click(*d, "rdbImageFolder");
    Edit(*d, "edtImageFolder")->setText(folder);
    // No such file exists, but the picture box is disabled with this choice, so the name is stored
    // without a check.
    Edit(*d, "edtBmpFile")->setText(QStringLiteral("keep me.bmp"));
    Bar(*d, "srbSize")->setValue(33);
    Bar(*d, "srbMove")->setValue(10);
    Bar(*d, "srbWeight")->setValue(98);
    Find<QComboBox>(*d, "cmbMove")->setCurrentIndex(1);
    Edit(*d, "edtImageChangeTime")->setText(QStringLiteral("0"));
    Click(*d, "bbnOK");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(defaults.empty());
    // Everything is stored as text. The rows hold values other than the defaults where possible,
    // so a control that was not read shows up; a check box gives "1" or "0".
    const std::pair<const char*, QString> expected[] = {
        {"UnitType", "8"},         {"Shuffle", "1"},       {"ShadeOff", "0"},          {"BrightnessChange", "1"},
        {"FileType", "3"},         {"BmpFileName", "keep me.bmp"},                    {"ImageFolderName", folder},
        {"Size", "33"},            {"Move", "10"},         {"Weight", "98"},           {"TransType", "1"},
        {"DllFileName", ""},       {"MovePositionType", "1"},                         {"ImageChangeTime", "0"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Stored("Settings", QString::fromLatin1(name)), value) << name;
}

TEST_F(DialogSetting, PictureMustHoldOneAndAHalfCutOuts)
{
    struct Case {
        int size;
        int width, height;
        bool accepted;
    };
    // The rows put the limit at six times the size for each side: 8 needs 48, 9 needs 54 and 64
    // needs 384. Each limit is met exactly and missed by one pixel, and width and height are tried
    // separately, because both have to reach it.
    const Case cases[] = {
        {8, 48, 47, false}, {8, 47, 48, false}, {8, 48, 48, true}, {8, 640, 480, true},
        {9, 53, 60, false}, {9, 54, 54, true},  {64, 384, 383, false}, {64, 384, 384, true},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // With an empty store, finding no FileType afterwards proves that this case wrote nothing,
        // and not that an earlier one had written the same.
        QFile::remove(ConfPath());
        const QString picture = WritePng(QStringLiteral("p%1x%2.png").arg(c.width).arg(c.height), c.width, c.height);
        {
            auto d = Open();
            Click(*d, "rdbBitmap");
            Edit(*d, "edtBmpFile")->setText(picture);
            Bar(*d, "srbSize")->setValue(c.size);
            Click(*d, "bbnOK");
            EXPECT_EQ(d->isVisible(), !c.accepted) << c.width << "x" << c.height;
            if (c.accepted) {
                EXPECT_TRUE(boxes.empty());
                EXPECT_EQ(Stored("Settings", "FileType"), QStringLiteral("2"));
                EXPECT_EQ(Stored("Settings", "BmpFileName"), picture);
            } else {
                // Compares the whole list, so a second message for the same picture would fail as
                // well.
                EXPECT_EQ(boxes, std::vector<std::string>{TooSmall}) << c.width << "x" << c.height;
                EXPECT_EQ(Stored("Settings", "FileType"), std::nullopt) << "nothing written";
            }
            Click(*d, "bbnCancel");
        }
        EXPECT_TRUE(defaults.empty());
    }
    // The same rule asked of the function directly, without a file or a window.
    EXPECT_TRUE(PictureFitsSize(8, 48, 48));
    EXPECT_FALSE(PictureFitsSize(8, 48, 47));
}

TEST_F(DialogSetting, MissingPictureFileOrFolderIsReportedAndFocused)
{
    const QString folder = FilePath(QString());
    struct Case {
        const char* radio;
        const char* edit;
        QString text;
        std::string message;
    };
    // Besides a path that leads nowhere, each choice is tried with the wrong kind of thing, a
    // folder where a file is wanted and a file where a folder is wanted, and with an empty box.
    const Case cases[] = {
        {"rdbBitmap", "edtBmpFile", FilePath(QStringLiteral("missing.png")), "ファイルが見つかりません"},
        {"rdbBitmap", "edtBmpFile", folder, "ファイルが見つかりません"},
        {"rdbBitmap", "edtBmpFile", QString(), "ファイルが見つかりません"},
        {"rdbImageFolder", "edtImageFolder", FilePath(QStringLiteral("missing")),
         "イメージファイルフォルダが見つかりません。"},
        {"rdbImageFolder", "edtImageFolder", WriteFile(QStringLiteral("plain.txt"), "x"),
         "イメージファイルフォルダが見つかりません。"},
        {"rdbImageFolder", "edtImageFolder", QString(), "イメージファイルフォルダが見つかりません。"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        QFile::remove(ConfPath());
        auto d = OpenActive();
        Click(*d, c.radio);
        Edit(*d, c.edit)->setText(c.text);
        // Choosing the radio button has already put the focus on the box. It is moved away here,
        // so that finding it there again shows that the error message brought it back.
        Find<QWidget>(*d, "bbnUpdate")->setFocus();
        Click(*d, "bbnUpdate");
        EXPECT_EQ(boxes, std::vector<std::string>{c.message}) << qPrintable(c.text);
        EXPECT_EQ(d->focusWidget(), Edit(*d, c.edit)) << qPrintable(c.text);
        EXPECT_EQ(Stored("Settings", "FileType"), std::nullopt) << "nothing written";
    }
    EXPECT_TRUE(defaults.empty());
}

// What the loader says reaches the default error display in Japanese, what a
// library said only as a detail in parentheses; nothing is written.
TEST_F(DialogSetting, UnreadablePictureGoesToTheDefaultErrorDisplayInJapanese)
{
    namespace texts = prismara::texts;
    // The length of the two headers of a BMP file, 14 and 40 bytes. No pixels follow, so the size
    // has to be refused from the header alone.
    QByteArray large(54, '\0');
    // Writes a number with its lowest byte first, as BMP has it: 8193 is 0x2001 and becomes 01 20
    // 00 00.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            large[at + i] = static_cast<char>(v >> (8 * i));
    };
    large[0] = 'B', large[1] = 'M';
    // At 10 stands where the pixels begin, at 14 the length of the second header, at 18 the width
    // and at 22 the height.
    put32(10, 54), put32(14, 40), put32(18, 8193), put32(22, 8192); // one column past 8192 x 8192
    // One plane and 24 bits a pixel. Both are fields of two bytes whose upper byte stays zero from
    // the fill.
    large[26] = 1, large[28] = 24;
    auto local = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    // Builds the first line that the messages about undecodable files share. The cases append the
    // reason that must follow it.
    auto cannot = [&](const QString& path) { return texts::Fill(texts::PictureCannotDecode, {local(path)}) + "\r\n"; };
    struct Case {
        const char* name;
        QString path;
        std::string text; // what the message begins with
    };
    const QString wrongName = WriteFile(QStringLiteral("notes.txt"), "just text");
    const QString bmp = WriteFile(QStringLiteral("broken.bmp"), "BM and nothing else");
    const QString jpeg = WriteFile(QStringLiteral("broken.jpg"), "ga, not a JPEG");
    const QString png = WriteFile(QStringLiteral("broken.png"), "this is no PNG file");
    const QString tooLarge = WriteFile(QStringLiteral("large.bmp"), large);
    // The reasons come from different readers. In the JPEG, "ga" are the bytes 0x67 0x61 that the
    // library names; in the large BMP, 8193 x 8192 gives the 67117056 pixels in the message.
    const Case cases[] = {
        {"wrong extension", wrongName, texts::Fill(texts::PictureWrongExtension, {local(wrongName)})},
        {"damaged BMP", bmp, cannot(bmp) + "BMP "},
        {"damaged JPEG", jpeg, cannot(jpeg) + texts::Fill(texts::JpegNotJpeg, {"Not a JPEG file: starts with 0x67 0x61"})},
        {"damaged PNG", png, cannot(png) + std::string(texts::PngNoSignature)},
        {"too large", tooLarge,
         cannot(tooLarge) + texts::Fill(texts::PictureTooLarge, {"BMP", "8193", "8192", "67117056",
                                                                  std::to_string(Picture::MaxPixels)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.clear();
        QFile::remove(ConfPath());
        auto d = Open();
        Click(*d, "rdbBitmap");
        Edit(*d, "edtBmpFile")->setText(c.path);
        Click(*d, "bbnOK");
        EXPECT_TRUE(boxes.empty());
        // Has to hold before defaults[0] is read in the next lines.
        ASSERT_EQ(defaults.size(), 1u);
        // Compares the beginning alone, as a detail may follow that a case does not spell out, as
        // with the damaged BMP.
        EXPECT_EQ(defaults[0].substr(0, c.text.size()), c.text);
        EXPECT_EQ(prismara::textcheck::NotJapanese(defaults[0]), "");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Stored("Settings", "FileType"), std::nullopt);
        Click(*d, "bbnCancel");
    }
}

// A panorama wider than any side limit passes the check and is stored.
TEST_F(DialogSetting, APanoramaIsAccepted)
{
    // 17000 x 600 is 10.2 million pixels, well below 8192 x 8192, and the 600 rows are far more
    // than the 48 that the default size asks for.
    const QString panorama = WritePng(QStringLiteral("panorama.png"), 17000, 600);
    auto d = Open();
    Click(*d, "rdbBitmap");
    Edit(*d, "edtBmpFile")->setText(panorama);
    Click(*d, "bbnOK");
    EXPECT_TRUE(boxes.empty());
    // front() is evaluated just when the expectation fails, which means that the list has an
    // entry.
    EXPECT_TRUE(defaults.empty()) << defaults.front();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Stored("Settings", "FileType"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Settings", "BmpFileName"), panorama);
}

TEST_F(DialogSetting, ReloadIntervalMustBeAnInteger)
{
    struct Case {
        const char* radio;
        const char* typed;
        std::optional<std::string> error;
        const char* stored;
    };
    // Text that is no whole number is an error and keeps the window open. A negative number is
    // none: -5 is replaced by the default 60, while 0 is kept as it is.
    const Case cases[] = {
        {"rdbImageFolder", "", "'' は整数ではありません", nullptr},
        {"rdbImageFolder", "abc", "'abc' は整数ではありません", nullptr},
        {"rdbImageFolder", "1.5", "'1.5' は整数ではありません", nullptr},
        {"rdbDesktop", "", "'' は整数ではありません", nullptr}, // converted also while disabled
        {"rdbImageFolder", "-5", std::nullopt, "60"},
        {"rdbImageFolder", "0", std::nullopt, "0"},
        {"rdbImageFolder", "3600", std::nullopt, "3600"},
    };
    const QString folder = FilePath(QString());
    for (const Case& c : cases) {
        defaults.clear();
        QFile::remove(ConfPath());
        auto d = Open();
        Click(*d, c.radio);
        // Needed for the rows with rdbImageFolder, where a missing folder would give a message box
        // of its own.
        Edit(*d, "edtImageFolder")->setText(folder);
        Edit(*d, "edtImageChangeTime")->setText(QString::fromLatin1(c.typed));
        Click(*d, "bbnOK");
        if (c.error) {
            EXPECT_EQ(defaults, std::vector<std::string>{*c.error});
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(Stored("Settings", "ImageChangeTime"), std::nullopt) << "nothing written";
        } else {
            EXPECT_TRUE(defaults.empty()) << c.typed;
            EXPECT_EQ(Stored("Settings", "ImageChangeTime"), QString::fromLatin1(c.stored)) << c.typed;
        }
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(DialogSetting, PluginIsCheckedBeforeSaving)
{
    const QString bin = QStringLiteral(PRISMARA_BIN_DIR);
    struct Case {
        QString file;
        std::vector<std::string> messages;
        bool saved;
    };
    const QString missing = FilePath(QStringLiteral("missing.so"));
    // The second row is the middle way: the plug-in is reported in one box of two lines, yet the
    // settings are saved and the window closes. A plug-in that lacks the function, or a file that
    // cannot be loaded, prevents saving.
    const Case cases[] = {
        {bin + "/orb01.so", {}, true},
        {bin + "/testplugins/tp_marker_0.so", {"このDLLは使えません。:13\r\nこのDLLは使えません。"}, true},
        {bin + "/testplugins/tp_no_marker.so", {"関数が呼び出せませんでした。:8\r\n関数名[TessellarDLL]"}, false},
        {missing, {("DLLの呼び出しに失敗しました。:7\r\nファイル[" + missing + "]").toStdString()}, false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        QFile::remove(ConfPath());
        auto d = Open();
        Click(*d, "rdbDll");
        Edit(*d, "edtDll")->setText(c.file);
        Click(*d, "bbnOK");
        EXPECT_EQ(boxes, c.messages) << qPrintable(c.file);
        EXPECT_EQ(d->isVisible(), !c.saved) << qPrintable(c.file);
        if (c.saved) {
            EXPECT_EQ(Stored("Settings", "TransType"), QStringLiteral("2"));
            EXPECT_EQ(Stored("Settings", "DllFileName"), c.file);
        } else {
            EXPECT_EQ(Stored("Settings", "TransType"), std::nullopt);
        }
    }
    EXPECT_TRUE(defaults.empty());
}

TEST_F(DialogSetting, BasicConversionDoesNotCheckThePlugin)
{
    // The path leads nowhere, so a check of the plug-in would show a box. With the basic
    // conversion there is none, and the path is written back unchanged for a later choice.
    Store("Settings", "DllFileName", "/no/such/plugin.so");
    auto d = Open();
    Click(*d, "bbnOK");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Stored("Settings", "TransType"), QStringLiteral("1"));
    EXPECT_EQ(Stored("Settings", "DllFileName"), QStringLiteral("/no/such/plugin.so"));
}

TEST_F(DialogSetting, UpdateWritesAndCancelKeepsTheUpdate)
{
    {
        auto d = Open();
        Bar(*d, "srbWeight")->setValue(50);
        Click(*d, "bbnUpdate");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("50"));
        // Changed after the update, so that Cancel has something to drop. It neither writes the 70
        // nor takes back the 50.
        Bar(*d, "srbWeight")->setValue(70);
        Click(*d, "bbnCancel");
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("50"));
    }
    // Asked again once the dialog is destroyed, as its destructor could still write the 70.
    EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("50"));
}

TEST_F(DialogSetting, EnterPressesOkUnlessAnotherButtonHasTheFocus)
{
    {
        auto d = OpenActive();
        Bar(*d, "srbWeight")->setValue(5);
        // A button with the focus takes Enter for itself, so Update runs and the window stays
        // open. A box passes the key on to OK, as the second half shows.
        Find<QWidget>(*d, "bbnUpdate")->setFocus();
        QTest::keyClick(Find<QWidget>(*d, "bbnUpdate"), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible()) << "Update was pressed";
        EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("5"));

        Bar(*d, "srbWeight")->setValue(6);
        Edit(*d, "edtSize")->setFocus();
        // Makes sure that the key goes to the box; sent to Update again, it would test the first
        // case a second time.
        ASSERT_EQ(d->focusWidget(), Edit(*d, "edtSize"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(d->isVisible()) << "OK was pressed";
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("6"));
    }
    {
        auto d = OpenActive();
        Bar(*d, "srbWeight")->setValue(7);
        // The dialog may have no focus widget, and then the key goes to the dialog itself. The 7
        // is dropped and the 6 from the block before remains.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d.get(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("6"));
    }
    EXPECT_EQ(Stored("Settings", "Weight"), QStringLiteral("6"));
}

TEST_F(DialogSetting, DroppedFilesGoToThePictureBox)
{
    // The content is no picture, and need not be: a drop puts the path into the box without
    // reading the file.
    const QString first = WriteFile(QStringLiteral("first.png"), "1");
    const QString second = WriteFile(QStringLiteral("second.jpg"), "2");
    auto d = Open();
    ASSERT_TRUE(Radio(*d, "rdbDesktop")->isChecked());
    ASSERT_FALSE(Edit(*d, "edtBmpFile")->isEnabled());
    EXPECT_TRUE(d->acceptDrops());

    // Sends the two events of a drop straight to the dialog. Both are sent even when the first is
    // refused, so the last case also shows that a refused drop leaves the box alone. The result
    // tells whether the dialog accepted the drag.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d.get(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d.get(), &event);
        return enter.isAccepted();
    };
    EXPECT_TRUE(drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), first);
    EXPECT_TRUE(Radio(*d, "rdbDesktop")->isChecked()) << "the choice stays";

    // Addresses that are no local files are passed over, so the second entry is the one taken.
    EXPECT_TRUE(drop({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(second)}));
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), second) << "the first file of the drop";

    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/a.png"))}));
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), second) << "a drop without a file changes nothing";

    // The edit boxes leave drops to the window.
    for (QLineEdit* edit : d->findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->acceptDrops()) << qPrintable(edit->objectName());
}

TEST_F(DialogSetting, HelpOpensTheFileBesideTheProgram)
{
    const QString folder = FilePath(QStringLiteral("program")) + u'/';
    // Given as the installed place, so that a help file really installed on the machine cannot be
    // found by accident.
    const QString nowhere = FilePath(QStringLiteral("nowhere/Prismara.html"));
    const std::string needed =
        "\r\n\r\nヘルプを見るためには実行ファイルのあるフォルダの中に\r\nPrismara.html がなければいけません\r\n";

    // The three calls build up what exists: at first not even the folder, so the message names the
    // folder; then the folder without the file, so it names the file; at last both, and the page
    // opens.
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(boxes, std::vector<std::string>{folder.toStdString() + " が見つかりません" + needed});

    boxes.clear();
    ASSERT_TRUE(QDir().mkpath(folder));
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(boxes, std::vector<std::string>{"Prismara.html が見つかりません" + needed});
    EXPECT_TRUE(urls.NoneOpened());

    boxes.clear();
    WriteFile(QStringLiteral("program/Prismara.html"), "<html></html>");
    OpenHelpFile(folder, nowhere);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("Prismara.html"))});
}

// Where the desktop has nothing that opens HTML (no xdg-open, no browser on
// the path), the user is told so instead of seeing nothing happen.
TEST_F(DialogSetting, HelpSaysSoWhenNoProgramCanOpenIt)
{
    // With the handler in place the toolkit would hand over the URL inside the process and
    // xdg-open would not be asked.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // A temporary folder of this test's own: other tests running beside it
    // open help files too, each with a temporary of its own for a moment.
    const QString temporaries = FilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporaries));
    // The value and whether it was set are kept apart, because qgetenv gives an empty array both
    // for an empty variable and for one that is not set.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", temporaries.toLocal8Bit());
    // A guard and not a line at the end, since a failed ASSERT returns from the middle of the
    // test.
    const auto restoreTmpdir = qScopeGuard([&] {
        if (hadTmpdir)
            qputenv("TMPDIR", tmpdir);
        else
            qunsetenv("TMPDIR");
    });
    const QString folder = FilePath(QStringLiteral("program")) + u'/';
    ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("empty"))));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(QStringLiteral("program/Prismara.html"), "<html></html>");
    // All three failures below must give this same box, whether the opener fails or is not there
    // at all.
    const std::vector<std::string> cannot{(folder + QStringLiteral("Prismara.html")).toStdString() +
                                          " を開くプログラムが見つかりません\r\n\r\n"
                                          "ヘルプを見るためには xdg-utils (xdg-open) と\r\n"
                                          "ウェブブラウザをインストールして下さい\r\n"};

    // xdg-open is there but finds nothing for HTML, as on a bare window manager.
    qputenv("FAKE_XDG_STATUS", "3");
    OpenHelpFile(folder, FilePath(QStringLiteral("nowhere/Prismara.html")));
    // Shows that the script was really started, so the box that follows comes from its status and
    // not from a failed search.
    EXPECT_EQ(urls.Opened().size(), 1);
    // The box can appear just after the process has ended, so the loop waits for it with the event
    // loop running, for about five seconds at most.
    for (int i = 0; i < 500 && boxes.empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(boxes, cannot);

    // Neither xdg-open nor a browser on the path.
    boxes.clear();
    const QByteArray browser = qgetenv("BROWSER");
    // An empty folder as the whole path: nothing can be found there, the fake script included.
    qputenv("PATH", FilePath(QStringLiteral("empty")).toLocal8Bit());
    // These variables could name a browser by themselves, so they must be gone as well.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    OpenHelpFile(folder, FilePath(QStringLiteral("nowhere/Prismara.html")));
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    EXPECT_EQ(boxes, cannot);

    // xdg-open's own account of the browsers it did not find comes to one
    // line on standard error, under the box that says what is missing.
    boxes.clear();
    ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("talking-bin"))));
    // Writes nine lines to standard error, one for each of the eight names and then the summary.
    // That makes the "8 more lines" in the text expected further down.
    const QString talker = WriteFile(QStringLiteral("talking-bin/xdg-open"),
                                     "#!/bin/sh\n"
                                     "for b in www-browser links2 elinks links lynx w3m firefox chromium; do\n"
                                     "  echo \"/usr/bin/xdg-open: 882: $b: not found\" >&2\n"
                                     "done\n"
                                     "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                     "exit 3\n");
    QFile::setPermissions(talker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Built from the original path and not from the current one, so fake-bin is not on it.
    qputenv("PATH", FilePath(QStringLiteral("talking-bin")).toLocal8Bit() + ":" + path_);
    {
        const QString said = FilePath(QStringLiteral("stderr.txt"));
        // Whatever is still buffered belongs to the old standard error and must not end up in the
        // file.
        std::fflush(stderr);
        // A duplicate of the old descriptor, the one way back to it after dup2 has replaced it.
        // Redirecting the descriptor itself also catches what a child process inherits and writes.
        const int saved = dup(STDERR_FILENO);
        const int into = ::open(said.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(into, 0);
        dup2(into, STDERR_FILENO);
        ::close(into);
        OpenHelpFile(folder, FilePath(QStringLiteral("nowhere/Prismara.html")));
        // Waits while the redirection still stands, because the program's line is written when the
        // process has ended.
        for (int i = 0; i < 500 && boxes.empty(); ++i)
            QTest::qWait(10);
        // Flushed before the descriptor is put back, or buffered text would go to the real
        // standard error and be missing from the file. The expectations follow after that, so
        // their own output is seen.
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        ::close(saved);
        EXPECT_EQ(boxes, cannot);
        QFile text(said);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QString file = folder + QStringLiteral("Prismara.html");
        // Compares all that was written, so a single additional line fails. The path stands in the
        // text twice, and arg() fills both places.
        EXPECT_EQ(QString::fromUtf8(text.readAll()),
                  QStringLiteral("prismara: xdg-open could not open %1 (status 3): xdg-open: no method available "
                                 "for opening '%1' (8 more lines of its left out)\n")
                      .arg(file));
    }
    // Nothing of it is left in the temporary folder.
    ASSERT_EQ(QDir::tempPath(), temporaries);
    // Here the private temporary folder pays off: a file of another test running at the same time
    // would look like one left behind. The ASSERT before it makes sure that the toolkit really
    // uses this folder.
    EXPECT_TRUE(QDir(temporaries).entryList({QStringLiteral("prismara-xdg-open-*")}, QDir::Files).isEmpty());

    // A browser that opens it says nothing.
    boxes.clear();
    // The log still holds the entry of the first attempt, which Opened() would otherwise return at
    // once.
    urls.Clear();
    qputenv("PATH", FilePath(QStringLiteral("fake-bin")).toLocal8Bit() + ":" + path_);
    qunsetenv("FAKE_XDG_STATUS");
    OpenHelpFile(folder, FilePath(QStringLiteral("nowhere/Prismara.html")));
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("Prismara.html"))});
    // Gives a late message box the time to appear, as the box for a failing opener comes after the
    // call has returned.
    QTest::qWait(300);
    EXPECT_TRUE(boxes.empty());
}

// The plug-in browse dialog starts where a plug-in is likely, never at "/"
// just because the program was started from there.
TEST_F(DialogSetting, PluginBrowseStartsWhereThePluginsAre)
{
    const QString bin = FilePath(QStringLiteral("usr/bin")) + u'/';
    const QString tree = PluginsFolderSeenFrom(bin);
    // More than a check of the result: the loop below deletes this folder with all it holds, so it
    // must lie inside the test's own folder before the test goes on.
    ASSERT_TRUE(tree.startsWith(FilePath(QStringLiteral("usr/lib/")))) << qPrintable(tree);
    const QString installed = FilePath(QStringLiteral("installed"));
    const QString mine = FilePath(QStringLiteral("mine"));
    for (const QString& dir : {bin, installed, mine})
        ASSERT_TRUE(QDir().mkpath(dir));
    const QString nowhere = FilePath(QStringLiteral("nowhere"));
    struct Case {
        QString current;
        QString installed;
        bool treeExists;
        QString expected;
    };
    // The order of preference is the folder of the present plug-in, the tree around the program,
    // the installed folder and at last the home folder. Each row takes away what the one before
    // would have used, or makes it unusable.
    const Case cases[] = {
        {mine + QStringLiteral("/conv.so"), installed, true, mine},
        {mine + QStringLiteral("/not-yet.so"), installed, true, mine}, // the folder counts, not the file
        {nowhere + QStringLiteral("/conv.so"), installed, true, tree},
        {QStringLiteral("conv.so"), installed, true, tree},            // relative: no folder of its own
        {QString(), installed, true, tree},
        {QString(), installed, false, installed},
        {QString(), nowhere, false, QDir::homePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.current + QStringLiteral(" | ") + c.installed));
        // The tree's folder is made or removed for each row, so a row does not depend on what the
        // one before left.
        if (c.treeExists)
            ASSERT_TRUE(QDir().mkpath(tree));
        else
            ASSERT_TRUE(QDir(tree).removeRecursively());
        // Both sides are cleaned, since a trailing slash or a ".." in the path makes no difference
        // to where the dialog opens.
        EXPECT_EQ(QDir::cleanPath(PluginBrowseFolder(c.current, bin, c.installed)), QDir::cleanPath(c.expected));
    }
}

// An installed tree, wherever it lies: bin/ with the program, the help file in
// share/prismara. Beside the program wins over the data folder,
// which wins over the installed path.
TEST_F(DialogSetting, HelpIsFoundInTheDocumentationFolderOfAnInstalledTree)
{
    const QString root = FilePath(QStringLiteral("usr"));
    const QString bin = root + QStringLiteral("/bin/");
    const QString doc = root + QStringLiteral("/share/prismara/Prismara.html");
    const QString installed = FilePath(QStringLiteral("installed/Prismara.html"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/share/prismara")));
    ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("installed"))));

    // The order of the list is the order of preference: beside the program, then the tree's data
    // folder, then the installed path.
    EXPECT_EQ(HelpFilePlaces(bin, installed), (QStringList{bin + QStringLiteral("Prismara.html"), doc, installed}));

    // The files are added from the last place to the first, so that each new one has to win over
    // those already there.
    WriteFile(QStringLiteral("installed/Prismara.html"), "<html>installed</html>");
    OpenHelpFile(bin, installed);
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(installed)}) << "neither beside nor in the tree";

    urls.Clear();
    WriteFile(QStringLiteral("usr/share/prismara/Prismara.html"), "<html>doc</html>");
    OpenHelpFile(bin, installed);
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(doc)}) << "the tree's own documentation";

    urls.Clear();
    WriteFile(QStringLiteral("usr/bin/Prismara.html"), "<html>beside</html>");
    OpenHelpFile(bin, installed);
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(bin + QStringLiteral("Prismara.html"))});
    EXPECT_TRUE(boxes.empty());

    // A folder where the file should be is not the file.
    urls.Clear();
    // All three files go, and a folder with the name of the help file takes the place of one. A
    // test for mere existence would try to open it.
    ASSERT_TRUE(QFile::remove(bin + QStringLiteral("Prismara.html")));
    ASSERT_TRUE(QFile::remove(doc));
    ASSERT_TRUE(QDir().mkpath(doc));
    ASSERT_TRUE(QFile::remove(installed));
    OpenHelpFile(bin, installed);
    EXPECT_TRUE(urls.NoneOpened());
    EXPECT_EQ(boxes.size(), 1u);

    // Where this build installs it: the documentation folder of its prefix.
    EXPECT_TRUE(QDir::isAbsolutePath(InstalledHelpFile())) << qPrintable(InstalledHelpFile());
    // The rest of the path depends on the prefix chosen for the build, so just its end can be
    // fixed here.
    EXPECT_TRUE(InstalledHelpFile().endsWith(QStringLiteral("/share/prismara/Prismara.html")))
        << qPrintable(InstalledHelpFile());
}

// The build tree lays the help file out as installed, beside its pictures.
static QString BuiltHelpFile()
{
    // Goes from the program's folder to its neighbour and removes the "..": "/b/bin/" gives
    // "/b/share/prismara/Prismara.html". It relies on ProgramFolder() ending with a slash.
    return QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/prismara/Prismara.html"));
}

// Every picture a help page shows is where the page looks for it, and it
// shows the dialogs and the conversions (ten pictures at least).
static void ExpectPicturesBesideTheHelp(const QString& help)
{
    // Captures what stands between the quotes of src, and matches just where src is the first
    // attribute of the tag.
    static const QRegularExpression source(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (const QRegularExpressionMatch& m : source.globalMatch(help)) {
        // The English page lies in the same folder as the Japanese one, so this resolves the
        // relative names of both.
        const QString path = QFileInfo(BuiltHelpFile()).dir().filePath(m.captured(1));
        // The picture is really loaded: a file that is missing or cannot be decoded gives an image
        // of width 0.
        EXPECT_TRUE(QImage(path).width() > 0) << qPrintable(path);
        ++pictures;
    }
    EXPECT_GE(pictures, 10);
}

TEST_F(DialogSetting, HelpButtonOpensTheBuiltHelpFile)
{
    EXPECT_TRUE(ProgramFolder().endsWith(u'/'));
    // Tells a page that the build did not lay out apart from a button that opens the wrong one.
    ASSERT_TRUE(QFileInfo(BuiltHelpFile()).isFile()) << qPrintable(BuiltHelpFile());
    auto d = Open();
    Click(*d, "BitBtn1");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(BuiltHelpFile())});
}

TEST_F(DialogSetting, HelpFileDescribesEverySettingAndShowsItsPictures)
{
    QFile file(BuiltHelpFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    // Every caption of the three dialogs, as the guide writes it (without the
    // accelerator's "&").
    auto d = Open();
    QStringList captions;
    // Taken from the live dialog, so a button that is renamed or added has to be described in the
    // guide before this test passes again.
    for (QAbstractButton* button : d->findChildren<QAbstractButton*>())
        captions << button->text().remove(u'&');
    for (QGroupBox* group : d->findChildren<QGroupBox*>())
        captions << group->title();
    // Written by hand, since labels are not collected above and the dialogs for options and music
    // are not opened here. The accelerator's letter stays in its parentheses, so "(&L)" becomes
    // "(L)".
    captions << QStringLiteral("大きさ(8～64)(L)") << QStringLiteral("変化量(1～10)(M)")
             << QStringLiteral("ウエイト(1～99)(W)") << QStringLiteral("変換値(2～20)") << QStringLiteral("縦横比")
             << QStringLiteral("BGMあり(M)") << QStringLiteral("BGMなし(S)");
    // Made with an explicit length, because a string_view need not end with a zero.
    for (const std::string_view name : UnitTypeListTexts)
        captions << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (const QString& caption : captions) {
        if (!caption.isEmpty()) {
            EXPECT_TRUE(help.contains(caption)) << qPrintable(caption);
        }
    }
    for (const char* topic : {"TessellarDLL", "MakeImageSize", "MakeTransMethod", "SymmetryType",
                              "XSCREENSAVER_WINDOW", "prismara-saver", "programs:", "prismara /s", "prismara /p"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(topic))) << topic;

    ExpectPicturesBesideTheHelp(help);
}

// The language of one test, the source texts again after it.
struct ShownInEnglish {
    // The language applies to the whole process. The tests that use this declare it first, so it
    // is destroyed last, after any dialog they have opened.
    ShownInEnglish() { SetShownLanguage(Language::English); }
    ~ShownInEnglish() { SetShownLanguage(Language::Japanese); }
};

// In English the Help button opens the English page, which lies wherever the
// Japanese one lies; without it the Japanese page still opens.
TEST_F(DialogSetting, HelpInEnglishOpensTheEnglishPage)
{
    const ShownInEnglish english;
    const QString bin = FilePath(QStringLiteral("usr/bin")) + u'/';
    const QString tree = FilePath(QStringLiteral("usr/share/prismara")) + u'/';
    const QString installed = FilePath(QStringLiteral("installed/Prismara.html"));
    // The English name is tried in all three places before the Japanese one is tried in any, so an
    // English page in the installed folder wins over a Japanese one beside the program.
    EXPECT_EQ(HelpFilePlaces(bin, installed),
              (QStringList{bin + QStringLiteral("Prismara.en.html"), tree + QStringLiteral("Prismara.en.html"),
                           FilePath(QStringLiteral("installed/Prismara.en.html")), bin + QStringLiteral("Prismara.html"),
                           tree + QStringLiteral("Prismara.html"), installed}));

    const QString folder = FilePath(QStringLiteral("program")) + u'/';
    const QString nowhere = FilePath(QStringLiteral("nowhere/Prismara.html"));
    const std::string needed = "\r\n\r\nTo see the help, the folder of the program\r\nmust hold ";
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(boxes, std::vector<std::string>{folder.toStdString() + " cannot be found" + needed +
                                              "Prismara.en.html\r\n"});
    boxes.clear();
    ASSERT_TRUE(QDir().mkpath(folder));
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(boxes, std::vector<std::string>{"Prismara.en.html cannot be found" + needed + "Prismara.en.html\r\n"});

    boxes.clear();
    // Just the Japanese page exists at first and is opened without a message. The English one
    // added after it then takes over.
    WriteFile(QStringLiteral("program/Prismara.html"), "<html lang=\"ja\"></html>");
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("Prismara.html"))});
    urls.Clear();
    WriteFile(QStringLiteral("program/Prismara.en.html"), "<html lang=\"en\"></html>");
    OpenHelpFile(folder, nowhere);
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("Prismara.en.html"))});
    EXPECT_TRUE(boxes.empty());

    urls.Clear();
    auto d = Open();
    Click(*d, "BitBtn1");
    const QString built = QFileInfo(BuiltHelpFile()).dir().filePath(QStringLiteral("Prismara.en.html"));
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl::fromLocalFile(built)});
    EXPECT_TRUE(boxes.empty());
}

// The English page names every setting as the English dialogs do, and shows
// its pictures.
TEST_F(DialogSetting, EnglishHelpUsesTheDialogsWords)
{
    const ShownInEnglish english;
    QFile file(QFileInfo(BuiltHelpFile()).dir().filePath(QStringLiteral("Prismara.en.html")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(textcheck::HasJapanese(help.toStdString()));
    QStringList captions;
    // Also takes labels and tab titles, which the Japanese test does not collect from the widgets,
    // so here no list by hand is needed.
    const auto collect = [&captions](QWidget& dialog) {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            captions << button->text().remove(u'&');
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
            captions << group->title();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            captions << label->text().remove(u'&');
        for (QTabBar* tabs : dialog.findChildren<QTabBar*>()) {
            for (int i = 0; i < tabs->count(); ++i)
                captions << tabs->tabText(i);
        }
    };
    auto d = Open();
    collect(*d);
    // Lives on the stack although it has a parent. That works because it is declared after d and
    // so destroyed before it; in the other order the parent would delete it a second time.
    TfrmOption options(d.get());
    collect(options);
    TfrmBGM music(d.get());
    collect(music);
    for (const std::string_view name : UnitTypeListTexts)
        captions << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    captions.removeAll(QString());
    // A single letter would be found in nearly any English page, so looking for it tests nothing.
    captions.removeAll(QStringLiteral("s"));
    for (const QString& caption : captions)
        EXPECT_TRUE(help.contains(caption)) << qPrintable(caption);

    ExpectPicturesBesideTheHelp(help);
}

TEST_F(DialogSetting, BrowseButtonsPutTheChosenPathIntoTheirBoxes)
{
    const QString picture = WritePng(QStringLiteral("chosen.png"), 64, 64);
    // Not a real library. The browse button takes over the path without loading the file.
    const QString plugin = WriteFile(QStringLiteral("conv.so"), "x");
    const QString folder = FilePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));

    auto d = OpenActive();
    // Answers the next file dialog: checks it, then picks the path (or cancels).
    const auto answer = [](std::function<void(QFileDialog&)> check, QString path) {
        QTimer::singleShot(0, [check, path] {
            // A failing ASSERT in here leaves just this function, not the test, and the dialog
            // would then stay open.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            check(*dialog);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            // QFileDialog declares accept() as protected, so it is reached through the base class,
            // where it is public. The call is virtual and still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
    };

    Click(*d, "rdbBitmap");
    answer(
        [](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tessellarで使用するファイルの選択"));
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            // The user reads the descriptions as the program words them;
            // the patterns after them are what the dialog filters by.
            EXPECT_EQ(ShownFileTypes(dialog),
                      (QStringList{QStringLiteral("ｲﾒｰｼﾞﾌｧｲﾙ (*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif)"),
                                   QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"), QStringLiteral("Jpegﾌｧｲﾙ(*.jpg;*.jpeg)"),
                                   QStringLiteral("PNGﾌｧｲﾙ(*.png)"), QStringLiteral("WebPﾌｧｲﾙ(*.webp)"),
                                   QStringLiteral("HEIC･AVIFﾌｧｲﾙ(*.heic;*.heif;*.avif)"),
                                   QStringLiteral("TIFFﾌｧｲﾙ(*.tif;*.tiff)"), QStringLiteral("GIFﾌｧｲﾙ(*.gif)")}));
            const QStringList filters = dialog.nameFilters();
            // Guards the indexes that follow.
            ASSERT_EQ(filters.size(), 8);
            EXPECT_EQ(filters[0], QStringLiteral("ｲﾒｰｼﾞﾌｧｲﾙ (*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif) "
                                                 "(*.bmp *.jpg *.jpeg *.png *.webp *.heic *.heif *.avif *.tif *.tiff *.gif)"));
            EXPECT_EQ(filters[1], QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp) (*.bmp)"));
            EXPECT_EQ(filters[2], QStringLiteral("Jpegﾌｧｲﾙ(*.jpg;*.jpeg) (*.jpg *.jpeg)"));
            EXPECT_EQ(filters[3], QStringLiteral("PNGﾌｧｲﾙ(*.png) (*.png)"));
            EXPECT_EQ(filters[4], QStringLiteral("WebPﾌｧｲﾙ(*.webp) (*.webp)"));
            EXPECT_EQ(filters[5], QStringLiteral("HEIC･AVIFﾌｧｲﾙ(*.heic;*.heif;*.avif) (*.heic *.heif *.avif)"));
            EXPECT_EQ(filters[6], QStringLiteral("TIFFﾌｧｲﾙ(*.tif;*.tiff) (*.tif *.tiff)"));
            EXPECT_EQ(filters[7], QStringLiteral("GIFﾌｧｲﾙ(*.gif) (*.gif)"));
            const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            EXPECT_EQ(types->currentIndex(), 0) << "the first pair is selected";
            // Appended by the dialog to a name that is given without an extension.
            EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("bmp"));
        },
        picture);
    Click(*d, "bbnBrows");
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), picture);

    answer([](QFileDialog&) {}, QString());
    Click(*d, "bbnBrows");
    EXPECT_EQ(Edit(*d, "edtBmpFile")->text(), picture) << "cancel changes nothing";

    Click(*d, "rdbDll");
    // With an empty box there is no folder of a present plug-in, so the dialog has to choose its
    // starting folder by the other rules.
    Edit(*d, "edtDll")->clear();
    answer(
        [](QFileDialog& dialog) {
            EXPECT_NE(dialog.directory().absolutePath(), QStringLiteral("/"));
            EXPECT_EQ(ShownFileTypes(dialog), QStringList{QStringLiteral("DLLファイル(*.DLL)")});
            // The user reads one pattern, but the filter also lets through the lower case name and
            // the shared libraries of this platform.
            EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("DLLファイル(*.DLL) (*.DLL *.dll *.so)")});
        },
        plugin);
    Click(*d, "bbnDll");
    EXPECT_EQ(Edit(*d, "edtDll")->text(), plugin);
    // Again: it opens in the folder of the library chosen.
    answer([&](QFileDialog& dialog) { EXPECT_EQ(dialog.directory().absolutePath(), QFileInfo(plugin).absolutePath()); },
           QString());
    // Answered with an empty path, so this second dialog is cancelled after the check. The
    // references captured above stay valid because the click does not return before that.
    Click(*d, "bbnDll");

    Click(*d, "rdbImageFolder");
    answer(
        [](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("イメージフォルダの選択"));
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        },
        folder);
    Click(*d, "bbnImageFolder");
    EXPECT_EQ(Edit(*d, "edtImageFolder")->text(), folder);
}

TEST_F(DialogSetting, SubDialogsOpenModallyAndWriteTheirRecordsWhenTheyClose)
{
    auto d = OpenActive();
    // The choice decides which page the options dialog opens with; for index 6 that is
    // tsWrapSquare, checked from inside the timer.
    Find<QComboBox>(*d, "cmbType")->setCurrentIndex(6); // "長方形"
    QString seen;
    // Set up before the click, which does not return until the modal dialog has closed. The
    // expectations on its contents therefore have to run in here.
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        seen = modal->objectName();
        auto* tabs = modal->findChild<QTabWidget*>(QStringLiteral("pgcOption"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("tsWrapSquare"));
        // Stored as Rotate in the record "Option", which is looked up after the click has
        // returned.
        modal->findChild<QLineEdit*>(QStringLiteral("edtVal"))->setText(QStringLiteral("12"));
        modal->findChild<QPushButton*>(QStringLiteral("bbnOK"))->click();
    });
    Click(*d, "bbnSettings");
    EXPECT_EQ(seen, QStringLiteral("frmOption"));
    EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("12"));

    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        seen = modal->objectName();
        // Closed with Cancel, and its record is written all the same, as the check of "Flag"
        // shows.
        modal->findChild<QPushButton*>(QStringLiteral("bbnCancel"))->click();
    });
    Click(*d, "bbmBGM");
    EXPECT_EQ(seen, QStringLiteral("frmBGM"));
    EXPECT_EQ(Stored("BGM", "Flag"), QStringLiteral("0")) << "written when it closed";

    // The record of a sub-dialog was written when that one closed, so it does not share the fate
    // of the settings that are dropped here.
    Click(*d, "bbnCancel");
    EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("12")) << "cancelling this window keeps it";
}

TEST_F(DialogSetting, StoreFailuresGoToTheDefaultErrorDisplay)
{
    {
        auto d = Open();
        // Where the store's folder should be, a plain file: nothing can be written.
        QFile blocker(QFileInfo(ConfPath()).path());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Click(*d, "bbnOK");
        // Has to hold before the first entry is read.
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_NE(defaults[0].find("の作成に失敗しました"), std::string::npos) << defaults[0];
        EXPECT_TRUE(d->isVisible()) << "the window stays open";
    }
    // The dialog is destroyed at the end of the block, and its attempt to write then fails for the
    // same reason, so the same text is reported once more.
    ASSERT_EQ(defaults.size(), 2u) << "the write at the end is reported too";
    EXPECT_EQ(defaults[1], defaults[0]);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace prismara::test

#include "DialogSettingTest.moc"
