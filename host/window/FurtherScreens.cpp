#include "host/window/FurtherScreens.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace prismara {

namespace {

// A window over a further screen.
class TFurtherWindow : public TScreenWindow {
public:
    TFurtherWindow(TScreenWindow& main, const TScreenFrame& frame, TScreenEvents& events, QScreen* screen)
        : TScreenWindow(frame, events), main_(main)
    {
        setWindowFlags(main.windowFlags());
        CoverScreen(screen);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Closing any of the saver's windows ends the saver; once the main
        // window has closed, the toolkit's end of the loop closes the rest,
        // and a window that refused would keep the loop running.
        if (main_.Closing()) {
            event->accept();
        } else {
            event->ignore();
            QMetaObject::invokeMethod(&main_, &QWidget::close, Qt::QueuedConnection);
        }
    }

private:
    TScreenWindow& main_;
};

} // namespace

TFurtherScreens::TFurtherScreens(TScreenWindow& main, const TScreenFrame& frame, TScreenEvents& events)
    : main_(main), frame_(frame), events_(events)
{
}

TFurtherScreens::~TFurtherScreens() = default;

void TFurtherScreens::Follow()
{
    for (QScreen* other : QGuiApplication::screens()) {
        if (other != main_.CoveredScreen())
            ScreenAdded(other);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &TFurtherScreens::ScreenAdded);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TFurtherScreens::ScreenRemoved);
}

std::vector<QScreen*> TFurtherScreens::Covered() const
{
    std::vector<QScreen*> screens;
    if (main_.CoveredScreen())
        screens.push_back(main_.CoveredScreen());
    for (const auto& window : windows_)
        if (window->CoveredScreen())
            screens.push_back(window->CoveredScreen());
    return screens;
}

std::vector<QWidget*> TFurtherScreens::Windows() const
{
    std::vector<QWidget*> windows;
    for (const auto& window : windows_)
        windows.push_back(window.get());
    return windows;
}

void TFurtherScreens::PresentMadeFrame(TScreenFrame& frame)
{
    for (const auto& window : windows_)
        window->PresentMadeFrame(frame);
}

bool TFurtherScreens::TakeFrames()
{
    bool any = false;
    for (const auto& window : windows_)
        any = window->TakesFrames() || any;
    return any;
}

void TFurtherScreens::Repaint()
{
    for (const auto& window : windows_)
        window->repaint();
}

void TFurtherScreens::EndPresenting()
{
    for (const auto& window : windows_)
        window->EndPresenting();
}

void TFurtherScreens::Clear()
{
    windows_.clear();
}

void TFurtherScreens::ScreenAdded(QScreen* screen)
{
    if (!screen)
        return;
    const std::vector<QScreen*> covered = Covered();
    if (std::find(covered.begin(), covered.end(), screen) != covered.end())
        return;
    // The window is made before it joins the list: the frame's new size then
    // counts it.
    windows_.push_back(std::make_unique<TFurtherWindow>(main_, frame_, events_, screen));
    events_.ScreenResized();
}

void TFurtherScreens::ScreenRemoved(QScreen* screen)
{
    std::unique_ptr<TScreenWindow> gone;
    if (screen == main_.CoveredScreen()) {
        // The main window takes over the screen of another one, or goes to
        // whatever screen is left.
        QScreen* next = nullptr;
        if (!windows_.empty()) {
            gone = std::move(windows_.front());
            windows_.erase(windows_.begin());
            next = gone->CoveredScreen();
        } else {
            for (QScreen* candidate : QGuiApplication::screens())
                if (candidate != screen)
                    next = candidate;
        }
        main_.CoverScreen(next);
    } else {
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [screen](const auto& window) { return window->CoveredScreen() == screen; });
        if (it == windows_.end())
            return;
        gone = std::move(*it);
        windows_.erase(it);
    }
    if (gone) {
        // Still inside the toolkit's handling of the screen: the window goes
        // once that is over.
        gone->LeaveScreen();
        gone->EndPresenting(); // its surfaces go with the window's
        gone->hide();
        gone.release()->deleteLater();
    }
    events_.ScreenResized();
}

} // namespace prismara
