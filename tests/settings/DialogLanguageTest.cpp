// The dialogs, their boxes and the key store in the language the user reads:
// in English not one Japanese character in any control, tooltip, list or
// message; each dialog's access keys its own; and the English catalogue in
// step with the source texts of the code, as lupdate finds them.

#include "DialogTestSupport.h"

#include "platform/Language.h"
#include "platform/Text.h"
#include "settings/KeyStore.h"
#include "settings/Translation.h"
#include "settings/UBGMDlg.h"
#include "settings/UOption.h"
#include "settings/USetting.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <set>

namespace prismara::test {
namespace {

// Holds the texts of the dialogs, of their messages and of the catalogue to the rule that English
// shows no Japanese character. The fixture switches to English around each of its tests, and
// ForEachDialog opens the dialogs in turn and passes them to a check, which reads their strings
// through ShownTexts or AccessKey. The message test works the settings dialog by its buttons and
// compares what was reported. The catalogue test opens no dialog: it lets lupdate update a copy
// and compares that with the file it came from.
bool HasJapanese(const QString& text)
{
    return textcheck::HasJapanese(text.toStdString());
}

// The context is the one the captions and hints of the rows are looked up under. The span only
// refers to the rows, so the tables have to outlive it.
struct DialogTable {
    const char* context;
    std::span<const ControlEntry> controls;
};

std::vector<DialogTable> AllDialogTables()
{
    return {{SettingDialogContext, SettingDialogControls()},
            {OptionDialogContext, OptionDialogControls()},
            {MusicDialogContext, MusicDialogControls()}};
}

// Every text a widget and its children show: titles, captions, tooltips,
// tabs, list and combo items.
QStringList ShownTexts(QWidget& top)
{
    QStringList texts{top.windowTitle()};
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, whose own tooltip has to be read too.
    widgets.prepend(&top);
    for (QWidget* widget : widgets) {
        texts << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts << group->title();
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        // All items are read, not just the current one, as the user sees the others on opening the
        // list.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The access key of a caption ("&OK" -> 'O'); none for "&&" or no "&".
std::optional<QChar> AccessKey(const QString& caption)
{
    // A key needs a character after the "&", so a lone one at the end gives none, and an empty
    // caption never enters the loop.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            // Steps over the second "&" of the pair. Without this "&&Open" would be read again
            // from its second "&" and give the key O.
            ++i;
            continue;
        }
        // Upper case makes "&o" and "&O" the same key, so the two are found to clash.
        return caption[i + 1].toUpper();
    }
    return std::nullopt;
}

class DialogLanguage : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        SetShownLanguage(Language::English);
        // A fatal failure in SetUp keeps the test body from running, so no dialog is judged
        // without the Qt translations.
        ASSERT_TRUE(InstallQtTranslations());
    }
    void TearDown() override
    {
        // The shown language outlives the test, so it is put back for the tests that run later in
        // the same process.
        SetShownLanguage(Language::Japanese);
        InstallQtTranslations();
        DialogTest::TearDown();
    }

    // The three dialogs as the user opens them, the options dialog on each
    // of its tabs.
    template <class Look>
    void ForEachDialog(const Look& look)
    {
        // Declared first because the other two dialogs are given it as their parent: locals are
        // destroyed in reverse order, so the children are gone before the parent could try to
        // delete them.
        TfrmSetting setting;
        setting.show();
        look(setting, "settings");
        TfrmOption option(&setting);
        option.show();
        auto* tabs = Find<QTabWidget>(option, "pgcOption");
        // The check runs once for each tab on the same dialog, so whatever it counts has to start
        // anew in each call.
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            look(option, "options");
        }
        TfrmBGM music(&setting);
        music.show();
        look(music, "music");
    }
};

TEST_F(DialogLanguage, EveryCaptionAndHintOfTheTablesIsEnglish)
{
    for (const DialogTable& table : AllDialogTables()) {
        for (const ControlEntry& row : table.controls) {
            for (const char* source : {row.caption, row.hint}) {
                if (!*source)
                    continue;
                const QString shown = Translated(table.context, source);
                SCOPED_TRACE(std::string(table.context) + ": " + source);
                // Checked on its own, since an empty text holds no Japanese and would pass the
                // next line.
                EXPECT_FALSE(shown.isEmpty());
                EXPECT_FALSE(HasJapanese(shown)) << qPrintable(shown);
            }
        }
    }
}

TEST_F(DialogLanguage, NoDialogShowsAJapaneseCharacter)
{
    ForEachDialog([](QWidget& dialog, const char* name) {
        for (const QString& text : ShownTexts(dialog))
            EXPECT_FALSE(HasJapanese(text)) << name << ": " << qPrintable(text);
    });
}

TEST_F(DialogLanguage, EachDialogHasItsAccessKeysOnce)
{
    ForEachDialog([](QWidget& dialog, const char* name) {
        std::map<QChar, QStringList> keys;
        // Widgets on tabs that are not in front are found as well, so a key has to be unique over
        // all tabs of the options dialog, not just within one.
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                caption = button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                caption = label->text();
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                caption = group->title();
            if (const std::optional<QChar> key = AccessKey(caption))
                keys[*key] << caption;
        }
        // Without a single key there would be no clash to find either, and the loop below would
        // pass having checked nothing.
        EXPECT_FALSE(keys.empty()) << name;
        for (const auto& [key, captions] : keys)
            EXPECT_EQ(captions.size(), 1) << name << ": " << qPrintable(captions.join(QStringLiteral(", ")));
    });
}

// What the boxes of the dialogs and the store say, in English.
TEST_F(DialogLanguage, TheBoxesSpeakEnglish)
{
    TfrmSetting dialog;
    dialog.show();
    Click(dialog, "rdbBitmap");
    Find<QLineEdit>(dialog, "edtBmpFile")->setText(FilePath(QStringLiteral("missing.png")));
    Click(dialog, "bbnUpdate");
    Click(dialog, "rdbImageFolder");
    Find<QLineEdit>(dialog, "edtImageFolder")->setText(FilePath(QStringLiteral("no-folder")));
    Click(dialog, "bbnUpdate");
    Click(dialog, "rdbDesktop");
    Find<QLineEdit>(dialog, "edtImageChangeTime")->setText(QStringLiteral("ten"));
    Click(dialog, "bbnUpdate");
    // Whole lists are compared, so a further box fails the test as well. The first two refused
    // entries end up here, the third, "ten", in the other list.
    EXPECT_EQ(boxes, (std::vector<std::string>{"The file cannot be found", "The picture folder cannot be found."}));
    EXPECT_EQ(defaults, std::vector<std::string>{"'ten' is not a whole number"});

    // The store's own words, with the file they concern.
    Store(QStringLiteral("Settings"), QStringLiteral("Size"), QStringLiteral("8"));
    QFile conf(ConfPath());
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("[Settings\nSize=8\n");
    // Closing writes out what is still buffered, so the store below meets the damaged text.
    conf.close();
    try {
        TKeyStore store;
        store.ReadString(QStringLiteral("Settings"), QStringLiteral("Size"));
        ADD_FAILURE() << "a damaged store was read";
    } catch (const ERegistryError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The settings file “" + ConfPath().toStdString() +
                      "” is damaged. The group name on line 1 is not closed with “]”.");
    }
}

// The catalogue holds exactly the source texts of the code: lupdate, run as
// the prismara_lupdate target runs it, finds nothing to add and nothing to
// drop, and every text has a finished English translation without Japanese.
TEST(Catalogue, EnglishCoversEverySourceTextAndNothingElse)
{
    const QString catalogue = QStringLiteral(PRISMARA_I18N_DIR "/prismara_en.ts");
    QFile original(catalogue);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << qPrintable(catalogue);
    const QByteArray before = original.readAll();

    // lupdate rewrites the file given after -ts, so it works on a copy and the catalogue in the
    // source tree stays as it is.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString copy = scratch.filePath(QStringLiteral("prismara_en.ts"));
    ASSERT_TRUE(QFile::copy(catalogue, copy));
    // The arguments arrive as one string with a line for each, so a path with spaces in it stays a
    // single argument.
    QStringList arguments = QString::fromUtf8(PRISMARA_LUPDATE_ARGUMENTS).split(u'\n');
    arguments << QStringLiteral("-ts") << copy;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lupdate.start(QStringLiteral(PRISMARA_LUPDATE), arguments);
    // Waits two minutes at most. The result is also false when the program could not be started,
    // so the exit code is read only after a real run.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0);
    QFile after(copy);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray updated = after.readAll();

    // What changed, as the source texts lupdate added or dropped.
    const auto sources = [](const QByteArray& ts) {
        // Pairs, because the same text in two contexts is two entries. As a set it holds a pair
        // once however often it occurs.
        std::set<std::pair<QString, QString>> found;
        QXmlStreamReader xml(ts);
        QString context;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // A context's name comes before its messages, so the variable holds the right context
            // for each source that follows.
            if (xml.name() == u"name")
                context = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == u"source")
                found.emplace(context, xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        return found;
    };
    // The two loops name each text that differs, where the comparison of the whole files could
    // only say that they do.
    for (const auto& [context, source] : sources(updated)) {
        if (!sources(before).count({context, source}))
            ADD_FAILURE() << "not in the catalogue: " << qPrintable(context) << ": " << qPrintable(source);
    }
    for (const auto& [context, source] : sources(before)) {
        if (!sources(updated).count({context, source}))
            ADD_FAILURE() << "no longer in the code: " << qPrintable(context) << ": " << qPrintable(source);
    }
    // Byte for byte and so stricter than the loops: a change outside the source texts fails here
    // too.
    EXPECT_EQ(updated, before) << "run: cmake --build BUILD --target prismara_lupdate";

    QXmlStreamReader xml(before);
    int translations = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"translation")
            continue;
        ++translations;
        // lupdate marks unfinished and dropped entries with a type, and a finished one has none.
        // The attribute is read before the element's text, because reading the text moves on to
        // the end tag.
        EXPECT_TRUE(xml.attributes().value(QStringLiteral("type")).isEmpty())
            << "unfinished or obsolete: " << qPrintable(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(HasJapanese(text)) << qPrintable(text);
    }
    // The loop also ends at malformed XML, so this tells a complete read from one that broke off.
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    // Expects one translation for each distinct pair. Two messages with the same context and
    // source, told apart only by a comment, would count as two translations but one pair.
    EXPECT_EQ(translations, static_cast<int>(sources(before).size()));
}

} // namespace
} // namespace prismara::test
