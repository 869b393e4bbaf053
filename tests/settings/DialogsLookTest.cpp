// The three dialogs at their fixed sizes: every caption fits its control and
// every control lies inside its parent, with the Japanese font the dialogs ask
// for. With PRISMARA_SCREENSHOT_DIR set, the tests also save pictures of the
// dialogs there (tools/dialog-screenshots runs them under Xvfb).

#include "DialogTestSupport.h"

#include "settings/UBGMDlg.h"
#include "settings/UOption.h"
#include "settings/USetting.h"
#include "platform/Language.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QAbstractItemView>
#include <QTest>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

namespace prismara::test {
namespace {

// Measures dialogs in pixels once they are built and shown. The fixture walks a container's widget
// tree, compares each visible control's place with its container, and hands the control to a
// caption check, which sets font metrics against the control's size and measures drawn ink for
// list rows. Hidden children are skipped, so a test has to show the dialog and select the tab or
// source it wants measured first. Misfits are recorded without ending the walk, so one run lists
// them together. File choosers run modally inside a click, so a single-shot timer queued before
// the click inspects and closes them.
class DialogsLook : public DialogTest {
protected:
    // Every control that the dialog builds lies inside its container, and its
    // caption or items fit it.
    static void ExpectNothingCutOff(QWidget& container)
    {
        // Direct children only, because a widget's geometry is given in its parent's coordinates
        // and can be compared with that parent's rectangle alone. Deeper levels are reached by
        // calling this function again with the child as container.
        for (QWidget* widget : container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A child that is a window of its own, such as a popup, has a screen position, which
            // says nothing about lying inside the container.
            if (!widget->isVisibleTo(&container) || widget->isWindow())
                continue;
            const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                                : widget->objectName();
            EXPECT_TRUE(container.rect().contains(widget->geometry()))
                << qPrintable(name) << " leaves " << qPrintable(container.objectName());
            ExpectCaptionFits(*widget, name);
            // The class name is compared exactly, not by inheritance. QLabel derives from QFrame
            // and must not be walked as a container, nor should the inner parts of composite
            // controls such as combo boxes be measured as if the dialog had placed them.
            const QByteArray kind = widget->metaObject()->className();
            if (kind == "QGroupBox" || kind == "QFrame" || kind == "QWidget")
                ExpectNothingCutOff(*widget);
            // The pages of a QTabWidget are held by an inner stack, so they do not turn up among
            // its direct children and are fetched by index. Just the selected page counts as
            // visible here, which is why the options tests select each tab in turn.
            if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->widget(i)->isVisibleTo(&container))
                        ExpectNothingCutOff(*tabs->widget(i));
                }
            }
        }
    }

    // Each block handles one kind of control, and a control of a kind not listed passes unchecked.
    // The amounts added to the text widths are room kept beside the text, so a bigger font or a
    // longer caption fails before the text touches the edge.
    static void ExpectCaptionFits(QWidget& widget, const QString& name)
    {
        if (auto* label = qobject_cast<QLabel*>(&widget); label && !label->text().isEmpty()) {
            const QSize need = label->sizeHint();
            EXPECT_LE(need.width(), label->width()) << qPrintable(label->text());
            EXPECT_LE(need.height(), label->height()) << qPrintable(label->text());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(&widget); button && !button->text().isEmpty()) {
            // Push buttons ask for a generous margin in their size hint; their
            // text and icon must fit. Radio buttons and check boxes need all of
            // their size hint (indicator, gap, text).
            const int width = button->inherits("QPushButton")
                                  ? button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) +
                                        (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 8
                                  : button->sizeHint().width();
            EXPECT_LE(width, button->width()) << qPrintable(name);
            EXPECT_LE(button->fontMetrics().height(), button->height()) << qPrintable(name);
        }
        if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
            // All items are measured, not just the current one, because any of them can become the
            // text shown in the closed box. An item 100 pixels wide needs a box of at least 130.
            for (int i = 0; i < combo->count(); ++i) {
                EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 30, combo->width())
                    << qPrintable(combo->itemText(i));
            }
            EXPECT_LE(combo->fontMetrics().height(), combo->height()) << qPrintable(name);
        }
        if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width())
                << qPrintable(name);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
            // Only the height is checked: the content of an edit box may be longer than the box
            // and scrolls.
            EXPECT_LE(edit->fontMetrics().height() + 4, edit->height()) << qPrintable(name);
        }
        if (auto* list = qobject_cast<QListWidget*>(&widget)) {
            for (int i = 0; i < list->count(); ++i) {
                // The rectangle is in viewport coordinates, so a row that can be reached only by
                // scrolling lies outside the viewport and fails. The list therefore has to show
                // all its rows at once.
                const QRect shown = list->visualItemRect(list->item(i));
                EXPECT_TRUE(list->viewport()->rect().contains(shown)) << qPrintable(list->item(i)->text());
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()) + 24, shown.width())
                    << qPrintable(list->item(i)->text());
                // Rows may be lower than the font's line; the text's ink must fit.
                EXPECT_LE(InkHeight(list->font(), list->item(i)->text()), shown.height())
                    << qPrintable(list->item(i)->text());
            }
        }
    }

    // How many pixel rows the text blackens when drawn in the font.
    static int InkHeight(const QFont& font, const QString& text)
    {
        const QFontMetrics metrics(font);
        // The canvas is three lines high and the text is centred in it, so ink that rises above or
        // hangs below the font's nominal line is still caught rather than clipped.
        QImage picture(metrics.horizontalAdvance(text) + 8, metrics.height() * 3, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(picture.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.end();
        // -1 means that no inked row was found yet. Ink from row 14 to row 23 gives 23 - 14 + 1 =
        // 10; a text without ink, such as spaces, gives 0.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // The threshold of 250 lets the pale grey edge pixels of smoothed glyphs count as
                // ink. One such pixel settles the row, hence the break.
                if (qGray(picture.pixel(x, y)) < 250) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    }

    static void Save(QWidget& dialog, const char* name)
    {
        // Without the variable nothing is drawn or written, so an ordinary run needs no writable
        // picture folder. With it, a picture that cannot be saved fails the test.
        const char* folder = std::getenv("PRISMARA_SCREENSHOT_DIR");
        if (!folder)
            return;
        const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(dialog.grab().save(path)) << qPrintable(path);
    }
};

TEST_F(DialogsLook, TheFontIsAJapaneseProportionalGothic)
{
    const QFont font = DialogFont();
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.families(), (QStringList{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")}));
    // QFont holds the request, QFontInfo the font really found for it. If neither family were
    // installed, Qt would quietly substitute another, and the size checks of the other tests would
    // measure the wrong font.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family == QStringLiteral("ＭＳ Ｐゴシック") || family.startsWith(QStringLiteral("IPAPGothic")))
        << qPrintable(family);
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese));
}

TEST_F(DialogsLook, SettingsDialogFitsItsFixedSize)
{
    TfrmSetting dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(480, 497));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    ExpectNothingCutOff(dialog);
    Save(dialog, "settings.png");
    // With the other sources chosen, as the user sees them.
    Click(dialog, "rdbImageFolder");
    Click(dialog, "rdbDll");
    Save(dialog, "settings-folder-plugin.png");
}

TEST_F(DialogsLook, PictureOpenDialogPreviewsTheSelectedPicture)
{
    // 320 x 200 is scaled by 160 / 320 = 0.5 to fit the preview box, which gives the 160 x 100
    // expected below.
    const QString picture = WritePng(QStringLiteral("preview.png"), 320, 200);
    TfrmSetting dialog;
    dialog.show();
    Click(dialog, "rdbBitmap");
    // Stays false unless the timer's function gets as far as the preview, so a chooser that never
    // opened also fails the last check.
    bool previewed = false;
    // The click on the browse button returns only when the modal chooser closes. The timer is
    // therefore queued first and fires in the chooser's own event loop.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        files->setDirectory(QFileInfo(picture).path());
        // Pick the file in the list as the user does; the folder is read in
        // the background.
        auto* model = files->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(picture).isValid(); }));
        // A view that shows the file model gets the picture as its current item; a view on another
        // model gets an invalid index, because an index may be used only with the model that made
        // it.
        for (QAbstractItemView* view : files->findChildren<QAbstractItemView*>()) {
            if (view->isVisible() && view->model() != nullptr && view->objectName().endsWith(QStringLiteral("View")))
                view->setCurrentIndex(view->model() == model ? model->index(picture) : QModelIndex());
        }
        auto* preview = files->findChild<QLabel*>(QStringLiteral("imgPreview"));
        ASSERT_NE(preview, nullptr);
        // Scaled into the 160 x 160 box, keeping its shape.
        previewed = preview->pixmap().size() == QSize(160, 100);
        Save(*files, "open-picture.png");
        // Closing the chooser ends its event loop and lets the click return, so this has to come
        // after the measuring and the screenshot.
        files->reject();
    });
    Click(dialog, "bbnBrows");
    EXPECT_TRUE(previewed);
}

TEST_F(DialogsLook, OptionsDialogFitsEveryTab)
{
    TfrmOption dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(331, 234));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    auto* tabs = Find<QTabWidget>(dialog, "pgcOption");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->font().pixelSize(), 16);
    // The dialog is 234 pixels high, so the last pixel row of the tabs may be 234 - 41 = 193,
    // which leaves rows 194 to 233 free below them.
    EXPECT_LE(tabs->geometry().bottom(), dialog.height() - 41);
    // One name for each tab, in tab order. The loop runs over the tabs and indexes this array, so
    // a new tab needs a new name here.
    const char* pages[] = {"options-wrapsquare.png", "options-shikaku.png", "options-none.png",
                           "options-random.png"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ExpectNothingCutOff(*tabs->widget(i));
        Save(dialog, pages[i]);
    }
    ExpectNothingCutOff(dialog);
}

TEST_F(DialogsLook, MusicDialogFitsItsSizeAndGrows)
{
    TfrmBGM dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(346, 130));
    ExpectNothingCutOff(dialog);
    Save(dialog, "music.png");
    Click(dialog, "rdbBGM");
    auto* edit = Find<QLineEdit>(dialog, "edtBGM");
    ASSERT_NE(edit, nullptr);
    // The width before resizing is the base for the later check: the window grows by 520 - 346 =
    // 174 pixels, and the edit box has to take all of them.
    const int narrow = edit->width();
    dialog.resize(520, 180);
    QApplication::processEvents();
    EXPECT_EQ(edit->width(), narrow + 520 - 346) << "the file box takes the room a wider window gives";
    ExpectNothingCutOff(dialog);
    Save(dialog, "music-wide.png");
}

// Qt's own choosers speak Japanese whatever the user's locale: their labels
// and buttons carry the texts of Qt's Japanese translations. (Last in this
// file: once loaded, the translations stay for the rest of the run.)
TEST_F(DialogsLook, FileAndFolderChoosersSpeakJapanese)
{
    ASSERT_TRUE(InstallQtTranslations());
    // This translator is loaded but not installed. It serves as an independent reference for the
    // texts that the installed translations should put on the choosers.
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Qt's English source texts, and what its Japanese translations make of them.
    const auto ja = [&](const char* context, const char* english) {
        const QString text = japanese.translate(context, english);
        EXPECT_FALSE(text.isEmpty()) << english;
        EXPECT_NE(text, QString::fromLatin1(english));
        return text;
    };
    const QString lookIn = ja("QFileDialog", "Look in:");
    const QString fileName = ja("QFileDialog", "File &name:");
    const QString fileType = ja("QFileDialog", "Files of type:");
    const QString open = ja("QFileDialog", "&Open");
    const QString choose = ja("QFileDialog", "&Choose");
    // Standard buttons take their texts from the platform theme's context, not from the file
    // dialog's.
    const QString cancel = ja("QPlatformTheme", "Cancel");

    // Holds copies of the texts, because they are compared after the click has returned and the
    // chooser is closed.
    struct Seen {
        QString lookIn, fileName, fileType;
        QStringList buttons;
    };
    const auto look = [](QFileDialog& files) {
        Seen seen;
        seen.lookIn = Find<QLabel>(files, "lookInLabel")->text();
        seen.fileName = Find<QLabel>(files, "fileNameLabel")->text();
        seen.fileType = Find<QLabel>(files, "fileTypeLabel")->text();
        for (QAbstractButton* button : Find<QDialogButtonBox>(files, "buttonBox")->buttons())
            seen.buttons << button->text();
        return seen;
    };

    TfrmSetting dialog;
    dialog.show();
    Click(dialog, "rdbBitmap");
    Seen picture;
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        picture = look(*files);
        Save(*files, "open-picture-ja.png");
        files->reject();
    });
    Click(dialog, "bbnBrows");
    EXPECT_EQ(picture.lookIn, lookIn);
    EXPECT_EQ(picture.fileName, fileName);
    EXPECT_EQ(picture.fileType, fileType);
    EXPECT_EQ(picture.buttons, (QStringList{open, cancel}));

    Click(dialog, "rdbImageFolder");
    Seen folder;
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        folder = look(*files);
        Save(*files, "choose-folder-ja.png");
        files->reject();
    });
    Click(dialog, "bbnImageFolder");
    EXPECT_EQ(folder.lookIn, lookIn);
    // Choosing a folder replaces the Open button by Choose; Cancel stays.
    EXPECT_EQ(folder.buttons, (QStringList{choose, cancel}));
}

// The same dialogs in English: the same sizes and places, every English
// caption fitting its control (under tools/dialog-screenshots and the test at
// twice the scale as well), and Qt's choosers in Qt's own English.
class DialogsLookInEnglish : public DialogsLook {
protected:
    void SetUp() override
    {
        // The base comes first, so the private store is in place. The language is chosen before
        // the translations are installed and before the test body builds a dialog.
        DialogsLook::SetUp();
        SetShownLanguage(Language::English);
        ASSERT_TRUE(InstallQtTranslations());
    }
    void TearDown() override
    {
        // The language is shared by the whole process, so Japanese and its translations are put
        // back for the tests that follow.
        SetShownLanguage(Language::Japanese);
        InstallQtTranslations();
        DialogsLook::TearDown();
    }

    // The tab captions lie inside the tab bar, none behind a scroll button.
    static void ExpectEveryTabShown(QTabWidget& tabs)
    {
        auto* bar = tabs.findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        for (int i = 0; i < bar->count(); ++i) {
            // tabRect is in the tab bar's coordinates; moving it by the bar's position makes it
            // comparable with the tab widget's own rectangle.
            EXPECT_TRUE(QRect(QPoint(0, 0), tabs.size()).contains(bar->tabRect(i).translated(bar->pos())))
                << qPrintable(bar->tabText(i));
            EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), bar->tabRect(i).width())
                << qPrintable(bar->tabText(i));
        }
        // The bar's scroll buttons are its children and become visible when the tabs need more
        // room than there is.
        for (auto* button : bar->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->isVisible()) << "the tabs scroll";
    }
};

TEST_F(DialogsLookInEnglish, SettingsDialogFitsItsFixedSize)
{
    TfrmSetting dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tessellar settings"));
    EXPECT_EQ(dialog.size(), QSize(480, 497));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    ExpectNothingCutOff(dialog);
    Save(dialog, "settings-en.png");
    Click(dialog, "rdbImageFolder");
    Click(dialog, "rdbDll");
    // Measured again after the clicks, since the first walk passed over controls that were hidden
    // then.
    ExpectNothingCutOff(dialog);
    Save(dialog, "settings-folder-plugin-en.png");
}

TEST_F(DialogsLookInEnglish, OptionsDialogFitsEveryTab)
{
    TfrmOption dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(331, 234));
    auto* tabs = Find<QTabWidget>(dialog, "pgcOption");
    ASSERT_NE(tabs, nullptr);
    ExpectEveryTabShown(*tabs);
    const char* pages[] = {"options-wrapsquare-en.png", "options-shikaku-en.png", "options-none-en.png",
                           "options-random-en.png"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ExpectNothingCutOff(*tabs->widget(i));
        Save(dialog, pages[i]);
    }
    ExpectNothingCutOff(dialog);
}

TEST_F(DialogsLookInEnglish, MusicDialogFitsItsSize)
{
    TfrmBGM dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(346, 130));
    ExpectNothingCutOff(dialog);
    Save(dialog, "music-en.png");
}

TEST_F(DialogsLookInEnglish, FileAndFolderChoosersSpeakQtsEnglish)
{
    TfrmSetting dialog;
    dialog.show();
    Click(dialog, "rdbBitmap");
    QString lookIn;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        lookIn = Find<QLabel>(*files, "lookInLabel")->text();
        for (QAbstractButton* button : Find<QDialogButtonBox>(*files, "buttonBox")->buttons())
            buttons << button->text();
        EXPECT_EQ(files->windowTitle(), QStringLiteral("Choose a file for Tessellar"));
        Save(*files, "open-picture-en.png");
        files->reject();
    });
    Click(dialog, "bbnBrows");
    EXPECT_EQ(lookIn, QStringLiteral("Look in:"));
    // The ampersand belongs to Qt's source text for Open and stays in text(), though it is drawn
    // only as a shortcut mark.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Open"), QStringLiteral("Cancel")}));
}

} // namespace
} // namespace prismara::test
