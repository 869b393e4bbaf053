// The conversion options dialog driven by its controls' names against the real
// key store in a folder of each test's own.

#include "DialogTestSupport.h"

#include "settings/UOption.h"
#include "settings/USetting.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace prismara::test {
namespace {

// Drives real TfrmOption dialogs through their named controls and compares what the controls show,
// what the Option keys hold afterwards and which messages came up. A usual test seeds keys with
// Store, opens the dialog, edits, clicks a button and reads back with Stored. Refusals of the
// user's input are looked for in boxes and failures of the store in defaults. The dialog takes its
// values from the store when it opens, so seeding must come before Open. Cancel writes too, so a
// refused save is checked both before and after it.
const std::string RangeMessage = "歪四角の変換値は2～20の整数を指定して下さい。";
// The line break is CR LF and the tests compare whole strings, so both characters count.
const std::string NoneMessage = "ランダムに選ぶの変換方法は\r\n一つ以上指定する必要があります。";

// Check marks are handled as one vector in row order, which lets a test compare the whole list at
// once.
class DialogOption : public DialogTest {
protected:
    // The caller holds the dialog, so a test decides by reset or by the end of a block when it is
    // destroyed, which matters where the store is read afterwards.
    std::unique_ptr<TfrmOption> Open(QWidget* owner = nullptr)
    {
        auto dialog = std::make_unique<TfrmOption>(owner);
        dialog->show();
        return dialog;
    }

    static QListWidget* List(QWidget& d) { return Find<QListWidget>(d, "clbRandom"); }
    static QLineEdit* Value(QWidget& d) { return Find<QLineEdit>(d, "edtVal"); }
    // The page is told by object name, not by index, so a failed check names the page that was
    // showing.
    static QString Page(QWidget& d) { return Find<QTabWidget>(d, "pgcOption")->currentWidget()->objectName(); }

    // Only a full check mark counts as true; the result has one entry for each row, in list order.
    static std::vector<bool> Checks(QWidget& d)
    {
        std::vector<bool> checked;
        for (int i = 0; i < List(d)->count(); ++i)
            checked.push_back(List(d)->item(i)->checkState() == Qt::Checked);
        return checked;
    }

    // Clears all rows before setting the wanted ones, so earlier marks cannot leak in. An empty
    // list leaves nothing checked. Row numbers must exist, because item() gives null past the end.
    static void CheckOnly(QWidget& d, std::vector<int> items)
    {
        for (int i = 0; i < List(d)->count(); ++i)
            List(d)->item(i)->setCheckState(Qt::Unchecked);
        for (int i : items)
            List(d)->item(i)->setCheckState(Qt::Checked);
    }
};

TEST_F(DialogOption, ShowsTheDefaultsOnItsFirstTab)
{
    // Nothing has been stored yet, so these are the values the dialog falls back on.
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("変換方法に関する設定"));
    EXPECT_EQ(d->size(), QSize(331, 234));
    EXPECT_EQ(Page(*d), QStringLiteral("tsWrapSquare"));
    // Later tests that expect 3 after a refused or discarded edit rest on this default.
    EXPECT_EQ(Value(*d)->text(), QStringLiteral("3"));
    EXPECT_EQ(Find<QScrollBar>(*d, "srbXY")->value(), 0);
    EXPECT_EQ(Find<QScrollBar>(*d, "srbNoneXY")->value(), 0);
    // Every conversion but "歪四角".
    EXPECT_EQ(Checks(*d), (std::vector<bool>{true, true, true, true, true, false, true, true}));
}

TEST_F(DialogOption, TabsAndListCarryTheirNamesAndCaptions)
{
    auto d = Open();
    auto* tabs = Find<QTabWidget>(*d, "pgcOption");
    // An assertion, since the loop below would use a null page if there were fewer tabs.
    ASSERT_EQ(tabs->count(), 4);
    const char* pages[][2] = {
        {"tsWrapSquare", "歪四角"}, {"tsShikaku", "長方形"}, {"tsNone", "無変換"}, {"tsRandom", "ランダム"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), QString::fromLatin1(pages[i][0]));
        // The captions are not ASCII and need fromUtf8; for the object names fromLatin1 is enough.
        EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(pages[i][1]));
    }
    for (const char* bar : {"srbXY", "srbNoneXY"}) {
        // These limits decide how stored positions beyond them are shown: 9 becomes 5 and -7
        // becomes -5.
        EXPECT_EQ(Find<QScrollBar>(*d, bar)->minimum(), -5);
        EXPECT_EQ(Find<QScrollBar>(*d, bar)->maximum(), 5);
        EXPECT_EQ(Find<QScrollBar>(*d, bar)->singleStep(), 1);
    }
    const QStringList items = {"万華鏡風", "絨毯風", "テーブルクロス風", "タイル風",
                               "花柄",     "歪四角", "長方形",           "無変換"};
    ASSERT_EQ(List(*d)->count(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(List(*d)->item(i)->text(), items[i]);
        EXPECT_TRUE(List(*d)->item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    // Two columns: the fifth item starts the second. Every item is 16 pixels
    // high, the next one right below it.
    const QRect first = List(*d)->visualItemRect(List(*d)->item(0));
    const QRect fifth = List(*d)->visualItemRect(List(*d)->item(4));
    EXPECT_EQ(fifth.top(), first.top());
    // QRect::right() is the last column inside the rectangle, so a greater left edge means that
    // the two items do not overlap.
    EXPECT_GT(fifth.left(), first.right());
    for (int i = 0; i < List(*d)->count(); ++i) {
        const QRect shown = List(*d)->visualItemRect(List(*d)->item(i));
        EXPECT_EQ(shown.height(), 16) << qPrintable(items[i]);
        // Four rows to a column: item 6 gives 6 % 4 = 2, so it lies 32 pixels below the first
        // item's top.
        EXPECT_EQ(shown.top(), first.top() + 16 * (i % 4)) << qPrintable(items[i]);
    }
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {{"bbnOK", "了解(&O)", "現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します"},
                              {"bbnCancel", "ｷｬﾝｾﾙ(&C)", "現在の値を破棄して終了します。"},
                              {"bbnUpdate", "更新(&A)", "現在の値をﾚｼﾞｽﾄﾘに書き込みます。"}};
    for (const Button& b : buttons) {
        // text() keeps the & that marks the shortcut letter, so the expected captions carry it
        // too.
        EXPECT_EQ(Find<QPushButton>(*d, b.name)->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(Find<QPushButton>(*d, b.name)->toolTip(), QString::fromUtf8(b.hint));
    }
    EXPECT_TRUE(Find<QPushButton>(*d, "bbnOK")->isDefault());
}

TEST_F(DialogOption, ListCopiesTheOwnersConversionListWithoutItsLast)
{
    // Declared before the options dialog and therefore destroyed after it.
    TfrmSetting owner;
    auto* types = Find<QComboBox>(owner, "cmbType");
    // The changed caption shows that the rows come from this combo box as it is now, not from a
    // fixed list.
    types->setItemText(0, QStringLiteral("first of the owner"));
    types->setCurrentIndex(6); // the dialog opens on its first tab whatever is chosen
    auto d = Open(&owner);
    // The owner's last entry is not offered for the random choice, hence one row fewer.
    ASSERT_EQ(List(*d)->count(), types->count() - 1);
    EXPECT_EQ(List(*d)->item(0)->text(), QStringLiteral("first of the owner"));
    EXPECT_EQ(List(*d)->item(7)->text(), QStringLiteral("無変換"));
    EXPECT_EQ(Page(*d), QStringLiteral("tsWrapSquare"));
}

// The stored value has nine flags whose order is not that of the rows. Rows 0 to 3 keep their
// positions, row 4 goes to 7, row 5 to 8, row 6 to 4 and row 7 to 5. Swapping any of these would
// make existing settings select other conversions.
TEST_F(DialogOption, OneCheckedConversionStoresOneFlag)
{
    struct Case {
        int item;
        const char* flags;
    };
    const Case cases[] = {
        {5, "000000001"}, // "歪四角": position 8
        {4, "000000010"}, // "花柄": position 7
        {6, "000010000"}, // "長方形": position 4
        {0, "100000000"}, // "万華鏡風": position 0
        {7, "000001000"}, // "無変換": position 5
    };
    for (const Case& c : cases) {
        {
            // The block destroys the dialog before the key is read, so the check sees what remains
            // after it is gone.
            auto d = Open();
            CheckOnly(*d, {c.item});
            Click(*d, "bbnOK");
            EXPECT_FALSE(d->isVisible()) << c.item;
            EXPECT_EQ(d->result(), QDialog::Accepted);
        }
        EXPECT_EQ(Stored("Option", "Random"), QString::fromLatin1(c.flags)) << c.item;
    }
    EXPECT_TRUE(boxes.empty());
    // With all eight rows checked position 6 is still 0, because no row maps to it.
    EXPECT_EQ(RandomFlagsFromChecks({true, true, true, true, true, true, true, true}), QStringLiteral("111111011"));
}

// The way back of the mapping above: a 1 at position 8 checks row 5, and a 1 at position 4 checks
// row 6.
TEST_F(DialogOption, StoredFlagsAreShownAsCheckMarks)
{
    struct Case {
        const char* stored;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {"000000001", {false, false, false, false, false, true, false, false}},
        {"000000010", {false, false, false, false, true, false, false, false}},
        {"000010000", {false, false, false, false, false, false, true, false}},
        {"111111111", {true, true, true, true, true, true, true, true}}, // position 6 is cleared on load
        // Characters past the ninth name no conversion.
        {"0000000001", {false, false, false, false, false, false, false, false}},
        {"", {false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Seeded anew in each round, before Open, so nothing left by the round before can show.
        Store("Option", "Random", QString::fromLatin1(c.stored));
        auto d = Open();
        EXPECT_EQ(Checks(*d), c.checked) << c.stored;
        Click(*d, "bbnCancel");
    }
}

TEST_F(DialogOption, ConversionValueMustLieInTwoToTwenty)
{
    struct Case {
        const char* typed;
        bool accepted;
    };
    // 2 and 20 are the ends of the range and accepted, 1 and 21 lie just outside. Text that is no
    // whole number, such as 2.5 or abc, gets the same message as a number out of range.
    const Case cases[] = {{"1", false}, {"21", false}, {"", false},  {"abc", false}, {"-3", false},
                          {"2.5", false}, {"2", true}, {"20", true}, {"11", true}};
    for (const Case& c : cases) {
        boxes.clear();
        // Without the file each round starts from the defaults, and a value accepted earlier
        // cannot pass for one written now.
        QFile::remove(ConfPath());
        auto d = Open();
        // Starts on the last page, so that the jump back to the first one after a refusal can be
        // seen.
        Find<QTabWidget>(*d, "pgcOption")->setCurrentIndex(3);
        Value(*d)->setText(QString::fromLatin1(c.typed));
        // A valid change beside the typed value: it is stored as 4 on success and goes back to 0
        // when the value is refused.
        Find<QScrollBar>(*d, "srbXY")->setValue(4);
        Click(*d, "bbnOK");
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty()) << c.typed;
            EXPECT_FALSE(d->isVisible()) << c.typed;
            EXPECT_EQ(Stored("Option", "Rotate"), QString::fromLatin1(c.typed));
            EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("4"));
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{RangeMessage}) << c.typed;
            EXPECT_TRUE(d->isVisible()) << c.typed;
            EXPECT_EQ(Page(*d), QStringLiteral("tsWrapSquare")) << c.typed;
            // The key was removed at the start of the round, so its absence proves that OK stored
            // no value.
            EXPECT_EQ(Stored("Option", "Rotate"), std::nullopt) << "nothing written";
            EXPECT_EQ(Value(*d)->text(), QStringLiteral("3")) << "the controls show the record again";
            EXPECT_EQ(Find<QScrollBar>(*d, "srbXY")->value(), 0);
            Click(*d, "bbnCancel");
            d.reset();
            // Cancel writes the record, which still holds the defaults 3 and 0: neither the
            // refused text nor the bar's 4 got into it.
            EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("3")) << c.typed;
            EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("0")) << c.typed;
        }
    }
}

TEST_F(DialogOption, StoredValueOutsideTheRangeIsShownAndRefused)
{
    Store("Option", "Rotate", "50");
    auto d = Open();
    // Loading does not limit the value; the range is enforced only when the user saves.
    EXPECT_EQ(Value(*d)->text(), QStringLiteral("50"));
    Click(*d, "bbnOK");
    EXPECT_EQ(boxes, std::vector<std::string>{RangeMessage});
    EXPECT_TRUE(d->isVisible());
    d.reset();
    // The refused value is not corrected behind the user's back: 50 stays after the dialog is
    // gone.
    EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("50"));
}

TEST_F(DialogOption, StoredAspectBeyondTheBarIsSavedAtItsEnd)
{
    for (const char* button : {"bbnOK", "bbnUpdate"}) {
        // Both keys are seeded again for the second button, since the first round has replaced
        // them by 5 and -5.
        Store("Option", "NoneXY", "9");
        Store("Option", "XY", "-7");
        {
            auto d = Open();
            EXPECT_EQ(Find<QScrollBar>(*d, "srbNoneXY")->value(), 5);
            EXPECT_EQ(Find<QScrollBar>(*d, "srbXY")->value(), -5);
            Click(*d, button);
            EXPECT_EQ(Stored("Option", "NoneXY"), QStringLiteral("5")) << button;
            EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("-5")) << button;
            // OK closes the dialog and Update leaves it open; what they store is the same.
            EXPECT_EQ(d->isVisible(), QByteArray(button) == "bbnUpdate");
        }
    }
    // Cancel writes what was loaded.
    Store("Option", "NoneXY", "9");
    {
        auto d = Open();
        Click(*d, "bbnCancel");
    }
    // The bar could only stand at 5, yet 9 remains, so Cancel does not take over the position of
    // the bar.
    EXPECT_EQ(Stored("Option", "NoneXY"), QStringLiteral("9"));
}

// Two options dialogs open at once: what the first one saved stays when the
// second one saves what its user changed (it used to write back the values
// it had loaded, undoing the first).
TEST_F(DialogOption, TheSecondOfTwoDialogsKeepsWhatTheFirstSaved)
{
    for (const char* button : {"bbnOK", "bbnUpdate"}) {
        SCOPED_TRACE(button);
        QFile::remove(ConfPath());
        Store("Option", "Rotate", "3");
        Store("Option", "XY", "0");
        auto first = Open();
        // Opened before the first one saves, so it has loaded 3 for Rotate and must not put that
        // back later.
        auto second = Open();
        Value(*first)->setText(QStringLiteral("12"));
        Click(*first, button);
        EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("12"));
        // Only XY is changed here; Rotate must therefore keep the 12 stored by the other dialog.
        Find<QScrollBar>(*second, "srbXY")->setValue(-2);
        Click(*second, button);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("12"));
        EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("-2"));
        // Closing both, in either order, undoes neither.
        second.reset();
        first.reset();
        EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("12"));
        EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("-2"));
    }
}

TEST_F(DialogOption, NothingCheckedIsRefusedAndTheMarksComeBack)
{
    // The ones at positions 0, 3 and 7 belong to rows 0, 3 and 4.
    Store("Option", "Random", "100100010");
    auto d = Open();
    const std::vector<bool> stored = Checks(*d);
    EXPECT_EQ(stored, (std::vector<bool>{true, false, false, true, true, false, false, false}));
    CheckOnly(*d, {});
    // The three values are valid, which lets the save get as far as the flags before it is
    // refused.
    Value(*d)->setText(QStringLiteral("7"));
    Find<QScrollBar>(*d, "srbXY")->setValue(-3);
    Find<QScrollBar>(*d, "srbNoneXY")->setValue(2);
    Click(*d, "bbnOK");
    EXPECT_EQ(boxes, std::vector<std::string>{NoneMessage});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Page(*d), QStringLiteral("tsRandom"));
    EXPECT_EQ(Checks(*d), stored);
    // Unlike a refused value, refused flags leave the other edits in the record, so the box does
    // not fall back to 3.
    EXPECT_EQ(Value(*d)->text(), QStringLiteral("7")) << "the value stays changed in the record";
    EXPECT_EQ(Stored("Option", "Rotate"), std::nullopt) << "nothing written yet";

    // Update fails the same way.
    boxes.clear();
    // The refusal has restored the marks, so they must be cleared again to provoke it with Update.
    CheckOnly(*d, {});
    Click(*d, "bbnUpdate");
    EXPECT_EQ(boxes, std::vector<std::string>{NoneMessage});
    EXPECT_EQ(Checks(*d), stored);

    Click(*d, "bbnCancel");
    d.reset();
    // Cancel writes the record with the edits the failed OK had already taken in: 7, -3 and 2. The
    // flags were never replaced and keep their loaded value.
    EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("7"));
    EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("-3"));
    EXPECT_EQ(Stored("Option", "NoneXY"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Option", "Random"), QStringLiteral("100100010"));
    EXPECT_TRUE(defaults.empty());
}

TEST_F(DialogOption, ConversionValueIsCheckedBeforeTheFlags)
{
    auto d = Open();
    CheckOnly(*d, {});
    // Both inputs are wrong, but a single message appears: the value check ends the save before
    // the flags are looked at.
    Value(*d)->setText(QStringLiteral("0"));
    Click(*d, "bbnOK");
    EXPECT_EQ(boxes, std::vector<std::string>{RangeMessage});
}

TEST_F(DialogOption, UpdateWritesAndKeepsTheDialogOpen)
{
    auto d = Open();
    Value(*d)->setText(QStringLiteral("15"));
    CheckOnly(*d, {1, 2});
    Click(*d, "bbnUpdate");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Stored("Option", "Rotate"), QStringLiteral("15"));
    // Rows 1 and 2 map to positions 1 and 2.
    EXPECT_EQ(Stored("Option", "Random"), QStringLiteral("011000000"));
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    // Escape still gives Rejected, although Update has stored the values.
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(DialogOption, ActivationFromAnotherOwnWindowRefillsTheControls)
{
    auto d = Open();
    d->activateWindow();
    // Typing must wait for the first activation; if that came later, it could refill the box and
    // lose the 9.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    Value(*d)->setText(QStringLiteral("9"));

    // A menu, a tooltip or a file dialog does not count.
    {
        QFileDialog files;
        // Makes Qt draw the dialog itself, so it is a window of this program that can become
        // active here.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        files.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&files));
        files.close();
    }
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    EXPECT_EQ(Value(*d)->text(), QStringLiteral("9"));

    // Another window of the program, such as a message box, does.
    {
        QDialog other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.close();
    }
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // The unsaved 9 is gone, because the controls were filled again from the record, which holds
    // the default 3.
    EXPECT_EQ(Value(*d)->text(), QStringLiteral("3"));
}

TEST_F(DialogOption, StoreFailureAfterOkKeepsTheDialogOpen)
{
    auto d = Open();
    // A plain file takes the place of the settings folder, so the folder cannot be created on
    // saving. Opening it for writing works only while no folder of that name exists.
    QFile blocker(QFileInfo(ConfPath()).path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Click(*d, "bbnOK");
    EXPECT_TRUE(d->isVisible());
    // Exactly one message for one click; as an assertion it also guards the access to the first
    // element.
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_NE(defaults[0].find("の作成に失敗しました"), std::string::npos) << defaults[0];
    Click(*d, "bbnUpdate");
    // The failure is not remembered: Update tries again and reports again.
    EXPECT_EQ(defaults.size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace prismara::test
