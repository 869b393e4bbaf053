// The keys of the dialogs' scroll bars move them as a Windows horizontal
// scroll bar's do: Right and Down one small step up, Left and Up one down,
// Page Down one large step up, Page Up one down, Home to the minimum, End to
// the maximum; each press is checked on every bar of the two dialogs.

#include "DialogTestSupport.h"

#include "settings/UOption.h"
#include "settings/USetting.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>

namespace prismara::test {
namespace {

enum class Dialog { Settings, Options };

struct Key {
    const char* name;
    Qt::Key key;
};
constexpr Key Keys[] = {{"Right", Qt::Key_Right},       {"Down", Qt::Key_Down},    {"Left", Qt::Key_Left},
                        {"Up", Qt::Key_Up},             {"PageDown", Qt::Key_PageDown},
                        {"PageUp", Qt::Key_PageUp},     {"Home", Qt::Key_Home},    {"End", Qt::Key_End}};

// Each bar from a position inside its range, with the position each key
// leaves it at, in the order of Keys.
struct Bar {
    Dialog dialog;
    const char* name;
    const char* edit; // the box that shows the position; nullptr for none
    int start;
    int after[std::size(Keys)];
};
constexpr Bar Bars[] = {
    //                                         Right Down Left  Up PgDn PgUp Home End
    {Dialog::Settings, "srbSize", "edtSize", 30, {31, 31, 29, 29, 34, 26, 8, 64}},
    {Dialog::Settings, "srbMove", "edtMove", 5, {6, 6, 4, 4, 6, 4, 1, 10}},
    {Dialog::Settings, "srbWeight", "edtWeight", 50, {51, 51, 49, 49, 60, 40, 1, 99}},
    {Dialog::Options, "srbXY", nullptr, 0, {1, 1, -1, -1, 1, -1, -5, 5}},
    {Dialog::Options, "srbNoneXY", nullptr, 0, {1, 1, -1, -1, 1, -1, -5, 5}},
};

struct Press {
    const Bar* bar;
    const Key* key;
    int expected;
};

void PrintTo(const Press& press, std::ostream* os)
{
    *os << press.bar->name << " at " << press.bar->start << ", " << press.key->name << " -> " << press.expected;
}

std::vector<Press> everyPress()
{
    std::vector<Press> presses;
    for (const Bar& bar : Bars) {
        for (std::size_t k = 0; k < std::size(Keys); ++k)
            presses.push_back({&bar, &Keys[k], bar.after[k]});
    }
    return presses;
}

class DialogScrollKeys : public DialogTest, public ::testing::WithParamInterface<Press> {
protected:
    std::unique_ptr<QWidget> Open(Dialog which)
    {
        std::unique_ptr<QWidget> dialog;
        if (which == Dialog::Settings)
            dialog = std::make_unique<TfrmSetting>();
        else
            dialog = std::make_unique<TfrmOption>();
        dialog->show();
        return dialog;
    }
};

TEST_P(DialogScrollKeys, KeyMovesTheBar)
{
    const Press& press = GetParam();
    auto dialog = Open(press.bar->dialog);
    auto* bar = Find<QScrollBar>(*dialog, press.bar->name);
    ASSERT_NE(bar, nullptr);
    if (auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("pgcOption")))
        tabs->setCurrentWidget(bar->parentWidget());
    bar->setFocus();
    bar->setValue(press.bar->start);
    ASSERT_EQ(bar->value(), press.bar->start);

    QTest::keyClick(bar, press.key->key);
    EXPECT_EQ(bar->value(), press.expected);
    if (press.bar->edit) {
        EXPECT_EQ(Find<QLineEdit>(*dialog, press.bar->edit)->text(), QString::number(press.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBarEveryKey, DialogScrollKeys, ::testing::ValuesIn(everyPress()),
                         [](const ::testing::TestParamInfo<Press>& info) {
                             return std::string(info.param.bar->name) + info.param.key->name;
                         });

// What the keys choose is what OK stores: Right twice leans "長方形" towards
// "縦長", Left three times "無変換" towards "横長".
TEST_F(DialogTest, ArrowKeysOnTheAspectBarsAreStoredByOk)
{
    {
        TfrmOption dialog;
        dialog.show();
        auto* tabs = Find<QTabWidget>(dialog, "pgcOption");
        auto* xy = Find<QScrollBar>(dialog, "srbXY");
        auto* noneXY = Find<QScrollBar>(dialog, "srbNoneXY");
        tabs->setCurrentWidget(xy->parentWidget());
        QTest::keyClick(xy, Qt::Key_Right);
        QTest::keyClick(xy, Qt::Key_Right);
        tabs->setCurrentWidget(noneXY->parentWidget());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(noneXY, Qt::Key_Left);
        Click(dialog, "bbnOK");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Stored("Option", "XY"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Option", "NoneXY"), QStringLiteral("-3"));
}

} // namespace
} // namespace prismara::test
