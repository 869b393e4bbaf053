/*
 * Edits the options record on four tabs: a number, two aspect bars and a checklist of conversions.
 * The constructor builds the controls from a table, creates the record and attaches a watcher.
 * FormActivate copies the record into the controls, on showing and after a visit to another window
 * of the program; ApplyChanges goes the other way and saves at its end, while a refused input
 * shows a message and throws EAbort. The checklist is kept as a string of '0' and '1', and two
 * free functions convert between its positions and the rows of the list.
 */
#include "settings/UOption.h"

#include "platform/Language.h"

#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "platform/SysUtils.h"
#include "settings/UDialogCommon.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace prismara {

namespace {

// Everything this dialog shows, in one place: the Japanese source texts,
// shown through the catalogue of the language (Shown).
constexpr const char* Context = OptionDialogContext;
namespace text {
// QT_TRANSLATE_NOOP yields the bare literal and only marks it for the catalogue. The lookup
// happens in Shown at the moment of use, in the language then in force.
const char* const Caption = QT_TRANSLATE_NOOP("TfrmOption", "変換方法に関する設定");
// ApplyChanges fills %1 and %2 after the translation, so a translated text has to keep both
// markers.
const char* const RotateRange = QT_TRANSLATE_NOOP("TfrmOption", "歪四角の変換値は%1～%2の整数を指定して下さい。");
const char* const NoneChecked =
    QT_TRANSLATE_NOOP("TfrmOption", "ランダムに選ぶの変換方法は\r\n一つ以上指定する必要があります。");
} // namespace text

QString Shown(const char* source)
{
    return Translated(Context, source);
}

// The caption of lblVal spells out the same limits as fixed text, so a change here has to be made
// there and in its translations too.
constexpr int RotateMin = 2;
constexpr int RotateMax = 20;
// The range is symmetrical, so that 0 lies in the middle of the bar, under the centred label of
// the square.
constexpr int AspectMin = -5;
constexpr int AspectMax = 5;
constexpr int TabFontPixels = 16;
constexpr int ItemHeight = 16;
// The random tab lists every conversion but the random choice, in two columns.
constexpr int RandomListItems = static_cast<int>(ListedConversionCount) - 1;
// Rounded up, so an odd item has a row of its own: 9 items give (9 + 1) / 2 = 5 rows, five in the
// first column and four in the second, and 10 items give 5 as well. The height of the list in the
// table is worked out from this.
constexpr int RandomListRows = (RandomListItems + 1) / 2;

// The options that the tabs edit (tsWrapSquare, tsShikaku, tsNone). A
// conversion that reads an option of a new kind (engine/Conversions.h) needs
// its tab here first.
constexpr OwnOption OptionsWithTabs[] = {OwnOption::Rotate, OwnOption::AspectXY, OwnOption::AspectNoneXY};

// Runs at compile time over the table of conversions. None and PluginFile are passed over, as
// neither is looked for among the tabs.
constexpr bool EveryOptionHasItsTab()
{
    for (const Conversion& c : Conversions) {
        if (c.option == OwnOption::None || c.option == OwnOption::PluginFile)
            continue;
        bool found = false;
        for (const OwnOption tab : OptionsWithTabs)
            found = found || tab == c.option;
        if (!found)
            return false;
    }
    return true;
}
// Stops the build when a conversion gains an option missing from OptionsWithTabs. The check reads
// that list and not the control table, so an entry added there must come with its tab.
static_assert(EveryOptionHasItsTab(), "a conversion reads an option that no tab of this dialog edits");

// Takes the names from the owner's cmbType box, so that the checklist shows the wording of that
// box; without an owner or such a box the built-in list serves. The order matters, because a row
// number is later used as a list index by RandomFlagsFromChecks.
QStringList conversionsOf(const QWidget* owner)
{
    QStringList items;
    if (const auto* list = owner ? owner->findChild<QComboBox*>(QStringLiteral("cmbType")) : nullptr) {
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
    } else {
        // A string_view need not end in a zero, hence the explicit size.
        for (const std::string_view name : UnitTypeListTexts)
            items << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    // The random choice is expected as the last entry of either source and is taken off, since it
    // cannot choose itself. The test is needed because removeLast must not be called on an empty
    // list.
    if (!items.isEmpty())
        items.removeLast();
    return items;
}

// The controls, tab by tab, then the row of buttons along the bottom. The two
// aspect tabs are alike: "横長" at the left end of the bar, "縦長" at the right.
using K = ControlKind;
// A page stands before the controls that name it as parent, as BuildControls looks containers up
// while it goes. The names given here are the ones buildControls asks for, so a renamed row must
// be renamed there too.
constexpr ControlEntry Controls[] = {
    {K::Tabs, "pgcOption", nullptr, "", "", {4, 4, 323, 189}},

    {K::Page, "tsWrapSquare", "pgcOption", QT_TRANSLATE_NOOP("TfrmOption", "歪四角"), "", {}},
    {K::Label, "lblVal", "tsWrapSquare", QT_TRANSLATE_NOOP("TfrmOption", "変換値(2～20)"), "", {16, 16, 140, 24}},
    {K::NumberEdit, "edtVal", "tsWrapSquare", "", "", {160, 15, 64, 26}},

    {K::Page, "tsShikaku", "pgcOption", QT_TRANSLATE_NOOP("TfrmOption", "長方形"), "", {}},
    {K::Label, nullptr, "tsShikaku", QT_TRANSLATE_NOOP("TfrmOption", "縦横比"), "", {16, 12, 120, 22}},
    {K::Label, nullptr, "tsShikaku", QT_TRANSLATE_NOOP("TfrmOption", "横長"), "", {16, 58, 80, 22}},
    {K::CentredLabel, nullptr, "tsShikaku", QT_TRANSLATE_NOOP("TfrmOption", "正方形"), "", {111, 58, 96, 22}},
    {K::RightLabel, nullptr, "tsShikaku", QT_TRANSLATE_NOOP("TfrmOption", "縦長"), "", {222, 58, 80, 22}},
    {K::ScrollBar, "srbXY", "tsShikaku", "", "", {16, 84, 286, 18}},

    {K::Page, "tsNone", "pgcOption", QT_TRANSLATE_NOOP("TfrmOption", "無変換"), "", {}},
    {K::Label, nullptr, "tsNone", QT_TRANSLATE_NOOP("TfrmOption", "縦横比"), "", {16, 12, 120, 22}},
    {K::Label, nullptr, "tsNone", QT_TRANSLATE_NOOP("TfrmOption", "横長"), "", {16, 58, 80, 22}},
    {K::CentredLabel, nullptr, "tsNone", QT_TRANSLATE_NOOP("TfrmOption", "正方形"), "", {111, 58, 96, 22}},
    {K::RightLabel, nullptr, "tsNone", QT_TRANSLATE_NOOP("TfrmOption", "縦長"), "", {222, 58, 80, 22}},
    {K::ScrollBar, "srbNoneXY", "tsNone", "", "", {16, 84, 286, 18}},

    {K::Page, "tsRandom", "pgcOption", QT_TRANSLATE_NOOP("TfrmOption", "ランダム"), "", {}},
    {K::Label, nullptr, "tsRandom", QT_TRANSLATE_NOOP("TfrmOption", "ランダムに選ぶときに選ばれうる"), "", {8, 4, 300, 22}},
    {K::Label, nullptr, "tsRandom", QT_TRANSLATE_NOOP("TfrmOption", "変換方法を選んでください"), "", {8, 26, 300, 22}},
    {K::Line, nullptr, "tsRandom", "", "", {6, 50, 305, 4}},
    {K::List, "clbRandom", "tsRandom", "", "", {8, 58, 304, ItemHeight * RandomListRows + 4}},

    {K::Button, "bbnOK", nullptr, QT_TRANSLATE_NOOP("TfrmOption", "了解(&O)"), QT_TRANSLATE_NOOP("TfrmOption", "現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します"), {49, 200, 88, 28}},
    {K::Button, "bbnCancel", nullptr, QT_TRANSLATE_NOOP("TfrmOption", "ｷｬﾝｾﾙ(&C)"), QT_TRANSLATE_NOOP("TfrmOption", "現在の値を破棄して終了します。"), {143, 200, 88, 28}},
    {K::Button, "bbnUpdate", nullptr, QT_TRANSLATE_NOOP("TfrmOption", "更新(&A)"), QT_TRANSLATE_NOOP("TfrmOption", "現在の値をﾚｼﾞｽﾄﾘに書き込みます。"), {237, 200, 88, 28}},
};

// A missing name and a control of another type end alike in a logic_error, so a mismatch between
// table and code shows as soon as the dialog is constructed.
template <class T>
T* control(const QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        throw std::logic_error(std::string("options dialog: no control ") + name);
    return widget;
}

} // namespace

std::span<const ControlEntry> OptionDialogControls()
{
    // The table has static storage, so the span stays valid for as long as the program runs.
    return Controls;
}

// A position in the string is the stored number of a conversion and not its row. If row 0 stood
// for a conversion stored as 3, checking it would set the fourth character. With nothing checked
// the string is all '0'.
QString RandomFlagsFromChecks(const std::vector<bool>& checked)
{
    QString flags(RandomFlagCount(), QLatin1Char('0'));
    for (std::size_t j = 0; j < checked.size(); ++j) {
        if (!checked[j])
            continue;
        const int position = UnitTypeToStored(ListIndexToUnitType(static_cast<int>(j)));
        // A conversion whose stored number falls outside the string is left out instead of writing
        // past its end.
        if (position >= 0 && position < flags.size())
            flags[position] = QLatin1Char('1');
    }
    return flags;
}

// The way back from RandomFlagsFromChecks. The result has itemCount entries however long the
// string is: a short one leaves the remaining rows unchecked, and a negative count gives an empty
// result.
std::vector<bool> ChecksFromRandomFlags(const QString& flags, int itemCount)
{
    std::vector<bool> checked(static_cast<std::size_t>(std::max(itemCount, 0)), false);
    for (int i = 0; i < flags.size(); ++i) {
        // Only '1' means chosen; any other character in the stored text counts as unchecked.
        if (flags[i] != QLatin1Char('1'))
            continue;
        // Past the last stored number StoredToUnitType names no conversion (0);
        // the random entry cannot choose itself.
        const int unitType = StoredToUnitType(i);
        if (unitType == 0 || unitType == utRandom)
            continue;
        const int item = UnitTypeToListIndex(unitType);
        if (item >= 0 && item < itemCount)
            checked[static_cast<std::size_t>(item)] = true;
    }
    return checked;
}

TfrmOption::TfrmOption(QWidget* owner) : QDialog(owner)
{
    buildControls(conversionsOf(owner));
    // Must exist before the dialog is shown, because FormActivate reads it without a test. Should
    // creating it throw, this class's destructor does not run, and the QDialog base deletes the
    // controls made so far.
    record_ = std::make_unique<TOptionReg>();
    pgcOption->setCurrentWidget(tsWrapSquare);
    connect(bbnOK, &QPushButton::clicked, this, &TfrmOption::bbnOKClick);
    connect(bbnUpdate, &QPushButton::clicked, this, &TfrmOption::bbnUpdateClick);
    connect(bbnCancel, &QPushButton::clicked, this, &TfrmOption::bbnCancelClick);
    watcher_ = new TReactivationWatcher(this, [this] { FormActivate(); });
}

TfrmOption::~TfrmOption()
{
    // Runs however the dialog was closed. The record object itself is freed afterwards by its
    // unique_ptr.
    CloseRecord(record_.get());
}

void TfrmOption::buildControls(const QStringList& conversions)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(Shown(text::Caption));
    setFont(DialogFont());
    // Matches the table's geometry: the tabs end at 4 + 323 = 327 of 331 across, the buttons at
    // 200 + 28 = 228 of 234 down. Moving controls means adjusting this size.
    setFixedSize(331, 234);
    setSizeGripEnabled(false);
    BuildControls(*this, Context, Controls);

    const QWidget& d = *this;
    // The members are plain pointers into the dialog's own children; Qt deletes the controls with
    // the dialog.
    pgcOption = control<QTabWidget>(d, "pgcOption");
    tsWrapSquare = control<QWidget>(d, "tsWrapSquare");
    tsShikaku = control<QWidget>(d, "tsShikaku");
    tsNone = control<QWidget>(d, "tsNone");
    tsRandom = control<QWidget>(d, "tsRandom");
    edtVal = control<QLineEdit>(d, "edtVal");
    // Asked for as QScrollBar, since TScrollBar declares no Q_OBJECT and has no type information
    // of its own for findChild.
    srbXY = control<QScrollBar>(d, "srbXY");
    srbNoneXY = control<QScrollBar>(d, "srbNoneXY");
    clbRandom = control<QListWidget>(d, "clbRandom");
    bbnOK = control<QPushButton>(d, "bbnOK");
    bbnCancel = control<QPushButton>(d, "bbnCancel");
    bbnUpdate = control<QPushButton>(d, "bbnUpdate");

    // The pages and their controls inherit this larger font, too.
    pgcOption->setFont(DialogFont(TabFontPixels));
    // The English names of the conversions are longer than their Japanese
    // ones: on the tabs they take the dialog's own font size, so that the
    // four tabs still fit the dialog's width.
    if (ShownLanguage() != Language::Japanese) {
        if (auto* tabBar = pgcOption->findChild<QTabBar*>())
            tabBar->setFont(DialogFont());
    }
    control<QLabel>(d, "lblVal")->setBuddy(edtVal);
    for (QScrollBar* bar : {srbXY, srbNoneXY}) {
        bar->setRange(AspectMin, AspectMax);
        bar->setSingleStep(1);
        // Qt's default page step of 10 would cross the whole range from -5 to 5 in one press.
        bar->setPageStep(1);
    }

    clbRandom->setFrameShape(QFrame::NoFrame);
    // Two columns: the items run down the first column and wrap into the second.
    clbRandom->setFlow(QListView::TopToBottom);
    clbRandom->setWrapping(true);
    clbRandom->setResizeMode(QListView::Adjust);
    clbRandom->setUniformItemSizes(true);
    // Half the width makes two columns: 304 / 2 = 152 pixels each. The width is already right here
    // because BuildControls has set the geometry.
    clbRandom->setGridSize(QSize(clbRandom->width() / 2, ItemHeight));
    // Without scroll bars, items beyond two columns would be out of reach, so the number of names
    // must fit RandomListRows.
    clbRandom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbRandom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette face = clbRandom->palette();
    // The list takes the window colour as its background, so that it blends in with its
    // surroundings.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Base, face.color(group, QPalette::Window));
    clbRandom->setPalette(face);
    clbRandom->setAutoFillBackground(false);
    for (const QString& name : conversions) {
        // Constructed with the list as parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(name, clbRandom);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Needed even for an unchecked item: Qt draws no check box until a check state has been
        // set.
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(clbRandom->width() / 2, ItemHeight));
    }

    QStyle* look = style();
    bbnOK->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    bbnOK->setDefault(true);
    bbnCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    bbnUpdate->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));
}

void TfrmOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; refilling then would throw away what the user has typed.
    if (!event->spontaneous())
        FormActivate();
}

void TfrmOption::FormActivate()
{
    edtVal->setText(QString::number(record_->Rotate));
    // The bar limits what it is given, so a stored 9 shows as 5, and 5 is what ApplyChanges would
    // then write.
    srbNoneXY->setValue(record_->NoneXY);
    srbXY->setValue(record_->XY);
    const std::vector<bool> checked = ChecksFromRandomFlags(record_->Random, clbRandom->count());
    for (int i = 0; i < clbRandom->count(); ++i)
        clbRandom->item(i)->setCheckState(checked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void TfrmOption::ApplyChanges()
{
    const std::optional<int> value = ParseInteger(edtVal->text());
    // Text that is no number, such as "abc", and a number out of range, such as 21, are refused
    // alike; 2 and 20 are both accepted.
    if (!value || *value < RotateMin || *value > RotateMax) {
        // The tab is brought to the front before the message, so that the user sees the box it
        // speaks of.
        pgcOption->setCurrentWidget(tsWrapSquare);
        ShowErrorBox(Shown(text::RotateRange).arg(RotateMin).arg(RotateMax).toStdString());
        // The message has been shown by now; RunHandler swallows the abort silently and reports
        // failure, which keeps the dialog open.
        throw EAbort();
    }
    record_->SetRotate(*value);
    record_->NoneXY = srbNoneXY->value();
    record_->XY = srbXY->value();

    std::vector<bool> checked(static_cast<std::size_t>(clbRandom->count()));
    for (int j = 0; j < clbRandom->count(); ++j)
        checked[static_cast<std::size_t>(j)] = clbRandom->item(j)->checkState() == Qt::Checked;
    const QString flags = RandomFlagsFromChecks(checked);
    // Tests the finished string and not the checks, so a checked row that has no position in it
    // does not count as a choice.
    if (!flags.contains(QLatin1Char('1'))) {
        pgcOption->setCurrentWidget(tsRandom);
        ShowErrorBox(Shown(text::NoneChecked).toStdString());
        throw EAbort();
    }
    record_->Random = flags;
    record_->Save();
}

void TfrmOption::bbnOKClick()
{
    // After a failure its message box has taken the activation and given it
    // back, so the controls show the record again.
    ApplyAndAccept(*this, [this] { ApplyChanges(); }, [this] { FormActivate(); });
}

void TfrmOption::bbnUpdateClick()
{
    ApplyAndStay([this] { ApplyChanges(); }, [this] { FormActivate(); });
}

// Leaves the controls uncopied. What an earlier Update saved is not undone.
void TfrmOption::bbnCancelClick()
{
    reject();
}

} // namespace prismara
