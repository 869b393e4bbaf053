#include "host/window/ScreenWindow.h"

#include "host/window/PluginSetUp.h"
#include "host/present/PresenterChoice.h"
#include "run/SaverRun.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace prismara {

namespace {

bool FrameReportAsked()
{
    const char* text = std::getenv("PRISMARA_FRAME_REPORT");
    return text && std::strtol(text, nullptr, 10) > 0;
}

} // namespace

std::string PresenterLine(const TFramePresenter& presenter)
{
    const std::string why = presenter.Reason();
    return std::string("prismara: presenter: ") + presenter.Name() + (why.empty() ? "" : ", because " + why) +
           "\n";
}

void ReportPresenter(const TFramePresenter& presenter)
{
    static std::set<std::string> said;
    const std::string line = PresenterLine(presenter);
    if (!line.empty() && FrameReportAsked() && said.insert(line).second)
        std::fputs(line.c_str(), stderr);
}

TScreenWindow::TScreenWindow(const TScreenFrame& frame, TScreenEvents& events)
    : frame_(frame), events_(events)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("frmMain"));
    // Everything on the window is painted by the presenter: the last frame,
    // and the button-face colour around it or before the first one.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    presenter_ = PainterFor(*this, frame_, {});
}

TScreenWindow::~TScreenWindow() = default;

void TScreenWindow::ChoosePresenterOnce()
{
    if (presenterChosen_)
        return;
    presenterChosen_ = true;
    presenter_ = ChoosePresenter(*this, frame_);
    presenter_->SetTakesFramesAgain([this] { events_.TakesFramesAgain(*this); });
    // A presenter of its own paints the window itself, exposures included.
    setAttribute(Qt::WA_PaintOnScreen, presenter_->PaintsOnScreen());
    ReportPresenter(*presenter_);
}

void TScreenWindow::GiveUpPresenter()
{
    const bool ownWindow = presenter_->ShowsOwnWindow();
    presenter_ = PresenterAfter(*this, frame_, std::move(presenter_));
    presenter_->SetTakesFramesAgain([this] { events_.TakesFramesAgain(*this); });
    ReportPresenter(*presenter_);
    setAttribute(Qt::WA_PaintOnScreen, presenter_->PaintsOnScreen());
    // The window of the one that gave up went with it: the next one's, or
    // the toolkit's, takes the screen.
    if (ownWindow && screen_)
        FitToScreen();
}

void TScreenWindow::EndPresenting()
{
    if (presenter_->PaintsOnScreen())
        presenter_ = PainterFor(*this, frame_, {});
    setAttribute(Qt::WA_PaintOnScreen, false);
}

bool TScreenWindow::TakesFrames()
{
    return !presenterChosen_ || presenter_->TakesFrames();
}

void TScreenWindow::PresentNextFrame(TScreenFrame& frame)
{
    ChoosePresenterOnce();
    // The window makes the frame, as its tile, and every presenter only
    // shows it (the painter completes it first); a window that takes no
    // frame now still has it made, for the other windows, and shows it when
    // its presenter takes frames again.
    frame.run->NextTile();
    frame.ready = true;
    frame.whole = false;
    PresentMadeFrame(frame);
}

void TScreenWindow::PresentMadeFrame(TScreenFrame& frame)
{
    ChoosePresenterOnce();
    behind_ = !presenter_->TakesFrames();
    if (behind_)
        return;
    // Given up midway: the frame is whole in the frame picture, and the one
    // that takes over shows it, once it takes frames (a window of its own
    // first waits for the compositor).
    if (!presenter_->ShowFrame(frame)) {
        GiveUpPresenter();
        behind_ = !presenter_->TakesFrames();
        if (!behind_)
            presenter_->ShowFrame(frame);
    }
}

bool TScreenWindow::OnScreen() const
{
    return isVisible() || (presenterChosen_ && presenter_->ShowsOwnWindow());
}

void TScreenWindow::CoverScreen(QScreen* screen)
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
        events_.ScreenResized();
    });
    FitToScreen();
}

void TScreenWindow::LeaveScreen()
{
    disconnect(screenGeometry_);
    screen_ = nullptr;
}

void TScreenWindow::FitToScreen()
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
        // A presenter with a window of its own covers the screen with it, and
        // the toolkit's window stays off the screen.
        ChoosePresenterOnce();
        if (presenter_->ShowsOwnWindow()) {
            presenter_->Cover(screen_);
            return;
        }
        if (!isFullScreen() || !isVisible())
            showFullScreen();
    } else {
        show();
    }
    ChoosePresenterOnce();
}

Point TScreenWindow::DesktopPoint(QPoint local) const
{
    const QPoint origin = screen_ ? screen_->geometry().topLeft() : QPoint(0, 0);
    return Point{origin.x() + local.x(), origin.y() + local.y()};
}

QPaintEngine* TScreenWindow::paintEngine() const
{
    return presenter_->PaintsOnScreen() ? nullptr : QWidget::paintEngine();
}

void TScreenWindow::paintEvent(QPaintEvent* event)
{
    // The frame is being set up on another thread; what the window showed
    // stays.
    if (PluginSetUpRunning())
        return;
    presenter_->Paint(event->region());
}

void TScreenWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        events_.Clicked();
}

void TScreenWindow::mouseMoveEvent(QMouseEvent* event)
{
    events_.MouseMoved(DesktopPoint(event->position().toPoint()));
}

void TScreenWindow::keyPressEvent(QKeyEvent* /*event*/)
{
    events_.KeyPressed();
}

} // namespace prismara
