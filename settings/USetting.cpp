#include "settings/USetting.h"

#include "effects/UMovePositionMaker.h"
#include "engine/UCommon.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "settings/UBGMDlg.h"
#include "settings/UDialogCommon.h"
#include "settings/UOption.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>

namespace prismara {

namespace {

// Everything this dialog shows, in one place.
namespace text {
const QString Caption = QStringLiteral("Tessellarの設定");

const QString ConvertGroup = QStringLiteral("変換方法");
const QString Basic = QStringLiteral("基本変換(&F)");
const QString BasicHint = QStringLiteral("標準の変換方法を使用します。");
const QString TypeHint = QStringLiteral("見た目に大きく影響します。");
const QString Settings = QStringLiteral("詳細(&Z)...");
const QString SettingsHint = QStringLiteral("変換方法ごとの設定を行います。");
const QString Dll = QStringLiteral("外部変換(&E)");
const QString DllHint = QStringLiteral("DLLで用意された変換方法を使用します。");
const QString DllEditHint = QStringLiteral("変換用DLLファイル名を入れてください。");
const QString DllBrowse = QStringLiteral("参照(&R)...");
const QString DllBrowseHint = QStringLiteral("ﾀﾞｲｱﾛｸﾞからDLLﾌｧｲﾙを選択します。");
const QString Shuffle = QStringLiteral("シャッフルする(&S)");
const QString ShuffleHint = QStringLiteral("元になる画像の各点をランダムに入れ替えます。");
const QString ShadeOff = QStringLiteral("ぼかす(おすすめ)");
const QString BrightnessChange = QStringLiteral("明るさ変更");

const QString SourceGroup = QStringLiteral("元になる画像");
const QString Desktop = QStringLiteral("ランダムイメージを使用(&D)");
const QString DesktopHint = QStringLiteral("元の画像にﾗﾝﾀﾞﾑｲﾒｰｼﾞを使用します。");
const QString Bitmap = QStringLiteral("イメージファイルを使用(&I)");
const QString BitmapHint = QStringLiteral("元の画像にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。");
const QString BmpFileHint = QStringLiteral("元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ名を入力して下さい。");
const QString Brows = QStringLiteral("参照(&B)...");
const QString BrowsHint = QStringLiteral("ﾀﾞｲｱﾛｸﾞからｲﾒｰｼﾞﾌｧｲﾙを選択します。");
const QString ImageFolder = QStringLiteral("指定フォルダのイメージ(&J)");
const QString ImageFolderHint = QStringLiteral("元の画像に指定ﾌｫﾙﾀﾞにあるﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。");
const QString ImageFolderEditHint =
    QStringLiteral("元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが格納されているﾌｫﾙﾀﾞ名を入力して下さい。");
const QString ImageFolderBrowse = QStringLiteral("参照(&H)...");
const QString ImageFolderBrowseHint = QStringLiteral("ﾀﾞｲｱﾛｸﾞからﾌｫﾙﾀﾟを選択します。");

const QString MoveGroup = QStringLiteral("移動方法");
const QString MoveGroupHint = QStringLiteral("イメージの変わり方に影響します。");
const QString MoveItems[] = {QStringLiteral("直線"), QStringLiteral("曲線"), QStringLiteral("スライドショー")};
const QString ImageChangeGroup = QStringLiteral("画像変更間隔");
const QString ImageChangeGroupHint = QStringLiteral("指定時間毎に画像を読み込みなおします。");
const QString Seconds = QStringLiteral("秒");

const QString SizeLabel = QStringLiteral("大きさ(8～64)(&L)");
const QString SizeHint = QStringLiteral("画像一つあたりの大きさを指定します。\r\n大きくするとそれだけ計算時間がかかり\r\n表示が遅くなります。");
const QString MoveLabel = QStringLiteral("変化量(1～10)(&M)");
const QString MoveHint = QStringLiteral("画像の変化の度合いです。\r\n数値が大きいほど１回の書き換えあたり\r\n激しく変化します。");
const QString WeightLabel = QStringLiteral("ウエイト(1～99)(&W)");
const QString WeightHint = QStringLiteral("画面の書き換えが早過ぎるときにこの数値を\r\n増やして下さい。");

const QString OK = QStringLiteral("了解(&O)");
const QString OKHint = QStringLiteral("現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します。");
const QString Cancel = QStringLiteral("ｷｬﾝｾﾙ(&C)");
const QString CancelHint = QStringLiteral("現在の値を破棄して終了します。");
const QString Update = QStringLiteral("更新(&A)");
const QString UpdateHint = QStringLiteral("現在の値をﾚｼﾞｽﾄﾘに書き込みます");
const QString Help = QStringLiteral("ヘルプ(&H)");
const QString BGM = QStringLiteral("BGM(&G)");
const QString BGMHint = QStringLiteral("BGMの設定を行います。");
const QString ApplicationName = QStringLiteral("Tessellar");
const QString Version = QStringLiteral("version 1.7.0");

const QString OpenTitle = QStringLiteral("Tessellarで使用するファイルの選択");
const QString PictureFilter = QStringLiteral(
    "ｲﾒｰｼﾞﾌｧｲﾙ (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|"
    "Jpegﾌｧｲﾙ(*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ(*.png)|*.png");
// "DLLファイル(*.DLL)|*.DLL" where plug-ins are DLLs; here they are shared
// objects, and names are case-sensitive, so the list names those too.
const QString DllFilter = QStringLiteral("DLLファイル(*.DLL)|*.DLL;*.dll;*.so");
const QString FolderTitle = QStringLiteral("イメージフォルダの選択");

const QString FileNotFound = QStringLiteral("ファイルが見つかりません");
const QString FolderNotFound = QStringLiteral("イメージファイルフォルダが見つかりません。");
const QString HelpFolderMissing = QStringLiteral(" が見つかりません");
const QString HelpNeeded =
    QStringLiteral("\r\n\r\nヘルプを見るためには実行ファイルのあるフォルダの中に\r\nPrismara.html がなければいけません\r\n");
const QString HelpFileMissing = QStringLiteral("Prismara.html が見つかりません");
} // namespace text

std::string toLocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The small picture of the about area: a tile of mirrored triangles, the kind
// of pattern the saver makes.
QPixmap aboutPicture()
{
    constexpr int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(QColor(0x20, 0x30, 0x60));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPoint centre(side / 2, side / 2);
    const QColor colours[] = {QColor(0xE0, 0x60, 0x40), QColor(0xF0, 0xC0, 0x40), QColor(0x50, 0xB0, 0xE0),
                              QColor(0x90, 0xD0, 0x70)};
    const QPoint corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    for (int i = 0; i < 4; ++i) {
        const QPoint a = corners[i];
        const QPoint b = corners[(i + 1) % 4];
        painter.setBrush(colours[i % 2]);
        painter.drawPolygon(QPolygon({centre, a, (a + b) / 2}));
        painter.setBrush(colours[2 + i % 2]);
        painter.drawPolygon(QPolygon({centre, (a + b) / 2, b}));
    }
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xC0));
    painter.drawEllipse(centre, 4, 4);
    return pixmap;
}

// A picture-file open dialog with a preview of the selected picture.
std::optional<QString> runPictureDialog(QWidget* owner)
{
    QFileDialog dialog(owner, text::OpenTitle);
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(text::PictureFilter));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));

    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("imgPreview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1, Qt::AlignTop);
    dialog.resize(760, 440);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > 160 || size.height() > 160))
            reader.setScaledSize(size.scaled(160, 160, Qt::KeepAspectRatio));
        const QImage image = QFileInfo(path).isFile() ? reader.read() : QImage();
        preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

std::optional<QString> runDllDialog(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgDll"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QtFileFilter(text::DllFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(QString::fromLatin1(name));
    radio->setGeometry(geometry);
    return radio;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(QString::fromLatin1(name));
    check->setGeometry(geometry);
    return check;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    // Files dropped anywhere on the window go to the picture-file box, also when
    // they land on another edit box.
    edit->setAcceptDrops(false);
    return edit;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(geometry);
    return group;
}

struct NumberRow {
    QFrame* panel;
    QLineEdit* edit;
    QScrollBar* bar;
};

NumberRow makeNumberRow(QWidget* parent, const char* panelName, const char* editName, const char* barName,
                        const QString& caption, int minimum, int maximum, int largeStep, int top)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, top, 368, 44);

    auto* label = new QLabel(caption, panel);
    label->setGeometry(8, 13, 124, 18);

    auto* edit = makeEdit(panel, editName, QRect(134, 11, 30, 22));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The number boxes take digits only: no input method.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);

    auto* bar = new QScrollBar(Qt::Horizontal, panel);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setGeometry(172, 13, 186, 18);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(largeStep);
    bar->setFocusPolicy(Qt::StrongFocus);
    label->setBuddy(bar);
    return {panel, edit, bar};
}

} // namespace

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void OpenHelpFile(const QString& folder)
{
    if (!FolderAccessible(folder)) {
        ShowErrorBox((folder + text::HelpFolderMissing + text::HelpNeeded).toStdString());
        return;
    }
    const QString file = QDir(folder).filePath(QString::fromLatin1(HelpFileName));
    if (!QFileInfo(file).isFile()) {
        ShowErrorBox((text::HelpFileMissing + text::HelpNeeded).toStdString());
        return;
    }
    // Without a program for HTML files the shell fails quietly; so do we.
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool PictureFitsSize(int sizeStep, int width, int height)
{
    const double edge = sizeStep * 4 * 1.5;
    return !(edge > width || edge > height);
}

TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent)
{
    buildControls();
    FormCreate();
    connectHandlers();
}

TfrmSetting::~TfrmSetting()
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

void TfrmSetting::buildControls()
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(text::Caption);
    setFont(DialogFont());
    setFixedSize(480, 497);
    setSizeGripEnabled(false);
    setAcceptDrops(true);

    // Conversion group.
    grbConvert = makeGroup(this, "grbConvert", text::ConvertGroup, QRect(8, 6, 368, 112));
    rdbBasic = makeRadio(grbConvert, "rdbBasic", text::Basic, QRect(10, 22, 104, 20));
    cmbType = new QComboBox(grbConvert);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setGeometry(116, 21, 150, 22);
    for (const std::string_view item : UnitTypeListTexts)
        cmbType->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    bbnSettings = makeButton(grbConvert, "bbnSettings", text::Settings, QRect(274, 20, 84, 24));
    rdbDll = makeRadio(grbConvert, "rdbDll", text::Dll, QRect(10, 51, 104, 20));
    edtDll = makeEdit(grbConvert, "edtDll", QRect(116, 50, 150, 22));
    bbnDll = makeButton(grbConvert, "bbnDll", text::DllBrowse, QRect(274, 49, 84, 24));
    chkShuffle = makeCheck(grbConvert, "chkShuffle", text::Shuffle, QRect(10, 82, 128, 20));
    chkShadeOff = makeCheck(grbConvert, "chkShadeOff", text::ShadeOff, QRect(140, 82, 116, 20));
    ckbBrightnessChange = makeCheck(grbConvert, "ckbBrightnessChange", text::BrightnessChange, QRect(262, 82, 96, 20));

    // Source-picture group.
    grbSource = makeGroup(this, "grbSource", text::SourceGroup, QRect(8, 124, 368, 148));
    rdbDesktop = makeRadio(grbSource, "rdbDesktop", text::Desktop, QRect(10, 20, 250, 20));
    rdbBitmap = makeRadio(grbSource, "rdbBitmap", text::Bitmap, QRect(10, 44, 250, 20));
    edtBmpFile = makeEdit(grbSource, "edtBmpFile", QRect(28, 66, 238, 22));
    bbnBrows = makeButton(grbSource, "bbnBrows", text::Brows, QRect(274, 65, 84, 24));
    rdbImageFolder = makeRadio(grbSource, "rdbImageFolder", text::ImageFolder, QRect(10, 94, 250, 20));
    edtImageFolder = makeEdit(grbSource, "edtImageFolder", QRect(28, 116, 238, 22));
    bbnImageFolder = makeButton(grbSource, "bbnImageFolder", text::ImageFolderBrowse, QRect(274, 115, 84, 24));

    // Motion and reload interval, side by side.
    grbMove = makeGroup(this, "grbMove", text::MoveGroup, QRect(8, 278, 180, 56));
    cmbMove = new QComboBox(grbMove);
    cmbMove->setObjectName(QStringLiteral("cmbMove"));
    cmbMove->setGeometry(10, 22, 160, 22);
    for (const QString& item : text::MoveItems)
        cmbMove->addItem(item);
    grbImageChange = makeGroup(this, "grbImageChange", text::ImageChangeGroup, QRect(196, 278, 180, 56));
    edtImageChangeTime = makeEdit(grbImageChange, "edtImageChangeTime", QRect(10, 22, 96, 22));
    edtImageChangeTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* seconds = new QLabel(text::Seconds, grbImageChange);
    seconds->setObjectName(QStringLiteral("lblSeconds"));
    seconds->setGeometry(112, 24, 24, 18);

    // The three number rows.
    const NumberRow sizeRow =
        makeNumberRow(this, "pnlSize", "edtSize", "srbSize", text::SizeLabel, 8, 64, 4, 342);
    pnlSize = sizeRow.panel;
    edtSize = sizeRow.edit;
    srbSize = sizeRow.bar;
    const NumberRow moveRow =
        makeNumberRow(this, "pnlMove", "edtMove", "srbMove", text::MoveLabel, 1, 10, 1, 392);
    pnlMove = moveRow.panel;
    edtMove = moveRow.edit;
    srbMove = moveRow.bar;
    const NumberRow weightRow =
        makeNumberRow(this, "pnlWeight", "edtWeight", "srbWeight", text::WeightLabel, 1, 99, 10, 442);
    pnlWeight = weightRow.panel;
    edtWeight = weightRow.edit;
    srbWeight = weightRow.bar;

    // Buttons on the right.
    QStyle* look = style();
    bbnOK = makeButton(this, "bbnOK", text::OK, QRect(384, 10, 88, 28));
    bbnOK->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    bbnOK->setDefault(true);
    bbnCancel = makeButton(this, "bbnCancel", text::Cancel, QRect(384, 44, 88, 28));
    bbnCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    bbnUpdate = makeButton(this, "bbnUpdate", text::Update, QRect(384, 78, 88, 28));
    bbnUpdate->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1 = makeButton(this, "BitBtn1", text::Help, QRect(384, 112, 88, 28));
    BitBtn1->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));

    auto* pnlBGM = new QFrame(this);
    pnlBGM->setObjectName(QStringLiteral("pnlBGM"));
    pnlBGM->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlBGM->setGeometry(384, 160, 88, 40);
    bbmBGM = makeButton(pnlBGM, "bbmBGM", text::BGM, QRect(6, 6, 76, 28));

    // The about area at the bottom right.
    auto* pnlAbout = new QFrame(this);
    pnlAbout->setObjectName(QStringLiteral("pnlAbout"));
    pnlAbout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlAbout->setGeometry(384, 368, 88, 118);
    auto* picture = new QLabel(pnlAbout);
    picture->setObjectName(QStringLiteral("imgAbout"));
    picture->setPixmap(aboutPicture());
    picture->setGeometry(28, 10, 32, 32);
    lblApplicationName = new QLabel(text::ApplicationName, pnlAbout);
    lblApplicationName->setObjectName(QStringLiteral("lblApplicationName"));
    QFont nameFont = DialogFont(21);
    nameFont.setBold(true);
    lblApplicationName->setFont(nameFont);
    lblApplicationName->setAlignment(Qt::AlignCenter);
    lblApplicationName->setGeometry(0, 50, 88, 28);
    Label5 = new QLabel(text::Version, pnlAbout);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label5->setGeometry(2, 88, 80, 18);

    // Hints.
    SetHint(rdbBasic, text::BasicHint);
    SetHint(cmbType, text::TypeHint);
    SetHint(bbnSettings, text::SettingsHint);
    SetHint(rdbDll, text::DllHint);
    SetHint(edtDll, text::DllEditHint);
    SetHint(bbnDll, text::DllBrowseHint);
    SetHint(chkShuffle, text::ShuffleHint);
    SetHint(rdbDesktop, text::DesktopHint);
    SetHint(rdbBitmap, text::BitmapHint);
    SetHint(edtBmpFile, text::BmpFileHint);
    SetHint(bbnBrows, text::BrowsHint);
    SetHint(rdbImageFolder, text::ImageFolderHint);
    SetHint(edtImageFolder, text::ImageFolderEditHint);
    SetHint(bbnImageFolder, text::ImageFolderBrowseHint);
    SetHint(grbMove, text::MoveGroupHint);
    SetHint(grbImageChange, text::ImageChangeGroupHint);
    SetHint(bbnOK, text::OKHint);
    SetHint(bbnCancel, text::CancelHint);
    SetHint(bbnUpdate, text::UpdateHint);
    SetHint(bbmBGM, text::BGMHint);

    // The tab order follows the order on screen.
    QWidget* order[] = {rdbBasic,   cmbType,        bbnSettings,    rdbDll,   edtDll,   bbnDll,
                        chkShuffle, chkShadeOff,    ckbBrightnessChange,      rdbDesktop,
                        rdbBitmap,  edtBmpFile,     bbnBrows,       rdbImageFolder,     edtImageFolder,
                        bbnImageFolder, cmbMove,    edtImageChangeTime,       edtSize,  srbSize,
                        edtMove,    srbMove,        edtWeight,      srbWeight, bbnOK,   bbnCancel,
                        bbnUpdate,  BitBtn1,        bbmBGM};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QLineEdit* edit : {edtSize, edtMove, edtWeight})
        edit->installEventFilter(this);

}

void TfrmSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (centred_ || event->spontaneous())
        return;
    centred_ = true;
    // The whole window, frame included, in the middle of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmSetting::FormCreate()
{
    record_ = std::make_unique<TTessellarReg>();
    chkShuffle->setChecked(record_->Shuffle);
    chkShadeOff->setChecked(record_->ShadeOff);
    ckbBrightnessChange->setChecked(record_->BrightnessChange);

    srbSize->setValue(record_->Size);
    srbMove->setValue(record_->Move);
    srbWeight->setValue(record_->Weight);
    edtSize->setText(QString::number(srbSize->value()));
    edtMove->setText(QString::number(srbMove->value()));
    edtWeight->setText(QString::number(srbWeight->value()));

    cmbType->setCurrentIndex(UnitTypeToListIndex(record_->UnitType));

    switch (record_->FileType) {
    case ftImageFile:
        rdbBitmapClick();
        break;
    case ftImageFolder:
        rdbImageFolderClick();
        break;
    default:
        rdbDesktopClick();
        break;
    }
    edtBmpFile->setText(record_->BmpFileName);
    edtImageFolder->setText(record_->ImageFolderName);

    SetHint(pnlSize, text::SizeHint);
    SetHint(pnlMove, text::MoveHint);
    SetHint(pnlWeight, text::WeightHint);

    if (record_->TransType)
        rdbDllClick();
    else
        rdbBasicClick();
    edtDll->setText(record_->DllFileName);
    edtImageChangeTime->setText(QString::number(record_->ImageChangeTime));
    cmbMove->setCurrentIndex(TMovePositionMaker::MovePositionTypeToInt(record_->MovePositionType));
}

void TfrmSetting::connectHandlers()
{
    connect(rdbBasic, &QRadioButton::clicked, this, &TfrmSetting::rdbBasicClick);
    connect(rdbDll, &QRadioButton::clicked, this, &TfrmSetting::rdbDllClick);
    connect(rdbDesktop, &QRadioButton::clicked, this, &TfrmSetting::rdbDesktopClick);
    connect(rdbBitmap, &QRadioButton::clicked, this, &TfrmSetting::rdbBitmapClick);
    connect(rdbImageFolder, &QRadioButton::clicked, this, &TfrmSetting::rdbImageFolderClick);
    connect(srbSize, &QScrollBar::valueChanged, this, &TfrmSetting::srbSizeChange);
    connect(srbMove, &QScrollBar::valueChanged, this, &TfrmSetting::srbMoveChange);
    connect(srbWeight, &QScrollBar::valueChanged, this, &TfrmSetting::srbWeightChange);
    connect(bbnBrows, &QPushButton::clicked, this, &TfrmSetting::bbnBrowsClick);
    connect(bbnDll, &QPushButton::clicked, this, &TfrmSetting::bbnDllClick);
    connect(bbnImageFolder, &QPushButton::clicked, this, &TfrmSetting::bbnImageFolderClick);
    connect(bbnSettings, &QPushButton::clicked, this, &TfrmSetting::bbnSettingsClick);
    connect(bbmBGM, &QPushButton::clicked, this, &TfrmSetting::bbmBGMClick);
    connect(bbnOK, &QPushButton::clicked, this, &TfrmSetting::bbnOKClick);
    connect(bbnUpdate, &QPushButton::clicked, this, &TfrmSetting::bbnUpdateClick);
    connect(bbnCancel, &QPushButton::clicked, this, &TfrmSetting::bbnCancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSetting::BitBtn1Click);
}

void TfrmSetting::focusIfActive(QWidget* widget)
{
    if (isActiveWindow())
        widget->setFocus(Qt::OtherFocusReason);
}

void TfrmSetting::rdbBasicClick()
{
    rdbBasic->setChecked(true);
    cmbType->setEnabled(true);
    bbnSettings->setEnabled(true);
    edtDll->setEnabled(false);
    bbnDll->setEnabled(false);
    focusIfActive(cmbType);
}

void TfrmSetting::rdbDllClick()
{
    rdbDll->setChecked(true);
    edtDll->setEnabled(true);
    bbnDll->setEnabled(true);
    cmbType->setEnabled(false);
    bbnSettings->setEnabled(false);
    focusIfActive(edtDll);
}

void TfrmSetting::rdbDesktopClick()
{
    rdbDesktop->setChecked(true);
    bbnBrows->setEnabled(false);
    SetEditEnabled(edtBmpFile, false);
    bbnImageFolder->setEnabled(false);
    SetEditEnabled(edtImageFolder, false);
    SetEditEnabled(edtImageChangeTime, false);
}

void TfrmSetting::rdbBitmapClick()
{
    rdbBitmap->setChecked(true);
    bbnBrows->setEnabled(true);
    SetEditEnabled(edtBmpFile, true);
    bbnImageFolder->setEnabled(false);
    SetEditEnabled(edtImageFolder, false);
    SetEditEnabled(edtImageChangeTime, false);
    focusIfActive(edtBmpFile);
}

void TfrmSetting::rdbImageFolderClick()
{
    rdbImageFolder->setChecked(true);
    bbnImageFolder->setEnabled(true);
    SetEditEnabled(edtImageFolder, true);
    SetEditEnabled(edtImageChangeTime, true);
    bbnBrows->setEnabled(false);
    SetEditEnabled(edtBmpFile, false);
    focusIfActive(edtImageFolder);
}

void TfrmSetting::srbSizeChange()
{
    edtSize->setText(QString::number(srbSize->value()));
}

void TfrmSetting::srbMoveChange()
{
    edtMove->setText(QString::number(srbMove->value()));
}

void TfrmSetting::srbWeightChange()
{
    edtWeight->setText(QString::number(srbWeight->value()));
}

void TfrmSetting::takeNumber(QLineEdit* edit, QScrollBar* bar)
{
    // A text that is no number stays as it is, without a word, until the bar
    // next writes the box.
    const std::optional<int> value = ParseInteger(edit->text());
    if (!value)
        return;
    bar->setValue(*value);
    edit->setText(QString::number(bar->value()));
}

void TfrmSetting::edtSizeExit()
{
    takeNumber(edtSize, srbSize);
}

void TfrmSetting::edtMoveExit()
{
    takeNumber(edtMove, srbMove);
}

void TfrmSetting::edtWeightExit()
{
    takeNumber(edtWeight, srbWeight);
}

bool TfrmSetting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the box for another control of this window; the window losing
        // the activation (to a message box, say) does not leave the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == edtSize)
                edtSizeExit();
            else if (watched == edtMove)
                edtMoveExit();
            else if (watched == edtWeight)
                edtWeightExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSetting::bbnBrowsClick()
{
    if (const std::optional<QString> file = runPictureDialog(this))
        edtBmpFile->setText(*file);
}

void TfrmSetting::bbnDllClick()
{
    if (const std::optional<QString> file = runDllDialog(this))
        edtDll->setText(*file);
}

void TfrmSetting::bbnImageFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, text::FolderTitle, QStringLiteral("/"), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty())
        edtImageFolder->setText(QDir::toNativeSeparators(folder));
}

void TfrmSetting::bbnSettingsClick()
{
    RunHandler([this] {
        TfrmOption dialog(this);
        dialog.exec();
    });
}

void TfrmSetting::bbmBGMClick()
{
    RunHandler([this] {
        TfrmBGM dialog(this);
        dialog.exec();
    });
}

void TfrmSetting::BitBtn1Click()
{
    OpenHelpFile(ProgramFolder());
}

void TfrmSetting::bbnOKClick()
{
    if (RunHandler([this] { ApplyChanges(); }))
        accept();
}

void TfrmSetting::bbnUpdateClick()
{
    RunHandler([this] { ApplyChanges(); });
}

void TfrmSetting::bbnCancelClick()
{
    reject();
}

void TfrmSetting::ApplyChanges()
{
    if (rdbBitmap->isChecked()) {
        const QString file = edtBmpFile->text();
        if (!QFileInfo(file).isFile()) {
            ShowErrorBox(text::FileNotFound.toStdString());
            edtBmpFile->setFocus(Qt::OtherFocusReason);
            throw EAbort();
        }
        Picture picture;
        LoadPictureFile(toLocalPath(file), picture);
        if (!PictureFitsSize(srbSize->value(), picture.width(), picture.height())) {
            ShowError(EngineError::SourceTooSmall, "");
            throw EAbort();
        }
    } else if (rdbImageFolder->isChecked() && !FolderAccessible(edtImageFolder->text())) {
        ShowErrorBox(text::FolderNotFound.toStdString());
        edtImageFolder->setFocus(Qt::OtherFocusReason);
        throw EAbort();
    }

    if (rdbDll->isChecked())
        CheckPluginDll(toLocalPath(edtDll->text()));

    srbSizeChange();
    srbMoveChange();
    srbWeightChange();

    const int interval = StrToInt(edtImageChangeTime->text());

    TTessellarReg& r = *record_;
    r.UnitType = static_cast<std::uint8_t>(ListIndexToUnitType(cmbType->currentIndex()));
    r.Shuffle = chkShuffle->isChecked();
    r.ShadeOff = chkShadeOff->isChecked();
    r.BrightnessChange = ckbBrightnessChange->isChecked();
    r.FileType = rdbDesktop->isChecked() ? ftRandomImage : rdbBitmap->isChecked() ? ftImageFile : ftImageFolder;
    r.BmpFileName = edtBmpFile->text();
    r.ImageFolderName = edtImageFolder->text();
    r.SetSize(srbSize->value());
    r.SetMove(srbMove->value());
    r.SetWeight(srbWeight->value());
    r.TransType = rdbDll->isChecked();
    r.DllFileName = edtDll->text();
    r.MovePositionType = TMovePositionMaker::IntToMovePositionType(cmbMove->currentIndex());
    r.SetImageChangeTime(interval);
    r.Save();
}

void TfrmSetting::dragEnterEvent(QDragEnterEvent* event)
{
    if (FirstDroppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TfrmSetting::dropEvent(QDropEvent* event)
{
    if (const std::optional<QString> file = FirstDroppedFile(event->mimeData())) {
        WMDropFiles(*file);
        event->acceptProposedAction();
    }
}

void TfrmSetting::WMDropFiles(const QString& firstFile)
{
    // Whatever source is selected, and also while the box is disabled.
    edtBmpFile->setText(firstFile);
}

} // namespace prismara
