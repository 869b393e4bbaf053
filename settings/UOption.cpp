#include "settings/UOption.h"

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
#include <QTabWidget>

#include <algorithm>

namespace prismara {

namespace {

// Everything this dialog shows, in one place.
namespace text {
const QString Caption = QStringLiteral("変換方法に関する設定");
const QString WrapSquare = QStringLiteral("歪四角");
const QString Shikaku = QStringLiteral("長方形");
const QString None = QStringLiteral("無変換");
const QString Random = QStringLiteral("ランダム");
const QString ValueLabel = QStringLiteral("変換値(2～20)");
const QString Aspect = QStringLiteral("縦横比");
const QString Wide = QStringLiteral("横長");
const QString Square = QStringLiteral("正方形");
const QString Tall = QStringLiteral("縦長");
const QString RandomLine1 = QStringLiteral("ランダムに選ぶときに選ばれうる");
const QString RandomLine2 = QStringLiteral("変換方法を選んでください");
const QString OK = QStringLiteral("了解(&O)");
const QString OKHint = QStringLiteral("現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します");
const QString Cancel = QStringLiteral("ｷｬﾝｾﾙ(&C)");
const QString CancelHint = QStringLiteral("現在の値を破棄して終了します。");
const QString Update = QStringLiteral("更新(&A)");
const QString UpdateHint = QStringLiteral("現在の値をﾚｼﾞｽﾄﾘに書き込みます。");
const QString RotateRange = QStringLiteral("歪四角の変換値は%1～%2の整数を指定して下さい。");
const QString NoneChecked = QStringLiteral("ランダムに選ぶの変換方法は\r\n一つ以上指定する必要があります。");
} // namespace text

constexpr int RotateMin = 2;
constexpr int RotateMax = 20;
constexpr int AspectMin = -5;
constexpr int AspectMax = 5;
constexpr int TabFontPixels = 16;
constexpr int ItemHeight = 20;

QStringList conversionsOf(const QWidget* owner)
{
    QStringList items;
    if (const auto* list = owner ? owner->findChild<QComboBox*>(QStringLiteral("cmbType")) : nullptr) {
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
    } else {
        for (const std::string_view name : UnitTypeListTexts)
            items << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    if (!items.isEmpty())
        items.removeLast();
    return items;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

} // namespace

QString RandomFlagsFromChecks(const std::vector<bool>& checked)
{
    QString flags(9, QLatin1Char('0'));
    for (std::size_t j = 0; j < checked.size(); ++j) {
        if (!checked[j])
            continue;
        const int position = UnitTypeToStored(ListIndexToUnitType(static_cast<int>(j)));
        if (position >= 0 && position < flags.size())
            flags[position] = QLatin1Char('1');
    }
    return flags;
}

std::vector<bool> ChecksFromRandomFlags(const QString& flags, int itemCount)
{
    std::vector<bool> checked(static_cast<std::size_t>(std::max(itemCount, 0)), false);
    for (int i = 0; i < flags.size(); ++i) {
        if (flags[i] != QLatin1Char('1'))
            continue;
        // Past the ninth character StoredToUnitType names no conversion (0);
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
    record_ = std::make_unique<TOptionReg>();
    pgcOption->setCurrentWidget(tsWrapSquare);
    connect(bbnOK, &QPushButton::clicked, this, &TfrmOption::bbnOKClick);
    connect(bbnUpdate, &QPushButton::clicked, this, &TfrmOption::bbnUpdateClick);
    connect(bbnCancel, &QPushButton::clicked, this, &TfrmOption::bbnCancelClick);
    watcher_ = new TReactivationWatcher(this, [this] { FormActivate(); });
}

TfrmOption::~TfrmOption()
{
    try {
        if (record_)
            record_->Close();
    } catch (const std::exception& e) {
        try {
            ShowDefaultError(e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

QWidget* TfrmOption::aspectPage(const char* pageName, const char* barName)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(pageName));
    makeLabel(page, text::Aspect, QRect(16, 12, 120, 22));
    makeLabel(page, text::Wide, QRect(16, 58, 80, 22));
    makeLabel(page, text::Square, QRect(111, 58, 96, 22), Qt::AlignCenter);
    makeLabel(page, text::Tall, QRect(222, 58, 80, 22), Qt::AlignRight | Qt::AlignVCenter);
    auto* bar = new QScrollBar(Qt::Horizontal, page);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setGeometry(16, 84, 286, 18);
    bar->setRange(AspectMin, AspectMax);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setFocusPolicy(Qt::StrongFocus);
    return page;
}

void TfrmOption::buildControls(const QStringList& conversions)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(text::Caption);
    setFont(DialogFont());
    setFixedSize(331, 234);
    setSizeGripEnabled(false);

    pgcOption = new QTabWidget(this);
    pgcOption->setObjectName(QStringLiteral("pgcOption"));
    pgcOption->setFont(DialogFont(TabFontPixels));
    pgcOption->setGeometry(4, 4, 323, 189);

    tsWrapSquare = new QWidget;
    tsWrapSquare->setObjectName(QStringLiteral("tsWrapSquare"));
    auto* valueLabel = makeLabel(tsWrapSquare, text::ValueLabel, QRect(16, 16, 140, 24));
    edtVal = new QLineEdit(tsWrapSquare);
    edtVal->setObjectName(QStringLiteral("edtVal"));
    edtVal->setGeometry(160, 15, 64, 26);
    edtVal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setBuddy(edtVal);
    pgcOption->addTab(tsWrapSquare, text::WrapSquare);

    tsShikaku = aspectPage("tsShikaku", "srbXY");
    srbXY = tsShikaku->findChild<QScrollBar*>(QStringLiteral("srbXY"));
    pgcOption->addTab(tsShikaku, text::Shikaku);

    tsNone = aspectPage("tsNone", "srbNoneXY");
    srbNoneXY = tsNone->findChild<QScrollBar*>(QStringLiteral("srbNoneXY"));
    pgcOption->addTab(tsNone, text::None);

    tsRandom = new QWidget;
    tsRandom->setObjectName(QStringLiteral("tsRandom"));
    makeLabel(tsRandom, text::RandomLine1, QRect(8, 4, 300, 22));
    makeLabel(tsRandom, text::RandomLine2, QRect(8, 26, 300, 22));
    auto* line = new QFrame(tsRandom);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(6, 50, 305, 4);
    clbRandom = new QListWidget(tsRandom);
    clbRandom->setObjectName(QStringLiteral("clbRandom"));
    clbRandom->setFrameShape(QFrame::NoFrame);
    clbRandom->setGeometry(8, 58, 304, ItemHeight * 4 + 4);
    // Two columns: the items run down the first column and wrap into the second.
    clbRandom->setFlow(QListView::TopToBottom);
    clbRandom->setWrapping(true);
    clbRandom->setResizeMode(QListView::Adjust);
    clbRandom->setUniformItemSizes(true);
    clbRandom->setGridSize(QSize(clbRandom->width() / 2, ItemHeight));
    clbRandom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbRandom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette face = clbRandom->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Base, face.color(group, QPalette::Window));
    clbRandom->setPalette(face);
    clbRandom->setAutoFillBackground(false);
    for (const QString& name : conversions) {
        auto* item = new QListWidgetItem(name, clbRandom);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(clbRandom->width() / 2, ItemHeight));
    }
    pgcOption->addTab(tsRandom, text::Random);

    QStyle* look = style();
    bbnOK = new QPushButton(text::OK, this);
    bbnOK->setObjectName(QStringLiteral("bbnOK"));
    bbnOK->setGeometry(49, 200, 88, 28);
    bbnOK->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    bbnOK->setDefault(true);
    SetHint(bbnOK, text::OKHint);
    bbnCancel = new QPushButton(text::Cancel, this);
    bbnCancel->setObjectName(QStringLiteral("bbnCancel"));
    bbnCancel->setGeometry(143, 200, 88, 28);
    bbnCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    SetHint(bbnCancel, text::CancelHint);
    bbnUpdate = new QPushButton(text::Update, this);
    bbnUpdate->setObjectName(QStringLiteral("bbnUpdate"));
    bbnUpdate->setGeometry(237, 200, 88, 28);
    bbnUpdate->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));
    SetHint(bbnUpdate, text::UpdateHint);
}

void TfrmOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfrmOption::FormActivate()
{
    edtVal->setText(QString::number(record_->Rotate));
    srbNoneXY->setValue(record_->NoneXY);
    srbXY->setValue(record_->XY);
    const std::vector<bool> checked = ChecksFromRandomFlags(record_->Random, clbRandom->count());
    for (int i = 0; i < clbRandom->count(); ++i)
        clbRandom->item(i)->setCheckState(checked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void TfrmOption::ApplyChanges()
{
    const std::optional<int> value = ParseInteger(edtVal->text());
    if (!value || *value < RotateMin || *value > RotateMax) {
        pgcOption->setCurrentWidget(tsWrapSquare);
        ShowErrorBox(text::RotateRange.arg(RotateMin).arg(RotateMax).toStdString());
        throw EAbort();
    }
    record_->SetRotate(*value);
    record_->NoneXY = srbNoneXY->value();
    record_->XY = srbXY->value();

    std::vector<bool> checked(static_cast<std::size_t>(clbRandom->count()));
    for (int j = 0; j < clbRandom->count(); ++j)
        checked[static_cast<std::size_t>(j)] = clbRandom->item(j)->checkState() == Qt::Checked;
    const QString flags = RandomFlagsFromChecks(checked);
    if (!flags.contains(QLatin1Char('1'))) {
        pgcOption->setCurrentWidget(tsRandom);
        ShowErrorBox(text::NoneChecked.toStdString());
        throw EAbort();
    }
    record_->Random = flags;
    record_->Save();
}

void TfrmOption::bbnOKClick()
{
    // A failure keeps the dialog open. Its message box has taken the activation
    // and given it back, so the controls show the record again.
    if (RunHandler([this] { ApplyChanges(); }))
        accept();
    else
        FormActivate();
}

void TfrmOption::bbnUpdateClick()
{
    if (!RunHandler([this] { ApplyChanges(); }))
        FormActivate();
}

void TfrmOption::bbnCancelClick()
{
    reject();
}

} // namespace prismara
