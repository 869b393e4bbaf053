#include "host/Main.h"

#include "effects/EffectLib.h"
#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "host/UHostWindow.h"
#include "host/UImageShelf.h"
#include "host/UX11Tile.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"
#include "settings/UBGMReg.h"
#include "settings/UDialogCommon.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QtMath>
#include <QScreen>
#include <QSize>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace prismara {

namespace {

constexpr int kFirstFrameDelay = 100; // ms from the first activation to the first frame
constexpr int kMouseInterval = 200;   // ms; five ticks make the grace time
constexpr int kGraceTicks = 5;

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int envInteger(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= INT_MAX) ? static_cast<int>(value) : 0;
}

// Runs a save and shows its failure; nothing leaves it.
template <typename F>
void closeRecord(F&& save) noexcept
{
    try {
        try {
            save();
        } catch (const std::exception& error) {
            ShowDefaultError(error.what());
        }
    } catch (...) {
        // Not even the report could be made; the process is ending anyway.
    }
}

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The size in the toolkit's scaled pixels that covers a size in screen pixels:
// rounded up, so that a scaled window never falls short of its host.
QSize logicalSizeFor(QSize device, qreal ratio)
{
    if (ratio <= 0)
        return device;
    return QSize(qCeil(device.width() / ratio - 1e-9), qCeil(device.height() / ratio - 1e-9));
}

} // namespace

void SetTimerInterval(QTimer& timer, int milliseconds)
{
    if (milliseconds <= 0)
        timer.stop();
    else
        timer.start(milliseconds);
}

template <typename F>
void TfrmMain::Guarded(F&& work)
{
    try {
        work();
    } catch (const EAbort&) {
        // Whoever aborted has shown what there was to show.
    } catch (const std::exception& error) {
        ShowDefaultError(error.what());
    } catch (...) {
        ShowDefaultError("Unknown error");
    }
}

TfrmMain::TfrmMain(THostWindow* host) : host_(host)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("frmMain"));
    // Everything on the window is painted by paintEvent: the last frame, and the
    // button-face colour around it or before the first one.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The timers are children of the form, found by name like every control;
    // as members they leave it before it deletes its children.
    timDraw.setParent(this);
    timMouse.setParent(this);
    timDraw.setObjectName(QStringLiteral("timDraw"));
    timDraw.setTimerType(Qt::PreciseTimer); // frame waits of 10 ms must stay 10 ms
    timMouse.setObjectName(QStringLiteral("timMouse"));
    connect(&timDraw, &QTimer::timeout, this, [this] { Guarded([this] { timDrawTimer(); }); });
    connect(&timMouse, &QTimer::timeout, this, [this] { timMouseTimer(); });
    SetTimerInterval(timDraw, 0);
    SetTimerInterval(timMouse, kMouseInterval);

    frameLimit_ = envInteger("PRISMARA_FRAMES");
    frameReport_ = envInteger("PRISMARA_FRAME_REPORT") != 0;

    if (SaverMode() == smPreview) {
        // The frame picture takes the size of the window when the composer is
        // set up, which in the preview happens during creation: the window gets
        // the host's size first, so the frames fill the host.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        if (host_ && host_->Valid()) {
            // The host's size is in screen pixels; on a scaled desktop the
            // toolkit counts in larger ones.
            resize(logicalSizeFor(host_->Size(), devicePixelRatioF()));
            connect(host_, &THostWindow::Gone, this, &TfrmMain::HostGone);
        }
    } else {
        // Off the taskbar and above every window. There may be no window manager
        // at all (a bare X server, a saver daemon's display), so the window does
        // not rely on one for any of this.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint);
    }

    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

void TfrmMain::FormCreate()
{
    GraceCount = 0;
    SetTimerInterval(timMouse, kMouseInterval);
    FirstMouse = Point{-1, -1};
    FirstActivate = true;

    SettingsRecord = std::make_unique<TTessellarReg>();
    OptionsRecord = std::make_unique<TOptionReg>();
    SourcePicture = Picture();

    ImageChangeTime = SettingsRecord->ImageChangeTime;
    ReloadEnabled = SettingsRecord->FileType == ftImageFolder;

    if (SaverMode() == smRun) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
    if (SaverMode() == smPreview)
        Guarded([this] { FormActivate(); });
    if (SaverMode() == smRun)
        StartMusic();
}

void TfrmMain::FormActivate()
{
    if (!FirstActivate || !SettingsRecord || !OptionsRecord)
        return;
    FirstActivate = false;

    std::uint8_t unitType = SettingsRecord->UnitType;
    if (SettingsRecord->TransType)
        unitType = utDll;
    else if (unitType == utRandom)
        unitType = PickRandomUnitType(OptionsRecord->Random.toStdString());

    TMakeImageParam param;
    param.DllFileName = localPath(SettingsRecord->DllFileName);
    param.Rotate = OptionsRecord->Rotate;
    param.MovePositionType = SettingsRecord->MovePositionType;
    Composer = std::make_unique<TMakeImage>(unitType, param);
    if (Composer->ErrorCode != 0) {
        ShowError(Composer->ErrorCode, Composer->Detail);
        throw EAbort();
    }

    LoadSource();
    SetUpComposer();
    LastLoad = Clock::now();
    SetTimerInterval(timDraw, kFirstFrameDelay);
}

void TfrmMain::LoadSource()
{
    UnitSize = clampToInt(static_cast<long long>(SettingsRecord->Size) * 4);
    MoveAmount = SettingsRecord->Move;
    FrameWait = FrameWaitFor(SettingsRecord->Weight, SettingsRecord->MovePositionType);
    UseBrightness = SettingsRecord->BrightnessChange;
    UseShadeOff = SettingsRecord->ShadeOff;
    UseShuffle = SettingsRecord->Shuffle;
    if (Composer->UnitType == utShikaku)
        Aspect = OptionsRecord->XY;
    else if (Composer->UnitType == utNone)
        Aspect = OptionsRecord->NoneXY;

    try {
        switch (SettingsRecord->FileType) {
        case ftImageFile:
            LoadPictureFile(localPath(SettingsRecord->BmpFileName), SourcePicture);
            break;
        case ftImageFolder: {
            TImageShelf shelf(localPath(SettingsRecord->ImageFolderName));
            shelf.Pick(SourcePicture);
            break;
        }
        default:
            SourcePicture.setHeight(480);
            SourcePicture.setWidth(640);
            DrawRandomPicture(SourcePicture);
            break;
        }
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        // The preview sits in someone else's window: it shows nothing there.
        if (SaverMode() == smPreview)
            throw EAbort();
        throw;
    }

    if (UseShadeOff)
        ShadeOff(SourcePicture);
}

void TfrmMain::SetUpComposer()
{
    try {
        // In device pixels: with a scaled desktop the pattern still maps one
        // frame pixel to one screen pixel.
        // The preview's frame is exactly the host's inside, which a scaled
        // window size can only approximate.
        const qreal ratio = devicePixelRatioF();
        Point frameSize{qRound(width() * ratio), qRound(height() * ratio)};
        if (SaverMode() == smPreview && host_ && host_->Valid())
            frameSize = Point{host_->Size().width(), host_->Size().height()};
        Composer->SetUp(frameSize, SourcePicture, UnitSize, MoveAmount, Aspect, UseShuffle, UseBrightness);
    } catch (const EAbort&) {
        ShowError(Composer->ErrorCode, Composer->Detail);
        // Written back at the end of the run: the next start draws the random
        // picture instead of failing again on the same one.
        SettingsRecord->FileType = ftRandomImage;
        throw;
    }
}

void TfrmMain::timDrawTimer()
{
    SetTimerInterval(timDraw, 0);
    try {
        PresentNextFrame();
    } catch (const EAbort&) {
        ShowError(Composer->ErrorCode, Composer->Detail);
        throw;
    }
    lastFrame_ = Clock::now();
    if (framesDrawn_ == 0)
        firstFrame_ = lastFrame_;
    ++framesDrawn_;

    if (ReloadEnabled) {
        const auto due = LastLoad + std::chrono::seconds(ImageChangeTime);
        if (Clock::now() - due >= std::chrono::milliseconds(1)) {
            LoadSource();
            SetUpComposer();
            LastLoad = Clock::now();
        }
    }
    if (frameLimit_ > 0 && framesDrawn_ >= frameLimit_)
        return;
    SetTimerInterval(timDraw, FrameWait);
}

void TfrmMain::PresentNextFrame()
{
    if (!presenterTried_) {
        presenterTried_ = true;
        presenter_ = TX11Tile::Create(*this);
        // The presenter paints the window itself, exposures included.
        setAttribute(Qt::WA_PaintOnScreen, presenter_ != nullptr);
    }
    if (presenter_) {
        if (presenter_->ShowNextFrame(*Composer)) {
            frameReady_ = true;
            return;
        }
        // The server refused midway; the frame is in the frame picture.
        presenter_.reset();
        setAttribute(Qt::WA_PaintOnScreen, false);
    } else {
        Composer->NextFrame();
    }
    // Drawn now, before anything else can touch the frame picture: the window
    // shows the composer's buffer itself.
    frameReady_ = true;
    repaint();
}

void TfrmMain::timMouseTimer()
{
    if (GraceCount >= kGraceTicks)
        SetTimerInterval(timMouse, 0);
    else
        ++GraceCount;
}

void TfrmMain::FormClick()
{
    if (VerifySaverPassword(static_cast<WindowHandle>(winId())))
        close();
}

void TfrmMain::FormKeyDown()
{
    if (VerifySaverPassword(static_cast<WindowHandle>(winId())))
        close();
}

void TfrmMain::FormMouseMove(int x, int y)
{
    if (GraceCount != kGraceTicks)
        return;
    if (!VerifySaverPassword(static_cast<WindowHandle>(winId()))) {
        // Two more grace ticks before movement counts again.
        GraceCount = 3;
        SetTimerInterval(timMouse, kMouseInterval);
        return;
    }
    const Point here{x, y};
    if (FirstMouse == Point{-1, -1})
        FirstMouse = here;
    else if (here != FirstMouse)
        close();
}

void TfrmMain::StartMusic()
{
    // Music is a pleasure, not a duty: whatever fails here, the saver runs on
    // without it and says nothing.
    try {
        TBGMReg music;
        if (music.Flag && !music.File.isEmpty() && !QMediaDevices::audioOutputs().isEmpty()) {
            PlayerOutput = std::make_unique<QAudioOutput>();
            Player = std::make_unique<QMediaPlayer>();
            Player->setAudioOutput(PlayerOutput.get());
            connect(Player.get(), &QMediaPlayer::errorOccurred, this, [this] { StopMusic(); });
            connect(Player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    MusicNotify();
            });
            Player->setSource(QUrl::fromLocalFile(music.File));
            Player->play();
        }
        music.Close();
    } catch (...) {
        StopMusic();
    }
}

void TfrmMain::MusicNotify()
{
    // The end of the piece: from the start again, for as long as the saver runs.
    if (!Player)
        return;
    Player->setPosition(0);
    Player->play();
}

void TfrmMain::StopMusic() noexcept
{
    if (!Player)
        return;
    QMediaPlayer* player = Player.get();
    player->disconnect(this);
    player->stop();
    // An error signal may be what brought us here: the player goes once its
    // signal has returned.
    Player.release()->deleteLater();
    PlayerOutput.release()->deleteLater();
}

void TfrmMain::ShowSaver()
{
    if (SaverMode() == smPreview) {
        if (host_ && host_->Valid()) {
            winId();
            windowHandle()->setParent(host_->Window());
            setGeometry(QRect(QPoint(0, 0), logicalSizeFor(host_->Size(), devicePixelRatioF())));
        }
        show();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Without a window manager a full-screen request leaves the window at
        // its default size, so the screen's rectangle is set outright.
        setGeometry(screen->geometry());
    }
    show();
    raise();
    activateWindow();
    setFocus();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FirstActivate)
        QTimer::singleShot(0, this, [this] { Guarded([this] { FormActivate(); }); });
}

QPaintEngine* TfrmMain::paintEngine() const
{
    return presenter_ ? nullptr : QWidget::paintEngine();
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    if (presenter_) {
        presenter_->Paint(event->region(), devicePixelRatioF(), palette().color(QPalette::Button));
        return;
    }
    QPainter painter(this);
    const QColor buttonFace = palette().color(QPalette::Button);
    int frameWidth = 0;
    int frameHeight = 0;
    if (frameReady_ && Composer && !Composer->FrameImage.empty()) {
        // The frame picture's own pixels, shown where they are: 32-bit pictures
        // are already in the window's layout, 24-bit ones in Qt's BGR888.
        Picture& frame = Composer->FrameImage;
        const QImage::Format format =
            frame.pixelFormat() == PixelFormat::pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888;
        QImage image(frame.bits(), frame.width(), frame.height(), static_cast<qsizetype>(frame.stride()), format);
        const qreal ratio = devicePixelRatioF();
        image.setDevicePixelRatio(ratio);
        painter.drawImage(0, 0, image);
        frameWidth = qCeil(frame.width() / ratio);
        frameHeight = qCeil(frame.height() / ratio);
    }
    const QRect area = event->rect();
    if (area.right() >= frameWidth)
        painter.fillRect(QRect(QPoint(frameWidth, area.top()), area.bottomRight()), buttonFace);
    if (area.bottom() >= frameHeight)
        painter.fillRect(QRect(QPoint(area.left(), frameHeight), area.bottomRight()), buttonFace);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FormClick();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    FormMouseMove(at.x(), at.y());
}

void TfrmMain::keyPressEvent(QKeyEvent* /*event*/)
{
    FormKeyDown();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The window is the program: when it closes, the message loop ends, even
    // for window kinds that the toolkit does not count as the last window.
    QCoreApplication::quit();
}

void TfrmMain::HostGone()
{
    // The host has taken our window with it; stop drawing into it and end.
    SetTimerInterval(timDraw, 0);
    SetTimerInterval(timMouse, 0);
    close();
    QCoreApplication::quit();
}

void TfrmMain::FormDestroy() noexcept
{
    if (destroyed_)
        return;
    destroyed_ = true;
    SetTimerInterval(timDraw, 0);
    SetTimerInterval(timMouse, 0);
    if (frameReport_ && framesDrawn_ > 1) {
        const double seconds = std::chrono::duration<double>(lastFrame_ - firstFrame_).count();
        std::fprintf(stderr, "prismara: %d frames, %.2f frames per second\n", framesDrawn_,
                     seconds > 0 ? (framesDrawn_ - 1) / seconds : 0.0);
    }
    if (frameReport_ && presenterTried_)
        std::fprintf(stderr, "prismara: path: %s\n", presenter_ ? presenter_->PathName() : "qpainter");
    presenter_.reset();
    frameReady_ = false;
    SourcePicture = Picture();
    Composer.reset();
    // Both records go back to the store; a failure is reported, and the second
    // record is still written when the first one fails.
    closeRecord([this] {
        if (SettingsRecord)
            SettingsRecord->Close();
    });
    closeRecord([this] {
        if (OptionsRecord)
            OptionsRecord->Close();
    });
    SettingsRecord.reset();
    OptionsRecord.reset();
    if (Player) {
        Player->disconnect(this);
        Player->stop();
        Player.reset();
        PlayerOutput.reset();
    }
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
    }
}

} // namespace prismara
