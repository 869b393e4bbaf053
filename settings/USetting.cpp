/*
 * Runs the main settings dialog: a table describes its controls, and one TTessellarReg record
 * supplies their first values and takes the final ones. OK and Update both go through
 * ApplyChanges, which checks the chosen source and plug-in, copies the controls into the record
 * and saves it. In the three number rows the scroll bar holds the value that counts and the edit
 * box follows it. The free functions look for the help file and the plug-in folder, and start the
 * desktop's program for the help without waiting for it to end.
 */
#include "settings/USetting.h"

#include "effects/UMovePositionMaker.h"
#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UmuDll.h"
#include "pictures/StandardLibrary.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "settings/LocalPath.h"
#include "settings/UBGMDlg.h"
#include "settings/UDialogCommon.h"
#include "settings/UOption.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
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

// Everything this dialog shows, in one place: the Japanese source texts,
// shown through the catalogue of the language (Shown).
constexpr const char* Context = SettingDialogContext;
namespace text {
const char* const Caption = QT_TRANSLATE_NOOP("TfrmSetting", "Tessellarの設定");
// The position in this list is the number that IntToMovePositionType and MovePositionTypeToInt
// work with: 0 straight, 1 curve, 2 slide show. Reordering the texts would give stored settings
// another meaning.
const char* const MoveItems[] = {QT_TRANSLATE_NOOP("TfrmSetting", "直線"), QT_TRANSLATE_NOOP("TfrmSetting", "曲線"),
                                 QT_TRANSLATE_NOOP("TfrmSetting", "スライドショー")};

const char* const SizeHint = QT_TRANSLATE_NOOP(
    "TfrmSetting", "画像一つあたりの大きさを指定します。\r\n大きくするとそれだけ計算時間がかかり\r\n表示が遅くなります。");
const char* const MoveHint = QT_TRANSLATE_NOOP(
    "TfrmSetting", "画像の変化の度合いです。\r\n数値が大きいほど１回の書き換えあたり\r\n激しく変化します。");
const char* const WeightHint =
    QT_TRANSLATE_NOOP("TfrmSetting", "画面の書き換えが早過ぎるときにこの数値を\r\n増やして下さい。");

const char* const OpenTitle = QT_TRANSLATE_NOOP("TfrmSetting", "Tessellarで使用するファイルの選択");
// Descriptions and pattern lists alternate, separated by bars. The first pair gathers the patterns
// of all the pairs after it, so a new format has to be added there as well as in a pair of its
// own.
const char* const PictureFilter = QT_TRANSLATE_NOOP("TfrmSetting",
    "ｲﾒｰｼﾞﾌｧｲﾙ (*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif)|"
    "*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|"
    "Jpegﾌｧｲﾙ(*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ(*.png)|*.png|WebPﾌｧｲﾙ(*.webp)|*.webp|"
    "HEIC･AVIFﾌｧｲﾙ(*.heic;*.heif;*.avif)|*.heic;*.heif;*.avif|TIFFﾌｧｲﾙ(*.tif;*.tiff)|*.tif;*.tiff|"
    "GIFﾌｧｲﾙ(*.gif)|*.gif");
// "DLLファイル(*.DLL)|*.DLL" where plug-ins are DLLs; here they are shared
// objects, and names are case-sensitive, so the list names those too.
const char* const DllFilter = QT_TRANSLATE_NOOP("TfrmSetting", "DLLファイル(*.DLL)|*.DLL;*.dll;*.so");
const char* const FolderTitle = QT_TRANSLATE_NOOP("TfrmSetting", "イメージフォルダの選択");

const char* const FileNotFound = QT_TRANSLATE_NOOP("TfrmSetting", "ファイルが見つかりません");
const char* const FolderNotFound = QT_TRANSLATE_NOOP("TfrmSetting", "イメージファイルフォルダが見つかりません。");
// %1 is the program's folder, %2 the help file's name.
const char* const HelpFolderMissing = QT_TRANSLATE_NOOP("TfrmSetting",
    "%1 が見つかりません\r\n\r\nヘルプを見るためには実行ファイルのあるフォルダの中に\r\n%2 がなければいけません\r\n");
// The marker %1 stands here twice and a single arg() call fills both places.
const char* const HelpFileMissing = QT_TRANSLATE_NOOP("TfrmSetting",
    "%1 が見つかりません\r\n\r\nヘルプを見るためには実行ファイルのあるフォルダの中に\r\n%1 がなければいけません\r\n");
// Where the desktop has no program for HTML files: the shell of the original
// platform always has one, a bare window manager often none.
const char* const HelpCannotOpen = QT_TRANSLATE_NOOP("TfrmSetting",
    "%1 を開くプログラムが見つかりません\r\n\r\nヘルプを見るためには xdg-utils (xdg-open) と\r\nウェブブラウザをインストールして下さい\r\n");
} // namespace text

QString Shown(const char* source)
{
    // QT_TRANSLATE_NOOP merely marks a text for the catalogue and leaves it in Japanese, so a
    // constant from above has to pass through here at the moment it is shown.
    return Translated(Context, source);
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
    // Each side of the square is split at its middle, which gives eight triangles that meet in the
    // centre. For i = 0 the side runs from (0,0) to (32,0), so the two triangles share the edge
    // from (16,16) to (16,0). The remainder in (i + 1) % 4 leads the last side back to the first
    // corner, and i % 2 gives opposite sides the same pair of colours.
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
    QFileDialog dialog(owner, Shown(text::OpenTitle));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    // The preview below is placed into the dialog's own grid layout, which exists in the toolkit's
    // dialog but not in a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SetFileFilter(dialog, Shown(text::PictureFilter));
    // A name typed without a suffix, such as tile, is taken as tile.bmp.
    dialog.setDefaultSuffix(QStringLiteral("bmp"));

    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("imgPreview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // Column columnCount() is one past the last, so the preview gets a new column at the right
    // edge and displaces nothing. It starts in row 1 and spans the rows down to the bottom.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1, Qt::AlignTop);
    dialog.resize(760, 440);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        QImageReader reader(path);
        // The size comes from the file's header, before any decoding, and is invalid where the
        // format does not tell it; such a picture is read at its full size.
        const QSize size = reader.size();
        // Scaling while reading saves memory on large photographs: 4000 by 2000 is delivered as
        // 160 by 80. A picture that fits already keeps its size and is not blown up.
        if (size.isValid() && (size.width() > 160 || size.height() > 160))
            reader.setScaledSize(size.scaled(160, 160, Qt::KeepAspectRatio));
        // The signal also comes when a folder is highlighted. The null image then clears the
        // preview, as it does for a file that cannot be decoded, so no earlier picture stays
        // beside the wrong name.
        const QImage image = QFileInfo(path).isFile() ? reader.read() : QImage();
        preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

std::optional<QString> runDllDialog(QWidget* owner, const QString& current)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgDll"));
    // The start folder follows the text now in the box, even if it has not been saved yet.
    dialog.setDirectory(PluginBrowseFolder(current, ProgramFolder(), QStringLiteral(PRISMARA_PLUGINS_INSTALLED)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    SetFileFilter(dialog, Shown(text::DllFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

// The controls, in the order the user meets them: the conversion group, the
// source-picture group, motion and reload interval side by side, the three
// number rows, then the buttons and the about area on the right.
using K = ControlKind;
// The names are the link to the rest of the code: findControls, NumberRanges and the options
// dialog look controls up by them. An entry renamed here alone makes control() throw while the
// dialog is being built.
constexpr ControlEntry Controls[] = {
    {K::Group, "grbConvert", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "変換方法"), "", {8, 6, 368, 112}},
    {K::Radio, "rdbBasic", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "基本変換(&F)"), QT_TRANSLATE_NOOP("TfrmSetting", "標準の変換方法を使用します。"), {10, 22, 104, 20}},
    {K::Combo, "cmbType", "grbConvert", "", QT_TRANSLATE_NOOP("TfrmSetting", "見た目に大きく影響します。"), {116, 21, 150, 22}},
    {K::Button, "bbnSettings", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "詳細(&Z)..."), QT_TRANSLATE_NOOP("TfrmSetting", "変換方法ごとの設定を行います。"), {274, 20, 84, 24}},
    {K::Radio, "rdbDll", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "外部変換(&E)"), QT_TRANSLATE_NOOP("TfrmSetting", "DLLで用意された変換方法を使用します。"), {10, 51, 104, 20}},
    {K::Edit, "edtDll", "grbConvert", "", QT_TRANSLATE_NOOP("TfrmSetting", "変換用DLLファイル名を入れてください。"), {116, 50, 150, 22}},
    {K::Button, "bbnDll", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "参照(&R)..."), QT_TRANSLATE_NOOP("TfrmSetting", "ﾀﾞｲｱﾛｸﾞからDLLﾌｧｲﾙを選択します。"), {274, 49, 84, 24}},
    {K::Check, "chkShuffle", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "シャッフルする(&S)"), QT_TRANSLATE_NOOP("TfrmSetting", "元になる画像の各点をランダムに入れ替えます。"),
     {10, 82, 128, 20}},
    {K::Check, "chkShadeOff", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "ぼかす(おすすめ)"), "", {140, 82, 116, 20}},
    {K::Check, "ckbBrightnessChange", "grbConvert", QT_TRANSLATE_NOOP("TfrmSetting", "明るさ変更"), "", {262, 82, 96, 20}},

    {K::Group, "grbSource", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "元になる画像"), "", {8, 124, 368, 148}},
    {K::Radio, "rdbDesktop", "grbSource", QT_TRANSLATE_NOOP("TfrmSetting", "ランダムイメージを使用(&D)"), QT_TRANSLATE_NOOP("TfrmSetting", "元の画像にﾗﾝﾀﾞﾑｲﾒｰｼﾞを使用します。"),
     {10, 20, 250, 20}},
    {K::Radio, "rdbBitmap", "grbSource", QT_TRANSLATE_NOOP("TfrmSetting", "イメージファイルを使用(&I)"), QT_TRANSLATE_NOOP("TfrmSetting", "元の画像にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。"),
     {10, 44, 250, 20}},
    {K::Edit, "edtBmpFile", "grbSource", "", QT_TRANSLATE_NOOP("TfrmSetting", "元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ名を入力して下さい。"), {28, 66, 238, 22}},
    {K::Button, "bbnBrows", "grbSource", QT_TRANSLATE_NOOP("TfrmSetting", "参照(&B)..."), QT_TRANSLATE_NOOP("TfrmSetting", "ﾀﾞｲｱﾛｸﾞからｲﾒｰｼﾞﾌｧｲﾙを選択します。"), {274, 65, 84, 24}},
    {K::Radio, "rdbImageFolder", "grbSource", QT_TRANSLATE_NOOP("TfrmSetting", "指定フォルダのイメージ(&J)"),
     QT_TRANSLATE_NOOP("TfrmSetting", "元の画像に指定ﾌｫﾙﾀﾞにあるﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。"), {10, 94, 250, 20}},
    {K::Edit, "edtImageFolder", "grbSource", "",
     QT_TRANSLATE_NOOP("TfrmSetting", "元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが格納されているﾌｫﾙﾀﾞ名を入力して下さい。"), {28, 116, 238, 22}},
    {K::Button, "bbnImageFolder", "grbSource", QT_TRANSLATE_NOOP("TfrmSetting", "参照(&H)..."), QT_TRANSLATE_NOOP("TfrmSetting", "ﾀﾞｲｱﾛｸﾞからﾌｫﾙﾀﾟを選択します。"),
     {274, 115, 84, 24}},

    {K::Group, "grbMove", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "移動方法"), QT_TRANSLATE_NOOP("TfrmSetting", "イメージの変わり方に影響します。"), {8, 278, 180, 56}},
    {K::Combo, "cmbMove", "grbMove", "", "", {10, 22, 160, 22}},
    {K::Group, "grbImageChange", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "画像変更間隔"), QT_TRANSLATE_NOOP("TfrmSetting", "指定時間毎に画像を読み込みなおします。"),
     {196, 278, 180, 56}},
    {K::NumberEdit, "edtImageChangeTime", "grbImageChange", "", "", {10, 22, 96, 22}},
    {K::Label, "lblSeconds", "grbImageChange", QT_TRANSLATE_NOOP("TfrmSetting", "秒"), "", {112, 24, 24, 18}},

    // Each number row: a label whose accelerator focuses the bar, a box of two
    // characters and the bar. The panels get their hints with the values.
    {K::RaisedPanel, "pnlSize", nullptr, "", "", {8, 342, 368, 44}},
    {K::Label, "lblSize", "pnlSize", QT_TRANSLATE_NOOP("TfrmSetting", "大きさ(8～64)(&L)"), "", {8, 13, 124, 18}},
    {K::NumberEdit, "edtSize", "pnlSize", "", "", {134, 11, 30, 22}},
    {K::ScrollBar, "srbSize", "pnlSize", "", "", {172, 13, 186, 18}},
    {K::RaisedPanel, "pnlMove", nullptr, "", "", {8, 392, 368, 44}},
    {K::Label, "lblMove", "pnlMove", QT_TRANSLATE_NOOP("TfrmSetting", "変化量(1～10)(&M)"), "", {8, 13, 124, 18}},
    {K::NumberEdit, "edtMove", "pnlMove", "", "", {134, 11, 30, 22}},
    {K::ScrollBar, "srbMove", "pnlMove", "", "", {172, 13, 186, 18}},
    {K::RaisedPanel, "pnlWeight", nullptr, "", "", {8, 442, 368, 44}},
    {K::Label, "lblWeight", "pnlWeight", QT_TRANSLATE_NOOP("TfrmSetting", "ウエイト(1～99)(&W)"), "", {8, 13, 124, 18}},
    {K::NumberEdit, "edtWeight", "pnlWeight", "", "", {134, 11, 30, 22}},
    {K::ScrollBar, "srbWeight", "pnlWeight", "", "", {172, 13, 186, 18}},

    {K::Button, "bbnOK", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "了解(&O)"), QT_TRANSLATE_NOOP("TfrmSetting", "現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します。"), {384, 10, 88, 28}},
    {K::Button, "bbnCancel", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "ｷｬﾝｾﾙ(&C)"), QT_TRANSLATE_NOOP("TfrmSetting", "現在の値を破棄して終了します。"), {384, 44, 88, 28}},
    {K::Button, "bbnUpdate", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "更新(&A)"), QT_TRANSLATE_NOOP("TfrmSetting", "現在の値をﾚｼﾞｽﾄﾘに書き込みます"), {384, 78, 88, 28}},
    {K::Button, "BitBtn1", nullptr, QT_TRANSLATE_NOOP("TfrmSetting", "ヘルプ(&H)"), "", {384, 112, 88, 28}},
    {K::SunkenPanel, "pnlBGM", nullptr, "", "", {384, 160, 88, 40}},
    {K::Button, "bbmBGM", "pnlBGM", QT_TRANSLATE_NOOP("TfrmSetting", "BGM(&G)"), QT_TRANSLATE_NOOP("TfrmSetting", "BGMの設定を行います。"), {6, 6, 76, 28}},

    {K::SunkenPanel, "pnlAbout", nullptr, "", "", {384, 368, 88, 118}},
    {K::Label, "imgAbout", "pnlAbout", "", "", {28, 10, 32, 32}},
    {K::CentredLabel, "lblApplicationName", "pnlAbout", "Tessellar", "", {0, 50, 88, 28}},
    {K::RightLabel, "Label5", "pnlAbout", "version 1.7.0", "", {2, 88, 80, 18}},
};

// The number rows' ranges and large steps; the small step is 1.
struct NumberRange {
    const char* label;
    const char* bar;
    int minimum;
    int maximum;
    int largeStep;
};
// These limits equal those of SetSize, SetMove and SetWeight in the record. If a bar reached
// further than its setter, ApplyChanges would meet an EAbort halfway through copying the fields.
constexpr NumberRange NumberRanges[] = {
    {"lblSize", "srbSize", 8, 64, 4}, {"lblMove", "srbMove", 1, 10, 1}, {"lblWeight", "srbWeight", 1, 99, 10}};

// Two characters are enough for the largest maximum, 99. A range that went up to 100 would have
// its number cut off in the box.
constexpr int NumberBoxLength = 2;

template <class T>
T* control(const QWidget& dialog, const char* name)
{
    // The search goes through all levels, so a control inside a group or panel is found from the
    // dialog itself. It matches class and name together: a label asked for as a scroll bar counts
    // as missing and ends in the exception below.
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        throw std::logic_error(std::string("settings dialog: no control ") + name);
    return widget;
}

} // namespace

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    // The result ends in one slash: /opt/bin becomes /opt/bin/, while the root folder, which comes
    // as "/" already, gets no second one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString InstalledHelpFile()
{
    // A path fixed when the program is built, unlike the places that HelpFilePlaces works out from
    // the program's folder.
    return QStringLiteral(PRISMARA_HELP_INSTALLED);
}

QString HelpFileIn(Language language)
{
    return QString::fromLatin1(language == Language::English ? EnglishHelpFileName : HelpFileName);
}

QStringList HelpFilePlaces(const QString& folder, const QString& installed, Language language)
{
    // The order is the order of preference: beside the program, at the build's relative path from
    // it, then the installed file. For another language than Japanese the result has six entries,
    // the translated name in each of the three folders followed by the three Japanese files, so
    // that a missing translation still leaves a help text to open.
    const QDir dir(folder);
    const QStringList japanese = {QDir::cleanPath(dir.filePath(QString::fromLatin1(HelpFileName))),
                                  QDir::cleanPath(dir.filePath(QStringLiteral(PRISMARA_HELP_FROM_BIN))),
                                  QDir::cleanPath(installed)};
    if (language == Language::Japanese)
        return japanese;
    QStringList places;
    for (const QString& place : japanese)
        places << QFileInfo(place).dir().filePath(HelpFileIn(language));
    return places + japanese;
}

// With xdg-open present this returns right after the start, and the outcome arrives later through
// the event loop. The lambdas therefore outlive the call and hold their data by value or through
// shared pointers; a captured reference would dangle.
void OpenWithDesktop(const QString& file)
{
    const auto cannotOpen = [file] {
        ShowErrorBox(Shown(text::HelpCannotOpen).arg(QDir::toNativeSeparators(file)).toStdString());
    };
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // The toolkit's own search: a desktop's opener or a browser on the path.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
            cannotOpen();
        return;
    }
    // xdg-open ends at once with a status when it finds no program for the
    // file (3 on a bare window manager without a browser), and otherwise runs
    // as long as the browser it started: a failure soon after the start is
    // the answer, a later end is the browser's. The process has no owner, so
    // that closing the dialog or the program never takes the browser with it.
    auto* opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // Its standard error goes to a file of ours rather than to the program's:
    // finding nothing, xdg-open says "not found" for every browser it tried
    // (17 lines on a bare window manager) under the box that already says
    // what is missing. A failure leaves one line of it; what an opener that
    // worked said comes through as it was. The file has no name once the
    // answer is known, and a pipe would take the browser with the program.
    auto said = std::make_shared<std::unique_ptr<QTemporaryFile>>(
        std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("prismara-xdg-open-XXXXXX"))));
    // The inner pointer doubles as the state of the capture: set while there is output to read,
    // null when the file could not be created or its content has been dealt with. The outer shared
    // pointer lets all the lambdas see the same state.
    if ((*said)->open())
        opener->setStandardErrorFile((*said)->fileName());
    else
        said->reset();
    const auto passOn = [said] {
        // Runs at the ten-second mark or when the process ends, whichever is first. Resetting the
        // pointer afterwards makes the second call do nothing, so the words are not printed twice.
        if (*said) {
            (*said)->seek(0);
            const QByteArray text = (*said)->readAll();
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
            said->reset();
        }
    };
    // Condenses the captured output to one line. With three non-empty lines it prints the last one
    // and "(2 more lines of its left out)"; with no capture at all it still prints the file and
    // the status.
    const auto summarise = [said, file](int code) {
        QList<QByteArray> lines;
        if (*said) {
            (*said)->seek(0);
            for (const QByteArray& line : (*said)->readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines << line.trimmed();
            said->reset();
        }
        // Its last line is its verdict ("no method available for opening ...").
        std::string line = "prismara: xdg-open could not open " + QDir::toNativeSeparators(file).toStdString() +
                           " (status " + std::to_string(code) + ")";
        if (!lines.isEmpty())
            line += ": " + lines.last().toStdString();
        if (lines.size() > 1)
            line += " (" + std::to_string(lines.size() - 1) + " more lines of its left out)";
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // Later than this the answer is the browser's, and so are its words.
    QTimer::singleShot(10000, opener, passOn);
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, started, cannotOpen, passOn, summarise](int code, QProcess::ExitStatus status) {
                         // Three things must hold before the user sees a box: a regular exit, a
                         // status other than 0, and less than ten seconds since the start. Status
                         // 3 after half a second shows it, whereas status 3 after a minute is
                         // taken as the browser's own and goes to passOn, as a crash does.
                         if (status == QProcess::NormalExit && code != 0 && started->elapsed() < 10000) {
                             summarise(code);
                             cannotOpen();
                         } else {
                             passOn();
                         }
                         // The slot runs inside a signal of this very object, so it may not be
                         // deleted on the spot. With no parent to free it, the process depends on
                         // this call and the one in the errorOccurred handler.
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, cannotOpen](QProcess::ProcessError error) {
        // Other errors, a crash among them, are followed by finished(), which does the cleaning
        // up. After a failed start finished() does not come, so the message and the deletion have
        // to happen here.
        if (error != QProcess::FailedToStart)
            return;
        cannotOpen();
        opener->deleteLater();
    });
    // Once it runs it has the file open: the name is no longer needed.
    QObject::connect(opener, &QProcess::started, opener, [said] {
        // Only the name goes; the handle that is still open keeps the data readable for passOn and
        // summarise.
        if (*said)
            QFile::remove((*said)->fileName());
    });
    // Started after the connections are made, since a failure to start may be reported at once.
    opener->start(xdgOpen, {file});
}

void OpenHelpFile(const QString& folder, const QString& installed)
{
    if (!FolderAccessible(LocalPath(folder))) {
        // The form of arg() with two texts fills both markers in one pass, so a folder whose own
        // name contains %2 is shown as it is.
        ShowErrorBox(Shown(text::HelpFolderMissing).arg(folder, HelpFileIn(ShownLanguage())).toStdString());
        return;
    }
    // The first place that holds a regular file wins and ends the search. The final message is
    // reached when none of them does.
    for (const QString& file : HelpFilePlaces(folder, installed)) {
        if (QFileInfo(file).isFile()) {
            OpenWithDesktop(file);
            return;
        }
    }
    ShowErrorBox(Shown(text::HelpFileMissing).arg(HelpFileIn(ShownLanguage())).toStdString());
}

QString PluginsFolderSeenFrom(const QString& folder)
{
    // cleanPath works on the text alone and folds away "." and ".." parts, so the folder need not
    // exist; PluginBrowseFolder tests that itself.
    return QDir::cleanPath(QDir(folder).filePath(QStringLiteral(PRISMARA_PLUGINS_FROM_BIN)));
}

QString PluginBrowseFolder(const QString& current, const QString& folder, const QString& installed)
{
    // Started from a menu the current folder is often "/", where no plug-in
    // lies: the chosen library's folder, else where the plug-ins are
    // installed (the sample among them), else the home folder.
    const QFileInfo chosen(current);
    // Only the folder has to exist, not the library: /opt/p/a.so leads to /opt/p even after a.so
    // has been deleted. A bare name such as a.so is passed over, because it would be resolved
    // against the current folder.
    if (!current.isEmpty() && chosen.isAbsolute() && chosen.absoluteDir().exists())
        return chosen.absolutePath();
    for (const QString& candidate : {PluginsFolderSeenFrom(folder), installed}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::homePath();
}

std::span<const ControlEntry> SettingDialogControls()
{
    return Controls;
}

bool PictureFitsSize(int sizeStep, int width, int height)
{
    // One step of the size bar stands for four in the unit's size: 8 asks whether the picture can
    // fill a unit of 32, and 64 one of 256.
    return SourceFitsUnit(sizeStep * 4, width, height);
}

TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent)
{
    // The order matters. FormCreate writes through the pointers that buildControls sets, and the
    // handlers are connected last so that filling the bars does not call them. FormCreate also
    // loads the record; if that throws, no dialog comes into being.
    buildControls();
    FormCreate();
    connectHandlers();
}

TfrmSetting::~TfrmSetting()
{
    // A dialog whose constructor threw does not get here, so the record exists. It is closed while
    // the member still owns it.
    CloseRecord(record_.get());
}

// The controls the dialog works with, found by their names.
void TfrmSetting::findControls()
{
    // Must follow BuildControls, which creates the widgets. Afterwards every pointer assigned here
    // is valid, because control() throws instead of returning null, and so the other methods use
    // them without a test.
    const QWidget& d = *this;
    grbConvert = control<QGroupBox>(d, "grbConvert");
    rdbBasic = control<QRadioButton>(d, "rdbBasic");
    cmbType = control<QComboBox>(d, "cmbType");
    bbnSettings = control<QPushButton>(d, "bbnSettings");
    rdbDll = control<QRadioButton>(d, "rdbDll");
    edtDll = control<QLineEdit>(d, "edtDll");
    bbnDll = control<QPushButton>(d, "bbnDll");
    chkShuffle = control<QCheckBox>(d, "chkShuffle");
    chkShadeOff = control<QCheckBox>(d, "chkShadeOff");
    ckbBrightnessChange = control<QCheckBox>(d, "ckbBrightnessChange");
    grbSource = control<QGroupBox>(d, "grbSource");
    rdbDesktop = control<QRadioButton>(d, "rdbDesktop");
    rdbBitmap = control<QRadioButton>(d, "rdbBitmap");
    edtBmpFile = control<QLineEdit>(d, "edtBmpFile");
    bbnBrows = control<QPushButton>(d, "bbnBrows");
    rdbImageFolder = control<QRadioButton>(d, "rdbImageFolder");
    edtImageFolder = control<QLineEdit>(d, "edtImageFolder");
    bbnImageFolder = control<QPushButton>(d, "bbnImageFolder");
    grbMove = control<QGroupBox>(d, "grbMove");
    cmbMove = control<QComboBox>(d, "cmbMove");
    grbImageChange = control<QGroupBox>(d, "grbImageChange");
    edtImageChangeTime = control<QLineEdit>(d, "edtImageChangeTime");
    pnlSize = control<QFrame>(d, "pnlSize");
    edtSize = control<QLineEdit>(d, "edtSize");
    srbSize = control<QScrollBar>(d, "srbSize");
    pnlMove = control<QFrame>(d, "pnlMove");
    edtMove = control<QLineEdit>(d, "edtMove");
    srbMove = control<QScrollBar>(d, "srbMove");
    pnlWeight = control<QFrame>(d, "pnlWeight");
    edtWeight = control<QLineEdit>(d, "edtWeight");
    srbWeight = control<QScrollBar>(d, "srbWeight");
    bbnOK = control<QPushButton>(d, "bbnOK");
    bbnCancel = control<QPushButton>(d, "bbnCancel");
    bbnUpdate = control<QPushButton>(d, "bbnUpdate");
    BitBtn1 = control<QPushButton>(d, "BitBtn1");
    bbmBGM = control<QPushButton>(d, "bbmBGM");
    lblApplicationName = control<QLabel>(d, "lblApplicationName");
    Label5 = control<QLabel>(d, "Label5");
}

void TfrmSetting::buildControls()
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(Shown(text::Caption));
    setFont(DialogFont());
    // The table's coordinates fill this area: the right column ends at 384 + 88 = 472 and the
    // lowest row at 442 + 44 = 486. A control placed further out needs a larger window, as the
    // user cannot resize it.
    setFixedSize(480, 497);
    setSizeGripEnabled(false);
    setAcceptDrops(true);
    BuildControls(*this, Context, Controls);

    findControls();
    const QWidget& d = *this;

    // Positions in this list are what UnitTypeToListIndex and ListIndexToUnitType convert, so the
    // texts go in unsorted. The options dialog copies the list and drops its last entry, which is
    // why the random choice has to stay at the end.
    for (const std::string_view item : UnitTypeListTexts)
        cmbType->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    for (const char* item : text::MoveItems)
        cmbMove->addItem(Shown(item));

    // Files dropped anywhere on the window go to the picture-file box, also
    // when they land on another edit box.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setAcceptDrops(false);

    for (const NumberRange& range : NumberRanges) {
        auto* bar = control<QScrollBar>(d, range.bar);
        bar->setRange(range.minimum, range.maximum);
        bar->setSingleStep(1);
        bar->setPageStep(range.largeStep);
        control<QLabel>(d, range.label)->setBuddy(bar);
    }
    // The number boxes take two digits and no input method.
    for (QLineEdit* edit : {edtSize, edtMove, edtWeight}) {
        edit->setMaxLength(NumberBoxLength);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // The plug-in box keeps the window colour also while it is disabled, unlike
    // the path boxes (SetEditEnabled).
    QPalette dllColours = edtDll->palette();
    dllColours.setColor(QPalette::Disabled, QPalette::Base, dllColours.color(QPalette::Active, QPalette::Base));
    edtDll->setPalette(dllColours);

    QStyle* look = style();
    bbnOK->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    bbnOK->setDefault(true);
    bbnCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    bbnUpdate->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));

    control<QLabel>(d, "imgAbout")->setPixmap(aboutPicture());
    QFont nameFont = DialogFont(21);
    nameFont.setBold(true);
    // In bold the name is as wide as the panel: its first and last letters'
    // edge pixels would fall on the panel's frame lines and vanish in them.
    // The letters move that much closer together, so that the name's ink keeps
    // a pixel clear of the frame on either side.
    {
        const auto* panel = qobject_cast<const QFrame*>(lblApplicationName->parentWidget());
        const int frame = panel ? panel->frameWidth() : 0;
        // With a frame of 2 pixels and the label's width of 88, 88 - 2 * 3 leaves 82 pixels of
        // room. If the ink needs 90, the nine letters of the name have eight gaps between them,
        // and each gives up (82 - 90) / 8 = -1 pixel. The test for more than one letter keeps the
        // divisor from being zero.
        const qreal room = lblApplicationName->width() - 2.0 * (frame + 1);
        const QString name = lblApplicationName->text();
        const qreal ink = QFontMetricsF(nameFont).tightBoundingRect(name).width() + 2.0; // and its soft edges
        if (ink > room && name.size() > 1)
            nameFont.setLetterSpacing(QFont::AbsoluteSpacing, (room - ink) / (name.size() - 1));
    }
    lblApplicationName->setFont(nameFont);

    // The tab order follows the order on screen.
    QWidget* order[] = {rdbBasic,   cmbType,        bbnSettings,    rdbDll,   edtDll,   bbnDll,
                        chkShuffle, chkShadeOff,    ckbBrightnessChange,      rdbDesktop,
                        rdbBitmap,  edtBmpFile,     bbnBrows,       rdbImageFolder,     edtImageFolder,
                        bbnImageFolder, cmbMove,    edtImageChangeTime,       edtSize,  srbSize,
                        edtMove,    srbMove,        edtWeight,      srbWeight, bbnOK,   bbnCancel,
                        bbnUpdate,  BitBtn1,        bbmBGM};
    // Each call puts the second widget right behind the first, so the pairs have to be linked from
    // the front: rdbBasic to cmbType, then cmbType to bbnSettings, and so on. A new control that
    // takes the focus needs its place in the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // No signal of these boxes is connected; their losing the focus reaches takeNumber through
    // eventFilter.
    for (QLineEdit* edit : {edtSize, edtMove, edtWeight})
        edit->installEventFilter(this);
}

void TfrmSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns. Together with the flag this limits the centring to the first showing, so a window
    // the user has moved stays where it was put.
    if (centred_ || event->spontaneous())
        return;
    centred_ = true;
    // The whole window, frame included, in the middle of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame's size is known once the window is being shown, and move() counts from the
        // frame's corner as well. On a free area of 1920 by 1040 starting at (0,0), a frame of 484
        // by 530 goes to (718, 255).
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

    // The bars clamp to the ranges set in buildControls, and the boxes below are filled from the
    // bars instead of the record. A stored size of 100 thus appears as 64 in both, which is also
    // the number that the next OK would save.
    srbSize->setValue(record_->Size);
    srbMove->setValue(record_->Move);
    srbWeight->setValue(record_->Weight);
    edtSize->setText(QString::number(srbSize->value()));
    edtMove->setText(QString::number(srbMove->value()));
    edtWeight->setText(QString::number(srbWeight->value()));

    cmbType->setCurrentIndex(UnitTypeToListIndex(record_->UnitType));

    // The click handlers are called directly because they set the radio button and enable the
    // matching boxes in one go. Checking the button alone would leave the boxes in the state they
    // were built in.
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
    // Show() and Text() work as a pair: the path goes in here, and ApplyChanges asks the same
    // object for it, not the edit box.
    shownBmpFile_.Show(edtBmpFile, record_->BmpFileName);
    shownImageFolder_.Show(edtImageFolder, record_->ImageFolderName);

    SetHint(pnlSize, Shown(text::SizeHint));
    SetHint(pnlMove, Shown(text::MoveHint));
    SetHint(pnlWeight, Shown(text::WeightHint));

    if (record_->TransType)
        rdbDllClick();
    else
        rdbBasicClick();
    shownDll_.Show(edtDll, record_->DllFileName);
    edtImageChangeTime->setText(QString::number(record_->ImageChangeTime));
    cmbMove->setCurrentIndex(TMovePositionMaker::MovePositionTypeToInt(record_->MovePositionType));
}

void TfrmSetting::connectHandlers()
{
    // The radio buttons use clicked, which comes from the user's action and not from setChecked,
    // so a handler that checks its own button does not call itself again. The bars use
    // valueChanged, which setValue emits too, so a number taken from a box passes through the same
    // handlers as a dragged bar.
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
    // While FormCreate runs the dialog is not on the screen yet, so the handlers it calls move no
    // focus, and the dialog opens with the focus where the tab order puts it.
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
    // Comes last because a disabled widget accepts no focus, and the list may have been enabled
    // just above.
    focusIfActive(cmbType);
}

void TfrmSetting::rdbDllClick()
{
    rdbDll->setChecked(true);
    edtDll->setEnabled(true);
    bbnDll->setEnabled(true);
    // The disabled list keeps its choice, and ApplyChanges stores it together with the plug-in's
    // name whichever button is checked. Switching back later therefore finds the earlier
    // conversion again.
    cmbType->setEnabled(false);
    bbnSettings->setEnabled(false);
    focusIfActive(edtDll);
}

void TfrmSetting::rdbDesktopClick()
{
    // Of the three source handlers this one moves no focus, as the random picture has no box to
    // fill in.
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
    // The reload interval can be edited for a folder alone; its number stays in the box and is
    // saved for the other sources too.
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
    // The bar does the range check: 99 typed for the size arrives as 64, and 3 as 8.
    bar->setValue(*value);
    // Needed besides the bar's own signal, which is not sent when the value stays the same. With
    // the bar at 64 and 99 typed, setValue changes nothing and the box would go on showing 99. It
    // also turns 09 into 9.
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
        // The box's context menu is such a popup: while it is open the text has to stay as typed,
        // or pasting from the menu would meet a rewritten box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == edtSize)
                edtSizeExit();
            else if (watched == edtMove)
                edtMoveExit();
            else if (watched == edtWeight)
                edtWeightExit();
        }
    }
    // The event is observed, not consumed; the box still needs it to hide its cursor.
    return QDialog::eventFilter(watched, event);
}

void TfrmSetting::bbnBrowsClick()
{
    // A cancelled dialog returns no value and the box keeps its text. The choice is not examined
    // here; that waits for ApplyChanges.
    if (const std::optional<QString> file = runPictureDialog(this))
        edtBmpFile->setText(*file);
}

void TfrmSetting::bbnDllClick()
{
    if (const std::optional<QString> file = runDllDialog(this, edtDll->text()))
        edtDll->setText(*file);
}

void TfrmSetting::bbnImageFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, Shown(text::FolderTitle), QStringLiteral("/"), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancelling gives an empty string, which must not wipe the folder entered before.
    if (!folder.isEmpty())
        edtImageFolder->setText(QDir::toNativeSeparators(folder));
}

void TfrmSetting::bbnSettingsClick()
{
    // The dialog is created inside the handler because its constructor throws when the key store
    // cannot be read, and an exception may not travel through the toolkit's event loop. Passing
    // this dialog as owner lets it copy the list of cmbType. Its options record is written when
    // the local object is destroyed, after exec() returns.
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
    ApplyAndAccept(*this, [this] { ApplyChanges(); });
}

void TfrmSetting::bbnUpdateClick()
{
    ApplyAndStay([this] { ApplyChanges(); });
}

void TfrmSetting::bbnCancelClick()
{
    // What the controls show is dropped. The record still holds what it loaded or what
    // ApplyChanges last copied into it, and the destructor closes it with those values.
    reject();
}

// Works in three stages: check, copy, save. Whatever may refuse the input stands before the first
// assignment to the record, so a refusal leaves its fields as they were and the destructor has
// nothing half-changed to write.
void TfrmSetting::ApplyChanges()
{
    // The paths as the record holds them where the user left them alone.
    const QString bmpFile = shownBmpFile_.Text();
    const QString imageFolder = shownImageFolder_.Text();
    const QString dllFile = shownDll_.Text();
    // The selected source alone is checked. The path of another source is stored as it stands, so
    // an outdated folder name does not block the use of a single file.
    if (rdbBitmap->isChecked()) {
        const QString& file = bmpFile;
        if (!QFileInfo(file).isFile()) {
            ShowErrorBox(Shown(text::FileNotFound).toStdString());
            edtBmpFile->setFocus(Qt::OtherFocusReason);
            // The message box has told the user already, so the exception just has to stop the
            // rest of the method, the save included.
            throw EAbort();
        }
        Picture picture;
        // The picture is loaded for its width and height and dropped at the end of the block; the
        // record keeps nothing but its path.
        LoadPictureFile(LocalPath(file), picture);
        if (!PictureFitsSize(srbSize->value(), picture.width(), picture.height())) {
            ShowError(EngineError::SourceTooSmall, "");
            throw EAbort();
        }
    } else if (rdbImageFolder->isChecked() && !FolderAccessible(LocalPath(imageFolder))) {
        ShowErrorBox(Shown(text::FolderNotFound).toStdString());
        edtImageFolder->setFocus(Qt::OtherFocusReason);
        throw EAbort();
    }

    if (rdbDll->isChecked())
        CheckPluginDll(LocalPath(dllFile));

    // The bars' values are what gets saved, so the boxes are rewritten to match. Text that
    // takeNumber left standing, such as "-", gives way to the bar's number here.
    srbSizeChange();
    srbMoveChange();
    srbWeightChange();

    // Read into a local first, so that a text StrToInt throws on ends the method before any field
    // has changed. This happens for every source, including those for which the box is disabled.
    const int interval = StrToInt(edtImageChangeTime->text());

    TTessellarReg& r = *record_;
    // The list position is not the unit type: it is converted here, and the key table converts the
    // type once more into the stored number.
    r.UnitType = static_cast<std::uint8_t>(ListIndexToUnitType(cmbType->currentIndex()));
    r.Shuffle = chkShuffle->isChecked();
    r.ShadeOff = chkShadeOff->isChecked();
    r.BrightnessChange = ckbBrightnessChange->isChecked();
    // The folder is what remains when neither of the other two is checked. That holds because
    // FormCreate checks one of the three buttons and they exclude each other within their group.
    r.FileType = rdbDesktop->isChecked() ? ftRandomImage : rdbBitmap->isChecked() ? ftImageFile : ftImageFolder;
    r.BmpFileName = bmpFile;
    r.ImageFolderName = imageFolder;
    // The bars cannot leave the ranges that these three setters accept, so none of them throws at
    // this point, with half the fields already copied.
    r.SetSize(srbSize->value());
    r.SetMove(srbMove->value());
    r.SetWeight(srbWeight->value());
    r.TransType = rdbDll->isChecked();
    r.DllFileName = dllFile;
    r.MovePositionType = TMovePositionMaker::IntToMovePositionType(cmbMove->currentIndex());
    r.SetImageChangeTime(interval);
    // Save() and not Close(), because after Update the dialog stays open and the same record has
    // to take the next changes.
    r.Save();
}

void TfrmSetting::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted on entering leads to no dropEvent later.
    AcceptFileDrag(event);
}

void TfrmSetting::dropEvent(QDropEvent* event)
{
    TakeFileDrop(event, [this](const QString& file) { WMDropFiles(file); });
}

// A drop fills the box but selects no source. With the random picture chosen the path is merely
// stored by the next OK, and the file is first opened once rdbBitmap is checked.
void TfrmSetting::WMDropFiles(const QString& firstFile)
{
    // Whatever source is selected, and also while the box is disabled.
    edtBmpFile->setText(firstFile);
}

} // namespace prismara
