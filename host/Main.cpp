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

// What every saver window is, the main one and those on further screens.
void setUpAsSaverWindow(QWidget& window)
{
    window.setObjectName(QStringLiteral("frmMain"));
    window.setWindowTitle(QStringLiteral("frmMain"));
    // Everything on the window is painted by paintEvent: the last frame, and the
    // button-face colour around it or before the first one.
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.setAttribute(Qt::WA_NoSystemBackground);
    window.setMouseTracking(true);
    window.setFocusPolicy(Qt::StrongFocus);
}

} // namespace

void SetTimerInterval(QTimer& timer, int milliseconds)
{
    if (milliseconds <= 0)
        timer.stop();
    else
        timer.start(milliseconds);
}

bool RunsOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

template <typename F>
bool TfrmMain::Guarded(F&& work)
{
    try {
        work();
        return true;
    } catch (const EAbort&) {
        // Whoever aborted has shown what there was to show.
    } catch (const std::exception& error) {
        ShowDefaultError(error.what());
    } catch (...) {
        ShowDefaultError("Unknown error");
    }
    return false;
}

TfrmMain::TfrmMain(THostWindow* host) : host_(host)
{
    setUpAsSaverWindow(*this);

    // The timers are children of the form, found by name like every control;
    // as members they leave it before it deletes its children.
    timDraw.setParent(this);
    timMouse.setParent(this);
    timDraw.setObjectName(QStringLiteral("timDraw"));
    timDraw.setTimerType(Qt::PreciseTimer); // frame waits of 10 ms must stay 10 ms
    timMouse.setObjectName(QStringLiteral("timMouse"));
    connect(&timDraw, &QTimer::timeout, this, [this] {
        // Whatever stops the drawing stops it for good: nothing restarts it.
        if (!Guarded([this] { timDrawTimer(); }))
            drawing_ = false;
    });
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
            connect(host_, &THostWindow::Resized, this, &TfrmMain::HostResized);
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

TfrmMain::TfrmMain(TfrmMain& main, QScreen* screen) : main_(&main)
{
    setUpAsSaverWindow(*this);
    setWindowFlags(main.windowFlags());
    // Nothing to activate: the frames, the settings and the timers are the
    // main window's.
    FirstActivate = false;
    CoverScreen(screen);
}

TfrmMain::~TfrmMain()
{
    others_.clear();
    if (!main_)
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
    if (Composer->ErrorCode != Code(EngineError::None)) {
        ShowError(Composer->ErrorCode, Composer->Detail);
        throw EAbort();
    }

    LoadAndSetUp();
    LastLoad = Clock::now();
    framesForSize_ = 0;
    drawing_ = true;
    SetTimerInterval(timDraw, kFirstFrameDelay);
}

void TfrmMain::LoadAndSetUp()
{
    if (SettingsRecord->FileType != ftImageFolder) {
        LoadSource();
        SetUpComposer();
        return;
    }
    // A picture of the folder that the composer refuses (smaller than one and
    // a half unit sizes) makes way for another one of the folder; only when
    // the folder has none it can take does the refusal show, and the next run
    // goes to the random picture as after any failed set-up.
    TImageShelf shelf(localPath(SettingsRecord->ImageFolderName));
    bool refused = false;
    for (;;) {
        try {
            LoadSource(&shelf);
        } catch (const EImageShelfError&) {
            if (!refused)
                throw;
            break;
        } catch (const EAbort&) {
            if (!refused)
                throw;
            break;
        }
        if (TrySetUpComposer())
            return;
        if (Composer->ErrorCode != Code(EngineError::SourceTooSmall))
            break;
        refused = true;
        shelf.DropPicked();
    }
    SetUpFailed();
    throw EAbort();
}

void TfrmMain::LoadSource(TImageShelf* shelf)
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
        case ftImageFolder:
            if (shelf) {
                shelf->Pick(SourcePicture);
            } else {
                TImageShelf folder(localPath(SettingsRecord->ImageFolderName));
                folder.Pick(SourcePicture);
            }
            break;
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
    if (!TrySetUpComposer()) {
        SetUpFailed();
        throw EAbort();
    }
}

bool TfrmMain::TrySetUpComposer()
{
    try {
        Composer->SetUp(FrameSize(), SourcePicture, UnitSize, MoveAmount, Aspect, UseShuffle, UseBrightness);
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

void TfrmMain::SetUpFailed()
{
    // Broken off by the signal that ends the saver: the picture did not fail,
    // and the window is about to close.
    if (PluginWaitCancelled())
        return;
    ShowError(Composer->ErrorCode, Composer->Detail);
    // Written back at the end of the run: the next start draws the random
    // picture instead of failing again on the same one.
    SettingsRecord->FileType = ftRandomImage;
}

Point TfrmMain::FrameSize() const
{
    // In device pixels: with a scaled desktop the pattern still maps one frame
    // pixel to one screen pixel.
    if (SaverMode() == smPreview && host_ && host_->Valid()) {
        // Exactly the host's inside, which a scaled window size can only
        // approximate.
        return Point{host_->Size().width(), host_->Size().height()};
    }
    if (!screen_) {
        const qreal ratio = devicePixelRatioF();
        return Point{qRound(width() * ratio), qRound(height() * ratio)};
    }
    // The screens, not the windows: a compositor sizes a full-screen window
    // only after it is shown, and the frame is wanted before.
    Point size{0, 0};
    for (QScreen* screen : CoveredScreens()) {
        const qreal ratio = screen->devicePixelRatio();
        size.x = std::max(size.x, qRound(screen->geometry().width() * ratio));
        size.y = std::max(size.y, qRound(screen->geometry().height() * ratio));
    }
    return size;
}

void TfrmMain::FrameSizeChanged()
{
    // Before the first activation the frame takes the size then anyway; after
    // a failure nothing draws again.
    if (main_ || !drawing_ || !Composer)
        return;
    const Point size = FrameSize();
    if (size == Point{Composer->FrameImage.width(), Composer->FrameImage.height()})
        return;
    SetTimerInterval(timDraw, 0);
    frameReady_ = false;
    drawing_ = Guarded([this] {
        SetUpComposer();
        framesForSize_ = 0;
        SetTimerInterval(timDraw, FrameWait);
    });
    ShowFrame();
}

void TfrmMain::HostResized()
{
    if (!host_ || !host_->Valid())
        return;
    setGeometry(QRect(QPoint(0, 0), logicalSizeFor(host_->Size(), devicePixelRatioF())));
    FrameSizeChanged();
}

void TfrmMain::ShowFrame()
{
    repaint();
    for (const auto& other : others_)
        other->repaint();
}

void TfrmMain::TryPresenter()
{
    if (presenterTried_)
        return;
    presenterTried_ = true;
    presenter_ = TX11Tile::Create(*this);
    // The presenter paints the window itself, exposures included.
    setAttribute(Qt::WA_PaintOnScreen, presenter_ != nullptr);
}

void TfrmMain::DropPresenter()
{
    presenter_.reset();
    setAttribute(Qt::WA_PaintOnScreen, false);
}

void TfrmMain::PresentNextFrame()
{
    TryPresenter();
    bool tileOnly = false;
    if (presenter_) {
        tileOnly = presenter_->ShowNextFrame(*Composer);
        // Refused midway: the frame is in the frame picture.
        if (!tileOnly)
            DropPresenter();
    } else {
        Composer->NextFrame();
    }
    // Drawn now, before anything else can touch the frame picture: the window
    // shows the composer's buffer itself.
    frameReady_ = true;
    frameImageFilled_ = !tileOnly;
    if (!tileOnly)
        repaint();
    for (const auto& other : others_)
        other->PresentMainFrame();
}

void TfrmMain::PresentMainFrame()
{
    TfrmMain& main = MainWindow();
    // The main window made the frame as a tile only: this window sends the
    // same tile to the server, or paints from the frame picture once that
    // holds the whole frame.
    if (!main.frameImageFilled_) {
        TryPresenter();
        if (presenter_ && presenter_->ShowFrame(*main.Composer))
            return;
        if (presenter_)
            DropPresenter();
        if (!main.frameImageFilled_) {
            Picture& frame = main.Composer->FrameImage;
            main.Composer->DrawFramePart(frame.bits(), frame.stride(), frame.width(), frame.height());
            main.frameImageFilled_ = true;
        }
    }
    repaint();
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
    ++framesForSize_;

    if (ReloadEnabled) {
        const auto due = LastLoad + std::chrono::seconds(ImageChangeTime);
        if (Clock::now() - due >= std::chrono::milliseconds(1)) {
            LoadAndSetUp();
            LastLoad = Clock::now();
        }
    }
    if (frameLimit_ > 0 && framesForSize_ >= frameLimit_)
        return;
    SetTimerInterval(timDraw, FrameWait);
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
    CoverScreen(screen);
    for (QScreen* other : QGuiApplication::screens()) {
        if (other != screen)
            ScreenAdded(other);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &TfrmMain::ScreenAdded);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TfrmMain::ScreenRemoved);
    if (!RunsOnWayland()) {
        // A compositor gives the focus itself, and says so when asked to.
        raise();
        activateWindow();
    }
    setFocus();
}

std::vector<QScreen*> TfrmMain::CoveredScreens() const
{
    const TfrmMain& main = MainWindow();
    std::vector<QScreen*> screens;
    if (main.screen_)
        screens.push_back(main.screen_);
    for (const auto& other : main.others_)
        if (other->screen_)
            screens.push_back(other->screen_);
    return screens;
}

void TfrmMain::CoverScreen(QScreen* screen)
{
    disconnect(screenGeometry_);
    screen_ = screen;
    if (!screen) {
        show();
        return;
    }
    setScreen(screen);
    screenGeometry_ = connect(screen, &QScreen::geometryChanged, this, [this] {
        FitToScreen();
        MainWindow().FrameSizeChanged();
    });
    FitToScreen();
}

void TfrmMain::FitToScreen()
{
    if (!screen_)
        return;
    // Without a window manager a full-screen request leaves the window at its
    // default size, so the screen's rectangle is set outright. A compositor
    // places nothing itself, but the toolkit still picks the window's output by
    // where the rectangle lies; the full-screen request then gets the output's
    // size.
    setGeometry(screen_->geometry());
    if (RunsOnWayland()) {
        if (!isFullScreen() || !isVisible())
            showFullScreen();
    } else {
        show();
    }
}

void TfrmMain::ScreenAdded(QScreen* screen)
{
    if (main_ || !screen)
        return;
    const std::vector<QScreen*> covered = CoveredScreens();
    if (std::find(covered.begin(), covered.end(), screen) != covered.end())
        return;
    // The window is made before it joins the list: the frame's new size then
    // counts it.
    auto window = std::unique_ptr<TfrmMain>(new TfrmMain(*this, screen));
    others_.push_back(std::move(window));
    FrameSizeChanged();
}

void TfrmMain::ScreenRemoved(QScreen* screen)
{
    if (main_)
        return;
    std::unique_ptr<TfrmMain> gone;
    if (screen == screen_) {
        // The main window takes over the screen of another one, or goes to
        // whatever screen is left.
        QScreen* next = nullptr;
        if (!others_.empty()) {
            gone = std::move(others_.front());
            others_.erase(others_.begin());
            next = gone->screen_;
        } else {
            for (QScreen* candidate : QGuiApplication::screens())
                if (candidate != screen)
                    next = candidate;
        }
        CoverScreen(next);
    } else {
        const auto it = std::find_if(others_.begin(), others_.end(),
                                     [screen](const auto& other) { return other->screen_ == screen; });
        if (it == others_.end())
            return;
        gone = std::move(*it);
        others_.erase(it);
    }
    if (gone) {
        // Still inside the toolkit's handling of the screen: the window goes
        // once that is over.
        gone->disconnect(gone->screenGeometry_);
        gone->screen_ = nullptr;
        gone->hide();
        gone.release()->deleteLater();
    }
    FrameSizeChanged();
}

Point TfrmMain::DesktopPoint(QPoint local) const
{
    const QPoint origin = screen_ ? screen_->geometry().topLeft() : QPoint(0, 0);
    return Point{origin.x() + local.x(), origin.y() + local.y()};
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
    const QSize covered = DrawFrame(painter);
    const int frameWidth = covered.width();
    const int frameHeight = covered.height();
    const QRect area = event->rect();
    if (area.right() >= frameWidth)
        painter.fillRect(QRect(QPoint(frameWidth, area.top()), area.bottomRight()), buttonFace);
    if (area.bottom() >= frameHeight)
        painter.fillRect(QRect(QPoint(area.left(), frameHeight), area.bottomRight()), buttonFace);
}

QSize TfrmMain::DrawFrame(QPainter& painter)
{
    TfrmMain& main = MainWindow();
    if (!main.frameReady_ || !main.frameImageFilled_ || !main.Composer || main.Composer->FrameImage.empty())
        return QSize(0, 0);
    // The frame picture's own pixels, shown where they are: 32-bit pictures are
    // already in the window's layout, 24-bit ones in Qt's BGR888. A window over
    // a smaller screen shows the frame's top-left part.
    Picture& frame = main.Composer->FrameImage;
    const QImage::Format format =
        frame.pixelFormat() == PixelFormat::pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888;
    QImage image(frame.bits(), frame.width(), frame.height(), static_cast<qsizetype>(frame.stride()), format);
    const qreal ratio = devicePixelRatioF();
    image.setDevicePixelRatio(ratio);
    painter.drawImage(0, 0, image);
    return QSize(qCeil(frame.width() / ratio), qCeil(frame.height() / ratio));
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        MainWindow().FormClick();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    const Point at = DesktopPoint(event->position().toPoint());
    MainWindow().FormMouseMove(at.x, at.y);
}

void TfrmMain::keyPressEvent(QKeyEvent* /*event*/)
{
    MainWindow().FormKeyDown();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (main_) {
        // Closing any of the saver's windows ends the saver; once the main
        // window has closed, the toolkit's end of the loop closes the rest,
        // and a window that refused would keep the loop running.
        if (main_->closing_) {
            event->accept();
        } else {
            event->ignore();
            QMetaObject::invokeMethod(main_, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    closing_ = true;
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
    for (const auto& other : others_)
        other->DropPresenter();
    DropPresenter();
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
