#pragma once
// What every saver window is, the main one and those over further monitors:
// a frameless window that shows the one frame through its presenter, covers
// a screen in the run mode, and hands its input to whoever runs the saver.

#include "host/FramePresenter.h"
#include "platform/Picture.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <string>

class QScreen;

namespace prismara {

// Where a saver window's input and screen changes go: the main window.
class TScreenEvents {
public:
    virtual void Clicked() = 0;
    virtual void KeyPressed() = 0;
    // At a point of the whole desktop, so that the same spot on two screens
    // does not count as the same mouse position.
    virtual void MouseMoved(Point at) = 0;
    // The window's screen changed its size.
    virtual void ScreenResized() = 0;

protected:
    ~TScreenEvents() = default;
};

class TScreenWindow : public QWidget {
public:
    // The frame and the events must outlive the window.
    TScreenWindow(const TScreenFrame& frame, TScreenEvents& events);
    ~TScreenWindow() override;
    TScreenWindow(const TScreenWindow&) = delete;
    TScreenWindow& operator=(const TScreenWindow&) = delete;

    // The window's share of a frame: the main window has the composer make
    // the next one; a further window shows the one made last.
    void PresentNextFrame(TScreenFrame& frame);
    void PresentMadeFrame(TScreenFrame& frame);
    // Back to the painter, which needs nothing from the display, as the
    // window ends.
    void EndPresenting();
    // How this window's frames went to the screen, for the frame report; the
    // presenter's shortfall when there is one. Null before the first frame.
    const TFramePresenter* Presenter() const { return presenterChosen_ ? presenter_.get() : nullptr; }

    // Covers the screen (in the run mode), following its size; none shows the
    // window where it is.
    void CoverScreen(QScreen* screen);
    QScreen* CoveredScreen() const { return screen_; }
    void LeaveScreen();

    // The main window is closing: the further ones may close too.
    bool Closing() const { return closing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool closing_ = false;

private:
    void ChoosePresenterOnce();
    void GiveUpPresenter();
    void FitToScreen();
    Point DesktopPoint(QPoint local) const;

    const TScreenFrame& frame_;
    TScreenEvents& events_;
    std::unique_ptr<TFramePresenter> presenter_;
    // Decided at the window's first frame, once its native window exists.
    bool presenterChosen_ = false;
    QScreen* screen_ = nullptr;
    QMetaObject::Connection screenGeometry_;
};

// "prismara: presenter: PATH, because WHY" and a line feed, or nothing when
// the presenter is the best there is.
std::string ShortfallLine(const TFramePresenter& presenter);
// The same on standard error when the frame report is asked for, once for
// each text: at the choice, before any frame.
void ReportShortfall(const TFramePresenter& presenter);

} // namespace prismara
