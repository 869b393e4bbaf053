#include "settings/UBGMDlg.h"

#include "engine/UCommon.h"
#include "platform/SysUtils.h"
#include "settings/UDialogCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace prismara {

namespace {

// Everything this dialog shows, in one place: the Japanese source texts,
// shown through the catalogue of the language (Shown).
constexpr const char* Context = MusicDialogContext;
namespace text {
const char* const Caption = QT_TRANSLATE_NOOP("TfrmBGM", "BGMに関する設定");
// The description as the program words it; the patterns also take the kinds
// of file that GStreamer plays on every Linux desktop, so that the first
// choice does not hide music that would play.
const char* const MusicFilter = QT_TRANSLATE_NOOP("TfrmBGM", "音楽ﾌｧｲﾙ(*.mid;*.mp3;*.mwa;*.wav)|"
                                                             "*.mid;*.mp3;*.wma;*.wav;*.ogg;*.oga;*.opus;*.flac;*.m4a|"
                                                             "すべてのﾌｧｲﾙ(*.*)|*.*");
const char* const CannotPlay = QT_TRANSLATE_NOOP("TfrmBGM", "[%1]は再生できません。");
} // namespace text

QString Shown(const char* source)
{
    return Translated(Context, source);
}

// The client area; with a frame of four pixels on each side and a 19-pixel
// caption the window is 354 x 157 pixels outside.
constexpr int ClientWidth = 346;
constexpr int ClientHeight = 130;

// The controls; the window can be resized, so layouts place them
// (buildControls): the two choices in the sunken panel, the buttons below.
using K = ControlKind;
constexpr ControlEntry Controls[] = {
    {K::SunkenPanel, "pnlBGM", nullptr, "", "", {}},
    {K::Radio, "rdbBGM", "pnlBGM", QT_TRANSLATE_NOOP("TfrmBGM", "BGMあり(&M)"), QT_TRANSLATE_NOOP("TfrmBGM", "実行中に指定したﾌｧｲﾙを再生します。"), {}},
    {K::Edit, "edtBGM", "pnlBGM", "", QT_TRANSLATE_NOOP("TfrmBGM", "BGMﾌｧｲﾙを指定して下さい。"), {}},
    {K::Button, "bbnBGM", "pnlBGM", QT_TRANSLATE_NOOP("TfrmBGM", "参照(&R)..."), QT_TRANSLATE_NOOP("TfrmBGM", "ﾀﾞｲｱﾛｸﾞからBGMﾌｧｲﾙを選択します。"), {}},
    {K::Radio, "rdbSilent", "pnlBGM", QT_TRANSLATE_NOOP("TfrmBGM", "BGMなし(&S)"), QT_TRANSLATE_NOOP("TfrmBGM", "無音で実行します。"), {}},
    {K::Button, "bbnOk", nullptr, QT_TRANSLATE_NOOP("TfrmBGM", "了解(&O)"), QT_TRANSLATE_NOOP("TfrmBGM", "現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します"), {}},
    {K::Button, "bbnCancel", nullptr, QT_TRANSLATE_NOOP("TfrmBGM", "ｷｬﾝｾﾙ(&C)"), QT_TRANSLATE_NOOP("TfrmBGM", "現在の値を破棄して終了します。"), {}},
    {K::Button, "bbnReg", nullptr, QT_TRANSLATE_NOOP("TfrmBGM", "更新(&A)"), QT_TRANSLATE_NOOP("TfrmBGM", "現在の値をﾚｼﾞｽﾄﾘに書き込みます。"), {}},
};

template <class T>
T* control(const QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        throw std::logic_error(std::string("music dialog: no control ") + name);
    return widget;
}

} // namespace

std::span<const ControlEntry> MusicDialogControls()
{
    return Controls;
}

bool MediaFileOpens(const QString& file, QObject* owner, int timeoutMs)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile())
        return false;

    // Nothing is played, so the player needs no audio output: whether the file
    // holds sound the framework can decode is the question. The GStreamer
    // backend names the decoded streams (hasAudio) before it reports the file
    // loaded or its duration, and reports a file it cannot read by an error or
    // InvalidMedia. A picture opens too, as a video stream without sound: that
    // is no music. Without an output for its sound a playable file may end in
    // an error after loading; by then its audio stream is known.
    auto player = std::make_unique<QMediaPlayer>(owner);
    QMediaPlayer* media = player.get();
    QEventLoop wait;
    bool opened = false;
    bool decided = false;
    const auto decide = [&](bool result) {
        if (decided)
            return;
        decided = true;
        opened = result;
        wait.quit();
    };
    QObject::connect(media, &QMediaPlayer::hasAudioChanged, &wait, [&](bool hasAudio) {
        if (hasAudio)
            decide(true);
    });
    QObject::connect(media, &QMediaPlayer::durationChanged, &wait, [&](qint64 duration) {
        if (duration > 0)
            decide(media->hasAudio());
    });
    QObject::connect(media, &QMediaPlayer::mediaStatusChanged, &wait, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
            status == QMediaPlayer::InvalidMedia)
            decide(media->hasAudio());
    });
    QObject::connect(media, &QMediaPlayer::errorOccurred, &wait,
                     [&](QMediaPlayer::Error, const QString&) { decide(media->hasAudio()); });
    QTimer::singleShot(timeoutMs, &wait, [&] {
        // On a loaded machine the limit and the answer can fall due together;
        // an answer that is already waiting still counts.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        decide(false);
    });

    player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!decided)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    player->stop();
    player->setSource(QUrl());
    return opened;
}

TfrmBGM::TfrmBGM(QWidget* owner) : QDialog(owner)
{
    buildControls();
    record_ = std::make_unique<TBGMReg>();
    setAcceptDrops(true);
    connect(rdbBGM, &QRadioButton::clicked, this, &TfrmBGM::rdbBGMClick);
    connect(rdbSilent, &QRadioButton::clicked, this, &TfrmBGM::rdbSilentClick);
    connect(bbnBGM, &QPushButton::clicked, this, &TfrmBGM::bbnBGMClick);
    connect(bbnOk, &QPushButton::clicked, this, &TfrmBGM::bbnOkClick);
    connect(bbnReg, &QPushButton::clicked, this, &TfrmBGM::bbnRegClick);
    connect(bbnCancel, &QPushButton::clicked, this, &TfrmBGM::bbnCancelClick);
    watcher_ = new TReactivationWatcher(this, [this] { FormActivate(); });
}

TfrmBGM::~TfrmBGM()
{
    CloseRecord(record_.get());
}

void TfrmBGM::buildControls()
{
    setObjectName(QStringLiteral("frmBGM"));
    setWindowTitle(Shown(text::Caption));
    setFont(DialogFont());
    resize(ClientWidth, ClientHeight);
    setMinimumSize(300, 110);
    BuildControls(*this, Context, Controls);

    const QWidget& d = *this;
    auto* panel = control<QFrame>(d, "pnlBGM");
    rdbBGM = control<QRadioButton>(d, "rdbBGM");
    edtBGM = control<QLineEdit>(d, "edtBGM");
    bbnBGM = control<QPushButton>(d, "bbnBGM");
    rdbSilent = control<QRadioButton>(d, "rdbSilent");
    bbnOk = control<QPushButton>(d, "bbnOk");
    bbnCancel = control<QPushButton>(d, "bbnCancel");
    bbnReg = control<QPushButton>(d, "bbnReg");

    // Dropped files go to the window, which puts the name into this box.
    edtBGM->setAcceptDrops(false);
    bbnBGM->setMinimumWidth(80);
    QStyle* look = style();
    bbnOk->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    bbnOk->setDefault(true);
    bbnCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    bbnReg->setIcon(look->standardIcon(QStyle::SP_DialogApplyButton));

    // The two choices stay together in the middle of the panel however the
    // window is sized; the file box takes the width.
    auto* choices = new QGridLayout(panel);
    choices->setContentsMargins(10, 8, 10, 8);
    choices->setHorizontalSpacing(8);
    choices->setVerticalSpacing(8);
    choices->addWidget(rdbBGM, 1, 0);
    choices->addWidget(edtBGM, 1, 1);
    choices->addWidget(bbnBGM, 1, 2);
    choices->addWidget(rdbSilent, 2, 0, 1, 3);
    choices->setColumnStretch(1, 1);
    choices->setRowStretch(0, 1);
    choices->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (QPushButton* button : {bbnOk, bbnCancel, bbnReg}) {
        button->setMinimumSize(88, 28);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 8);
    layout->setSpacing(10);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    setTabOrder(rdbBGM, edtBGM);
    setTabOrder(edtBGM, bbnBGM);
    setTabOrder(bbnBGM, rdbSilent);
    setTabOrder(rdbSilent, bbnOk);
    setTabOrder(bbnOk, bbnCancel);
    setTabOrder(bbnCancel, bbnReg);
}

void TfrmBGM::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfrmBGM::FormActivate()
{
    shownFile_.Show(edtBGM, record_->File);
    if (record_->Flag)
        rdbBGMClick();
    else
        rdbSilentClick();
}

void TfrmBGM::rdbBGMClick()
{
    rdbBGM->setChecked(true);
    edtBGM->setEnabled(true);
    bbnBGM->setEnabled(true);
    if (isActiveWindow())
        rdbBGM->setFocus(Qt::OtherFocusReason);
}

void TfrmBGM::rdbSilentClick()
{
    rdbSilent->setChecked(true);
    edtBGM->setEnabled(false);
    bbnBGM->setEnabled(false);
    if (isActiveWindow())
        rdbSilent->setFocus(Qt::OtherFocusReason);
}

void TfrmBGM::bbnBGMClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgBGM"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    SetFileFilter(dialog, Shown(text::MusicFilter));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edtBGM->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TfrmBGM::ApplyChanges()
{
    const QString file = shownFile_.Text();
    if (rdbBGM->isChecked()) {
        record_->Flag = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        bool opened = false;
        try {
            opened = MediaFileOpens(file, this);
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
        if (!opened) {
            ShowErrorBox(Shown(text::CannotPlay).arg(file).toStdString());
            throw EAbort();
        }
    } else {
        record_->Flag = false;
    }
    record_->File = file;
    record_->Save();
}

void TfrmBGM::bbnOkClick()
{
    // After a failure its message box has taken the activation and given it
    // back, so the controls show the record again.
    ApplyAndAccept(*this, [this] { ApplyChanges(); }, [this] { FormActivate(); });
}

void TfrmBGM::bbnRegClick()
{
    ApplyAndStay([this] { ApplyChanges(); }, [this] { FormActivate(); });
}

void TfrmBGM::bbnCancelClick()
{
    reject();
}

void TfrmBGM::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void TfrmBGM::dropEvent(QDropEvent* event)
{
    TakeFileDrop(event, [this](const QString& file) { WMDropFiles(file); });
}

void TfrmBGM::WMDropFiles(const QString& firstFile)
{
    // Also while the box is disabled; the choice stays as it is.
    edtBGM->setText(firstFile);
}

} // namespace prismara
