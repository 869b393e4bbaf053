#include "host/window/Main.h"

#include "engine/PluginGuard.h"
#include "engine/UCommon.h"
#include "host/window/FurtherScreens.h"
#include "host/window/PluginSetUp.h"
#include "host/window/SaverBoxStage.h"
#include "host/window/WindowErrorText.h"
#include "host/window/SaverMusic.h"
#include "host/window/UHostWindow.h"
#include "host/window/MusicNote.h"
#include "host/start/RunOverrides.h"
#include "platform/SysUtils.h"
#include "run/SaverRun.h"
#include "settings/RunSettings.h"
#include "settings/UDialogCommon.h"
#include "settings/UOptionReg.h"
#include "settings/URegistry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace prismara {

namespace {

constexpr int kFirstFrameDelay = 100; // ms from the first activation to the first frame

int envInteger(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= INT_MAX) ? static_cast<int>(value) : 0;
}

} // namespace

void SetTimerInterval(QTimer& timer, int milliseconds)
{
    if (milliseconds <= 0)
        timer.stop();
    else
        timer.start(milliseconds);
}

TfrmMain::TfrmMain(THostWindow* host) : TScreenWindow(frame_, *this), host_(host)
{
    // The timers are children of the form, found by name like every control;
    // as members they leave it before it deletes its children.
    timDraw.setParent(this);
    timMouse.setParent(this);
    timDraw.setObjectName(QStringLiteral("timDraw"));
    timDraw.setTimerType(Qt::PreciseTimer); // frame waits of 10 ms must stay 10 ms
    timMouse.setObjectName(QStringLiteral("timMouse"));
    connect(&timDraw, &QTimer::timeout, this, [this] {
        // Whatever stops the drawing stops it for good: nothing restarts it.
        if (!RunHandler([this] { timDrawTimer(); }))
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
        if (TWindowErrorText::Wanted()) {
            // The painter draws the texts; a presenter of its own knows nothing
            // of them.
            windowErrors_ = std::make_unique<TWindowErrorText>([this] {
                EndPresenting();
                update();
            });
        }
        if (host_ && host_->Valid()) {
            // The host's size is in screen pixels; on a scaled desktop the
            // toolkit counts in larger ones.
            resize(host_->LogicalSize(devicePixelRatioF()));
            connect(host_, &THostWindow::Gone, this, &TfrmMain::HostGone);
            connect(host_, &THostWindow::Resized, this, &TfrmMain::HostResized);
        }
    } else {
        // Off the taskbar and above every window. There may be no window manager
        // at all (a bare X server, a saver daemon's display), so the window does
        // not rely on one for any of this.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint);
        // Once the saver is closing, nothing comes back after a box.
        boxStage_ = std::make_unique<TSaverBoxStage>(
            [this] { return closing_ ? std::vector<QWidget*>{} : SaverWindows(); });
    }

    RunHandler([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    boxStage_.reset();
    if (others_)
        others_->Clear();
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

    if (SaverMode() == smRun) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
    if (SaverMode() == smPreview)
        RunHandler([this] { FormActivate(); });
    if (SaverMode() == smRun) {
        Player = std::make_unique<TSaverMusic>();
        Player->Start();
    }
}

void TfrmMain::FormActivate()
{
    if (!FirstActivate || !SettingsRecord || !OptionsRecord)
        return;
    FirstActivate = false;

    TRunSettings settings = RunSettingsOf(*SettingsRecord, *OptionsRecord);
    // The run's copy only: the record, and so the store, keeps its values.
    TRunOverrides::FromEnvironment().Apply(settings, *this, [this] { return FramesDrawn(); });
    TRunChoices choices = SaverChoices(settings);
    // The preview sits in someone else's window: it shows nothing there.
    choices.QuietSourceErrors = SaverMode() == smPreview;
    run_ = std::make_unique<TSaverRun>(std::move(choices));
    frame_.run = run_.get();
    // The wait for the plug-in helper leaves the event loop running: input
    // still ends the saver.
    run_->SetPluginSetUpRunner([this](const std::function<void()>& setUp) {
        const auto sizeCheck = [this] {
            if (std::exchange(sizeChangedMeanwhile_, false))
                QTimer::singleShot(0, this, [this] { FrameSizeChanged(); });
        };
        try {
            RunPluginSetUp(setUp);
        } catch (...) {
            sizeCheck();
            throw;
        }
        sizeCheck();
    });
    RunStep([this] {
        run_->Begin();
        // Every presenter but the painter shows tiles: the full-size frame
        // picture is made only if a painter ever needs it.
        run_->Composer().TileOnly = true;
        run_->LoadAndSetUp(FrameSize());
    });
    stepsForSize_ = 0;
    drawing_ = true;
    SetTimerInterval(timDraw, kFirstFrameDelay);
}

void TfrmMain::RunStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EAbort&) {
        int code = 0;
        std::string detail;
        if (run_->TakeFailure(code, detail))
            ShowError(code, detail);
        throw;
    }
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
    if (!CoveredScreen()) {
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
    if (!drawing_ || !run_ || !run_->HasComposer())
        return;
    if (PluginSetUpRunning()) {
        sizeChangedMeanwhile_ = true;
        return;
    }
    const Point size = FrameSize();
    if (size == run_->FrameSize())
        return;
    SetTimerInterval(timDraw, 0);
    frame_.ready = false;
    drawing_ = RunHandler([this, size] {
        RunStep([this, size] { run_->FollowFrameSize(size); });
        stepsForSize_ = 0;
        timDraw.start(0);
    });
    ShowFrame();
}

void TfrmMain::HostResized()
{
    if (!host_ || !host_->Valid())
        return;
    setGeometry(QRect(QPoint(0, 0), host_->LogicalSize(devicePixelRatioF())));
    FrameSizeChanged();
}

void TfrmMain::ShowFrame()
{
    repaint();
    if (others_)
        others_->Repaint();
}

void TfrmMain::PresentNextFrame()
{
    TScreenWindow::PresentNextFrame(frame_);
    if (others_)
        others_->PresentMadeFrame(frame_);
}

bool TfrmMain::ScreensTakeFrames()
{
    bool any = TakesFrames();
    if (others_)
        any = others_->TakeFrames() || any;
    return any;
}

void TfrmMain::TakesFramesAgain(TScreenWindow& window)
{
    if (waitingForScreen_) {
        waitingForScreen_ = false;
        if (drawing_ && !RunHandler([this] { timDrawTimer(); }))
            drawing_ = false;
        return;
    }
    // The other windows went on while this one took no frames: it shows the
    // last one now.
    if (drawing_ && frame_.ready && window.Behind() && !RunHandler([this, &window] { window.PresentMadeFrame(frame_); }))
        drawing_ = false;
}

void TfrmMain::timDrawTimer()
{
    SetTimerInterval(timDraw, 0);
    if (!ScreensTakeFrames()) {
        waitingForScreen_ = true;
        return;
    }
    // A screen that takes a frame before the next step is due gets it when
    // it is: the frame would be the one it shows.
    if (const int early = run_->WaitForNextStep(); early > 0) {
        timDraw.start(early);
        return;
    }
    // The step due now; those between it and the last one shown move the
    // motion without a tile.
    std::int64_t skipped = run_->StepDue() - run_->Steps() - 1;
    if (frameLimit_ > 0)
        skipped = std::clamp<std::int64_t>(frameLimit_ - stepsForSize_ - 1, 0, skipped);
    RunStep([this, skipped] {
        run_->SkipSteps(skipped);
        PresentNextFrame();
    });
    report_.Shown(skipped + 1);
    stepsForSize_ += skipped + 1;

    RunStep([this] { run_->FrameDone(FrameSize()); });
    if (frameLimit_ > 0 && stepsForSize_ >= frameLimit_)
        return;
    // A screen that has not taken this frame yet calls back when it has;
    // until then no timer wakes the saver for nothing.
    if (!ScreensTakeFrames()) {
        waitingForScreen_ = true;
        return;
    }
    timDraw.start(run_->WaitForNextStep());
}

void TfrmMain::ShowSaver()
{
    // The run starts from the event loop once the windows are up. Not on the
    // window's show event: a presenter with a window of its own leaves the
    // toolkit's hidden.
    if (FirstActivate)
        QTimer::singleShot(0, this, [this] { RunHandler([this] { FormActivate(); }); });
    if (SaverMode() == smPreview) {
        if (host_ && host_->Valid()) {
            winId();
            windowHandle()->setParent(host_->Window());
            setGeometry(QRect(QPoint(0, 0), host_->LogicalSize(devicePixelRatioF())));
        }
        show();
        ChoosePresenterOnce();
        // Errors drawn in the window need the painter.
        if (windowErrors_ && !windowErrors_->Empty())
            EndPresenting();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    CoverScreen(screen);
    TScreenEvents& events = *this;
    others_ = std::make_unique<TFurtherScreens>(*this, frame_, events);
    others_->Follow();
    if (!RunsOnWayland()) {
        // A compositor gives the focus itself, and says so when asked to.
        raise();
        activateWindow();
    }
    setFocus();
}

std::vector<QWidget*> TfrmMain::SaverWindows()
{
    std::vector<QWidget*> windows{this};
    if (others_)
        for (QWidget* window : others_->Windows())
            windows.push_back(window);
    return windows;
}

std::vector<QScreen*> TfrmMain::CoveredScreens() const
{
    if (others_)
        return others_->Covered();
    if (CoveredScreen())
        return {CoveredScreen()};
    return {};
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    if (windowErrors_ && !windowErrors_->Empty() && !PluginSetUpRunning()) {
        QPainter painter(this);
        windowErrors_->Paint(painter, rect());
        return;
    }
    TScreenWindow::paintEvent(event);
}

void TfrmMain::ReportFrames() const
{
    report_.Print(stderr);
    if (const TFramePresenter* presenter = Presenter()) {
        std::fprintf(stderr, "prismara: path: %s\n", presenter->PathName());
        std::fputs(PresenterLine(*presenter).c_str(), stderr);
    }
    if (!PluginReadsConfined())
        std::fprintf(stderr, "prismara: %s\n", PluginConfinementNote().c_str());
    if (!MusicNote().empty())
        std::fprintf(stderr, "prismara: music: %s\n", MusicNote().c_str());
}

void TfrmMain::FormDestroy() noexcept
{
    if (destroyed_)
        return;
    destroyed_ = true;
    SetTimerInterval(timDraw, 0);
    SetTimerInterval(timMouse, 0);
    if (frameReport_)
        ReportFrames();
    if (others_)
        others_->EndPresenting();
    EndPresenting();
    frame_ = TScreenFrame{};
    // A failed picture gives way to the random one at the next start.
    if (run_ && run_->StoreRandomPicture() && SettingsRecord)
        SettingsRecord->FileType = ftRandomImage;
    run_.reset();
    // Both records go back to the store; a failure is reported, and the second
    // record is still written when the first one fails.
    CloseRecord(SettingsRecord.get());
    CloseRecord(OptionsRecord.get());
    SettingsRecord.reset();
    OptionsRecord.reset();
    Player.reset();
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
    }
}

} // namespace prismara
