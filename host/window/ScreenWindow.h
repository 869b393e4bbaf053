#pragma once
// What every saver window is, the main one and those over further monitors:
// a frameless window that shows the one frame through its presenter, covers
// a screen in the run mode, and hands its input to whoever runs the saver.

#include "host/present/FramePresenter.h"
#include "platform/Picture.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <string>

class QScreen;

namespace prismara {

class TScreenWindow;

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
    // The window's presenter takes frames again after it said it did not.
    virtual void TakesFramesAgain(TScreenWindow& window) = 0;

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
    // the next one; a further window shows the one made last. A window whose
    // presenter takes no frames now leaves the frame out (the main window
    // still has it made, for the others) and is behind until it shows one.
    void PresentNextFrame(TScreenFrame& frame);
    void PresentMadeFrame(TScreenFrame& frame);
    // A frame shown now would reach the screen (TFramePresenter::TakesFrames);
    // true before the presenter is chosen.
    bool TakesFrames();
    // The last frame made was left out here, or none was shown yet.
    bool Behind() const { return behind_; }
    // Back to the painter, which needs nothing from the display, as the
    // window ends or makes way (a presenter's own window goes with it).
    void EndPresenting();
    // How this window's frames go to the screen, for the frame report, with
    // the reason for that presenter. Null until the presenter is chosen (as
    // soon as the window is shown).
    const TFramePresenter* Presenter() const { return presenterChosen_ ? presenter_.get() : nullptr; }

    // Covers the screen (in the run mode), following its size; none shows the
    // window where it is.
    void CoverScreen(QScreen* screen);
    QScreen* CoveredScreen() const { return screen_; }
    void LeaveScreen();

    // The window is on the screen: the toolkit's, or the presenter's own.
    bool OnScreen() const;

    // The main window is closing: the further ones may close too.
    bool Closing() const { return closing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Chooses the presenter, once: at the first frame at the latest, and as
    // soon as the window is shown, before Qt makes a backing store for the
    // first paint that a presenter of its own never needs.
    void ChoosePresenterOnce();

    bool closing_ = false;

private:
    void GiveUpPresenter();
    void FitToScreen();
    Point DesktopPoint(QPoint local) const;

    const TScreenFrame& frame_;
    TScreenEvents& events_;
    std::unique_ptr<TFramePresenter> presenter_;
    // Decided as soon as the window is shown (its native window exists then),
    // at its first frame at the latest.
    bool presenterChosen_ = false;
    // A window that has shown no frame yet waits for one too: a window that
    // comes after the last frame shows it once it can.
    bool behind_ = true;
    QScreen* screen_ = nullptr;
    QMetaObject::Connection screenGeometry_;
};

// "prismara: presenter: NAME, because WHY" and a line feed: the presenter's
// name in the table and why it shows the frames, the first choice too.
std::string PresenterLine(const TFramePresenter& presenter);
// The same on standard error when the frame report is asked for, once for
// each text: at the choice, before any frame.
void ReportPresenter(const TFramePresenter& presenter);

} // namespace prismara
